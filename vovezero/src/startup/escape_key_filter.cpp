#include "vovezero/startup/escape_key_filter.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace vovezero {

EscapeKeyFilter::EscapeKeyFilter(QWindow* mainWindow, RestoreCallback restore, QObject* parent)
    : QObject(parent), m_mainWindow(mainWindow), m_restore(std::move(restore))
{
}

bool EscapeKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    // Every event of the process comes through here: only a first press of
    // Escape is looked at.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && !key->isAutoRepeat() && handleEscape())
            return true;
    }
    return QObject::eventFilter(watched, event);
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
