// Record summaries of result rows from the C++ builder that the records read
// runs on the pool, against ResultAdapter.normalizeSummary over the same rows
// as the bridge hands them to script (parsed JSON converted by the engine):
// every member, its type, NaN and the order of the members, or the builder's
// refusal where only the script can answer. Also the request options that
// carry the rules and settings to the pool.

#include "vovezero/results/result_summary_builder.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QtTest>

#include <memory>

// Registers the statically linked plugin. Without this reference the import of Kvrd.Vovezero in
// the host below could not be resolved.
Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

using namespace vovezero;

namespace {

// Puts the script road within reach of C++. describe() writes the type before the value, so 1 and
// "1" differ, as do 0 and -0, while NaN equals itself as "n:NaN", which a numeric comparison would
// not allow. Objects and lists are reduced to the word "object".
constexpr char hostQml[] = R"(
import QtQml
import Kvrd.Vovezero
QtObject {
    id: host
    property MasterValuesAdapter states: MasterValuesAdapter {}
    property ResultAdapter adapter: ResultAdapter { masterValuesAdapter: host.states }
    function summary(row, fallback) { return adapter.normalizeSummary(row, fallback) }
    function options() { return adapter.summaryOptions() }
    function describe(v) {
        if (v === undefined) return "u"
        if (v === null) return "null"
        if (typeof v === "number") return Object.is(v, -0) ? "n:-0" : "n:" + String(v)
        if (typeof v === "string") return "s:" + JSON.stringify(v)
        if (typeof v === "boolean") return "b:" + v
        return typeof v
    }
    function keys(v) { return Object.keys(v).join(",") }
}
)";

// The text is wrapped in a list because a JSON document is parsed from an object or a list at its
// top: 12 becomes [12], and its first entry is the value. A bad fixture prints a warning and comes
// back as an undefined value.
QJsonValue jsonOf(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson((QStringLiteral("[") + text + QStringLiteral("]")).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        qWarning() << "bad fixture:" << text << error.errorString();
    return document.array().at(0);
}

// A realistic row of about 2 KB: result values with 40 bands, three point
// definitions, recording options with channels, as the records read makes it.
QJsonObject realisticRow(int n, bool resultAsText)
{
    QJsonArray info;
    // Forty entries give the row its size, and the values shift with n: band 8 of row 2 holds 8 *
    // 0.125 + 2 = 3.
    for (int i = 0; i < 40; ++i)
        info.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("band %1").arg(i)},
                                {QStringLiteral("value"), i * 0.125 + n},
                                {QStringLiteral("unit"), QStringLiteral("mm/s")}});
    // The values move across the levels defined below as n grows: rms runs from 0 to 4 in steps of
    // 0.5 past 1, 2 and 3, and peak runs from 0 to 6 past 4. The crest is a number kept as text.
    const QJsonObject values{
        {QStringLiteral("results"), QJsonObject{{QStringLiteral("rms"), 0.5 * (n % 9)},
                                                {QStringLiteral("peak"), n % 7},
                                                {QStringLiteral("crest"), QString::number(n % 5)}}},
        {QStringLiteral("INFO / Тип измерения"), QStringLiteral("Виброскорость 10-1000 Гц")},
        {QStringLiteral("info"), info}};
    // An address names the value from the inside out: ["rms", "results"] stands for results.rms.
    const QJsonArray definitions{
        QJsonObject{{QStringLiteral("key"), QStringLiteral("rms")},
                    {QStringLiteral("address"), QJsonArray{QStringLiteral("rms"), QStringLiteral("results")}},
                    {QStringLiteral("ab"), 1},
                    {QStringLiteral("bc"), 2},
                    {QStringLiteral("cd"), 3}},
        QJsonObject{
            {QStringLiteral("key"), QStringLiteral("peak")},
            {QStringLiteral("address"), QJsonArray{QStringLiteral("peak"), QStringLiteral("results")}},
            {QStringLiteral("ab"), 4},
            {QStringLiteral("bc"), 6},
            {QStringLiteral("cd"), 8}}};
    QJsonObject pointOptions{{QStringLiteral("label"), QStringLiteral("P%1").arg(n % 3)}};
    // Rows 0, 4, 8 and so on get no definitions, so both roads must also cope without them.
    if (n % 4 != 0)
        pointOptions.insert(QStringLiteral("masterValueModel"), definitions);
    // The second channel has no name on purpose.
    QJsonArray channels{QJsonObject{{QStringLiteral("name"), QStringLiteral("ch0")}}, QJsonObject()};
    // The fields vary with different divisors of n (2, 3, 5, 6, 7), so empty texts, false flags
    // and set values meet in changing combinations over the rows. With resultAsText the same
    // result values are stored as compact JSON text, which each road has to parse itself.
    return QJsonObject{
        {QStringLiteral("resultJSON"),
         resultAsText ? QJsonValue(QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact)))
                      : QJsonValue(values)},
        {QStringLiteral("debugJSON"), QJsonObject()},
        {QStringLiteral("pointOptions"), pointOptions},
        {QStringLiteral("objectOptions"),
         QJsonObject{{QStringLiteral("threshold"), n % 2 ? QStringLiteral("2") : QString()}}},
        {QStringLiteral("recordOptions"),
         QJsonObject{{QStringLiteral("recordFileName"), QStringLiteral("r%1.wav").arg(n)},
                     {QStringLiteral("playerTime"), 10.5},
                     {QStringLiteral("playerChannelsCount"), 2},
                     {QStringLiteral("channelsInfo"), channels},
                     {QStringLiteral("playerComment"), n % 3 ? QStringLiteral("комментарий") : QString()},
                     {QStringLiteral("fileExists"), n % 5 != 0},
                     {QStringLiteral("fileReadable"), n % 7 != 0}}},
        {QStringLiteral("objectUUID"), QStringLiteral("{o}")},
        {QStringLiteral("pointUUID"), QStringLiteral("{p}")},
        {QStringLiteral("recordUUID"), QStringLiteral("{r%1}").arg(n)},
        {QStringLiteral("tag"), n % 6 ? QStringLiteral("T1") : QString()},
        {QStringLiteral("recordDate"),
         QStringLiteral("2026-01-%1T10:00:00").arg(1 + n % 28, 2, 10, QLatin1Char('0'))},
        {QStringLiteral("calcDate"), QStringLiteral("2026-01-01T10:00:00")},
        {QStringLiteral("resultID"), n},
        {QStringLiteral("resultLength"), 2000},
        {QStringLiteral("detailsDeferred"), true}};
}

} // namespace

// Script is the reference throughout: each case goes through the host's adapter and through the
// C++ builder, and compareRoads() holds the answers together. The engine is declared first, so it
// outlives the host and the script value that wraps it.
class tst_result_summary : public QObject
{
    Q_OBJECT

private:
    QQmlEngine m_engine;
    std::unique_ptr<QObject> m_host;
    QJSValue m_hostValue;

    // The host is passed as the instance, so its functions run as they would when called on the
    // object in QML.
    QJSValue call(const char* name, const QJSValueList& args)
    {
        return m_hostValue.property(QString::fromLatin1(name)).callWithInstance(m_hostValue, args);
    }
    QString describe(const QJSValue& value) { return call("describe", {value}).toString(); }
    void setRules(const QJsonValue& rules, bool fallback);
    // Its checks return from this function alone, so a caller that loops has to ask whether the
    // test has failed.
    void compareRoads(const QJsonValue& row, const QJsonValue& fallback, bool declined);

private slots:
    void initTestCase();
    void sameAsScript_data();
    void sameAsScript();
    void realisticRowsSameAsScript();
    void requestOptions();
};

void tst_result_summary::initTestCase()
{
    // Has to be set before the host is compiled, since that is when its imports are looked up.
    m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&m_engine);
    // The QML comes from the constant above; the URL only gives the document a name for error
    // messages and a base for relative addresses.
    component.setData(hostQml, QUrl(QStringLiteral("file:///tst_result_summary/Host.qml")));
    m_host.reset(component.create());
    QVERIFY2(m_host, qPrintable(component.errorString()));
    m_hostValue = m_engine.newQObject(m_host.get());
    // Wrapping the object for script hands it to the engine's garbage collector, while the
    // unique_ptr owns it too. Keeping the ownership in C++ prevents a second deletion.
    QQmlEngine::setObjectOwnership(m_host.get(), QQmlEngine::CppOwnership);
}

// Writes to the one states adapter that the host's ResultAdapter refers to, so the script's
// summary and the options given to the builder rest on the same rules.
void tst_result_summary::setRules(const QJsonValue& rules, bool fallback)
{
    QObject* states = m_host->property("states").value<QObject*>();
    QVERIFY(states);
    states->setProperty("localRules", QVariant::fromValue(m_engine.toScriptValue(rules)));
    states->setProperty("kvrdFallbackEnabled", fallback);
}

void tst_result_summary::compareRoads(const QJsonValue& row, const QJsonValue& fallback, bool declined)
{
    // Kept in a variable because the check of rawResult further down needs this very object, not
    // an equal one.
    const QJSValue scriptRow = m_engine.toScriptValue(row);
    const QJSValue expected = call("summary", {scriptRow, m_engine.toScriptValue(fallback)});
    QVERIFY2(!expected.isError(), qPrintable(expected.toString()));
    // Read after the summary under the same rules, then turned into JSON: the builder learns of
    // rules and settings through these options alone.
    const QJSValue options = call("options", {});
    QVERIFY(options.isObject());
    const ResultSummaryBuilder builder(m_engine.fromScriptValue<QJsonObject>(options));
    const ResultSummaryBuilder::Answer answer = builder.build(row, fallback);
    // No summary from script must mean NoRow from the builder. This is settled before `declined`
    // is looked at, so the flag has no effect on such rows.
    if (expected.isNull()) {
        QCOMPARE(int(answer.outcome), int(ResultSummaryBuilder::Outcome::NoRow));
        return;
    }
    QVERIFY(expected.isObject());
    // The script did answer here, and the builder must say that it cannot, instead of giving a
    // summary that might differ.
    if (declined) {
        QCOMPARE(int(answer.outcome), int(ResultSummaryBuilder::Outcome::Declined));
        return;
    }
    QCOMPARE(int(answer.outcome), int(ResultSummaryBuilder::Outcome::Built));
    const QStringList names = ResultSummary::fieldNames();
    // Script's keys must follow the builder's field order exactly, with rawResult as the one extra
    // member at the end.
    QCOMPARE(call("keys", {expected}).toString(), names.join(u',') + QStringLiteral(",rawResult"));
    // The script's summary carries the row itself, not a copy. The builder's list has no such
    // entry, which is why it is checked apart from the loop.
    QVERIFY(expected.property(QStringLiteral("rawResult")).strictlyEquals(scriptRow));
    const QJsonArray list = answer.summary.toList();
    // The list holds bare values that are matched to names by position, so a length that differs
    // would shift the fields after it.
    QCOMPARE(list.size(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        QJSValue actual = m_engine.toScriptValue(list.at(i));
        // JSON has no NaN, so an unknown priority arrives as null and is turned back here. Other
        // fields keep their null, because for them null and NaN would be a real difference.
        if (names.at(i) == QLatin1String("statePriority") && actual.isNull())
            actual = QJSValue(std::numeric_limits<double>::quiet_NaN());
        // The name is part of both texts, so a failure shows which field differs.
        QCOMPARE(names.at(i) + u'=' + describe(actual),
                 names.at(i) + u'=' + describe(expected.property(names.at(i))));
    }
}

// Row, fallback name and rules are kept as JSON text and parsed by jsonOf() in the test. The last
// column tells whether the builder is expected to refuse a row that script can answer.
void tst_result_summary::sameAsScript_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("rules");
    QTest::addColumn<bool>("kvrdFallback");
    QTest::addColumn<bool>("declined");
    const QString none = QStringLiteral("{}");
    // The inner quotes belong to the value: it is read as JSON, where a bare word would be an
    // error.
    const QString name = QStringLiteral("\"Точка 1\"");
    const QString noName = QStringLiteral("null");
    // Point definitions: rms levels 1/2/3 at results.rms.
    const QString definitions = QStringLiteral(
        R"("pointOptions": {"masterValueModel": [{"key": "rms", "address": ["rms", "results"], "ab": 1, "bc": 2, "cd": 3}]})");
    // The tag of each case says what sets it apart; the two flags at the end are the fallback to
    // Kvrd definitions and the expected refusal.
    const auto row = [](const char* name, const QString& text, const QString& fallback, const QString& rules,
                        bool kvrd, bool declined) {
        QTest::newRow(name) << text << fallback << rules << kvrd << declined;
    };

    // Null, false and the empty text are the values here that count as false in script. The text
    // and the list further down count as true there, and the builder is expected to refuse them.
    row("null row", QStringLiteral("null"), name, none, true, false);
    row("false row", QStringLiteral("false"), name, none, true, false);
    row("empty text row", QStringLiteral("\"\""), name, none, true, false);
    row("text row", QStringLiteral("\"row\""), name, none, true, true);
    row("list row", QStringLiteral("[1]"), name, none, true, true);
    // The same empty record is tried with a name, no name, a blank name and a number, so only the
    // handling of the fallback differs between these cases.
    row("empty record", QStringLiteral("{}"), name, none, true, false);
    row("empty record without a name", QStringLiteral("{}"), noName, none, true, false);
    row("empty record, blank name", QStringLiteral("{}"), QStringLiteral("\"\""), none, true, false);
    row("number as name", QStringLiteral("{}"), QStringLiteral("12"), none, true, false);
    // The rms of 2.5 lies between the levels bc = 2 and cd = 3, so the state comes from the
    // definitions and not from a threshold.
    row("state known from definitions",
        QStringLiteral(R"({"tag": "T1", "objectUUID": "o", "pointUUID": "p", "recordUUID": "r", "resultID": 3,
            "recordDate": "2026-01-01T00:00:00", "resultJSON": {"results": {"rms": 2.5}}, %1})")
            .arg(definitions),
        name, none, true, false);
    // The result is text inside JSON text, hence the escaped quotes. Its rms of 1.5 lies between
    // ab = 1 and bc = 2.
    row("state known from a result text",
        QStringLiteral(
            R"({"tag": "T1", "resultJSON": "{\"results\": {\"rms\": 1.5}, \"INFO / Точка\": \"P9\"}", %1})")
            .arg(definitions),
        name, none, true, false);
    // Text that cannot be read as a JSON object is refused: broken here, blank and a bare "5" in
    // the next two cases. The number 0 stored directly as the result is expected to be built.
    row("malformed result text",
        QStringLiteral(R"({"tag": "T1", "resultJSON": "{bad", %1})").arg(definitions), name, none, true,
        true);
    row("blank result text", QStringLiteral(R"({"resultJSON": "  "})"), name, none, true, true);
    row("plain value as result text", QStringLiteral(R"({"resultJSON": "5", "tag": "T"})"), name, none, true,
        true);
    row("number as result values", QStringLiteral(R"({"resultJSON": 0, "point": "P2", "rms": 20})"), name,
        none, true, false);
    row("result members",
        QStringLiteral(
            R"({"results": {"INFO / Точка": "R", "type": "t", "rms": 11}, "values": {"tag": "V"}})"),
        name, none, true, false);
    row("values and data members",
        QStringLiteral(R"({"values": [1], "data": {"INFO / Тег": "D", "Тип измерения": "m", "x": 3}})"), name,
        none, true, false);
    row("missing keys",
        QStringLiteral(R"({"recordOptions": {"channelsInfo": [{"name": "a"}, {}, "x", null, {"name": 0}]}})"),
        noName, none, true, false);
    // The doubled tag is settled by jsonOf() before either road starts, but the doubled keys
    // inside the text are left to each road's own parser. JSON.parse keeps the last one, so rms is
    // 15, over the default threshold of 10, where the first would give 1.
    row("duplicate keys",
        QStringLiteral(
            R"({"tag": "A", "tag": "B", "resultJSON": "{\"rms\": 1, \"rms\": 15, \"point\": \"X\", \"point\": \"Y\"}"})"),
        name, none, true, false);
    // Inside a text the key is parsed as ordinary data and the summary is built. In the two cases
    // after it the key sits in values that the engine has converted, and there the builder has to
    // refuse.
    row("\"__proto__\" key in a result text",
        QStringLiteral(
            R"({"resultJSON": "{\"__proto__\": {\"INFO / Точка\": \"X\", \"rms\": 50}, \"rms\": 3}"})"),
        name, none, true, false);
    row("\"__proto__\" key in the row",
        QStringLiteral(R"({"__proto__": {"tag": "X"}, "resultJSON": {"rms": 3}})"), name, none, true, true);
    row("\"__proto__\" key in result values",
        QStringLiteral(R"({"resultJSON": {"__proto__": {"INFO / Точка": "X"}, "rms": 3}})"), name, none, true,
        true);
    // The archive cases vary the flag (true, 1, "yes") and the problem count (2, "0", "x"), so
    // both roads must agree on what script takes for true and for a number.
    row("classifier archive with problems",
        QStringLiteral(R"({"classifierArchive": true, "problemPointCount": 2, "key": "k", "recordUUID": "u",
            "tag": "T", "recordDate": "2026-01-02", "recordFileName": "a.csv", "pointName": "N"})"),
        name, none, true, false);
    row("classifier archive without problems or names",
        QStringLiteral(R"({"classifierArchive": 1, "problemPointCount": "0", "pointName": "", "tag": 0})"),
        noName, none, true, false);
    row("classifier archive with the fallback name",
        QStringLiteral(R"({"classifierArchive": "yes", "problemPointCount": "x"})"), name, none, true, false);
    // The 12 is over the default threshold of 10. A road that also counted the 100 in the list or
    // the 90 under the signal selection would find another largest value.
    row("state unknown, largest scalar over the default threshold",
        QStringLiteral(
            R"({"resultJSON": {"a": {"value": 12, "unit": "g"}, "b": [100], "c": "3", "__vovezeroSignalSelection": {"x": 90}}})"),
        name, none, true, false);
    // The 99 lies five members deep, behind b, c, d, e and f. A road that looked that far would
    // find it in place of 5 and end over the threshold of 10.
    row("state unknown, largest scalar under the default threshold",
        QStringLiteral(R"({"resultJSON": {"a": 5, "b": {"c": {"d": {"e": {"f": 99}}}}, "t": true}})"), name,
        none, true, false);
    // The level 4 is text within text. An rms of 5 is over it but under the default of 10, so a
    // road that missed the level would give another state.
    row("state unknown, spectrum tools' level",
        QStringLiteral(R"({"resultJSON": {"rms": 5}, "spec_tools": "{\"peaks\": {\"level\": \"4\"}}"})"),
        name, none, true, false);
    row("state unknown, level in a debug text",
        QStringLiteral(
            R"({"resultJSON": {"rms": 5}, "debugJSON": "{\"plots\": [{\"spectrumTools\": {\"peaks\": {\"level\": 6}}}]}"})"),
        name, none, true, false);
    // Two members carry a level, but both are 2, so the result does not depend on which is found
    // first.
    row("state unknown, one level among members",
        QStringLiteral(
            R"({"resultJSON": {"rms": 5, "x": {"peaks": {"level": 2}}}, "y": {"peaks": {"level": 2}}})"),
        name, none, true, false);
    // An rms of 5 is over the level 1 and under the level 100, so the member found first decides.
    // QJsonObject sorts its keys and no longer knows the order script sees, hence the expected
    // refusal.
    row("state unknown, levels that depend on member order",
        QStringLiteral(
            R"({"resultJSON": {"rms": 5}, "a": {"peaks": {"level": 1}}, "b": {"peaks": {"level": 100}}})"),
        name, none, true, true);
    // The spaces around the 4 must not stop it from being read as a number; 5 is over 4 but not
    // over the default of 10.
    row("state unknown, custom threshold text",
        QStringLiteral(
            R"({"resultJSON": {"rms": 5}, "pointOptions": {"customOptionsString": "{\"threshold\": \" 4 \"}"}})"),
        name, none, true, false);
    // In script Number("") is 0. A road that took the blank threshold for a number would compare 5
    // with 0 in place of the 6 that is set.
    row("state unknown, blank and set thresholds",
        QStringLiteral(
            R"({"resultJSON": {"rms": 5}, "customOptions": "{\"threshold\": \"\"}", "objectOptions": {"threshold": "6"}})"),
        name, none, true, false);
    row("state unknown, no finite scalar",
        QStringLiteral(R"({"resultJSON": {"rms": "abc", "list": [1, 2]}})"), name, none, true, false);
    row("local rule of the tag", QStringLiteral(R"({"tag": "T", "resultJSON": "{\"rms\": 2.5}"})"), name,
        QStringLiteral(
            R"({"T": {"metrics": [{"metricKey": "rms", "ab": 1, "bc": 2, "cd": 3, "colors": {"c": "#123456"}}]}})"),
        true, false);
    // With an rms of 50 the row would be far over the default threshold, so a road that overlooked
    // the disabled rule would stand out.
    row("rule that disables the tag", QStringLiteral(R"({"tag": "T", "resultJSON": {"rms": 50}})"), name,
        QStringLiteral(R"({"T": {"disabled": true}})"), true, false);
    // Definitions are present but the fallback to them is switched off, and the tag U has no local
    // rule.
    row("no fallback to definitions",
        QStringLiteral(R"({"tag": "U", "resultJSON": {"rms": 50}, %1})").arg(definitions), name, none, false,
        false);
    row("classifier verdict",
        QStringLiteral(
            R"({"resultJSON": {"__classifier": {"success": true, "value": 1}, "results": {"rms": 0.5}}, %1})")
            .arg(definitions),
        name, none, true, false);
    // Mixes a number as text, a text that is no number, another member with a usable count and a 0
    // where a flag is expected.
    row("numbers as texts",
        QStringLiteral(
            R"({"resultID": "7", "recordOptions": {"playerTime": "12.5", "playerChannelsCount": "abc",
            "channelsCount": 3, "recordPath": "/r", "fileReadable": 0}})"),
        name, none, true, false);
    row("texts that are no numbers",
        QStringLiteral(
            R"({"resultID": "x", "rawRecord": true, "recordOptions": {"duration": "NaN", "channelCount": -2,
            "fileExists": false}, "fileName": "f"})"),
        name, none, true, false);
    // Script's conversions are uneven here: Number(null) is 0 and Number([4]) is 4, which the
    // builder has to match.
    row("null and list ids",
        QStringLiteral(
            R"({"resultID": null, "id": [4], "uuid": 12, "objectUUID": 0, "pointUUID": "", "recordTime": null})"),
        name, none, true, false);
    row("options as a text",
        QStringLiteral(
            R"({"recordOptions": "{\"recordFileName\": \"x\"}", "recordName": "n", "resultID": 1})"),
        name, none, true, false);
    // A text has a length in script, 2 for "ab", though it is no list of channels.
    row("channels as a text", QStringLiteral(R"({"recordOptions": {"channelsInfo": "ab"}})"), name, none,
        true, false);
    // Looks like a list to script: a length given as the text "3", entries 0 and 2, and a gap at
    // 1.
    row("channels as a record with a length",
        QStringLiteral(
            R"({"recordOptions": {"channelsInfo": {"length": "3", "0": {"name": "x"}, "2": "y"}}})"),
        name, none, true, false);
    // Values that script turns into text in its own way: String([1, [2, 3]]) is "1,2,3" and an
    // object becomes "[object Object]".
    row("record values as texts",
        QStringLiteral(
            R"({"resultJSON": {"INFO / Точка": {"a": 1}, "type": [1, [2, 3]], "tag": ""}, "resultTag": ["t"]})"),
        name, none, true, false);
}

void tst_result_summary::sameAsScript()
{
    QFETCH(QString, row);
    QFETCH(QString, fallback);
    QFETCH(QString, rules);
    QFETCH(bool, kvrdFallback);
    QFETCH(bool, declined);
    // All cases share one host, so the rules are set for each of them; otherwise those of the case
    // before would still apply.
    setRules(jsonOf(rules), kvrdFallback);
    compareRoads(jsonOf(row), jsonOf(fallback), declined);
}

void tst_result_summary::realisticRowsSameAsScript()
{
    // Applies to rows tagged T1. Every sixth row, beginning with row 0, has an empty tag and falls
    // outside the rule.
    setRules(jsonOf(QStringLiteral(R"({"T1": {"useKvrd": true}})")), true);
    // Odd rows carry their result values as text and even rows as an object, so both forms are
    // compared over the changing fields.
    for (int n = 0; n < 40; ++n) {
        const QJsonObject row = realisticRow(n, n % 2 == 1);
        // Guards the fixture: if realisticRow() shrank, the test would go on passing with rows
        // that no longer resemble stored ones.
        QVERIFY(QJsonDocument(row).toJson(QJsonDocument::Compact).size() > 1800);
        compareRoads(row, QJsonValue(QStringLiteral("P")), false);
        // A failed check in compareRoads() only leaves that function. This stops the loop and adds
        // the number of the row that differed.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("row %1").arg(n)));
    }
}

void tst_result_summary::requestOptions()
{
    QObject* states = m_host->property("states").value<QObject*>();
    QVERIFY(states);
    // Rules as the session hands them: a map whose lists reach script as sequences.
    const QVariantMap metric{{QStringLiteral("metricKey"), QStringLiteral("rms")},
                             {QStringLiteral("ab"), 1},
                             {QStringLiteral("bc"), 2},
                             {QStringLiteral("cd"), 3}};
    // The metric is listed twice so that the sequence has more than one entry to carry over.
    const QVariantMap rules{
        {QStringLiteral("T"), QVariantMap{{QStringLiteral("metrics"), QVariantList{metric, metric}}}}};
    // Set as a plain variant map, unlike in setRules(), because nested lists then reach script as
    // sequences of the engine and not as script arrays.
    states->setProperty("localRules", QVariant(rules));
    states->setProperty("kvrdFallbackEnabled", false);
    const QJsonObject options = m_engine.fromScriptValue<QJsonObject>(call("options", {}));
    // The rules must come through as the same JSON that a direct conversion of the map gives, with
    // the lists still lists.
    QCOMPARE(options.value(QStringLiteral("localRules")).toObject(), QJsonObject::fromVariantMap(rules));
    const QJsonObject settings = options.value(QStringLiteral("settings")).toObject();
    QCOMPARE(settings.value(QStringLiteral("kvrdFallbackEnabled")), QJsonValue(false));
    QCOMPARE(settings.value(QStringLiteral("largeListLength")).toDouble(), 1048576.0);
    QVERIFY(settings.value(QStringLiteral("alarmColor")).toString().startsWith(u'#'));
    // The cases in sameAsScript_data() that speak of the default threshold rest on this value.
    QCOMPARE(options.value(QStringLiteral("defaultExceedanceThreshold")).toDouble(), 10.0);

    // Rules that JSON would carry otherwise: no options, so the script answers.
    const QStringList inexact{
        QStringLiteral("({ T: { metrics: [{ metricKey: 'rms', ab: NaN, bc: 2, cd: 3 }] } })"),
        QStringLiteral("({ T: { disabled: undefined } })"),
        QStringLiteral("({ T: { metrics: [, { metricKey: 'rms' }] } })"),
        QStringLiteral("({ T: { colors: function () {} } })"),
        QStringLiteral("({ T: { at: new Date(0) } })"),
        QStringLiteral("JSON.parse('{\"__proto__\": {\"metricKey\": \"rms\"}}')")};
    // JSON would write NaN and the gap in a list as null, drop members that are undefined or
    // functions, and turn a date into text. The "__proto__" key is an own member that plain
    // assignment would lose. The braces stand in parentheses because script would otherwise read
    // them as a block.
    for (const QString& source : inexact) {
        states->setProperty("localRules", QVariant::fromValue(m_engine.evaluate(source)));
        // Null, and not options with altered rules, is what is expected; the source in the message
        // tells which rule got through.
        QVERIFY2(call("options", {}).isNull(), qPrintable(source));
    }
}

QTEST_MAIN(tst_result_summary)
#include "tst_result_summary.moc"
