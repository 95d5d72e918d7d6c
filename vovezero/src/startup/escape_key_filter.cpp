#include "vovezero/startup/escape_key_filter.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaEnum>
#include <QQuickItem>
#include <QQuickWindow>

namespace vovezero {

namespace {

// Whether an open popup of the window (a drop-down, a menu, a dialog of Qt
// Quick Controls) closes on Escape. Qt Quick Controls keep the item of every
// open popup in the window's overlay, a child of its content item; the popup
// itself is that item's QObject parent. Tool tips are left out, as Qt's own
// shortcut handling leaves them out: a tip under the pointer takes no key.
bool popupTakesEscape(const QWindow* window)
{
    const auto* quick = qobject_cast<const QQuickWindow*>(window);
    if (!quick || !quick->contentItem())
        return false;
    const QList<QQuickItem*> layers = quick->contentItem()->childItems();
    for (const QQuickItem* layer : layers) {
        if (!layer->inherits("QQuickOverlay"))
            continue;
        const QList<QQuickItem*> items = layer->childItems();
        for (const QQuickItem* item : items) {
            const QObject* popup = item->parent();
            if (!item->isVisible() || !item->inherits("QQuickPopupItem") || !popup ||
                popup->inherits("QQuickToolTip"))
                continue;
            const QMetaObject* meta = popup->metaObject();
            const int index = meta->indexOfEnumerator("ClosePolicyFlag");
            const int onEscape = index < 0 ? -1 : meta->enumerator(index).keyToValue("CloseOnEscape");
            if (onEscape > 0 && (popup->property("closePolicy").toInt() & onEscape) != 0)
                return true;
        }
    }
    return false;
}

} // namespace

EscapeKeyFilter::EscapeKeyFilter(QWindow* mainWindow, RestoreCallback restore, QObject* parent)
    : QObject(parent), m_mainWindow(mainWindow), m_restore(std::move(restore))
{
}

bool EscapeKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    // Every event of the process comes through here: only Escape is looked
    // at. Before a key press reaches any window, Qt offers it to the
    // shortcuts: an application-wide shortcut on Escape (a maximised panel's
    // restore) would take it from an open popup. Accepting the override here
    // hands the press to the popup's window, so the popup closes and no
    // shortcut acts.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && escapeBelongsToPopup()) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && !key->isAutoRepeat() && handleEscape())
            return true;
    }
    return QObject::eventFilter(watched, event);
}

bool EscapeKeyFilter::escapeBelongsToPopup() const
{
    QWindow* focused = QGuiApplication::focusWindow();
    return focused && !focused->property("dockDragActive").toBool() && popupTakesEscape(focused);
}

bool EscapeKeyFilter::handleEscape()
{
    if (QWindow* focused = QGuiApplication::focusWindow()) {
        // A running dock drag handles Escape itself in its window.
        if (focused->property("dockDragActive").toBool())
            return false;
        if (QObject* dock = focused->property("workspaceDockController").value<QObject*>()) {
            if (!dock->property("embeddedDragPanel").toString().isEmpty()) {
                QMetaObject::invokeMethod(dock, "cancelEmbeddedDrag", Qt::AutoConnection);
                return true;
            }
        }
        // The Escape closes the popup, and only the popup: the window keeps
        // its size and the main window its panels.
        if (popupTakesEscape(focused))
            return false;
        const QWindow::Visibility visibility = focused->visibility();
        if (focused != m_mainWindow.data() &&
            (visibility == QWindow::Maximized || visibility == QWindow::FullScreen)) {
            focused->showNormal();
            return true;
        }
    }
    return m_restore && m_restore();
}

} // namespace vovezero
