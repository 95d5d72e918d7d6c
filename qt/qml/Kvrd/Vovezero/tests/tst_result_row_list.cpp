// A point's result rows handed to script as a ResultRowList, each row made
// when it is read, against the list made whole as JSON.parse makes the
// stored text (the road the rows took before): every row alike, its members,
// their order and their kinds, "__proto__" keys as own data members, the
// result record's JSON marked; the list's length, its ends and its head.

#include "../tremo/adapters/result_row_list.h"

#include "vovezero/results/script_json.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <memory>

using namespace vovezero;

// The engine is declared first and so destroyed last, after the script helper and the function
// value that depend on it.
class tst_result_row_list : public QObject
{
    Q_OBJECT

private:
    QJSEngine m_engine;
    std::shared_ptr<ScriptJson> m_script;
    QJSValue m_describe;

    // Turns a value into text that shows order and kind, so that one string comparison covers the
    // whole tree. For {"a": [1]} it gives O{a=A{0=number:1,length=number:1}}; a key that had
    // replaced the prototype would show as "other".
    QString describe(const QJSValue& value) { return m_describe.call({value}).toString(); }

private slots:
    void initTestCase()
    {
        m_script = std::make_shared<ScriptJson>(&m_engine);
        // Every own member in order, its kind and the prototype, as text.
        m_describe = m_engine.evaluate(
            QStringLiteral("(function describe(v) {\n"
                           "if (v === undefined) return \"u\"\n"
                           "if (v === null || typeof v !== \"object\") return typeof v + \":\" + "
                           "JSON.stringify(v)\n"
                           "const proto = Object.getPrototypeOf(v) === Object.prototype ? \"O\"\n"
                           "  : Object.getPrototypeOf(v) === Array.prototype ? \"A\" : \"other\"\n"
                           "return proto + \"{\" + Reflect.ownKeys(v).filter(k => typeof k === \"string\")\n"
                           "  .map(k => k + \"=\" + describe(v[k])).join(\",\") + \"}\"\n"
                           "})"));
        // A mistake in the script text gives an error object and not a function, which would
        // otherwise surface later as odd descriptions.
        QVERIFY(m_describe.isCallable());
    }

    void rows_data()
    {
        QTest::addColumn<QByteArray>("text");
        // The row loop does not run here; what remains is the length 0 and the reads at -1 and 0,
        // both outside the list.
        QTest::newRow("empty") << QByteArray("[]");
        QTest::newRow("rows") << QByteArray(
            "[{\"resultID\": 1, \"tag\": \"T1\", \"resultJSON\": {\"rms\": 1.5},\n"
            "\"recordOptions\": {\"duration\": 2}}, {\"resultID\": 2, \"resultJSON\": "
            "{\"plots\": [{\"title\": \"Spectrum\"}]}}]");
        // Covers rows that are no objects, a row without a result and a result stored as text.
        // None has an object as its resultJSON, so the check of the mark is skipped for them.
        QTest::newRow("malformed rows")
            << QByteArray("[null, 4, \"row\", [1, 2], {}, {\"resultJSON\": \"text\"}]");
        QTest::newRow("duplicate keys")
            << QByteArray("[{\"tag\": \"T1\", \"tag\": \"T2\", \"resultJSON\": {\"a\": 1, \"a\": 2}}]");
        // The key appears in the row, in its result and, with a null value, in its options,
        // because each level could lose it to the prototype separately.
        QTest::newRow("__proto__ keys") << QByteArray("[{\"__proto__\": {\"tag\": \"X\"}, \"resultJSON\":\n"
                                                      "{\"__proto__\": {\"rms\": 9}, \"rms\": "
                                                      "1}, \"recordOptions\": {\"__proto__\": null}}]");
    }

    void rows()
    {
        QFETCH(QByteArray, text);
        const QJsonArray array = QJsonDocument::fromJson(text).array();
        ResultRowList list(array, m_script);
        QCOMPARE(list.length(), array.size());
        // Made from the parsed array and not from `text`, so duplicate keys and the order of keys
        // are already settled in the same way for both sides.
        const QJSValue whole = m_engine.evaluate(QStringLiteral("JSON.parse"))
                                   .call({QString::fromUtf8(QJsonDocument(array).toJson())});
        QCOMPARE(whole.property(QStringLiteral("length")).toInt(), array.size());
        for (int i = 0; i < array.size(); ++i) {
            const QJSValue row = list.at(i);
            QCOMPARE(describe(row), describe(whole.property(quint32(i))));
            // toObject() gives an empty object for a row such as null or 4, so the value is then
            // undefined and the block below is passed over.
            const QJsonValue stored = array.at(i).toObject().value(QStringLiteral("resultJSON"));
            if (stored.isObject()) {
                // The mark must lead from the script object back to the stored JSON, with its
                // content unchanged.
                const auto marked = m_script->markedJson(row.property(QStringLiteral("resultJSON")));
                // Returns from the test when there is no mark, so the optional is not read while
                // empty.
                QVERIFY(marked.has_value());
                QCOMPARE(*marked, stored.toObject());
            }
        }
        // One before the first row and one past the last must read as undefined in script, not
        // fail.
        QVERIFY(list.at(-1).isUndefined());
        QVERIFY(list.at(int(array.size())).isUndefined());
    }

    // As script reads it: its length, its rows, and a head of the first rows.
    void readFromScript()
    {
        const QJsonArray array =
            QJsonDocument::fromJson(
                "[{\"resultID\": 1}, {\"resultID\": 2}, {\"__proto__\": {\"resultID\": 7}}]")
                .array();
        // The list has no parent, so the engine owns it from here on and deletes it when script no
        // longer uses it.
        QJSValue list = m_engine.newQObject(new ResultRowList(array, m_script));
        QJSValue read = m_engine.evaluate(
            QStringLiteral("(function (list) {\n"
                           "const ids = []\n"
                           "for (let i = 0; i < list.length; ++i)\n"
                           "  ids.push(list.at(i).resultID === undefined ? \"-\" : list.at(i).resultID)\n"
                           "const head = list.head(2), all = list.head(10), none = list.head(-1)\n"
                           "return [list.length, ids.join(\" \"), Object.keys(list.at(2)).join(\" \"),\n"
                           "  head.length, head.at(1).resultID, head.at(2) === undefined, all.length, "
                           "none.length].join(\"|\")\n"
                           "})"));
        // In order: length 3; ids 1 and 2, with "-" for the third row, whose 7 sits under an own
        // "__proto__" key and must not show through as resultID; that key itself; head(2) with two
        // rows, the second with id 2 and nothing at index 2; head(10) cut to 3; head(-1) empty.
        QCOMPARE(read.call({list}).toString(), QStringLiteral("3|1 2 -|__proto__|2|2|true|3|0"));
    }
};

QTEST_GUILESS_MAIN(tst_result_row_list)
#include "tst_result_row_list.moc"
