#include "layout_polisher.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

namespace vovezero {

LayoutPolisher::LayoutPolisher(QObject* parent) : QObject(parent) {}

void LayoutPolisher::polishHiddenWindows() const
{
    // The object tree, not the item tree: a closed popup's items and a hidden
    // window's items declared in another window are no visual children there.
    QSet<QQuickItem*> layouts;
    const QList<QWindow*> windows = QGuiApplication::allWindows();
    for (QWindow* window : windows) {
        // A shown window polishes its layouts itself before its next frame,
        // and one never shown (it has no platform window yet) arranged none.
        auto* quickWindow = qobject_cast<QQuickWindow*>(window);
        if (!quickWindow || quickWindow->isVisible() || !quickWindow->handle())
            continue;
        const QList<QQuickItem*> items = quickWindow->findChildren<QQuickItem*>();
        // Only the outermost layouts: a layout's polish brings the layouts
        // nested in it up to date, as the window's own polish does.
        for (QQuickItem* item : items) {
            QQuickItem* parent = item->parentItem();
            if (item->inherits("QQuickLayout") && !(parent && parent->inherits("QQuickLayout")))
                layouts.insert(item);
        }
    }
    for (QQuickItem* layout : std::as_const(layouts))
        layout->ensurePolished();
}

} // namespace vovezero
