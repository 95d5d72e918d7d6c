#pragma once

// The descendant of `root` named `name`, breadth first: through object
// children and, for Quick windows and items, through their visual children (a
// loaded item's object parent need not be on the window's road). Header-only,
// so that the self-check and the test plug-ins loaded into the program share it.

#include <QList>
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QString>

namespace vovezero {

inline QObject* findDescendant(QObject* root, const QString& name)
{
    QList<QObject*> pending{root};
    QSet<QObject*> seen;
    while (!pending.isEmpty()) {
        QObject* object = pending.takeFirst();
        if (!object || seen.contains(object))
            continue;
        seen.insert(object);
        if (object != root && object->objectName() == name)
            return object;
        pending += object->children();
        if (auto* window = qobject_cast<QQuickWindow*>(object))
            pending.append(window->contentItem());
        if (auto* item = qobject_cast<QQuickItem*>(object)) {
            const QList<QQuickItem*> children = item->childItems();
            for (QQuickItem* child : children)
                pending.append(child);
        }
    }
    return nullptr;
}

} // namespace vovezero
