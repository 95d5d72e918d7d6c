// The host channels of the point engine: the JSON conversion of script
// values, panel messages, archive values, events and their rules.

#include "engine/panel_json.h"
#include "point_engine_test_support.h"

#include <QDateTime>
#include <QJSEngine>
#include <QTest>
#include <QThread>

#include <atomic>
#include <limits>
#include <thread>

using kvrd::engine::daemon_engine;
using kvrd::engine::panel_json;
using namespace engine_test;

namespace {

// {"v": the conversion} as compact text, or "undefined".
QString converted(QJSEngine& js, const QString& expression)
{
    // Inside an array, so that an Error object is a value, not a failure.
    const QJSValue holder = js.evaluate("[" + expression + "]");
    // An expression that throws gives a text no row expects, so a broken row fails instead of
    // passing as "undefined".
    if (holder.isError())
        return "script error: " + holder.toString();
    const QJSValue value = holder.property(0);
    const QJsonValue out = panel_json::convert(value);
    if (out.isUndefined())
        return "undefined";
    // A JSON document needs an object or array at its top, so a bare number or null is wrapped
    // under "v". The wrapper is added after the conversion and does not count towards the nesting
    // limit.
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"v", out}}).toJson(QJsonDocument::Compact));
}

// The text is valid both as script and as compact JSON, so one call can give the input and the
// expected output: nested(2) is [[1]], nested(0) is 1.
QString nested(int levels)
{
    return QString(levels, '[') + "1" + QString(levels, ']');
}

} // namespace

// The engines are built once and shared by all the cases, so script globals such as r and sent
// outlive the case that set them. Handlers do not: init() removes them.
class tst_point_engine_events : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void conversion_data();
    void conversion();
    void conversionBudget();
    void sendWSJson();
    void archiveValues_data();
    void archiveValues();
    void events_data();
    void events();
    void withoutHandlersNothingIsCalled();
    void handlersRunInTheCallingThread();

private:
    // One script engine for the conversion cases.
    std::unique_ptr<QJSEngine> js;
    std::unique_ptr<fixture> f;
    std::unique_ptr<daemon_engine> engine;
    bool run(const QString& script) { return engine->evaluate(script); }
    // The scripts leave their answer in the global r, and a case reads it here after run() has
    // returned.
    QJSValue result() const { return global(*engine, "r"); }
};

void tst_point_engine_events::initTestCase()
{
    js = std::make_unique<QJSEngine>();
    f = std::make_unique<fixture>();
    engine = std::make_unique<daemon_engine>(f->device.get());
}

void tst_point_engine_events::cleanupTestCase()
{
    // The engine holds a plain pointer to the fixture's device, so it has to go before the
    // fixture.
    engine.reset();
    f.reset();
    js.reset();
}

void tst_point_engine_events::init()
{
    // The handlers of a finished case capture its local variables by reference. Without this
    // reset, a later script call would reach through references to variables that no longer exist.
    engine->setPanelHandlers({}, {});
    engine->setEventHandler({});
}

void tst_point_engine_events::conversion_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("json");
    QTest::newRow("number") << "1.5"
                            << R"({"v":1.5})";
    QTest::newRow("string") << "'a\"b'"
                            << R"({"v":"a\"b"})";
    QTest::newRow("null") << "null"
                          << R"({"v":null})";
    QTest::newRow("bool") << "false"
                          << R"({"v":false})";
    QTest::newRow("empty array") << "[]"
                                 << R"({"v":[]})";
    QTest::newRow("empty object") << "({})"
                                  << R"({"v":{}})";
    QTest::newRow("nested") << "({a: [1, {b: 'c'}], d: true})"
                            << R"({"v":{"a":[1,{"b":"c"}],"d":true}})";
    // One object met twice side by side is written out twice. The conversion may refuse an object
    // only when it lies inside itself, as in the cycle rows, not because it was seen before.
    QTest::newRow("shared, not cyclic") << "(function(){ var o = {x: 1}; return [o, o]; })()"
                                        << R"({"v":[{"x":1},{"x":1}]})";
    QTest::newRow("63 levels") << nested(63) << "{\"v\":" + nested(63) + "}";
    // The first depth that is refused; the limit is sharp, since 63 levels still convert.
    QTest::newRow("64 levels") << nested(64) << "undefined";
    QTest::newRow("undefined") << "undefined"
                               << "undefined";
    QTest::newRow("NaN") << "NaN"
                         << "undefined";
    // One number without a JSON form refuses the whole value. JSON.stringify would write null in
    // its place.
    QTest::newRow("infinity inside") << "[1, Infinity]"
                                     << "undefined";
    QTest::newRow("function") << "(function() {})"
                              << "undefined";
    // JSON.stringify would leave this member out; here the object around it is refused too, so a
    // script learns that data would have been lost.
    QTest::newRow("function member") << "({f: function() {}})"
                                     << "undefined";
    // A Date is not turned into a string through its toJSON method, nor into an empty object.
    QTest::newRow("date") << "new Date(0)"
                          << "undefined";
    QTest::newRow("regular expression") << "/x/"
                                        << "undefined";
    QTest::newRow("error") << "new Error('e')"
                           << "undefined";
    QTest::newRow("undefined element") << "[1, undefined]"
                                       << "undefined";
    // The array has length 3 with holes at 0 and 1, and a hole reads as undefined, which is
    // refused like an explicit undefined element.
    QTest::newRow("sparse array") << "(function(){ var a = []; a[2] = 1; return a; })()"
                                  << "undefined";
    QTest::newRow("undefined member") << "({a: undefined})"
                                      << "undefined";
    QTest::newRow("cycle") << "(function(){ var o = {}; o.self = o; return o; })()"
                           << "undefined";
    QTest::newRow("cycle through an array") << "(function(){ var a = []; a.push({back: a}); return a; })()"
                                            << "undefined";
    // Three objects and 60 arrays enclose the number: 63 containers.
    QTest::newRow("deep inside objects") << "({a: {b: {c: " + nested(60) + "}}})"
                                         << "{\"v\":{\"a\":{\"b\":{\"c\":" + nested(60) + "}}}}";
    // Three objects and 61 arrays make 64 containers, so objects and arrays count towards one
    // common limit.
    QTest::newRow("too deep inside objects") << "({a: {b: {c: " + nested(61) + "}}})"
                                             << "undefined";
}

void tst_point_engine_events::conversion()
{
    QFETCH(QString, expression);
    QFETCH(QString, json);
    QCOMPARE(converted(*js, expression), json);
}

void tst_point_engine_events::conversionBudget()
{
    // This local engine hides the member of the same name, so the global "reads" and the large
    // arrays stay out of the engine that serves the conversion rows.
    QJSEngine js;
    // The top array and its elements are 1 + n visits.
    const qint64 budget = panel_json::stepBudget;
    // The array and its budget - 1 elements use the budget up exactly and still convert. A length
    // check is enough to tell the long result from "undefined", which has 9 characters.
    QCOMPARE(converted(js, QString("new Array(%1).fill(0)").arg(budget - 1)).size() > 20, true);
    // One element more makes 1 + budget visits, one too many.
    QCOMPARE(converted(js, QString("new Array(%1).fill(0)").arg(budget)), QString("undefined"));
    // A length beyond the budget is refused before an element is read.
    js.globalObject().setProperty("reads", 0);
    // Element 0 is a getter that counts its reads. Setting the length afterwards gives the array
    // any wanted size without creating elements, so the count shows whether the conversion touched
    // the contents.
    const QString counted =
        "(function(){ var a = []; Object.defineProperty(a, 0, {get: function() { reads++; "
        "return 1; }}); a.length = %1; return a; })()";
    QCOMPARE(converted(js, counted.arg(budget)), QString("undefined"));
    QCOMPARE(js.globalObject().property("reads").toInt(), 0);
    // At length 1 the same array converts and its getter runs once. This shows that the zero above
    // comes from the early refusal and not from a getter that does not count.
    QCOMPARE(converted(js, counted.arg(1)), QString(R"({"v":[1]})"));
    QCOMPARE(js.globalObject().property("reads").toInt(), 1);
    // The budget is shared by the whole value: two halves that each fit do not.
    const QString half = QString("new Array(%1).fill(0)").arg(budget / 2);
    // The outer array takes one visit and each half 1 + budget / 2, which together is at least
    // budget + 2. A budget restarted for each nested array would let this through.
    QCOMPARE(converted(js, "[" + half + ", " + half + "]"), QString("undefined"));
}

void tst_point_engine_events::sendWSJson()
{
    QList<QByteArray> messages;
    // The comma expression stores the message and then answers true, which the script receives as
    // the result of its call.
    engine->setPanelHandlers([&](const QByteArray& m) { return messages.append(m), true; }, {});
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // Two values convert; the function, the NaN and the cycle do not. The last string has 262144
    // characters, which is 256 KiB before its quotes and the surrounding message are added, and is
    // refused for its size.
    QVERIFY(run("r = [kvr.sendWSJson(42), kvr.sendWSJson({a: [1, 'x']}), kvr.sendWSJson(function() {}), "
                "kvr.sendWSJson(NaN), kvr.sendWSJson((function(){ var o = {}; o.o = o; return o; })()), "
                "kvr.sendWSJson('x'.repeat(262144))];"));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QCOMPARE(result().toVariant().toList(), QVariantList({true, true, false, false, false, false}));
    // Six calls led to two messages: a refused value does not reach the handler at all.
    QCOMPARE(messages.size(), 2);
    const QJsonObject first = QJsonDocument::fromJson(messages.at(0)).object();
    // QJsonObject keeps its keys sorted, so "data" comes before "ts" here and also in the raw text
    // compared below.
    QCOMPARE(first.keys(), QStringList({"data", "ts"}));
    QCOMPARE(first["data"], QJsonValue(42));
    // The stamp is taken while the script runs, so it must lie between the two clock readings
    // around the run.
    QVERIFY(first["ts"].toInteger() >= before && first["ts"].toInteger() <= after);
    QVERIFY(messages.at(1).startsWith(R"({"data":{"a":[1,"x"]},"ts":)"));
    // The handler's answer is the script's.
    engine->setPanelHandlers([](const QByteArray&) { return false; }, {});
    // The value converts without trouble, so the false can come only from the handler.
    QVERIFY(run("r = kvr.sendWSJson(1);"));
    QCOMPARE(result().toBool(), false);
}

namespace {
// A marker for rows whose stamp is the time of the call. The lowest 64-bit number cannot be
// mistaken for a real expectation such as 0 or -5.
constexpr qint64 now = std::numeric_limits<qint64>::min();
}

void tst_point_engine_events::archiveValues_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("accepted");
    // Refused rows carry a 0 that is not compared, since archiveValues() returns before it looks
    // at the stamp.
    QTest::addColumn<qint64>("timestamp"); // now: the current time
    QTest::newRow("now") << "kvr.appendArchiveValue(' temp ', 21.5)" << true << now;
    // An explicit undefined counts as a missing argument and gives the current time, unlike null
    // and NaN below, which are refused.
    QTest::newRow("undefined stamp") << "kvr.appendArchiveValue('t', 1, undefined)" << true << now;
    // Zero is a real stamp, so the code may not test the argument for truth to find out whether it
    // was given.
    QTest::newRow("zero") << "kvr.appendArchiveValue('t', 1, 0)" << true << qint64(0);
    QTest::newRow("negative") << "kvr.appendArchiveValue('t', 1, -5)" << true << qint64(-5);
    QTest::newRow("largest safe integer")
        << "kvr.appendArchiveValue('t', 1, 9007199254740991)" << true << qint64(9007199254740991);
    // This is 2^53. A double holds it exactly, but 2^53 + 1 rounds to the same number, so from
    // here on a stamp could differ from the one the script meant.
    QTest::newRow("beyond safe integers")
        << "kvr.appendArchiveValue('t', 1, 9007199254740992)" << false << qint64(0);
    QTest::newRow("fraction") << "kvr.appendArchiveValue('t', 1, 1.5)" << false << qint64(0);
    // No conversion takes place: Number('5') would be 5, and Number(null) in the row below would
    // be 0, a wrong but plausible stamp.
    QTest::newRow("numeric string") << "kvr.appendArchiveValue('t', 1, '5')" << false << qint64(0);
    QTest::newRow("NaN stamp") << "kvr.appendArchiveValue('t', 1, NaN)" << false << qint64(0);
    QTest::newRow("null stamp") << "kvr.appendArchiveValue('t', 1, null)" << false << qint64(0);
    // A name of nothing but spaces is refused, although spaces around a name are accepted and
    // kept, as the first row shows.
    QTest::newRow("blank name") << "kvr.appendArchiveValue('   ', 1)" << false << qint64(0);
    QTest::newRow("function value") << "kvr.appendArchiveValue('t', function() {})" << false << qint64(0);
}

void tst_point_engine_events::archiveValues()
{
    QFETCH(QString, call);
    QFETCH(bool, accepted);
    QFETCH(qint64, timestamp);
    QList<std::tuple<QString, QJsonValue, qint64>> calls;
    engine->setPanelHandlers({}, [&](const QString& name, const QJsonValue& value, long long ts) {
        return calls.append({name, value, ts}), true;
    });
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(run("r = " + call + ";"));
    QCOMPARE(result().toBool(), accepted);
    QCOMPARE(calls.size(), accepted ? 1 : 0);
    // No call was recorded, so calls.first() below would have no element to return.
    if (!accepted)
        return;
    const auto& [name, value, ts] = calls.first();
    // The first row alone has a padded name and a value of its own: the spaces must arrive
    // untrimmed.
    if (call.contains("' temp '")) {
        QCOMPARE(name, QString(" temp "));
        QCOMPARE(value, QJsonValue(21.5));
    }
    // The upper clock reading is taken here, after the call, so the range covers the moment of the
    // stamp.
    if (timestamp == now)
        QVERIFY(ts >= before && ts <= QDateTime::currentMSecsSinceEpoch());
    else
        QCOMPARE(ts, timestamp);
}

void tst_point_engine_events::events_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("code and message") << "{code: 'c', message: 'm'}" << true;
    QTest::newRow("all seven keys")
        << "{code: 'c', message: 'm', severity: 'CRITICAL', parameterName: 'p', parameterValue: [1, {a: 2}], "
           "comment: 'x', requiresAck: true}"
        << true;
    // All four texts sit exactly at their greatest length. The rows further down go one character
    // over: 129, 4097, 513 and 4097.
    QTest::newRow("limits")
        << "{code: 'c'.repeat(128), message: 'm'.repeat(4096), parameterName: 'p'.repeat(512), "
           "comment: 'x'.repeat(4096)}"
        << true;
    QTest::newRow("padded code") << "{code: ' c ', message: ' m '}" << true;
    // An unknown key refuses the event instead of being dropped silently.
    QTest::newRow("extra key") << "{code: 'c', message: 'm', ts: 1}" << false;
    QTest::newRow("lower-case severity") << "{code: 'c', message: 'm', severity: 'info'}" << false;
    // The flag must be a real boolean; a string is refused even when it reads 'true'.
    QTest::newRow("string requiresAck") << "{code: 'c', message: 'm', requiresAck: 'true'}" << false;
    QTest::newRow("message of 4097") << "{code: 'c', message: 'm'.repeat(4097)}" << false;
    QTest::newRow("code of 129") << "{code: 'c'.repeat(129), message: 'm'}" << false;
    QTest::newRow("blank code") << "{code: '   ', message: 'm'}" << false;
    QTest::newRow("no code") << "{message: 'm'}" << false;
    QTest::newRow("no message") << "{code: 'c'}" << false;
    QTest::newRow("numeric code") << "{code: 5, message: 'm'}" << false;
    QTest::newRow("long parameter name")
        << "{code: 'c', message: 'm', parameterName: 'p'.repeat(513)}" << false;
    QTest::newRow("long comment") << "{code: 'c', message: 'm', comment: 'x'.repeat(4097)}" << false;
    QTest::newRow("unrepresentable value") << "{code: 'c', message: 'm', parameterValue: NaN}" << false;
    // The event inside is valid, so the refusal is for the array around it: one call takes one
    // event object.
    QTest::newRow("an array") << "[{code: 'c', message: 'm'}]" << false;
    // The value alone fills 256 KiB, so the event's text is over that size whatever its other keys
    // add. No length limit of a single text field is broken here.
    QTest::newRow("over 256 KiB") << "{code: 'c', message: 'm', parameterValue: 'v'.repeat(262144)}" << false;
}

void tst_point_engine_events::events()
{
    QFETCH(QString, event);
    QFETCH(bool, accepted);
    QList<QJsonObject> handled;
    engine->setEventHandler([&](const QJsonObject& e) { return handled.append(e), true; });
    // The event text stands as a call argument, where the braces are read as an object literal and
    // not as a block.
    QVERIFY(run("r = kvr.appendEvent(" + event + ");"));
    QCOMPARE(result().toBool(), accepted);
    QCOMPARE(handled.size(), accepted ? 1 : 0);
    // The handler gets just the two keys the script gave; absent optional keys are not filled in
    // with defaults.
    if (QByteArray(QTest::currentDataTag()) == "code and message")
        QCOMPARE(handled.first(), QJsonObject({{"code", "c"}, {"message", "m"}}));
}

void tst_point_engine_events::withoutHandlersNothingIsCalled()
{
    // init() has removed the handlers and all four calls have valid arguments, so the missing
    // handler is the sole cause of the false answers.
    QVERIFY(run("r = [kvr.sendWSJson(1), kvr.appendArchiveValue('t', 1), kvr.appendArchiveValue('t', 1, 5), "
                "kvr.appendEvent({code: 'c', message: 'm'})];"));
    QCOMPARE(result().toVariant().toList(), QVariantList({false, false, false, false}));
    // Installing and then uninstalling with empty functions.
    int calls = 0;
    engine->setPanelHandlers([&](const QByteArray&) { return ++calls, true; },
                             [&](const QString&, const QJsonValue&, long long) { return ++calls, true; });
    engine->setPanelHandlers({}, {});
    QVERIFY(run("r = [kvr.sendWSJson(1), kvr.appendArchiveValue('t', 1)];"));
    QCOMPARE(result().toVariant().toList(), QVariantList({false, false}));
    // The counter would show a call to the replaced handlers even if its answer were lost on the
    // way to the script.
    QCOMPARE(calls, 0);
}

void tst_point_engine_events::handlersRunInTheCallingThread()
{
    // Atomic because the feeding thread writes it and the test's thread reads it.
    std::atomic<bool> otherThread{false};
    const auto main = QThread::currentThread();
    engine->setPanelHandlers(
        [&](const QByteArray&) { return otherThread = QThread::currentThread() != main, true; }, {});
    // The feed below leads to a call of device_recieved_data by exactly this name. The function
    // counts the messages the handler accepted.
    QVERIFY(run("sent = 0; function device_recieved_data() { if (kvr.sendWSJson({x: 1})) sent++; }"));
    // QThread::currentThread() gives a plain std::thread an object of its own, so the comparison
    // in the handler works here as well.
    std::thread data([&] { f->driver->feed(1.5); });
    data.join();
    // No event loop runs in this test's thread, so a call queued to it would still be waiting. A
    // count above zero right after the join means that script and handler ran before feed()
    // returned.
    QVERIFY(global(*engine, "sent").toInt() > 0);
    QVERIFY(otherThread);
}

QTEST_GUILESS_MAIN(tst_point_engine_events)
#include "tst_point_engine_events.moc"
