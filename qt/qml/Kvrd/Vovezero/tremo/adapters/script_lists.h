#pragma once

#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// ScriptLists (a singleton of Kvrd.Vovezero): script lists made with their
// storage at once (ScriptJson::newList), for the controllers that fill lists
// of thousands of rows: a list grown element by element is made again at
// every doubling, and each time the engine walks its free memory, which is
// long on a heap that holds many results. GUI thread only.
namespace vovezero {

class ScriptLists : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ScriptLists(QObject* parent = nullptr);

    // A list of `length` nulls.
    Q_INVOKABLE QJSValue newList(int length) const;
};

} // namespace vovezero
