// The traffic-light state of result rows from the C++ evaluator, over script
// values and over parsed JSON, against the explorer adapter's script functions
// as they were (script_result_states.js): every member of the answer, its
// type, NaN and the order of the members, for a table of edge cases and for
// generated rows (result_state_rows.js).

#include "vovezero/results/json_value_ops.h"
#include "vovezero/results/result_state_evaluator.h"
#include "vovezero/results/script_value_ops.h"

#include <QFile>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace vovezero;

namespace {

// Checks the C++ result state evaluator by running it next to the script functions it has to match
// and comparing the two answers as text. A case is a set of rules, a row and a tag. The script
// answer is the expected one, and the evaluator runs once over the engine's own values and, where
// JSON can carry the case, once more over QJsonValue. One QJSEngine serves the whole run:
// initTestCase loads the two script sources and keeps the helper functions the other slots call,
// so nothing works before it has passed. Further slots hold the JSON side's number, text and parse
// conversions against the engine's.
QString sourceText(const QString& name)
{
    QFile file(qEnvironmentVariable("KVR_TEST_SOURCE_DIR") + QLatin1Char('/') + name);
    // An unreadable file gives an empty string instead of an error here; initTestCase turns that
    // emptiness into a failure.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Both roads take their options from here, so a difference in the answers can't come from
// different settings. The five colours all differ, so an answer that picks the wrong one shows up
// in the comparison. largeListLength is a double because the script road passes it on as a script
// number.
ResultStateSettings settings(bool fallback, double largeListLength)
{
    ResultStateSettings s;
    s.kvrdFallbackEnabled = fallback;
    s.unknownColor = QStringLiteral("#9e9e9e");
    s.normalColor = QStringLiteral("#2e7d32");
    s.attentionColor = QStringLiteral("#f9a825");
    s.warningColor = QStringLiteral("#ef6c00");
    s.alarmColor = QStringLiteral("#c62828");
    s.largeListLength = largeListLength;
    return s;
}

} // namespace

// The slots share one engine and the functions kept from it. Qt Test runs initTestCase before the
// other slots and skips them if it fails, so they use the members below without checking them.
class tst_result_state : public QObject
{
    Q_OBJECT

private:
    // Declared first and so destroyed last: the script values and the ops below belong to this
    // engine and must not outlive it.
    QJSEngine m_engine;
    // A pointer because it is made in initTestCase, from the address of the engine.
    std::unique_ptr<ScriptValueOps> m_ops;
    // makeScriptResultStates from the loaded source; called with an options object, it gives an
    // object with setRules and resultState.
    QJSValue m_factory;
    // Writes a value as a text that keeps apart what JSON.stringify would merge or drop:
    // undefined, null, NaN and -0.
    QJSValue m_describe;
    QJSValue m_stringify;
    // Builds an object from a list of keys and a list of values of the same length.
    QJSValue m_record;

    // A parsed value in script, its members defined as own data members
    // (so that a "__proto__" key stays a member).
    QJSValue toScript(const QJsonValue& value);
    QJSValue evaluate(const QString& expression);
    QString describe(const QJSValue& value, bool sorted);
    QJSValue scriptState(const QJSValue& rules, const QJSValue& row, const QJSValue& tag, bool fallback,
                         double large);
    QJSValue cppScriptState(const QJSValue& rules, const QJSValue& row, const QJSValue& tag, bool fallback,
                            double large);

    // A value as JSON sees it: undefined stays undefined.
    QJsonValue toJson(const QJSValue& value);
    QJSValue cppJsonState(const QJSValue& rules, const QJSValue& row, const QJSValue& tag, bool fallback,
                          double large);

    // Both roads over script values, and the JSON road where the case is JSON.
    void compareRoads(const QJSValue& rules, const QJSValue& row, const QJSValue& tag, bool fallback,
                      bool json, double large, const QString& label);

private slots:
    void initTestCase();
    void sameAsScript_data();
    void sameAsScript();

    // Generated rows: script values of every kind for the script road, and
    // rows that are JSON for both roads.
    void generatedRowsSameAsScript_data();
    void generatedRowsSameAsScript();

    // The JSON road's own conversions against the engine's.
    void conversionsMatchScript_data();
    void conversionsMatchScript();
    void numberTextMatchesScript();

    // Texts that JSON.parse refuses are refused, the others read alike.
    void parseMatchesScript_data();
    void parseMatchesScript();
};

// The parentheses make the text an expression. Without them "{}" would be read as an empty block
// and give undefined, and an anonymous "function (v) ..." would be a syntax error. An evaluation
// error is only logged here and the error value returned, so a mistyped case shows first as this
// warning in the test output.
QJSValue tst_result_state::evaluate(const QString& expression)
{
    const QJSValue value = m_engine.evaluate(QStringLiteral("(") + expression + QStringLiteral(")"));
    if (value.isError())
        qWarning() << "evaluation failed:" << expression << value.toString();
    return value;
}

// With sorted false the order of the members counts in the comparison. With sorted true the keys
// are sorted at each depth, which the JSON road needs because a QJsonObject doesn't keep the order
// in which members were written.
QString tst_result_state::describe(const QJSValue& value, bool sorted)
{
    return m_describe.call({value, sorted}).toString();
}

// Gives the expected answer. A new states object is made for each call, so rules set for one case
// can't reach the next; setRules has to come before resultState, as the state is worked out under
// those rules. The property names are the ones the script reads and have to match its spelling.
QJSValue tst_result_state::scriptState(const QJSValue& rules, const QJSValue& row, const QJSValue& tag,
                                       bool fallback, double large)
{
    const ResultStateSettings s = settings(fallback, large);
    QJSValue options = m_engine.newObject();
    options.setProperty(QStringLiteral("kvrdFallbackEnabled"), s.kvrdFallbackEnabled);
    options.setProperty(QStringLiteral("unknownColor"), s.unknownColor);
    options.setProperty(QStringLiteral("normalColor"), s.normalColor);
    options.setProperty(QStringLiteral("attentionColor"), s.attentionColor);
    options.setProperty(QStringLiteral("warningColor"), s.warningColor);
    options.setProperty(QStringLiteral("alarmColor"), s.alarmColor);
    options.setProperty(QStringLiteral("largeListLength"), s.largeListLength);
    QJSValue states = m_factory.call({options});
    states.property(QStringLiteral("setRules")).call({rules});
    return states.property(QStringLiteral("resultState")).call({row, tag});
}

// Runs the evaluator over the same script values that scriptState gets, without a detour through
// JSON, so NaN, undefined and the identity of objects survive. The evaluator gets a JsonValueOps
// besides the script ops; it is declared first and therefore outlives the evaluator that is given
// its address.
QJSValue tst_result_state::cppScriptState(const QJSValue& rules, const QJSValue& row, const QJSValue& tag,
                                          bool fallback, double large)
{
    const ResultStateSettings s = settings(fallback, large);
    const JsonValueOps textValues;
    const ResultStateEvaluator<ScriptValueOps> evaluator(*m_ops, s, rules, &textValues);
    return m_ops->toScript(evaluator.resultState(row, tag));
}

// A value as JSON sees it: undefined stays undefined.
QJSValue tst_result_state::toScript(const QJsonValue& value)
{
    // Lists and objects are rebuilt member by member, by recursion, so that the objects come from
    // m_record. An empty list or object gives an empty one.
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        QJSValue out = m_engine.newArray(quint32(array.size()));
        for (qsizetype i = 0; i < array.size(); ++i)
            out.setProperty(quint32(i), toScript(array.at(i)));
        return out;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        // Keys and values go over as two lists with matching indexes, since setting the properties
        // from here one by one could take "__proto__" for the prototype.
        QJSValue keys = m_engine.newArray();
        QJSValue values = m_engine.newArray();
        quint32 i = 0;
        for (auto it = object.begin(); it != object.end(); ++it, ++i) {
            keys.setProperty(i, it.key());
            values.setProperty(i, toScript(it.value()));
        }
        return m_record.call({keys, values});
    }
    // Only scalars get here: null, booleans, numbers, texts and undefined.
    return m_engine.toScriptValue(value);
}

QJsonValue tst_result_state::toJson(const QJSValue& value)
{
    // Undefined is taken out first because JSON has no text for it, and the evaluator has to tell
    // a missing row or tag from a null one.
    if (value.isUndefined())
        return QJsonValue(QJsonValue::Undefined);
    // The value is wrapped in a list so that a bare scalar is a whole document too: the tag "T"
    // becomes ["T"], and element 0 gives the text back. What JSON.stringify can't express changes
    // on the way, NaN to null for instance, so cases holding such values must not take this road.
    const QString text = QStringLiteral("[") + m_stringify.call({value}).toString() + QStringLiteral("]");
    return QJsonDocument::fromJson(text.toUtf8()).array().at(0);
}

// Turns all three inputs into QJsonValue, evaluates them, and moves the answer into a ResultState
// of script values so that the same m_ops->toScript writes it out as on the other road. Only the
// definition depends on the kind of value and needs converting. A member added to ResultState has
// to be copied here as well, or this road would show its default.
QJSValue tst_result_state::cppJsonState(const QJSValue& rules, const QJSValue& row, const QJSValue& tag,
                                        bool fallback, double large)
{
    const ResultStateSettings s = settings(fallback, large);
    const JsonValueOps ops;
    const ResultStateEvaluator<JsonValueOps> evaluator(ops, s, toJson(rules));
    const ResultState<QJsonValue> state = evaluator.resultState(toJson(row), toJson(tag));
    ResultState<QJSValue> shown;
    shown.state = state.state;
    shown.color = state.color;
    shown.priority = state.priority;
    shown.hasSource = state.hasSource;
    shown.definition = m_engine.toScriptValue(state.definition);
    shown.value = state.value;
    shown.ab = state.ab;
    shown.bc = state.bc;
    shown.cd = state.cd;
    shown.local = state.local;
    shown.hasKnownCount = state.hasKnownCount;
    shown.knownCount = state.knownCount;
    shown.hasDisabled = state.hasDisabled;
    shown.disabled = state.disabled;
    return m_ops->toScript(shown);
}

// Both roads over script values, and the JSON road where the case is JSON.
void tst_result_state::compareRoads(const QJSValue& rules, const QJSValue& row, const QJSValue& tag,
                                    bool fallback, bool json, double large, const QString& label)
{
    const QJSValue expected = scriptState(rules, row, tag, fallback, large);
    QVERIFY2(!expected.isError(), qPrintable(label + QStringLiteral(": ") + expected.toString()));
    const QJSValue actual = cppScriptState(rules, row, tag, fallback, large);
    // Unsorted, so the evaluator has to give its members in the order of the script's answer, too.
    QCOMPARE(describe(actual, false), describe(expected, false));
    // A definition that the caller holds is handed back itself.
    const QJSValue again = scriptState(rules, row, tag, fallback, large);
    // An answer without a source gives undefined here, as reading a property of undefined does,
    // and the identity check below is then left out.
    const QJSValue definition =
        expected.property(QStringLiteral("source")).property(QStringLiteral("definition"));
    // The script is asked twice to learn whether it hands back the caller's own object. If the
    // definition was parsed from a text, each call makes a new object, the two differ, and the
    // evaluator can't be expected to return the same one. Only when both script answers hold one
    // object must the C++ answer hold it as well.
    if (definition.isObject() &&
        definition.strictlyEquals(
            again.property(QStringLiteral("source")).property(QStringLiteral("definition"))))
        QVERIFY2(definition.strictlyEquals(
                     actual.property(QStringLiteral("source")).property(QStringLiteral("definition"))),
                 qPrintable(label));
    // The expected answer is still the script's over the original values; only the evaluator's
    // input went through JSON. Identity can't be asked of this road, since its definition is a
    // rebuilt copy.
    if (json)
        QCOMPARE(describe(cppJsonState(rules, row, tag, fallback, large), true), describe(expected, true));
}

// Loads the sources and makes the helpers. The steps build on each other: evaluate needs only the
// engine, but the other helpers call the functions stored here.
void tst_result_state::initTestCase()
{
    const QString states = sourceText(QStringLiteral("script_result_states.js"));
    const QString rows = sourceText(QStringLiteral("result_state_rows.js"));
    // An empty text would evaluate without an error and fail later with a less telling message,
    // for example when KVR_TEST_SOURCE_DIR isn't set.
    QVERIFY(!states.isEmpty());
    QVERIFY(!rows.isEmpty());
    // Both sources are evaluated as one program, with a line break between them so that a comment
    // on the last line of the first can't swallow the start of the second.
    QJSValue loaded = m_engine.evaluate(states + QStringLiteral("\n") + rows);
    QVERIFY2(!loaded.isError(), qPrintable(loaded.toString()));
    m_factory = m_engine.globalObject().property(QStringLiteral("makeScriptResultStates"));
    QVERIFY(m_factory.isCallable());
    // The function expression carries a name because it calls itself for members and list
    // elements. Each kind gets its own prefix: the number 1 becomes "n:1" and the text "1" becomes
    // s:"1", so a value of the wrong type never looks equal. Object.is is needed for -0, which
    // String() writes as "0".
    m_describe = evaluate(QStringLiteral(R"(function describe(v, sorted) {
        if (v === undefined) return "u"
        if (v === null) return "null"
        if (typeof v === "number") return Object.is(v, -0) ? "n:-0" : "n:" + String(v)
        if (typeof v === "string") return "s:" + JSON.stringify(v)
        if (typeof v === "boolean") return "b:" + v
        if (typeof v === "function") return "f"
        if (Array.isArray(v))
            return "[" + v.map(function (e) { return describe(e, sorted) }).join(",") + "]"
        var keys = Object.keys(v)
        if (sorted) keys.sort()
        return "{" + keys.map(function (k) { return JSON.stringify(k) + ":" + describe(v[k], sorted) }).join(",") + "}"
    })"));
    QVERIFY(m_describe.isCallable());
    // defineProperty makes an own member whatever the key is, while o["__proto__"] = value would
    // set the prototype and leave no member to list.
    m_record = evaluate(QStringLiteral(
        "function (keys, values) { var o = {}; for (var i = 0; i < keys.length; ++i) "
        "Object.defineProperty(o, keys[i], "
        "{ value: values[i], enumerable: true, writable: true, configurable: true }); return o }"));
    m_stringify = evaluate(QStringLiteral("function (v) { return JSON.stringify(v) }"));
    m_ops = std::make_unique<ScriptValueOps>(&m_engine);
}

// The rules, row and tag columns hold script source, not values; sameAsScript evaluates them. A
// text that is to arrive as a string therefore has its own quotes inside the raw literal, and its
// backslashes are read once by the script and, if the string holds JSON, again by the JSON parser.
void tst_result_state::sameAsScript_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("fallback");
    QTest::addColumn<bool>("json");
    QTest::addColumn<double>("large");
    const QString none = QStringLiteral("{}");
    // The word is evaluated like any other expression, so the tag handed over is the value
    // undefined.
    const QString noTag = QStringLiteral("undefined");
    // Definitions of the point: rms levels 1/2/3 at results.rms.
    const QString definitions = QStringLiteral(
        R"({ masterValueModel: [{ key: "rms", address: ["rms", "results"], thresholds: { ab: 1, bc: 2, cd: 3 } }] })");
    // Puts the source of a row together. Values { a: 2.5 }, options {} and extra tag: "T" give {
    // resultJSON: { a: 2.5 }, pointOptions: {}, tag: "T" }; without extra the last part and its
    // comma are left out.
    auto row = [](const QString& values, const QString& options, const QString& extra = QString()) {
        return QStringLiteral("{ resultJSON: ") + values + QStringLiteral(", pointOptions: ") + options +
               (extra.isEmpty() ? QString() : QStringLiteral(", ") + extra) + QStringLiteral(" }");
    };
    // json must be false for a case holding values that JSON.stringify changes or drops. limit
    // becomes largeListLength, and only the small cap case sets its own.
    auto add = [&](const char* name, const QString& rules, const QString& r, const QString& tag,
                   bool fallback, bool json = true, double limit = 1048576) {
        QTest::newRow(name) << rules << r << tag << fallback << json << limit;
    };

    add("no row", none, QStringLiteral("undefined"), noTag, true);
    add("null row", none, QStringLiteral("null"), noTag, true);
    add("text row", none, QStringLiteral(R"("{\"resultJSON\":{}}")"), noTag, true);
    add("empty row", none, none, noTag, true);
    add("empty texts", none, row(QStringLiteral(R"("")"), QStringLiteral(R"("")")), noTag, true);
    // The text lacks its last closing brace, so JSON.parse would throw on it.
    add("malformed values", none, row(QStringLiteral(R"("{\"results\":{\"rms\":2.5}")"), definitions), noTag,
        true);
    add("malformed options", none,
        row(QStringLiteral(R"({ results: { rms: 2.5 } })"), QStringLiteral(R"("{masterValueModel:[]}")")),
        noTag, true);
    add("values as text", none, row(QStringLiteral(R"("{\"results\":{\"rms\":2.5}}")"), definitions), noTag,
        true);
    add("options as text", none,
        row(QStringLiteral(R"({ results: { rms: 3.5 } })"),
            QStringLiteral(
                R"("{\"masterValues\":[{\"key\":\"rms\",\"address\":[\"rms\",\"results\"],\"cd\":3,\"bc\":2}]}")")),
        noTag, true);
    add("row definitions", none,
        QStringLiteral(
            R"({ resultJSON: { rms: 2 }, masterValueDefinitions: [{ key: "rms", AB: 1, BC: 2, CD: 3 }] })"),
        noTag, true);
    add("missing value", none, row(QStringLiteral(R"({ results: {} })"), definitions), noTag, true);
    add("missing thresholds", none,
        row(QStringLiteral(R"({ rms: 5 })"), QStringLiteral(R"({ masterValueModel: [{ key: "rms" }] })")),
        noTag, true);
    // The value equals bc exactly, which shows whether a boundary belongs to the band below it or
    // the one above.
    add("on a boundary, three", none, row(QStringLiteral(R"({ results: { rms: 2 } })"), definitions), noTag,
        true);
    add("on a boundary, two", none,
        row(QStringLiteral(R"({ rms: 2 })"),
            QStringLiteral(R"({ masterValueModel: [{ key: "rms", thresholds: "{\"B/C\":2,\"C/D\":3}" }] })")),
        noTag, true);
    add("best of several definitions", none,
        row(QStringLiteral(R"({ a: 1.5, b: 9, c: 2.5 })"),
            QStringLiteral(
                R"({ masterValueModel: [{ key: "a", ab: 1, bc: 2, cd: 3 }, 5, null, { key: "b", ab: 1, bc: 2, cd: 3 }, { key: "c", ab: 1, bc: 2, cd: 3 }] })")),
        noTag, true);
    // Not an array: length is the text "2", index 0 is absent, and the only definition sits at
    // index 1.
    add("definitions like a list", none,
        row(QStringLiteral(R"({ a: 2.5 })"),
            QStringLiteral(R"({ masterValueModel: { length: "2", 1: { key: "a", ab: 1, bc: 2, cd: 3 } } })")),
        noTag, true);
    // A length of 4e9 is far above the limit of 1048576, and the definition at index 0 lies within
    // it.
    add("huge length, capped", none,
        row(QStringLiteral(R"({ a: 2.5 })"),
            QStringLiteral(R"({ masterValueModel: { length: 4e9, 0: { key: "a", ab: 1, bc: 2, cd: 3 } } })")),
        noTag, true);
    // The limit is 4 here and the length 6. The one real definition sits at index 5, past the
    // limit, while indexes 0 and 1 hold plain numbers and the rest are absent.
    add("length past a small cap", none,
        row(QStringLiteral(R"({ a: 2.5 })"),
            QStringLiteral(
                R"({ masterValueModel: { length: 6, 0: 1, 1: 2, 5: { key: "a", ab: 1, bc: 2, cd: 3 } } })")),
        noTag, true, true, 4);
    // The last entry of an address is the outermost step: [" 1 ", "list"] goes to list first and
    // then to " 1 ", and ["length", "name"] asks for the length of the text "abc".
    add("address innermost first", none,
        row(QStringLiteral(R"({ list: [0, { value: "2.5" }], name: "abc" })"),
            QStringLiteral(
                R"({ masterValueModel: [{ address: [" 1 ", "list"], ab: 1, bc: 2, cd: 3 }, { address: ["length", "name"], ab: 1, bc: 2, cd: 3 }] })")),
        noTag, true);
    // Steps of other types than a plain index or name. As a property name 1e21 is written "1e+21",
    // which is why the row has a member of that name under "0"; its value 9 can only be found if
    // the number is turned into text the way script does it.
    add("address steps", none,
        row(QStringLiteral(R"({ list: [7, 8], "0": { "1e+21": 9 }, t: "ab" })"),
            QStringLiteral(
                R"({ masterValueModel: [{ address: [1.9, "list"], bc: 2, cd: 3 }, { address: ["0x1", "list"], bc: 2, cd: 3 }, { address: [[0], "list"], bc: 2, cd: 3 }, { address: [true, "list"], bc: 2, cd: 3 }, { address: [1e21, "0"], bc: 2, cd: 3 }, { address: [-1, "list"], bc: 2, cd: 3 }, { address: [1, "t"], bc: 2, cd: 3 }] })")),
        noTag, true);
    add("address as a text is none", none,
        row(QStringLiteral(R"({ rms: 9 })"),
            QStringLiteral(R"({ masterValueModel: [{ key: "rms", address: "rms", bc: 2, cd: 3 }] })")),
        noTag, true);
    // Script objects find these names on their prototypes, whereas a QJsonObject has only its own
    // keys, so the JSON road has to arrive at the same answer by another way.
    add("inherited names", none,
        row(QStringLiteral(R"({ list: [1] })"),
            QStringLiteral(
                R"({ masterValueModel: [{ key: "constructor", bc: 2, cd: 3 }, { address: ["toString"], bc: 2, cd: 3 }, { address: ["__proto__"], bc: 2, cd: 3 }, { address: ["push", "list"], bc: 2, cd: 3 }] })")),
        noTag, true);
    // The values are given as JSON text because JSON.parse makes "__proto__" an own member, while
    // in an object literal it would set the prototype. The two rms values, 2.5 and 0.5, lie in
    // different bands, so the answer tells which one was read.
    add("own __proto__ member", none,
        row(QStringLiteral(R"("{\"__proto__\":{\"rms\":2.5},\"rms\":0.5}")"),
            QStringLiteral(
                R"({ masterValueModel: [{ address: ["rms", "__proto__"], ab: 1, bc: 2, cd: 3 }] })")),
        noTag, true);
    // JSON.parse keeps the last of two equal keys, so rms is 9 here and not missing.
    add("duplicate keys", none,
        row(QStringLiteral(R"("{\"results\":{\"rms\":0.5},\"results\":{\"rms\":9}}")"), definitions), noTag,
        true);
    // JSON.parse reads 1e400 as Infinity and doesn't refuse it.
    add("numbers past double", none, row(QStringLiteral(R"("{\"results\":{\"rms\":1e400}}")"), definitions),
        noTag, true);
    add("control character in a text", none,
        row(QStringLiteral(R"("{\"results\":{\"rms\":2.5},\"x\":\"a\u0001b\"}")"), definitions), noTag, true);
    // JSON counts only tab, line feed, carriage return and space as white space, so a leading byte
    // order mark makes JSON.parse throw.
    add("byte order mark", none, row(QStringLiteral(R"("\ufeff{\"results\":{\"rms\":2.5}}")"), definitions),
        noTag, true);
    add("trailing text", none, row(QStringLiteral(R"("{\"results\":{\"rms\":2.5}} x")"), definitions), noTag,
        true);
    // 1500 nested lists are more than the 1024 levels QJsonDocument's parser accepts, while the
    // rms value beside them is an ordinary one. The nesting stays inside a text, so the conversion
    // in toJson handles it as a plain string.
    add("deep nesting", none,
        row(QStringLiteral(
                R"("{\"results\":{\"rms\":2.5},\"deep\":" + "[".repeat(1500) + "]".repeat(1500) + "}")"),
            definitions),
        noTag, true);
    add("list of values", none,
        row(QStringLiteral(R"("[{\"rms\":2.5}]")"),
            QStringLiteral(R"({ masterValueModel: [{ address: ["rms", 0], ab: 1, bc: 2, cd: 3 }] })")),
        noTag, true);
    add("escaped texts", none,
        row(QStringLiteral(R"("{\"results\":{\"rms\":\"\\ud800\"},\"r\\u006ds\":\"2\\u002e5\"}")"),
            QStringLiteral(
                R"({ masterValueModel: [{ address: ["rms", "results"], bc: 2, cd: 3 }, { key: "rms", bc: 2, cd: 3 }] })")),
        noTag, true);
    // Script turns "" and " " into 0 but "1,5" into NaN, and [2.5] into 2.5 but ["1", "2"] into
    // NaN. The boundary bc: -1 for d, e and f makes this visible: a 0 lies above it, while a NaN
    // compares with nothing.
    add("numbers as texts", none,
        row(QStringLiteral(
                R"({ a: " 2.5 ", b: "0x3", c: "Infinity", d: "", e: " ", f: "1,5", g: [2.5], h: ["1", "2"], i: true, j: { value: { toString: 1 } } })"),
            QStringLiteral(
                R"({ masterValueModel: [{ key: "a", ab: "1", bc: " 2 ", cd: [3] }, { key: "b", bc: 2, cd: 3 }, { key: "c", bc: 2, cd: 3 }, { key: "d", bc: -1, cd: 3 }, { key: "e", bc: -1, cd: 3 }, { key: "f", bc: -1, cd: 3 }, { key: "g", bc: 2, cd: 3 }, { key: "h", bc: 2, cd: 3 }, { key: "i", ab: 0, bc: 2, cd: 3 }, { key: "j", bc: 2, cd: 3 }] })")),
        noTag, true);
    // Kept off the JSON road, as JSON.stringify would write NaN and Infinity as null.
    add("NaN and Infinity", none,
        row(QStringLiteral(R"({ a: NaN, b: Infinity, c: 2.5 })"),
            QStringLiteral(
                R"({ masterValueModel: [{ key: "a", bc: 2, cd: 3 }, { key: "b", bc: 2, cd: 3 }, { key: "c", ab: Infinity, bc: 2, cd: 3 }, { key: "c", ab: NaN, bc: 2, cd: 3 }] })")),
        noTag, true, false);
    // Equal neighbours (ab 2 and bc 2, bc 3 and cd 3), a boundary that is no number, and
    // thresholds set to null with usable boundaries beside it.
    add("unusable boundaries", none,
        row(QStringLiteral(R"({ a: 2.5 })"),
            QStringLiteral(
                R"({ masterValueModel: [{ key: "a", ab: 2, bc: 2, cd: 3 }, { key: "a", bc: 3, cd: 3 }, { key: "a", bc: "x", cd: 3 }, { key: "a", thresholds: null, bc: 1, cd: 2 }] })")),
        noTag, true);
    add("several metrics",
        QStringLiteral(
            R"({ T: { metrics: [{ metricKey: "a", address: ["a"], ab: 1, bc: 2, cd: 3 }, { metricKey: "b", ab: 1, bc: 2, cd: 3 }, { metricKey: "c", normal: 1, warning: 2, alarm: 3 }, 5, { metricKey: "z", ab: 1, bc: 2, cd: 3 }] } })"),
        row(QStringLiteral(R"({ a: 1.5, b: 2.5, c: 0.5 })"), definitions), QStringLiteral(R"("T")"), true);
    // Both metrics have the value 2.5 between the same boundaries, so only their order can decide.
    add("metrics tie keeps the first",
        QStringLiteral(
            R"({ T: { metrics: [{ metricKey: "a", bc: 2, cd: 3 }, { metricKey: "b", bc: 2, cd: 3 }] } })"),
        row(QStringLiteral(R"({ a: 2.5, b: 2.5 })"), definitions), QStringLiteral(R"("T")"), true);
    add("metrics without data",
        QStringLiteral(R"({ T: { metrics: [{ metricKey: "z", bc: 2, cd: 3 }, { metricKey: "a" }] } })"),
        row(QStringLiteral(R"({ a: 2.5 })"), definitions), QStringLiteral(R"("T")"), true);
    add("single metric rule",
        QStringLiteral(
            R"({ T: { metricKey: "rms", address: ["rms", "results"], ab: 1, bc: 2, cd: 3, colors: { c: "#ABCDEF" } } })"),
        row(QStringLiteral(R"({ results: { rms: 2.5 } })"), none), QStringLiteral(R"("T")"), true);
    // One set of colours comes as JSON text, one colour has five digits, and one ends in a line
    // break. The last matters because $ in a Perl style pattern also matches before a final line
    // break, while in a script pattern without the m flag it doesn't.
    add("metric colours",
        QStringLiteral(
            R"({ T: { metrics: [{ metricKey: "a", ab: 1, bc: 2, cd: 3, colors: "{\"d\":\"#0a0b0c\"}" }, { metricKey: "b", ab: 1, bc: 2, cd: 3, colors: { b: "#12345" } }, { metricKey: "c", ab: 1, bc: 2, cd: 3, colors: { c: "#ff0000\n" } }] } })"),
        row(QStringLiteral(R"({ a: 3.5, b: 1.5, c: 2.5 })"), none), QStringLiteral(R"("T")"), true);
    add("rules as texts", QStringLiteral(R"({ T: "{\"metricKey\":\"a\",\"bc\":2,\"cd\":3}" })"),
        row(QStringLiteral(R"({ a: 2.5 })"), none), QStringLiteral(R"("T")"), true);
    add("tag from the row", QStringLiteral(R"({ T: { metrics: [{ metricKey: "a", bc: 2, cd: 3 }] } })"),
        row(QStringLiteral(R"({ a: 2.5 })"), none, QStringLiteral(R"(resultTag: "T")")), noTag, true);
    // The tag argument U and the row's own tag T lead to rules that can't be confused: T is
    // disabled, and U has a metric for the value in the row.
    add("override before the row's tag",
        QStringLiteral(R"({ T: { disabled: true }, U: { metricKey: "a", bc: 2, cd: 3 } })"),
        row(QStringLiteral(R"({ a: 2.5 })"), none, QStringLiteral(R"(tag: "T")")), QStringLiteral(R"("U")"),
        true);
    // The tag is the number 5 and the rule's key the text "5".
    add("numeric tag", QStringLiteral(R"({ "5": { metricKey: "a", bc: 2, cd: 3 } })"),
        row(QStringLiteral(R"({ a: 2.5 })"), none), QStringLiteral("5"), true);
    add("disabled rule",
        QStringLiteral(R"({ T: { disabled: true, metrics: [{ metricKey: "a", bc: 2, cd: 3 }] } })"),
        row(QStringLiteral(R"({ a: 2.5 })"), definitions), QStringLiteral(R"("T")"), true);
    add("disabled as a text counts not", QStringLiteral(R"({ T: { disabled: "true" } })"),
        row(QStringLiteral(R"({ results: { rms: 2.5 } })"), definitions), QStringLiteral(R"("T")"), true);
    add("fallback off", none, row(QStringLiteral(R"({ results: { rms: 2.5 } })"), definitions), noTag, false);
    add("fallback off, rule asks", QStringLiteral(R"({ T: { useKvrd: true } })"),
        row(QStringLiteral(R"({ results: { rms: 2.5 } })"), definitions), QStringLiteral(R"("T")"), false);
    // No rule is called toString, yet each script object inherits a member of that name, so a
    // plain lookup would find a function.
    add("inherited tag names",
        QStringLiteral(
            R"("{\"__proto__\":{\"disabled\":true},\"constructor\":{\"metricKey\":\"a\",\"bc\":2,\"cd\":3}}")"),
        row(QStringLiteral(R"({ a: 2.5 })"), definitions), QStringLiteral(R"("toString")"), false);
    // JSON.parse is called inside the expression so that the rules arrive as an object with an own
    // "__proto__" member.
    add("own __proto__ rule",
        QStringLiteral(R"(JSON.parse("{\"__proto__\":{\"metricKey\":\"a\",\"bc\":2,\"cd\":3}}"))"),
        row(QStringLiteral(R"({ a: 2.5 })"), none), QStringLiteral(R"("__proto__")"), true);
    add("constructor rule", QStringLiteral(R"(JSON.parse("{\"constructor\":{\"useKvrd\":true}}"))"),
        row(QStringLiteral(R"({ results: { rms: 2.5 } })"), definitions), QStringLiteral(R"("constructor")"),
        false);
    add("no rules", QStringLiteral("null"), row(QStringLiteral(R"({ results: { rms: 2.5 } })"), definitions),
        QStringLiteral(R"("T")"), false);
    // The classifier cases set a __classifier record beside an rms value read against the
    // boundaries 1/2/3: 0.5 lies below all of them, 1.5 and 2.5 lie between two, and 9 lies above
    // all.
    add("classifier deviation", none,
        row(QStringLiteral(R"({ results: { rms: 1.5 }, __classifier: { success: true, value: 1 } })"),
            definitions),
        noTag, true);
    add("classifier within model", none,
        row(QStringLiteral(R"({ results: { rms: 0.5 }, __classifier: { success: true, value: "0" } })"),
            definitions),
        noTag, true);
    add("classifier failed", none,
        row(QStringLiteral(R"({ __classifier: { success: "true", value: 1 } })"), definitions), noTag, true);
    add("alarm over classifier", none,
        row(QStringLiteral(R"("{\"results\":{\"rms\":9},\"__classifier\":{\"success\":true,\"value\":1}}")"),
            definitions),
        noTag, true);
    add("classifier over a lower level", none,
        row(QStringLiteral(R"({ results: { rms: 2.5 }, __classifier: { success: true, value: 1 } })"),
            definitions),
        noTag, true);
    add("failed classifier under a level", none,
        row(QStringLiteral(R"({ results: { rms: 1.5 }, __classifier: { success: false } })"), definitions),
        noTag, true);
    add("classifier not a record", none,
        row(QStringLiteral(R"({ results: { rms: 1.5 }, __classifier: "x" })"), definitions), noTag, true);
    add("classifier with a disabled rule", QStringLiteral(R"({ T: { disabled: true } })"),
        row(QStringLiteral(R"({ __classifier: { success: true, value: 1 } })"), definitions),
        QStringLiteral(R"("T")"), true);
    // Kept off the JSON road because JSON.stringify drops members that are undefined, so the
    // evaluator would see absent members and not ones that are present and undefined.
    add("undefined members",
        QStringLiteral(R"({ T: { metrics: undefined, metricKey: "a", bc: 2, cd: 3, address: undefined } })"),
        row(QStringLiteral(R"({ a: 2.5, b: undefined })"), QStringLiteral("undefined")),
        QStringLiteral(R"("T")"), true, false);
}

// Each expression is evaluated once and the same objects go to all roads; the identity check on
// the definition depends on that.
void tst_result_state::sameAsScript()
{
    QFETCH(QString, rules);
    QFETCH(QString, row);
    QFETCH(QString, tag);
    QFETCH(bool, fallback);
    QFETCH(bool, json);
    QFETCH(double, large);
    compareRoads(evaluate(rules), evaluate(row), evaluate(tag), fallback, json, large,
                 QString::fromLatin1(QTest::currentDataTag()));
}

// Generated rows: script values of every kind for the script road, and
// rows that are JSON for both roads.
void tst_result_state::generatedRowsSameAsScript_data()
{
    QTest::addColumn<bool>("jsonOnly");
    QTest::newRow("script values") << false;
    QTest::newRow("json values") << true;
}

void tst_result_state::generatedRowsSameAsScript()
{
    QFETCH(bool, jsonOnly);
    // The last argument asks for rows that JSON can carry, and the same flag lets compareRoads
    // take the JSON road.
    const QJSValue cases = m_engine.globalObject()
                               .property(QStringLiteral("makeRandomCases"))
                               .call({jsonOnly ? 20261230 : 17, 1500, jsonOnly});
    QVERIFY2(!cases.isError(), qPrintable(cases.toString()));
    const int count = cases.property(QStringLiteral("length")).toInt();
    // If the generator returned something without a length, count would be 0 and the loop would
    // pass without comparing anything.
    QCOMPARE(count, 1500);
    for (int i = 0; i < count; ++i) {
        const QJSValue c = cases.property(quint32(i));
        // The label shows the case as JSON, so in the script values run a NaN appears as null and
        // an undefined member doesn't appear.
        const QString label = QStringLiteral("case %1: ").arg(i) + m_stringify.call({c}).toString();
        compareRoads(c.property(QStringLiteral("rules")), c.property(QStringLiteral("row")),
                     c.property(QStringLiteral("tag")), c.property(QStringLiteral("fallback")).toBool(),
                     jsonOnly, 1048576, label);
        // A failed check inside compareRoads doesn't end this loop. Stopping here keeps one
        // failure from being followed by up to 1500 more, and prints the case that caused it.
        if (QTest::currentTestFailed()) {
            qWarning().noquote() << label;
            return;
        }
    }
}

// The JSON road's own conversions against the engine's.
void tst_result_state::conversionsMatchScript_data()
{
    QTest::addColumn<QString>("text");
    int row = 0;
    for (const char* text : {"",
                             " ",
                             "\t\n 5 \u00a0",
                             "5",
                             "-5",
                             "+5",
                             "5.",
                             ".5",
                             ".",
                             "1e3",
                             "1E-3",
                             "1e",
                             "1e+",
                             "0x1F",
                             "0X1f",
                             "-0x10",
                             "0x",
                             "0o17",
                             "0b101",
                             "0b102",
                             "Infinity",
                             "-Infinity",
                             "+Infinity",
                             "infinity",
                             "NaN",
                             "1,5",
                             "1_000",
                             "00012",
                             "1e400",
                             "-1e400",
                             "1e-400",
                             "4.9e-324",
                             "12345678901234567890",
                             "0.1",
                             "\u20035\u2028",
                             "\ufeff7",
                             "abc"})
        QTest::addRow("%d", row++) << QString::fromUtf8(text);
}

void tst_result_state::conversionsMatchScript()
{
    QFETCH(QString, text);
    // The engine's own conversion sets the expected number, so the table needs no column of
    // results.
    const double expected = QJSValue(text).toNumber();
    const double actual = JsonValueOps::jsTextNumber(text);
    // NaN differs from itself, so two NaN results need their own test.
    QVERIFY2((std::isnan(expected) && std::isnan(actual)) || expected == actual,
             qPrintable(QStringLiteral("%1 vs %2").arg(actual).arg(expected)));
}

void tst_result_state::numberTextMatchesScript()
{
    // The values sit around the points where script changes its notation: 1e20 is written out in
    // digits and 1e21 as "1e+21", 1e-6 is "0.000001" and 1e-7 is "1e-7". -0 becomes "0". The last
    // literal has no exact double and is stored as 9007199254740992.
    const double values[] = {0.0,
                             -0.0,
                             1,
                             -1,
                             0.1,
                             1.0 / 3,
                             123456789012,
                             1e20,
                             1e21,
                             1.5e21,
                             123e-20,
                             1e-6,
                             1.5e-6,
                             1e-7,
                             1.5e-7,
                             4294967295,
                             4294967296.5,
                             -2.5e-300,
                             5e-324,
                             1.7976931348623157e308,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             100,
                             1234.5678,
                             9007199254740993.0};
    for (const double value : values)
        QCOMPARE(JsonValueOps::jsNumberText(value), QJSValue(value).toString());
}

void tst_result_state::parseMatchesScript_data()
{
    QTest::addColumn<QString>("text");
    int row = 0;
    // Near misses of JSON stand next to texts that are valid: "01", "1." and ".5" are refused
    // while "-0" and "1E+2" are read; a tab before the brace is allowed, a vertical tab, a form
    // feed or a no-break space isn't. The bytes of the last text are no valid UTF-8, but fromUtf8
    // replaces them before either parser sees the text.
    for (const char* text : {"{\"a\":01}",
                             "{\"a\":1.}",
                             "{\"a\":.5}",
                             "{\"a\":+1}",
                             "{\"a\":-}",
                             "{\"a\":1e}",
                             "{\"a\":-0}",
                             "{\"a\":1E+2}",
                             "[1,]",
                             "{\"a\":1,}",
                             "{\"a\" 1}",
                             "{'a':1}",
                             "{\"a\":tru}",
                             "{\"a\":NaN}",
                             "{\"a\":Infinity}",
                             "{\"a\":\"\\x\"}",
                             "{\"a\":\"\\u12\"}",
                             "{\"a\":\"\\u00e9\\/\"}",
                             "{\"a\":\"\t\"}",
                             "{\"a\":\"\n\"}",
                             "{\"a\":\"\x7f\"}",
                             "\t{\"a\":1}\r\n",
                             "\x0b{\"a\":1}",
                             "\x0c{\"a\":1}",
                             "\xc2\xa0{\"a\":1}",
                             "{\"a\":1}\x00",
                             "{} {}",
                             "{}}",
                             "[]",
                             "[[]]",
                             "{\"a\":[1,2,{\"b\":null}]}",
                             "{\"\":1}",
                             "{\"a\":1e400}",
                             "{\"a\":-1e400}",
                             "{\"a\":1e-400}",
                             "{\"a\":123456789012345678901234567890}",
                             "{\"a\":9007199254740993}",
                             "{\"a\":-9223372036854775809}",
                             "{\"a\":true,\"a\":false}",
                             "{\"a\":{\"b\":1},\"a\":2}",
                             "{\"__proto__\":1}",
                             "5",
                             "\"x\"",
                             "null",
                             "",
                             " ",
                             "{",
                             "{\"a\":\"\xed\xa0\x80\"}"})
        QTest::addRow("%d", row++) << QString::fromUtf8(text);
}

void tst_result_state::parseMatchesScript()
{
    QFETCH(QString, text);
    // Refused texts and texts whose value is no object or list, such as 5 or null, both come back
    // as undefined, since a caller of JsonValueOps::parse is to see no difference between them.
    const QJSValue parse = evaluate(QStringLiteral("function (t) { try { var v = JSON.parse(t); return v !== "
                                                   "null && typeof v === 'object' ? v : undefined } "
                                                   "catch (e) { return undefined } }"));
    const QJSValue expected = parse.call({text});
    const QJsonValue actual = JsonValueOps().parse(QJsonValue(text));
    // Checked first, so the contents are compared only when both sides have read something.
    QCOMPARE(actual.isUndefined(), expected.isUndefined());
    // The parsed value goes through toScript because describe works on script values; its members
    // are sorted, as a QJsonObject has lost their written order.
    if (!expected.isUndefined())
        QCOMPARE(describe(toScript(actual), true), describe(expected, true));
}

// The engine needs only a QCoreApplication, so the test runs without a display. The include below
// is required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_result_state)
#include "tst_result_state.moc"
