#include "pending_layout_flush.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QQuickWindow>
#include <QtQuick/private/qquickwindow_p.h>
#include <QtQuickLayouts/private/qquicklayout_p.h>

namespace vovezero {

PendingLayoutFlush::PendingLayoutFlush(QObject* parent) : QObject(parent) {}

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

bool PendingLayoutFlush::eventFilter(QObject* watched, QEvent* event)
{
    // The render loops polish a window's items when it asks for an update
    // and when it is exposed (shown or resized).
    const QEvent::Type type = event->type();
    if ((type == QEvent::UpdateRequest || type == QEvent::Expose) && watched->isWindowType()) {
        if (auto* window = qobject_cast<QQuickWindow*>(watched))
            flush(window);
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
