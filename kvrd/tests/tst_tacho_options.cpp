// Speed reference options: their nine-key JSON form and its type rules.
#include <kvrd/data/signalModels/tacho_options.h>

#include <QJsonDocument>
#include <QTest>

using kvrd::data::signalModels::tacho_options;

namespace {

// Text that fails to parse, or whose top level is not an object, gives an empty object with no
// error, so a typo in a literal here would look like missing keys.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

// Whole objects are compared against this, so a missing, extra or renamed key fails a test just as
// a wrong value does.
const QJsonObject defaults = parse(R"({"isTachoEnabled": false, "maxTacho": 1000, "minTacho": 0,
    "recalcTacho": false, "tachoChannel": 0, "tachoChannelName": "", "tachoFromInfo": 0, "tachoState": 0,
    "tachoValue": 0})");

// The object is taken by value, so the shared defaults stay untouched.
QJsonObject with(QJsonObject object, const QString& key, const QJsonValue& value)
{
    object[key] = value;
    return object;
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data first fills the rows, and its
// namesake then runs once per row.
class tst_tacho_options : public QObject
{
    Q_OBJECT

private slots:
    void defaultsAreWritten();
    void fromJson_data();
    void fromJson();
    void fromJsonResetsEveryMember();
    void stateNames_data();
    void stateNames();
};

void tst_tacho_options::defaultsAreWritten()
{
    const QJsonObject json = tacho_options().toJson();
    QCOMPARE(json, defaults);
    QVERIFY(json.value("tachoChannel").isDouble());
    // isDouble() holds for any JSON number; the variant type shows that the channel is stored as
    // an integer.
    QCOMPARE(json.value("tachoChannel").toVariant().typeId(), QMetaType::LongLong);
}

void tst_tacho_options::fromJson_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QJsonObject>("expected");

    // Each value differs from its default, so an ignored key shows up, and the .5 values would
    // expose truncation to int.
    const QJsonObject every = parse(R"({"isTachoEnabled": true, "maxTacho": 3600, "minTacho": 300.5,
        "recalcTacho": true, "tachoChannel": 3, "tachoChannelName": "key phasor", "tachoFromInfo": 1487.5,
        "tachoState": 2, "tachoValue": 1500})");
    QTest::newRow("empty") << QJsonObject() << defaults;
    QTest::newRow("every key") << every << every;
    // A fractional channel falls back to 0 and is not rounded to 2 or 3.
    QTest::newRow("channel not whole") << parse(R"({"tachoChannel": 2.5})") << defaults;
    // 3e10 is whole but exceeds the int maximum of 2147483647.
    QTest::newRow("channel beyond int") << parse(R"({"tachoChannel": 3e10})") << defaults;
    QTest::newRow("channel as text") << parse(R"({"tachoChannel": "2"})") << defaults;
    QTest::newRow("maxTacho as text") << parse(R"({"maxTacho": "500"})") << defaults;
    QTest::newRow("flags as numbers") << parse(R"({"isTachoEnabled": 1, "recalcTacho": "true"})") << defaults;
    QTest::newRow("name as number") << parse(R"({"tachoChannelName": 5})") << defaults;
    // Only the type of the state is checked, not its range: 7 survives although it has no name of
    // its own.
    QTest::newRow("state outside the table kept")
        << parse(R"({"tachoState": 7})") << with(defaults, "tachoState", 7);
    QTest::newRow("state not whole") << parse(R"({"tachoState": 1.5})") << defaults;
    QTest::newRow("negative channel")
        << parse(R"({"tachoChannel": -1})") << with(defaults, "tachoChannel", -1);
}

void tst_tacho_options::fromJson()
{
    QFETCH(QJsonObject, json);
    QFETCH(QJsonObject, expected);
    const tacho_options options(json);
    QCOMPARE(options.toJson(), expected);
    // A copy goes through the JSON form and equals the original.
    QCOMPARE(tacho_options(options.toJson()).toJson(), expected);
}

void tst_tacho_options::fromJsonResetsEveryMember()
{
    tacho_options options(parse(R"({"isTachoEnabled": true, "maxTacho": 3600, "minTacho": 300,
        "recalcTacho": true, "tachoChannel": 3, "tachoChannelName": "kp", "tachoFromInfo": 12,
        "tachoState": 1, "tachoValue": 1500})"));
    // The object already holds other values, so absent keys must restore defaults, not keep the
    // old ones.
    options.fromJson(QJsonObject());
    QCOMPARE(options.toJson(), defaults);
    QCOMPARE(options.maxTacho, 1000.0);
}

void tst_tacho_options::stateNames_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << "From signal";
    QTest::newRow("1") << 1 << "Manual";
    QTest::newRow("2") << 2 << "From info";
    QTest::newRow("3") << 3 << "Unknown";
    // Values on both sides of the named range 0 to 2 give the fallback name.
    QTest::newRow("-1") << -1 << "Unknown";
}

void tst_tacho_options::stateNames()
{
    QFETCH(int, state);
    QTEST(tacho_options::getTachoStateName(kvrd::customTypes::tachoState(state)), "name");
}

QTEST_MAIN(tst_tacho_options)
#include "tst_tacho_options.moc"
