// Stored results made into script by ScriptJson against the two roads it
// stands between: JSON.parse of the parsed value's text (the reference: every
// record member is an own data member) and the engine's own conversion of the
// parsed JSON (today's road, equal wherever no "__proto__" key is held); and
// the marks of rows: found again, invisible to script, forgotten past the
// limit.

#include "vovezero/results/script_json.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using vovezero::ScriptJson;

class tst_script_json : public QObject
{
    Q_OBJECT

private:
    QJSEngine m_engine;
    QJSValue m_describe;

    // Every own member, its kind, the prototype and -0, as text.
    QString describe(const QJSValue& value) { return m_describe.call({value}).toString(); }

    static QJsonValue parsed(const QByteArray& text)
    {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson("[" + text + "]", &error);
        if (error.error != QJsonParseError::NoError)
            qFatal("fixture text does not parse: %s", text.constData());
        return document.array().at(0);
    }

private slots:
    void initTestCase()
    {
        m_describe = m_engine.evaluate(QString::fromUtf8(R"((function describe(value) {
            if (value === null || typeof value !== "object")
                return Object.is(value, -0) ? "-0" : typeof value + ":" + JSON.stringify(value)
            const proto = Object.getPrototypeOf(value)
            const kind = Array.isArray(value) ? "array" : proto === Object.prototype ? "record" : "other"
            const names = Object.getOwnPropertyNames(value).filter(name => name !== "length" || !Array.isArray(value))
            return kind + "{" + names.map(name => {
                const d = Object.getOwnPropertyDescriptor(value, name)
                return JSON.stringify(name) + (d.enumerable ? "" : "~") + (d.writable ? "" : "!") + ":"
                       + describe(d.value)
            }).join(",") + "}"
        }))"));
        QVERIFY(m_describe.isCallable());
    }

    void roads_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("holdsProto");
        QTest::newRow("empty record") << QByteArray("{}") << false;
        QTest::newRow("empty list") << QByteArray("[]") << false;
        QTest::newRow("scalars")
            << QByteArray(R"([0, -0, 0.1, 1e21, 9007199254740993, -5, true, false, null, "", "т"])") << false;
        QTest::newRow("nested rows")
            << QByteArray(
                   R"({"ok": true, "data": {"results": [{"resultJSON": {"rms": 2.5, "list": [1, {"a": []}]}},
                             {"resultJSON": {}}], "count": 2}})")
            << false;
        QTest::newRow("index-like and empty keys")
            << QByteArray(R"({"b": 1, "10": 2, "2": 3, "01": 4, "": 5, "4294967295": 6, "a": {"0": 7}})")
            << false;
        QTest::newRow("duplicate keys")
            << QByteArray(R"({"rms": 9, "rms": 0.5, "x": {"y": 1, "y": [2]}})") << false;
        QTest::newRow("members named as the prototype's")
            << QByteArray(R"({"constructor": 1, "toString": "x", "hasOwnProperty": {}, "valueOf": []})")
            << false;
        QTest::newRow("__proto__ holding a record")
            << QByteArray(R"({"__proto__": {"rms": 9}, "rms": 0.5})") << true;
        QTest::newRow("__proto__ holding a number") << QByteArray(R"({"__proto__": 9})") << true;
        QTest::newRow("__proto__ holding null and a list")
            << QByteArray(R"([{"__proto__": null}, {"__proto__": [1]}])") << true;
        QTest::newRow("__proto__ deep in rows")
            << QByteArray(
                   R"({"data": {"results": [{"resultJSON": {"a": {"__proto__": {"rms": 2.5}}}}, {"b": 1}]}})")
            << true;
    }

    void roads()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, holdsProto);
        const ScriptJson script(&m_engine);
        const QJsonValue value = parsed(text);
        const QJSValue made = script.toScript(value);
        // JSON.parse of the parsed value's text: the members in the order
        // that parsed JSON keeps for every reader.
        const QByteArray stored = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        const QJSValue reference =
            m_engine.evaluate(QStringLiteral("(function (t) { return JSON.parse(t)[0] })"))
                .call({QString::fromUtf8(stored)});
        QVERIFY(!reference.isError());
        QCOMPARE(describe(made), describe(reference));
        // The engine's conversion differs exactly where a "__proto__" key is.
        QCOMPARE(describe(m_engine.toScriptValue(value)) != describe(reference), holdsProto);
        QCOMPARE(made.isArray(), value.isArray());
    }

    void marks()
    {
        const ScriptJson script(&m_engine);
        const QJsonObject values{{QStringLiteral("rms"), 2.5},
                                 {QStringLiteral("__proto__"), QJsonObject{{QStringLiteral("x"), 1}}}};
        const QJsonObject row{{QStringLiteral("resultJSON"), values},
                              {QStringLiteral("tag"), QStringLiteral("T")}};
        const QJSValue made = script.rowToScript(row);
        const QJSValue madeValues = made.property(QStringLiteral("resultJSON"));
        const auto found = script.markedJson(madeValues);
        QVERIFY(found.has_value());
        QCOMPARE(*found, values);
        // Script sees the row as JSON.parse makes it: the mark is no member.
        const QJSValue reference =
            m_engine.evaluate(QStringLiteral("(function (t) { return JSON.parse(t) })"))
                .call({QString::fromUtf8(QJsonDocument(row).toJson())});
        QCOMPARE(describe(made), describe(reference));
        QCOMPARE(m_engine.evaluate(QStringLiteral("(function (v) { return JSON.stringify(v) })"))
                     .call({madeValues})
                     .toString(),
                 QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact)));
        // Rows that are no records, records without a result record, other
        // objects and a second engine's answer nothing.
        QVERIFY(!script.markedJson(made).has_value());
        QVERIFY(!script
                     .markedJson(script.rowToScript(
                         QJsonObject{{QStringLiteral("resultJSON"), QStringLiteral("{}")}}))
                     .has_value());
        QVERIFY(!script.markedJson(m_engine.newObject()).has_value());
        QVERIFY(!script.markedJson(QJSValue(5)).has_value());
        QVERIFY(script.rowToScript(parsed("[1]")).isArray());
        // A mark older than the last markLimit ones is forgotten.
        for (int i = 0; i < ScriptJson::markLimit; ++i)
            script.mark(m_engine.newObject(), QJsonObject());
        QVERIFY(!script.markedJson(madeValues).has_value());
    }
};

QTEST_GUILESS_MAIN(tst_script_json)
#include "tst_script_json.moc"
