#include "layout_polisher.h"

#include "pending_layout_flush.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QtQuickLayouts/private/qquicklayout_p.h>

namespace vovezero {

LayoutPolisher::LayoutPolisher(QObject* parent) : QObject(parent) {}

void LayoutPolisher::polishHiddenWindows() const
{
    // The object tree, not the item tree: a closed popup's items and a hidden
    // window's items declared in another window are no visual children there,
    // and they wait in no window's polish list.
    QSet<QQuickLayout*> layouts;
    const QList<QWindow*> windows = QGuiApplication::allWindows();
    for (QWindow* window : windows) {
        // A shown window brings its layouts up to date before its next frame,
        // and one never shown (it has no platform window yet) arranged none.
        auto* quickWindow = qobject_cast<QQuickWindow*>(window);
        if (!quickWindow || quickWindow->isVisible() || !quickWindow->handle())
            continue;
        const QList<QQuickLayout*> found = quickWindow->findChildren<QQuickLayout*>();
        // Only the outermost layouts: each brings the layouts nested in it up
        // to date.
        for (QQuickLayout* layout : found) {
            if (!qobject_cast<QQuickLayout*>(layout->parentItem()))
                layouts.insert(layout);
        }
    }
    for (QQuickLayout* layout : std::as_const(layouts))
        PendingLayoutFlush::updateLayout(layout);
}

} // namespace vovezero
