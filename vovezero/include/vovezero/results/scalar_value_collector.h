#pragma once

// ScalarValueCollector: the scalar values of a result held in script values
// of one engine, found as ResultAdapter.collectScalarValues finds them: a
// value that is neither a record nor a list is an entry of its own path; a
// record whose `value` is such a value is one entry with its name, unit and
// comment (the first of their names that is set, as text); any other record
// is read member by member in Object.keys order, paths joined by " / ", down
// to `depth` levels; lists are skipped, and so are the top-level members
// named in `skippedTopNames`. Members and texts are read through the engine,
// so a prototype, a getter or a text conversion answer as they do in script.
// A record that a delivered row's values were made from (ScriptJson) is
// read as its JSON, with script's answers for what JSON.parse makes: members
// in Object.keys order (index names first, in number order), texts as
// String() makes them (JsonValueOps).
//
// A pack is a list of entries held in C++ and handed to script as an opaque
// value, so that a reader that wants numbers (the trends) never makes the
// entries' records.
//
// Threads. The engine's thread only.

#include <QJSValue>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <memory>

class QJSEngine;

namespace vovezero {

class ScalarValueCollector
{
public:
    struct Entry
    {
        QString key;
        QString name;
        QJSValue value;
        // A record's value: the entry also has its unit and comment.
        bool described = false;
        QString unit;
        QString comment;
    };

    using Pack = std::shared_ptr<const QList<Entry>>;

    ScalarValueCollector(QJSEngine* engine, QStringList skippedTopNames);

    void collect(const QJSValue& value, const QString& path, int depth, QList<Entry>& out) const;
    void collect(const QJsonValue& value, const QString& path, int depth, QList<Entry>& out) const;

    // A pack as script holds it, and back; null for any other value.
    QJSValue packToScript(Pack pack) const;
    static Pack packOf(const QJSValue& value);

    // The entries as the script array of records {key, name, value} or
    // {key, name, value, unit, comment} that the script road returns.
    QJSValue toScript(const QList<Entry>& entries) const;

private:
    // String(value), or "" where the conversion throws.
    QString text(const QJSValue& value) const;
    // safeText(firstDefined(record, names), fallback) of the adapter.
    QString firstText(const QJSValue& record, const QString* names, int count, const QString& fallback) const;

    QJSEngine* m_engine;
    QStringList m_skipped;
    QJSValue m_string;
    QJSValue m_keys;
    QJSValue m_plain;
    QJSValue m_described;
};

} // namespace vovezero

Q_DECLARE_METATYPE(vovezero::ScalarValueCollector::Pack)
