#include "pending_layout_flush.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QQuickWindow>
#include <QtQuick/private/qquickitem_p.h>
#include <QtQuick/private/qquickwindow_p.h>
#include <QtQuickLayouts/private/qquicklayout_p.h>

namespace vovezero {

namespace {

constexpr QQuickItemPrivate::ChangeTypes watchedChanges =
    QQuickItemPrivate::Children | QQuickItemPrivate::Destroyed;

// The overlay that Qt Quick Controls put into a window's content item at the
// first popup; its class is private to the controls.
bool isPopupOverlay(const QQuickItem* item)
{
    return item->inherits("QQuickOverlay");
}

} // namespace

PendingLayoutFlush::PendingLayoutFlush(QObject* parent) : QObject(parent) {}

PendingLayoutFlush::~PendingLayoutFlush()
{
    for (QQuickItem* item : std::as_const(m_contentItems))
        QQuickItemPrivate::get(item)->removeItemChangeListener(this, watchedChanges);
    for (QQuickItem* item : std::as_const(m_overlays))
        QQuickItemPrivate::get(item)->removeItemChangeListener(this, watchedChanges);
}

void PendingLayoutFlush::flush(QQuickWindow* window)
{
    // Taken first: an update can ask for the polish of other items. Only the
    // outermost layouts wait for a polish of their own; each brings the
    // layouts nested in it up to date.
    QList<QPointer<QQuickLayout>> layouts;
    for (QQuickItem* item : std::as_const(QQuickWindowPrivate::get(window)->itemsToPolish)) {
        if (auto* layout = qobject_cast<QQuickLayout*>(item))
            layouts.append(layout);
    }
    for (const QPointer<QQuickLayout>& layout : std::as_const(layouts)) {
        if (layout)
            updateLayout(layout);
    }
}

void PendingLayoutFlush::updateLayout(QQuickLayout* layout)
{
    layout->ensureLayoutItemsUpdated(QQuickLayout::ApplySizeHints | QQuickLayout::Recursive);
}

void PendingLayoutFlush::updateLayoutsUnder(QQuickItem* item)
{
    auto* layout = qobject_cast<QQuickLayout*>(item);
    if (layout && !qobject_cast<QQuickLayout*>(item->parentItem()))
        updateLayout(layout);
    // A copy: an update may add or remove items.
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        updateLayoutsUnder(child);
}

void PendingLayoutFlush::watch(QQuickWindow* window)
{
    QQuickItem* content = window->contentItem();
    if (!content || m_contentItems.contains(content))
        return;
    m_contentItems.insert(content);
    QQuickItemPrivate::get(content)->addItemChangeListener(this, watchedChanges);
    const QList<QQuickItem*> children = content->childItems();
    for (QQuickItem* child : children) {
        if (isPopupOverlay(child))
            watchOverlay(child);
    }
}

void PendingLayoutFlush::watchOverlay(QQuickItem* overlay)
{
    if (m_overlays.contains(overlay))
        return;
    m_overlays.insert(overlay);
    QQuickItemPrivate::get(overlay)->addItemChangeListener(this, watchedChanges);
}

void PendingLayoutFlush::itemChildAdded(QQuickItem* parent, QQuickItem* child)
{
    // A popup joins the overlay as it opens, before it shows.
    if (m_overlays.contains(parent))
        updateLayoutsUnder(child);
    else if (isPopupOverlay(child))
        watchOverlay(child);
}

void PendingLayoutFlush::itemDestroyed(QQuickItem* item)
{
    m_contentItems.remove(item);
    m_overlays.remove(item);
}

bool PendingLayoutFlush::eventFilter(QObject* watched, QEvent* event)
{
    // The render loops polish a window's items when it asks for an update
    // and when it is exposed (shown or resized).
    const QEvent::Type type = event->type();
    if ((type == QEvent::UpdateRequest || type == QEvent::Expose) && watched->isWindowType()) {
        if (auto* window = qobject_cast<QQuickWindow*>(watched)) {
            watch(window);
            flush(window);
        }
    }
    return false;
}

namespace {

void installPendingLayoutFlush()
{
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(new PendingLayoutFlush(application));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installPendingLayoutFlush)

} // namespace vovezero
