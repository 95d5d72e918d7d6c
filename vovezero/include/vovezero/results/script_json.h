#pragma once

// ScriptJson: stored results (parsed JSON) as script values of one engine,
// the way JSON.parse makes them from the stored text: a record's members are
// own data members in the record's order, "__proto__" included, where the
// engine's own conversion of a QJsonObject makes such a member the record's
// prototype. A value without that key goes through the engine's conversion,
// which answers alike.
//
// A record made here can be marked with the JSON it was made from, in a
// member that script does not see (a symbol, not enumerable), so that C++
// readers of a delivered row read its JSON instead of its script members.
// Rows from the bridge are data: nothing changes them after delivery. The
// marks of the last `markLimit` records are kept; an older mark answers
// nothing, and its reader reads the script members.
//
// Threads. The engine's thread only; the marks belong to the GUI thread.

#include <QJSValue>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

class QJSEngine;

namespace vovezero {

class ScriptJson
{
public:
    static constexpr int markLimit = 65536;

    explicit ScriptJson(QJSEngine* engine);

    QJSValue toScript(const QJsonValue& value) const;
    // An element of a list of rows: toScript of it, its `resultJSON` record
    // (when it is one) marked.
    QJSValue rowToScript(const QJsonValue& row) const;

    // A list of `length` nulls whose storage is made at once, so that
    // filling it never makes it again: the engine's conversion of a JSON
    // list reserves its storage, QJSEngine::newArray only below 4096
    // elements, and every storage made again for a long list walks the
    // engine's free memory, which is long on a heap of many results.
    static QJSValue newList(QJSEngine* engine, qsizetype length);

    void mark(const QJSValue& record, const QJsonObject& json) const;
    // The JSON that a record was marked with.
    std::optional<QJsonObject> markedJson(const QJSValue& record) const;

private:
    QJSValue madeRecord(const QJsonObject& object) const;

    QJSEngine* m_engine;
    QJSValue m_define;
    QJSValue m_mark;
    QJSValue m_markOf;
};

} // namespace vovezero
