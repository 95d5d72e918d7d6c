// The classifier settings of a point: resolution of the point from the node
// the UI hands in, the checks and texts of the four members, the stored
// entries, the rollback of a failed project save, and the switched-off
// monitoring controls.

#include "classifier_settings_support.h"
#include "session/classifier_point_settings.h"

#include "vovezero/classifier/record_classification.h"
#include "vovezero/classifier/row_ranges.h"
#include "vovezero/diagnostics/diagnostic_runner.h"
#include "vovezero/recorder/recorder_controller.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

using namespace classifier_test;

namespace {

// The text classifierSettings answers when a node leads to no single point. pointResolution
// expects it for an object with two points, a node under a group, a node of no tree and a null
// node, so the wording is kept in one place.
const QString choosePoint = QStringLiteral("Выберите конкретную точку для настройки классификатора.");
// One refusal text covers a blank name, a folder part, a suffix other than .js, an absent file and
// an oversized one. The rows of applicationRefusals that expect it therefore tell the causes apart
// by row name only.
const QString scriptRefused =
    QStringLiteral("Выберите диагностический JS-скрипт расчёта параметров WAV из папки scripts.");

// Gives a copy of the map with one member changed. The map is taken by value, so each data row
// starts from the same unchanged base and differs from it only in the member under test.
QVariantMap withValue(QVariantMap map, const QString& key, const QVariant& value)
{
    // An invalid QVariant stands for an absent key: passing {} removes the member. An empty
    // QVariantList is a valid QVariant and is inserted, so "no columns" is a present but empty
    // list.
    if (value.isValid())
        map.insert(key, value);
    else
        map.remove(key);
    return map;
}

// A training source of two columns over rows 0..2 of a file in the project folder.
QVariantMap trainingSource(const QString& file)
{
    // The columns start at index 1 because column 0 of the test CSV holds the time, and index 0 is
    // one of the refused values. The two ranges are given in descending order on purpose:
    // trainingStore expects them sorted and joined. The path may be relative to the project
    // folder, as here, or a file URL, as trainingStore passes it.
    return {{"filePath", file},
            {"delimiter", ";"},
            {"timeColumn", "time"},
            {"columns", QVariantList{"rms", "peak"}},
            {"columnIndexes", QVariantList{1, 2}},
            {"rowCount", 4},
            {"ranges",
             QVariantList{QVariantMap{{"start", 2}, {"end", 3}}, QVariantMap{{"start", 0}, {"end", 1}}}}};
}

// A stored model of version 2 for the gear point with two parameters.
void storeModel(Fixture& f)
{
    // Writes straight into the fan's options text and goes past the session, so no save and no
    // check takes part. The whole entry of the gear point is replaced. Its count of two is matched
    // by the two-element path lists of the application tests; a list of one path is refused.
    QJsonObject options = f.fanOptions();
    QJsonObject points = options.value("classifier_points").toObject();
    points.insert(f.gearKey(),
                  QJsonObject{{"quantity_params", 2}, {"classifier_model", QJsonObject{{"version", 2}}}});
    // value() and toObject() return copies, so the changed points object has to be put back into
    // the options before they are serialized. Without this line the model would be lost.
    options.insert("classifier_points", points);
    f.fan()->customOptionsString = QString::fromUtf8(QJsonDocument(options).toJson(QJsonDocument::Compact));
}

// A script of the diagnostics builder whose results are "rms" and "Пик A".
const QByteArray builtScript = QByteArrayLiteral(
    "\"use strict\";\n\n/* KVRD_BUILDER_MODEL\n{\"schemaVersion\": 8, \"blocks\": []}\n"
    "KVRD_BUILDER_MODEL_END */\n\nfunction diagnose() {\n    let diagnosticResults = {\n"
    "        \"Метка точки\": currentPointName()\n    };\n"
    "    diagnosticResults[\"rms\"] = {\n        value: block_1.value,\n        comment: \"\"\n    };\n"
    "    diagnosticResults[\"Пик A\"] = {\n        value: block_2.value,\n        comment: \"\"\n    };\n"
    "    kvr.results = diagnosticResults;\n    kvr.diagnostic.stop();\n}\n");

// Every file under `folder` with its size and, up to 1 MiB, its bytes.
QMap<QString, QByteArray> filesUnder(const QString& folder)
{
    // Takes a snapshot whose equality with a later one shows that no file was added, removed or
    // altered. The map is ordered by path, so the order in which the iterator visits files plays
    // no part. Hidden files count too; empty folders do not show.
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const qint64 size = QFileInfo(path).size();
        // The size goes in front of the bytes so that large files still count by length: a file of
        // two bytes "ab" gives "2:ab", while the 67108865-byte CSV of sourceOfABuild gives
        // "67108865:" without being read into memory.
        files.insert(path, QByteArray::number(size) + ':' +
                               (size <= 1048576 ? session_test::readFile(path) : QByteArray()));
    }
    return files;
}

} // namespace

// Every test builds a Fixture of its own, so the tests share no state and may run in any order.
// The gear point's settings live in the options text of the fan, under "classifier_points" and the
// point's uuid, while the bearing's live in the text of the motor, which has a second point as
// well. A test calls a session member, then compares the reply map and the owner's text. Most
// refusals are also checked to leave the project unmarked.
class TestClassifierSettings : public QObject
{
    Q_OBJECT

private slots:
    void pointResolution_data();
    void pointResolution();
    void settingsReply();
    void sourceFollowsEveryChangeOfTheText();
    void sourceAfterAWriteIsTheTextsOwn_data();
    void sourceAfterAWriteIsTheTextsOwn();
    void legacySettings();
    void parameterRefusals_data();
    void parameterRefusals();
    void parameterStore();
    void trainingRefusals_data();
    void trainingRefusals();
    void trainingStore();
    void sourceOfABuild_data();
    void sourceOfABuild();
    void brokenOptions_data();
    void brokenOptions();
    void applicationRefusals_data();
    void applicationRefusals();
    void applicationStores();
    void applicationBusy_data();
    void applicationBusy();
    void rollback_data();
    void rollback();
    void monitoring();
};

// Crosses two targets with the four members, eight rows in all. The settings and parameter members
// share one text while training and application each have their own, so a common text for all four
// would fail here.
void TestClassifierSettings::pointResolution_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("error");
    const QString training = QStringLiteral("Выберите конкретную точку для создания модели.");
    const QString application = QStringLiteral("Выберите конкретную точку.");
    for (const QString& target : {QStringLiteral("two points"), QStringLiteral("under group")}) {
        QTest::addRow("settings, %s", qPrintable(target)) << "settings" << target << choosePoint;
        QTest::addRow("parameters, %s", qPrintable(target)) << "parameters" << target << choosePoint;
        QTest::addRow("training, %s", qPrintable(target)) << "training" << target << training;
        QTest::addRow("application, %s", qPrintable(target)) << "application" << target << application;
    }
}

// A node that does not lead to exactly one point is refused by every member with nothing stored.
// An object with a single point stands for that point, as the other tests show by passing the fan.
void TestClassifierSettings::pointResolution()
{
    QFETCH(QString, member);
    QFETCH(QString, target);
    QFETCH(QString, error);
    Fixture f;
    QObject* node =
        target == QLatin1String("two points") ? static_cast<QObject*>(f.motor()) : f.node(orphanPoint, 2);
    QVERIFY(node);
    // The motor's text is watched for both targets, since it is the text that would change if one
    // of its two points were picked silently.
    const QString before = f.motor()->customOptionsString;
    QVariantMap reply;
    // The training and application members get empty maps, which their own checks would refuse as
    // well. The expected error is still the one about the point, so the point has to be resolved
    // before the settings are looked at.
    if (member == QLatin1String("settings"))
        reply = f.session->classifierSettings(node);
    else if (member == QLatin1String("parameters"))
        reply = f.session->saveClassifierSettings(node, parameters());
    else if (member == QLatin1String("training"))
        reply = f.session->saveClassifierTrainingSource(node, {});
    else
        reply = f.session->saveClassifierApplication(node, {});
    QCOMPARE(reply.value("success"), QVariant(false));
    QCOMPARE(reply.value("error").toString(), error);
    QCOMPARE(f.motor()->customOptionsString, before);
    QVERIFY(!f.session->dirty());

    // One of the two points, handed in itself, works on that point.
    QCOMPARE(f.session->classifierSettings(f.bearing()).value("pointUuid").toString(),
             editor_test::bearingPoint.toString(QUuid::WithoutBraces));
    // A node of no tree, or no node, finds nothing.
    QObject stray;
    QCOMPARE(f.session->classifierSettings(&stray).value("error").toString(), choosePoint);
    QCOMPARE(f.session->classifierSettings(nullptr).value("error").toString(), choosePoint);
}

// Walks the reply for the gear point through three states of its script: a name without a file, a
// file in the scripts folder, and a folder of that name.
void TestClassifierSettings::settingsReply()
{
    Fixture f;
    // The blanks around the name are deliberate: the reply has to give "calc.js" trimmed, and the
    // existence check further down has to find the file under the trimmed name.
    f.gear()->scriptName = QStringLiteral("  calc.js ");
    QVariantMap reply = f.session->classifierSettings(f.fan());
    // The exact count makes an added or dropped reply key fail here even though not all of the
    // eleven are checked by name. A new key needs this number changed.
    QCOMPARE(reply.size(), 11);
    QCOMPARE(reply.value("success"), QVariant(true));
    QCOMPARE(reply.value("pointName").toString(), QStringLiteral("Gear"));
    QCOMPARE(reply.value("nodeUuid").toString(), f.gearKey());
    QCOMPARE(reply.value("pointScript").toString(), QStringLiteral("calc.js"));
    QCOMPARE(reply.value("pointScriptExists"), QVariant(false));
    QCOMPARE(reply.value("legacySettings"), QVariant(false));
    QCOMPARE(reply.value("pointRequired"), QVariant(false));

    f.writeScript("calc.js", "// calc");
    reply = f.session->classifierSettings(f.gear());
    QCOMPARE(reply.value("pointScriptExists"), QVariant(true));

    // A folder of that name is no script; the training path is resolved.
    QVERIFY(QDir().mkpath(QDir(f.project()->getScriptsPath()).filePath("dir.js")));
    // The folder dir.js exists at this moment, so a check for mere existence would answer true.
    // Only a regular file may count as a script.
    f.gear()->scriptName = QStringLiteral("dir.js");
    f.fan()->customOptionsString =
        QStringLiteral(R"({"classifier_points":{"%1":{"name_file_learnData":"data/a.csv"}}})")
            .arg(f.gearKey());
    reply = f.session->classifierSettings(f.gear());
    QCOMPARE(reply.value("pointScriptExists"), QVariant(false));
    // The stored path is relative, and the reply gives it joined to the project folder and
    // cleaned. The test creates no data/a.csv, so the resolution must not depend on the file being
    // there.
    QCOMPARE(reply.value("settings").toMap().value("name_file_learnData").toString(),
             QDir::cleanPath(f.dir.path() + QStringLiteral("/data/a.csv")));
}

// The source of a point has to match the current options text after any kind of change, whether
// made by the setter or by assigning to the member directly. Each step changes the text in another
// way and reads again, which would expose an answer kept from an earlier text.
void TestClassifierSettings::sourceFollowsEveryChangeOfTheText()
{
    using vovezero::classifier::classifierSettingsSource;
    using vovezero::classifier::setClassifierSettingsSource;
    Fixture f;
    // Reads the count through the source text and not from the options. A source that is no
    // object, or has no such key, gives 0 by the defaults of QJsonValue, and the last check of
    // this test relies on that.
    const auto quantity = [&](QObject* node) {
        return QJsonDocument::fromJson(classifierSettingsSource(f.project(), node).toUtf8())
            .object()
            .value("quantity_params")
            .toInt();
    };
    // Finds the motor's point other than the bearing. childNode may give null for a row, hence the
    // check, and as the loop does not stop at a match the last fitting child is taken.
    main_model_item* other = nullptr;
    for (int row = 0; row < f.motor()->rowCount(); ++row)
        if (main_model_item* child = f.motor()->childNode(row); child && child != f.bearing())
            other = child;
    QVERIFY(other);

    QVERIFY(setClassifierSettingsSource(f.project(), f.gear(), QJsonObject{{"quantity_params", 2}}));
    const QString first = classifierSettingsSource(f.project(), f.gear());
    // The object and its only point have to answer the same string, since both resolve to the same
    // entry.
    QCOMPARE(classifierSettingsSource(f.project(), f.fan()), first);
    QCOMPARE(quantity(f.gear()), 2);

    // A store, an edit in place, an equal text of its own: each is read from the text.
    QVERIFY(setClassifierSettingsSource(f.project(), f.gear(), QJsonObject{{"quantity_params", 3}}));
    QCOMPARE(quantity(f.gear()), 3);
    // The search text has no blank after the colon, so it relies on the setter writing compact
    // JSON. With another format nothing would be replaced and the next check would read 3 instead
    // of 4.
    f.fan()->customOptionsString.replace(QStringLiteral("\"quantity_params\":3"),
                                         QStringLiteral("\"quantity_params\":4"));
    QCOMPARE(quantity(f.gear()), 4);
    // Building the string from pointer and length copies the characters into a new buffer. A plain
    // assignment would share the old one, so this gives equal content at another address, and the
    // answer has to stay 4.
    f.fan()->customOptionsString =
        QString(f.fan()->customOptionsString.constData(), f.fan()->customOptionsString.size());
    QCOMPARE(quantity(f.fan()), 4);

    // Two points of one text and three texts, read in turn.
    QVERIFY(setClassifierSettingsSource(f.project(), f.bearing(), QJsonObject{{"quantity_params", 5}}));
    // The bearing and this point have entries in the same text of the motor, so the second write
    // also has to leave the first one's 5 alone. The two rounds make each read follow a read of a
    // different point, and the gear still answers 4 from the fan's text.
    QVERIFY(setClassifierSettingsSource(f.project(), other, QJsonObject{{"quantity_params", 6}}));
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(quantity(f.bearing()), 5);
        QCOMPARE(quantity(other), 6);
        QCOMPARE(quantity(f.gear()), 4);
    }

    // Texts that are no object, literal or made at run time, answer themselves.
    f.fan()->customOptionsString = QStringLiteral("[broken");
    QCOMPARE(classifierSettingsSource(f.project(), f.gear()), QStringLiteral("[broken"));
    // QString::number allocates its text at run time, whereas QStringLiteral refers to static
    // data. Both kinds of storage are tried because the source has to come back equal to the
    // options text in either case.
    f.fan()->customOptionsString = QString::number(7);
    QCOMPARE(classifierSettingsSource(f.project(), f.gear()), QStringLiteral("7"));
    f.fan()->customOptionsString.clear();
    QCOMPARE(quantity(f.gear()), 0);
}

// Five settings objects, each read right after the write and again once the thread pool is idle,
// give ten rows. The objects are chosen for values whose written form is easy to alter on the way
// through JSON.
void TestClassifierSettings::sourceAfterAWriteIsTheTextsOwn_data()
{
    QTest::addColumn<bool>("poolFirst");
    QTest::addColumn<QJsonObject>("settings");
    const QJsonObject model{{"means", QJsonArray{2.5, -1.25e-7}}, {"version", 2}};
    // The first name holds a quote, a slash and a line break, which test the escaping. The second
    // is the lone surrogate U+D800, which has no valid UTF-8 form and so cannot be written as
    // plain bytes.
    const QJsonArray names{QStringLiteral("скорость \"/\n"), QString(QChar(0xd800))};
    // Numbers Qt writes so that they read back as written, and texts with escapes.
    const QJsonObject plain{{"quantity_params", 3},
                            {"weights", QJsonArray{1.0, -0.0, 0.1, 1.0 / 3, 1e-300, 123456789012345.0, -7}},
                            {"name_params_arr", names},
                            {"classifier_model", model}};
    // Integral doubles of 2^53 and more that read back as integers written otherwise.
    const QJsonObject large = QJsonObject{{"quantity_params", 3},
                                          {"weights", QJsonArray{1e16, 9007199254740993.0, 1e300}},
                                          {"classifier_model", model}};
    // The value is -2^63, which a double holds exactly and which is the smallest 64-bit signed
    // integer. Its positive counterpart does not fit that type, so code that negates or takes the
    // absolute value would go wrong on it.
    QJsonObject minimum = plain;
    minimum.insert("weights", QJsonArray{-9223372036854775808.0, 0.5});
    QJsonObject digitsInText = plain;
    // Nineteen digits and "e+" look like parts of the number forms in the other cases, but here
    // they stand inside strings. They have to come back as the same texts.
    digitsInText.insert("name_params_arr", QJsonArray{QStringLiteral("1234567890123456789"), "e+"});
    QJsonObject otherKey = plain;
    // The key is stored in the options text, as the comparison with the expected text demands, but
    // it must not show up in the source of the point. The last check on the written source relies
    // on this row.
    otherKey.insert("not_a_point_key", true);
    const QList<std::pair<const char*, QJsonObject>> cases{{"plain numbers", plain},
                                                           {"large integral doubles", large},
                                                           {"the least integer as a double", minimum},
                                                           {"digits in a text", digitsInText},
                                                           {"a member the source leaves out", otherKey}};
    for (const auto& [name, settings] : cases) {
        QTest::addRow("%s, read at once", name) << false << settings;
        QTest::addRow("%s, read after the pool", name) << true << settings;
    }
}

// The source of a written text, worked out while the writer goes on, is the
// one a fresh read of that text gives, down to the numbers' and texts' form,
// and the text written is that of the whole options written at once.
void TestClassifierSettings::sourceAfterAWriteIsTheTextsOwn()
{
    using vovezero::classifier::classifierSettingsObject;
    using vovezero::classifier::classifierSettingsSource;
    using vovezero::classifier::setClassifierSettingsSource;
    QFETCH(bool, poolFirst);
    QFETCH(QJsonObject, settings);
    Fixture f;
    // The expected text is built from the options as they were before the write. The entry gains
    // "classifier_point_uuid" because the setter is expected to add it to the settings it is
    // given.
    QJsonObject expected = f.fanOptions();
    QJsonObject points = expected.value("classifier_points").toObject();
    QJsonObject entry = settings;
    entry.insert("classifier_point_uuid", f.gearKey());
    points.insert(f.gearKey(), entry);
    expected.insert("classifier_points", points);

    QVERIFY(setClassifierSettingsSource(f.project(), f.gear(), settings));
    // Two texts can be compared byte for byte because QJsonObject keeps its keys sorted, so the
    // order of insertion does not show in the output.
    QCOMPARE(f.fan()->customOptionsString,
             QString::fromUtf8(QJsonDocument(expected).toJson(QJsonDocument::Compact)));
    // Waits until the jobs in the global pool have finished. The other variant of the row reads
    // without waiting, so the answer must be the same whether or not background work on the
    // written text is done.
    if (poolFirst)
        QThreadPool::globalInstance()->waitForDone();
    const QString written = classifierSettingsSource(f.project(), f.gear());
    QJsonObject parsed;
    // Starts as true so that the check below passes only if the call really sets it to false.
    bool legacy = true;
    QVERIFY(classifierSettingsObject(f.project(), f.gear(), parsed, nullptr, &legacy));
    QVERIFY(!legacy);
    QCOMPARE(parsed, QJsonDocument::fromJson(written.toUtf8()).object());
    // An equal text of its own is parsed afresh.
    f.fan()->customOptionsString =
        QString(f.fan()->customOptionsString.constData(), f.fan()->customOptionsString.size());
    // The fan's text now has a buffer of its own, so this read is the reference the earlier answer
    // is measured against. They are compared as strings, since comparing objects would hide a
    // number or an escape written in another way.
    QCOMPARE(written, classifierSettingsSource(f.project(), f.gear()));
    QVERIFY(written.contains(QStringLiteral("\"classifier_model\"")));
    QVERIFY(!written.contains(QStringLiteral("not_a_point_key")));

    // A write of another owner's point answers its own entry; the first stays.
    QVERIFY(setClassifierSettingsSource(f.project(), f.bearing(), QJsonObject{{"quantity_params", 5}}));
    // The bearing belongs to the motor, so two owners' texts are now in play. The gear's answer is
    // compared with the one taken before this write and must not have picked up the bearing's 5.
    QCOMPARE(QJsonDocument::fromJson(classifierSettingsSource(f.project(), f.bearing()).toUtf8())
                 .object()
                 .value("quantity_params")
                 .toInt(),
             5);
    QCOMPARE(QJsonDocument::fromJson(classifierSettingsSource(f.project(), f.gear()).toUtf8()).object(),
             QJsonDocument::fromJson(written.toUtf8()).object());
}

// Settings held directly on the object, without "classifier_points", are reported as legacy,
// whether or not they name a point by uuid.
void TestClassifierSettings::legacySettings()
{
    Fixture f;
    f.fan()->customOptionsString =
        QStringLiteral(R"({"quantity_params":1,"classifier_point_uuid":"%1"})").arg(f.gearKey());
    QCOMPARE(f.session->classifierSettings(f.fan()).value("legacySettings"), QVariant(true));
    f.fan()->customOptionsString = QStringLiteral(R"({"classifier_model":{"version":2}})");
    QCOMPARE(f.session->classifierSettings(f.fan()).value("legacySettings"), QVariant(true));

    // A store writes the per-point form and leaves the object-level keys.
    QVERIFY(f.session->saveClassifierSettings(f.fan(), parameters()).value("success").toBool());
    QCOMPARE(f.fanOptions().value("classifier_model").toObject().value("version").toInt(), 2);
    QCOMPARE(f.gearEntry().value("quantity_params").toInt(), 2);
    // The object-level model is still in the text at this point, yet the flag is false: an entry
    // for the point outweighs leftover object-level keys.
    QCOMPARE(f.session->classifierSettings(f.fan()).value("legacySettings"), QVariant(false));
}

// Each row spoils one member of a valid set of two parameters, "rms" and "peak", so the expected
// text belongs to one check. The count is tried just outside both bounds, with 0 and 129;
// parameterStore covers the accepted 128.
void TestClassifierSettings::parameterRefusals_data()
{
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<QString>("error");
    const QVariantMap ok = parameters();
    const QString count = QStringLiteral("Количество параметров должно быть от 1 до 128.");
    QTest::newRow("count 0") << withValue(ok, "quantity_params", 0) << count;
    QTest::newRow("count 129") << withValue(ok, "quantity_params", 129) << count;
    QTest::newRow("count text") << withValue(ok, "quantity_params", "abc") << count;
    QTest::newRow("count absent") << withValue(ok, "quantity_params", {}) << count;
    QTest::newRow("fewer names")
        << withValue(ok, "name_params_arr", QVariantList{"rms"})
        << "Количество названий, весов и порогов не совпадает с количеством параметров.";
    QTest::newRow("types of another count")
        << withValue(ok, "deviation_limit_types", QVariantList{"absolute"})
        << "Количество названий, весов и порогов не совпадает с количеством "
           "параметров.";
    QTest::newRow("blank name") << withValue(ok, "name_params_arr", QVariantList{"rms", "  "})
                                << "У параметра 2 не задано название.";
    // Names are compared trimmed and without regard to case: "Rms" and " rMS " both come down to
    // "rms". The message quotes the later one, trimmed but in its own case.
    QTest::newRow("case-folded repeat") << withValue(ok, "name_params_arr", QVariantList{"Rms", " rMS "})
                                        << "Название параметра «rMS» повторяется.";
    QTest::newRow("weight above 1") << withValue(ok, "weights", QVariantList{1.01, 1})
                                    << "Вес параметра «rms» должен находиться от 0 до 1.";
    QTest::newRow("weight negative") << withValue(ok, "weights", QVariantList{0.5, -0.1})
                                     << "Вес параметра «peak» должен находиться от 0 до 1.";
    QTest::newRow("weight text") << withValue(ok, "weights", QVariantList{"x", 1})
                                 << "Вес параметра «rms» должен находиться от 0 до 1.";
    QTest::newRow("weight infinite") << withValue(ok, "weights", QVariantList{qInf(), 1})
                                     << "Вес параметра «rms» должен находиться от 0 до 1.";
    QTest::newRow("limit negative") << withValue(ok, "deviation_limits", QVariantList{1, -1})
                                    << "Порог параметра «peak» должен быть неотрицательным числом.";
    // Every ordered comparison with NaN is false, so a bare test for "less than 0" would let it
    // through. The row keeps an explicit check for a proper number in place.
    QTest::newRow("limit NaN") << withValue(ok, "deviation_limits", QVariantList{qQNaN(), 1})
                               << "Порог параметра «rms» должен быть неотрицательным числом.";
    QTest::newRow("unknown type") << withValue(ok, "deviation_limit_types",
                                               QVariantList{"absolute", "relative"})
                                  << "Для параметра «peak» выберите абсолютный или процентный порог.";
    // The first failing check of the first failing parameter answers.
    QVariantMap both = withValue(ok, "weights", QVariantList{2, 1});
    both.insert("name_params_arr", QVariantList{"rms", ""});
    // The first parameter has the weight 2 and the second a blank name. The weight is reported, so
    // the checks run parameter by parameter; running all names first and then all weights would
    // report the second parameter.
    QTest::newRow("first parameter first") << both << "Вес параметра «rms» должен находиться от 0 до 1.";
    // Weights of 0 are valid one by one, and only their all being 0 is refused, as long as
    // weighting is on. parameterStore stores the same weights with weighting switched off.
    QTest::newRow("all weights 0, weighting on")
        << withValue(ok, "weights", QVariantList{0, 0}) << "Хотя бы один вес должен быть больше нуля.";
    QTest::newRow("coefficient 0") << withValue(ok, "class_limit_coef", 0)
                                   << "Коэффициент границы класса должен быть больше нуля.";
    QTest::newRow("coefficient absent")
        << withValue(ok, "class_limit_coef", {}) << "Коэффициент границы класса должен быть больше нуля.";
}

// Compares the whole options text, so a refusal after part of the settings had been written would
// show as well as a full store.
void TestClassifierSettings::parameterRefusals()
{
    QFETCH(QVariantMap, settings);
    QFETCH(QString, error);
    Fixture f;
    const QString before = f.fan()->customOptionsString;
    const QVariantMap reply = f.session->saveClassifierSettings(f.fan(), settings);
    QCOMPARE(reply.value("success"), QVariant(false));
    QCOMPARE(reply.value("error").toString(), error);
    QCOMPARE(f.fan()->customOptionsString, before);
    QVERIFY(!f.session->dirty());
}

// Follows a store over an existing entry: some of its members are replaced, some dropped, some
// reset and the rest kept, and the object's other data stays as it was.
void TestClassifierSettings::parameterStore()
{
    Fixture f;
    // Another point's entry, an older model and object-level keys.
    const QString other = QStringLiteral("0a000000-0000-4000-8000-0000000000ff");
    // The gear's entry carries one member for each treatment: the model and the test result depend
    // on the old parameters and are expected to go, the two switches to become false, and "step",
    // which the settings do not mention, to stay 3.
    f.fan()->customOptionsString =
        QStringLiteral(
            R"({"keep":1,"classifier_points":{"%1":{"weights":[7]},"%2":{"classifier_model":{"version":2},)"
            R"("classifier_test_result":{},"classifier_enabled":true,"classifier_monitor":true,"step":3}}})")
            .arg(other, f.gearKey());

    // The blanks here and the mixed case of the limit types below test the clean-up: "  rms " has
    // to be stored as "rms" and " PERCENT " as "percent".
    QVariantMap settings = withValue(parameters(), "name_params_arr", QVariantList{"  rms ", "peak"});
    settings.insert("weights", QVariantList{0, 1});
    settings.insert("deviation_limit_types", QVariantList{" PERCENT ", "Absolute"});
    settings.insert("classifier_use_general_threshold", false);
    QSignalSpy changed(f.session.get(), &ProjectSession::projectChanged);
    const QVariantMap reply = f.session->saveClassifierSettings(f.gear(), settings);
    QVERIFY2(reply.value("success").toBool(), qPrintable(reply.value("error").toString()));
    QCOMPARE(reply.value("error").toString(), QString());
    // At least one signal is asked for and not an exact number, so further notices during the
    // store do not break the test. The project is unmarked afterwards because the store also saves
    // it.
    QVERIFY(changed.count() >= 1);
    QVERIFY(!f.session->dirty());

    const QJsonObject entry = f.gearEntry();
    QCOMPARE(entry.value("name_params_arr").toArray(), (QJsonArray{"rms", "peak"}));
    QCOMPARE(entry.value("weights").toArray(), (QJsonArray{0, 1}));
    QCOMPARE(entry.value("deviation_limit_types").toArray(), (QJsonArray{"percent", "absolute"}));
    QCOMPARE(entry.value("class_limit_coef").toDouble(), 1.5);
    QCOMPARE(entry.value("classifier_use_weights"), QJsonValue(true));
    QCOMPARE(entry.value("classifier_use_general_threshold"), QJsonValue(false));
    QVERIFY(!entry.contains("classifier_model"));
    QVERIFY(!entry.contains("classifier_test_result"));
    QCOMPARE(entry.value("classifier_enabled"), QJsonValue(false));
    QCOMPARE(entry.value("classifier_monitor"), QJsonValue(false));
    QCOMPARE(entry.value("step").toInt(), 3);
    QCOMPARE(entry.value("classifier_point_uuid").toString(), f.gearKey());
    QCOMPARE(reply.value("settings").toMap().value("quantity_params").toInt(), 2);
    QCOMPARE(f.fanOptions().value("keep").toInt(), 1);
    QCOMPARE(f.fanOptions().value("classifier_points").toObject().value(other).toObject(),
             (QJsonObject{{"weights", QJsonArray{7}}}));
    // Saved to disk, not only in memory.
    QVERIFY(session_test::readFile(f.dir.filePath("plant_model.json")).contains("peak"));

    // All weights 0 with weighting off; types absent are all "absolute".
    settings = withValue(parameters(), "weights", QVariantList{0, 0});
    settings.insert("classifier_use_weights", false);
    settings.remove("deviation_limit_types");
    // A count given as the text "2" is accepted, whereas "abc" is refused in parameterRefusals:
    // what matters is whether the value converts to a number in range.
    settings.insert("quantity_params", "2");
    QVERIFY(f.session->saveClassifierSettings(f.fan(), settings).value("success").toBool());
    QCOMPARE(f.gearEntry().value("deviation_limit_types").toArray(), (QJsonArray{"absolute", "absolute"}));

    // The upper bound of the count is accepted.
    QVariantList names, values;
    // Every name needs its own number because repeated names are refused. The same list of ones
    // serves as weights and limits, since 1 is valid for both.
    for (int i = 0; i < 128; ++i) {
        names << QStringLiteral("p%1").arg(i);
        values << 1;
    }
    settings = {{"quantity_params", 128},
                {"name_params_arr", names},
                {"weights", values},
                {"deviation_limits", values},
                {"class_limit_coef", 2}};
    QVERIFY(f.session->saveClassifierSettings(f.fan(), settings).value("success").toBool());

    // Two calls with nothing changed give equal settings text.
    const QVariantMap first = f.session->classifierSettings(f.fan());
    // One call goes through the object and the other through its point, so this also shows that
    // the reply does not depend on which of the two was handed in.
    QCOMPARE(f.session->classifierSettings(f.gear()), first);
}

// The "base" column is the JSON of the entry stored for the point before the call, and an empty
// one leaves the fixture's options alone. Only the row that compares the columns with the stored
// parameter count needs it.
void TestClassifierSettings::trainingRefusals_data()
{
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("error");
    const QVariantMap ok = trainingSource(QStringLiteral("train.csv"));
    const QString delimiter = QStringLiteral("Разделитель обучающего CSV не поддерживается.");
    const QString mapping = QStringLiteral("Некорректное сопоставление параметров и колонок CSV.");
    const QString column = QStringLiteral("Для каждого параметра выберите колонку CSV.");
    const QString twice = QStringLiteral("Одна колонка CSV назначена нескольким параметрам.");
    QTest::newRow("missing file") << withValue(ok, "filePath", "absent.csv") << ""
                                  << "Обучающий CSV-файл не найден или недоступен для чтения.";
    // The path "." is the project folder itself: it exists but is no file, so an existence check
    // alone would not refuse it.
    QTest::newRow("folder as file") << withValue(ok, "filePath", ".") << ""
                                    << "Обучающий CSV-файл не найден или недоступен для чтения.";
    QTest::newRow("empty delimiter") << withValue(ok, "delimiter", "") << "" << delimiter;
    QTest::newRow("pipe delimiter") << withValue(ok, "delimiter", "|") << "" << delimiter;
    QTest::newRow("two delimiters") << withValue(ok, "delimiter", ";;") << "" << delimiter;
    QTest::newRow("no time column") << withValue(ok, "timeColumn", " ") << ""
                                    << "Не выбрана колонка времени.";
    // Both lists are emptied together so that their lengths still agree, 0 and 0. The refusal must
    // come from there being no columns, not from a mismatch, which the next row covers.
    QTest::newRow("no columns") << withValue(withValue(ok, "columns", QVariantList{}), "columnIndexes",
                                             QVariantList{})
                                << "" << mapping;
    QTest::newRow("counts differ") << withValue(ok, "columnIndexes", QVariantList{1}) << "" << mapping;
    QTest::newRow("blank column") << withValue(ok, "columns", QVariantList{"rms", " "}) << "" << column;
    QTest::newRow("index 0") << withValue(ok, "columnIndexes", QVariantList{0, 2}) << "" << column;
    QTest::newRow("index text") << withValue(ok, "columnIndexes", QVariantList{1, "x"}) << "" << column;
    // A repeat counts by name or by index. Here the names match without regard to case while the
    // indexes 1 and 2 differ; in the next row the names differ and both indexes are 2.
    QTest::newRow("case-folded name repeat")
        << withValue(ok, "columns", QVariantList{"RMS", "rms"}) << "" << twice;
    QTest::newRow("index repeat") << withValue(ok, "columnIndexes", QVariantList{2, 2}) << "" << twice;
    QTest::newRow("count against parameters")
        << ok << R"({"quantity_params":3})"
        << "Количество выбранных колонок (2) не совпадает с количеством параметров (3).";
    QString rowsError;
    // The expected text comes from normalizeRanges itself, so its wording can change without
    // touching this table. If it reports nothing for zero rows, the text about choosing ranges is
    // expected instead.
    vovezero::classifier::normalizeRanges(ok.value("ranges").toList(), 0, rowsError);
    QTest::newRow("no rows") << withValue(ok, "rowCount", 0) << ""
                             << (rowsError.isEmpty() ? QStringLiteral("Выберите обучающие диапазоны.")
                                                     : rowsError);
    QTest::newRow("empty ranges") << withValue(ok, "ranges", QVariantList{}) << ""
                                  << "Выберите обучающие диапазоны.";
    QString rangeError;
    vovezero::classifier::normalizeRanges({QVariantMap{{"start", 2}, {"end", 9}}}, 4, rangeError);
    // The range 2..9 runs past row 3, the last of four. A failing QVERIFY returns from the data
    // function at once, so an empty text here also keeps the rows below from being added.
    QVERIFY(!rangeError.isEmpty());
    QTest::newRow("range past the rows")
        << withValue(ok, "ranges", QVariantList{QVariantMap{{"start", 2}, {"end", 9}}}) << "" << rangeError;
    // Uses the older form with rangeStart and rangeEnd in place of the list. The expected text is
    // the one for a list holding the pair 3 and 1, so both forms have to pass through the same
    // check.
    QVariantMap legacy = ok;
    legacy.remove("ranges");
    legacy.insert("rangeStart", 3);
    legacy.insert("rangeEnd", 1);
    vovezero::classifier::normalizeRanges({QVariantMap{{"start", 3}, {"end", 1}}}, 4, rangeError);
    QTest::newRow("start after end") << legacy << "" << rangeError;
}

// The CSV is really there and readable, with four data rows, so only the rows that change the path
// can fail on the file.
void TestClassifierSettings::trainingRefusals()
{
    QFETCH(QVariantMap, settings);
    QFETCH(QString, base);
    QFETCH(QString, error);
    Fixture f;
    QVERIFY(
        session_test::writeFile(f.dir.filePath("train.csv"), "time;rms;peak\n0;1;2\n1;2;3\n2;3;4\n3;4;5\n"));
    if (!base.isEmpty())
        f.fan()->customOptionsString =
            QStringLiteral(R"({"classifier_points":{"%1":%2}})").arg(f.gearKey(), base);
    const QString before = f.fan()->customOptionsString;
    const QVariantMap reply = f.session->saveClassifierTrainingSource(f.fan(), settings);
    QCOMPARE(reply.value("success"), QVariant(false));
    QCOMPARE(reply.value("error").toString(), error);
    QCOMPARE(f.fan()->customOptionsString, before);
    QVERIFY(!f.session->dirty());
}

// Stores a full training source over an entry with a model and the classifier switched on. A model
// built from other data no longer fits, so it has to go and the switch has to be off.
void TestClassifierSettings::trainingStore()
{
    Fixture f;
    const QByteArray csv = "time;rms;peak\n0;1;2\n1;2;3\n2;3;4\n3;4;5\n";
    QVERIFY(session_test::writeFile(f.dir.filePath("train.csv"), csv));
    f.fan()->customOptionsString =
        QStringLiteral(R"({"classifier_points":{"%1":{"quantity_params":2,"classifier_model":{"version":2},)"
                       R"("classifier_enabled":true}}})")
            .arg(f.gearKey());
    // The path is given as a file URL, unlike in the other tests, and has to be turned into a
    // local path before the file is looked up.
    QVariantMap settings = trainingSource(QUrl::fromLocalFile(f.dir.filePath("train.csv")).toString());
    settings.insert("columns", QVariantList{" rms ", "peak"});
    // The file is separated by semicolons and the store still succeeds with a tab, so the
    // delimiter is checked against the supported ones but not against the content of the file.
    settings.insert("delimiter", "\t");
    const QVariantMap reply = f.session->saveClassifierTrainingSource(f.gear(), settings);
    QVERIFY2(reply.value("success").toBool(), qPrintable(reply.value("error").toString()));

    const QJsonObject entry = f.gearEntry();
    QCOMPARE(entry.value("classifier_training_separator").toString(), QStringLiteral("\t"));
    QCOMPARE(entry.value("classifier_training_time_column").toString(), QStringLiteral("time"));
    QCOMPARE(entry.value("classifier_training_columns").toArray(), (QJsonArray{"rms", "peak"}));
    QCOMPARE(entry.value("classifier_training_column_indexes").toArray(), (QJsonArray{1, 2}));
    QCOMPARE(entry.value("classifier_training_rows").toInt(), 4);
    // The two ranges touch and are merged.
    QCOMPARE(entry.value("classifier_training_ranges").toArray(),
             (QJsonArray{QJsonObject{{"start", 0}, {"end", 3}}}));
    QCOMPARE(entry.value("classifier_training_range_start").toInt(), 0);
    QCOMPARE(entry.value("classifier_training_range_end").toInt(), 3);
    QVERIFY(!entry.contains("classifier_model"));
    QCOMPARE(entry.value("classifier_enabled"), QJsonValue(false));
    // The project's own copy, relative to the project folder, with the same bytes.
    const QString copy = entry.value("name_file_learnData").toString();
    // The copy lives in a folder named after the project and is stored as a relative path, so the
    // entry does not depend on where the project folder lies. The original train.csv is not what
    // the settings refer to.
    QVERIFY(copy.startsWith(QLatin1String("plant.classifier-data/")));
    QCOMPARE(session_test::readFile(f.dir.filePath(copy)), csv);

    // Without "ranges", one range from rangeStart and rangeEnd.
    settings.remove("ranges");
    settings.insert("rangeStart", 1);
    settings.insert("rangeEnd", 2);
    QVERIFY(f.session->saveClassifierTrainingSource(f.fan(), settings).value("success").toBool());
    QCOMPARE(f.gearEntry().value("classifier_training_ranges").toArray(),
             (QJsonArray{QJsonObject{{"start", 1}, {"end", 2}}}));
}

// The limits on rows and file size and the wait for running jobs apply only if the source is
// stored for a model build. Each limit has a refused row; the last two rows pass the same row
// count or the same running test without the build and are accepted.
void TestClassifierSettings::sourceOfABuild_data()
{
    QTest::addColumn<bool>("modelBuild");
    QTest::addColumn<int>("rows");
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<QString>("job");
    QTest::addColumn<QString>("error");
    const QString wait = QStringLiteral("Выберите точку и дождитесь завершения текущего расчёта.");
    QTest::newRow("build of 100001 rows") << true << 100001 << qint64(0) << ""
                                          << "Выберите не более 100000 обучающих строк.";
    // 64 MiB is 64 * 1024 * 1024 = 67108864 bytes, so this is one byte above the limit. A size of
    // 0 in this column means that the small CSV is left as it is.
    QTest::newRow("build of a file above 64 MiB") << true << 4 << qint64(67108865) << ""
                                                  << "CSV превышает допустимый размер 64 МиБ.";
    QTest::newRow("build while a test runs") << true << 4 << qint64(0) << "test" << wait;
    QTest::newRow("build while a build runs") << true << 4 << qint64(0) << "build" << wait;
    QTest::newRow("build while a diagnostic runs") << true << 4 << qint64(0) << "runner" << wait;
    // What the build accepts is stored as every source is.
    QTest::newRow("build of 100000 rows") << true << 100000 << qint64(0) << ""
                                          << "";
    QTest::newRow("source of 100001 rows") << false << 100001 << qint64(0) << ""
                                           << "";
    QTest::newRow("source while a test runs") << false << 4 << qint64(0) << "test"
                                              << "";
}

// A source stored as the first step of a model build: what the build would
// refuse leaves the stored model, the application and the files as they were.
void TestClassifierSettings::sourceOfABuild()
{
    QFETCH(bool, modelBuild);
    QFETCH(int, rows);
    QFETCH(qint64, fileSize);
    QFETCH(QString, job);
    QFETCH(QString, error);
    Fixture f;
    const QString csv = f.dir.filePath("train.csv");
    QVERIFY(session_test::writeFile(csv, "time;rms;peak\n0;1;2\n1;2;3\n2;3;4\n3;4;5\n"));
    // Resizing an existing file upwards keeps its content and fills the rest with zero bytes. The
    // file thus still begins with the valid header and rows, and only its size can be the reason
    // for the refusal.
    if (fileSize > 0) {
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(fileSize));
    }
    f.fan()->customOptionsString =
        QStringLiteral(
            R"({"classifier_points":{"%1":{"quantity_params":2,"classifier_model":{"version":2},)"
            R"("classifier_enabled":true,"classifier_monitor":true,"name_file_learnData":"old.csv",)"
            R"("classifier_training_ranges":[{"start":0,"end":1}]}}})")
            .arg(f.gearKey());
    // Saves the prepared options first, so that the text, the project file and the unmarked state
    // agree. The snapshot below must be taken after this save, or the save itself would show as a
    // difference.
    QVERIFY(f.session->saveProject());
    const QString before = f.fan()->customOptionsString;
    const QMap<QString, QByteArray> filesBefore = filesUnder(f.dir.path());
    if (job == QLatin1String("test"))
        f.session->setTestClassifierJobs(false, "r1", true);
    else if (job == QLatin1String("build"))
        f.session->setTestClassifierJobs(true, {}, false);
    else if (job == QLatin1String("runner"))
        f.session->diagnosticRunner()->setTestRunning(true);

    QVariantMap settings = trainingSource("train.csv");
    settings.insert("rowCount", rows);
    // The range covers all the claimed rows, 0 to rows - 1, so it stays valid for any row count.
    // The file has only four data rows, yet the large counts are accepted outside a build: the
    // claimed number is not compared with the file.
    settings.insert("ranges", QVariantList{QVariantMap{{"start", 0}, {"end", rows - 1}}});
    // The key is left out altogether for a plain source. It steers the call only, and the check on
    // the stored entry below makes sure that it is not saved with the settings.
    if (modelBuild)
        settings.insert("modelBuild", true);
    const QVariantMap reply = f.session->saveClassifierTrainingSource(f.gear(), settings);
    // Rows without an error text are the accepted ones. They have to drop the old model and switch
    // the classifier off, and they leave here, since the checks below are about nothing having
    // changed.
    if (error.isEmpty()) {
        QVERIFY2(reply.value("success").toBool(), qPrintable(reply.value("error").toString()));
        const QJsonObject entry = f.gearEntry();
        QVERIFY(!entry.contains("classifier_model"));
        QCOMPARE(entry.value("classifier_enabled"), QJsonValue(false));
        QCOMPARE(entry.value("classifier_training_range_end").toInt(), rows - 1);
        QVERIFY(!entry.contains("modelBuild"));
        return;
    }
    QCOMPARE(reply.value("success"), QVariant(false));
    QCOMPARE(reply.value("error").toString(), error);
    QCOMPARE(f.fan()->customOptionsString, before);
    QVERIFY(!f.session->dirty());
    // Nothing written: neither the project nor a copy of the CSV.
    QCOMPARE(filesUnder(f.dir.path()), filesBefore);
}

// The first two rows are texts that give no JSON object at all, and the last two are valid JSON in
// which a nested value has the wrong type. For the latter there is no parser message to compare
// with, hence the false.
void TestClassifierSettings::brokenOptions_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<bool>("parseDescription");
    QTest::newRow("unterminated object") << R"({"classifier_points":{)" << true;
    QTest::newRow("array") << "[1]" << true;
    QTest::newRow("points not an object") << R"({"classifier_points":[1]})" << false;
    QTest::newRow("entry not an object") << R"({"classifier_points":{"%1":5}})" << false;
}

void TestClassifierSettings::brokenOptions()
{
    QFETCH(QString, options);
    QFETCH(bool, parseDescription);
    Fixture f;
    QVERIFY(
        session_test::writeFile(f.dir.filePath("train.csv"), "time;rms;peak\n0;1;2\n1;2;3\n2;3;4\n3;4;5\n"));
    // Only one row has the placeholder. Calling arg() on a text without one makes Qt print a
    // warning, so the others are passed as they are.
    f.fan()->customOptionsString = options.contains("%1") ? options.arg(f.gearKey()) : options;
    const QString before = f.fan()->customOptionsString;

    QJsonParseError parse;
    QJsonDocument::fromJson(before.toUtf8(), &parse);
    const QString reading = QStringLiteral("Дополнительные настройки объекта содержат некорректный JSON: ");
    const QString error = f.session->classifierSettings(f.fan()).value("error").toString();
    QVERIFY2(error.startsWith(reading), qPrintable(error));
    // The parser's own description is compared only if parsing failed. "[1]" is valid JSON, so
    // despite the true in its row only the beginning of the message is checked for it.
    if (parseDescription && parse.error != QJsonParseError::NoError)
        QCOMPARE(error, reading + parse.errorString());

    // Reading and saving start with different texts, and the application has a text of its own
    // without any detail. All of them refuse to write over options they cannot read, so the
    // damaged text stays for the user to repair.
    const QString saving = QStringLiteral("Сохранение отменено: дополнительные настройки объекта содержат "
                                          "некорректный JSON: ");
    QVERIFY(f.session->saveClassifierSettings(f.fan(), parameters())
                .value("error")
                .toString()
                .startsWith(saving));
    QVERIFY(f.session->saveClassifierTrainingSource(f.fan(), trainingSource("train.csv"))
                .value("error")
                .toString()
                .startsWith(saving));
    QCOMPARE(f.session->saveClassifierApplication(f.fan(), {{"enabled", false}}).value("error").toString(),
             QStringLiteral("Настройки классификатора точки повреждены."));
    QCOMPARE(f.fan()->customOptionsString, before);
    QVERIFY(!f.session->dirty());
    // No folder for the CSV copies may appear either, so the options have to be read before the
    // training file is copied.
    QVERIFY(!QDir(f.dir.filePath("plant.classifier-data")).exists());
}

// The base row "on" would pass with a stored model and a proper script; each row breaks one
// condition. The "withModel" column decides whether storeModel runs first.
void TestClassifierSettings::applicationRefusals_data()
{
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<bool>("withModel");
    QTest::addColumn<QString>("error");
    const QVariantMap on{{"enabled", true}, {"paths", QVariantList{"a.b", "c"}}, {"script", "calc.js"}};
    QTest::newRow("enabled without a model") << on << false << "Сначала создайте модель для этой точки.";
    const QString paths =
        QStringLiteral("Сопоставьте каждый параметр модели со значением результата диагностики записи.");
    QTest::newRow("fewer paths") << withValue(on, "paths", QVariantList{"a"}) << true << paths;
    QTest::newRow("empty path") << withValue(on, "paths", QVariantList{"a", "  "}) << true
                                << "Источник параметра не может быть пустым.";
    QTest::newRow("enabled, no script") << withValue(on, "script", " ") << true << scriptRefused;
    // The test does create sub/calc.js, so the refusal is due to the folder part and not to an
    // absent file. The same goes for calc.qml in the next row.
    QTest::newRow("folder part") << withValue(on, "script", "sub/calc.js") << true << scriptRefused;
    QTest::newRow("other suffix") << withValue(on, "script", "calc.qml") << true << scriptRefused;
    QTest::newRow("absent script") << withValue(on, "script", "none.js") << true << scriptRefused;
    QTest::newRow("too large") << withValue(on, "script", "big.js") << true << scriptRefused;
    QTest::newRow("CSV classifier script")
        << withValue(on, "script", "csv.js") << true
        << vovezero::classifier::recordScriptError("kvr.io.from_csv(x)", true);
    // Switching off does not skip the script check when the name differs from the point's current
    // one. applicationStores shows the other side, where an unchanged name passes even without a
    // scripts folder.
    QTest::newRow("disabled, changed folder part")
        << QVariantMap{{"enabled", false}, {"script", "../calc.js"}} << false << scriptRefused;
    const QVariantMap built = withValue(on, "script", "built.js");
    QTest::newRow("sources the builder script does not publish")
        << withValue(built, "paths", QVariantList{"Эксцесс", "/Пик A/value"}) << true
        << "Скрипт «built.js» не рассчитывает значения «Эксцесс». Значения скрипта: «rms», «Пик A».";
    QTest::newRow("the point label, a text")
        << withValue(built, "paths", QVariantList{"rms", "Метка точки"}) << true
        << "Скрипт «built.js» не рассчитывает значения «Метка точки». Значения скрипта: «rms», «Пик A».";
}

// Besides the options text, the point's script name has to stay the same, because a successful
// store sets both.
void TestClassifierSettings::applicationRefusals()
{
    QFETCH(QVariantMap, settings);
    QFETCH(bool, withModel);
    QFETCH(QString, error);
    Fixture f;
    f.writeScript("calc.js", "// parameters of a WAV record");
    f.writeScript("calc.qml", "// not a script");
    f.writeScript("csv.js", "var rows = kvr.io.from_csv(file);");
    f.writeScript("built.js", builtScript);
    // One byte more than 4 MiB, which is 4194304 bytes. applicationStores accepts a file of
    // exactly that size, so the two tests fix the limit from both sides.
    f.writeScript("big.js", QByteArray(4194305, ' '));
    QVERIFY(QDir().mkpath(QDir(f.project()->getScriptsPath()).filePath("sub")));
    f.writeScript("sub/calc.js", "// nested");
    if (withModel)
        storeModel(f);
    const QString before = f.fan()->customOptionsString;
    const QString script = f.gear()->scriptName;
    const QVariantMap reply = f.session->saveClassifierApplication(f.fan(), settings);
    QCOMPARE(reply.value("success"), QVariant(false));
    QCOMPARE(reply.value("error").toString(), error);
    QCOMPARE(f.fan()->customOptionsString, before);
    QCOMPARE(f.gear()->scriptName, script);
}

// Runs a chain of stores on one project. The order matters: later steps rely on the script name
// and the model left behind by earlier ones.
void TestClassifierSettings::applicationStores()
{
    Fixture f;
    f.writeScript("calc.js", "// parameters of a WAV record");
    f.writeScript("EXACT.JS", QByteArray(4194304, ' '));
    storeModel(f);
    QSignalSpy dirty(f.session.get(), &ProjectSession::dirtyChanged);
    // The second path has blanks around it and is expected back unchanged, whereas the script name
    // " calc.js " is stored trimmed. Only a path of nothing but blanks is refused.
    const QVariantList paths{"a.b", " c[0] "};
    QVariantMap reply = f.session->saveClassifierApplication(
        f.gear(), {{"enabled", true}, {"paths", paths}, {"script", " calc.js "}});
    QCOMPARE(reply, (QVariantMap{{"success", true}}));
    QCOMPARE(f.gear()->scriptName, QStringLiteral("calc.js"));
    QJsonObject entry = f.gearEntry();
    QCOMPARE(entry.value("classifier_enabled"), QJsonValue(true));
    QCOMPARE(entry.value("classifier_result_paths").toArray(), QJsonArray::fromVariantList(paths));
    QCOMPARE(entry.value("classifier_script").toString(), QStringLiteral("calc.js"));
    // Storing the application keeps the model, unlike the parameter and training stores, because
    // it changes how the model is used and not what it was built from.
    QCOMPARE(entry.value("classifier_model").toObject().value("version").toInt(), 2);
    QVERIFY(!f.session->dirty());

    // A builder script's own results, by name or by pointer; a hand-written
    // script's results are not known before it runs.
    f.writeScript("built.js", builtScript);
    // One result is named by pointer and the other by plain name, in the reverse of the script's
    // order, so neither the form nor the order has to match the script.
    reply = f.session->saveClassifierApplication(
        f.gear(),
        {{"enabled", true}, {"paths", QVariantList{"/Пик A/value", "rms"}}, {"script", "built.js"}});
    QVERIFY2(reply.value("success").toBool(), qPrintable(reply.value("error").toString()));
    reply = f.session->saveClassifierApplication(
        f.gear(), {{"enabled", true}, {"paths", QVariantList{"Пик", "Эксцесс"}}, {"script", "calc.js"}});
    QVERIFY2(reply.value("success").toBool(), qPrintable(reply.value("error").toString()));
    // Switched off, the sources are not checked.
    reply = f.session->saveClassifierApplication(
        f.gear(), {{"enabled", false}, {"paths", QVariantList{"Пик", "Эксцесс"}}, {"script", "built.js"}});
    QVERIFY2(reply.value("success").toBool(), qPrintable(reply.value("error").toString()));

    // A script of exactly 4 MiB passes, with an upper-case suffix.
    QVERIFY(f.session
                ->saveClassifierApplication(
                    f.gear(), {{"enabled", true}, {"paths", QVariantList{"a", "b"}}, {"script", "EXACT.JS"}})
                .value("success")
                .toBool());

    // Disabled with the unchanged script: the scripts folder is not consulted.
    QVERIFY(QDir(f.project()->getScriptsPath()).removeRecursively());
    // The name equals the one set by the step before, so nothing about the script changes and its
    // file need not exist. A changed name would be checked even when switching off, as the
    // "../calc.js" row shows.
    reply = f.session->saveClassifierApplication(f.gear(), {{"enabled", false}, {"script", "EXACT.JS"}});
    QVERIFY2(reply.value("success").toBool(), qPrintable(reply.value("error").toString()));
    // Disabled with an empty script keeps the point's script name.
    QVERIFY(f.session->saveClassifierApplication(f.gear(), {{"enabled", false}}).value("success").toBool());
    QCOMPARE(f.gear()->scriptName, QStringLiteral("EXACT.JS"));
    // The entry stores the script exactly as given, here empty, while the point keeps its earlier
    // name. The two may therefore differ after switching off.
    QCOMPARE(f.gearEntry().value("classifier_script").toString(), QString());
    QCOMPARE(f.gearEntry().value("classifier_enabled"), QJsonValue(false));
}

// Running work asks the user to wait, and a recorder that is connecting or holds a device asks for
// it to be released. The last row has both causes and expects the text about waiting, so running
// work is checked first.
void TestClassifierSettings::applicationBusy_data()
{
    QTest::addColumn<QString>("job");
    QTest::addColumn<QString>("error");
    const QString wait = QStringLiteral("Дождитесь завершения расчёта или записи.");
    const QString release = QStringLiteral("Перед сохранением применения отключите устройство рекордера.");
    QTest::newRow("build") << "build" << wait;
    QTest::newRow("background test") << "test" << wait;
    QTest::newRow("diagnostic run") << "runner" << wait;
    QTest::newRow("recorder records") << "recording" << wait;
    QTest::newRow("recorder diagnoses live") << "live" << wait;
    QTest::newRow("recorder connecting") << "connecting" << release;
    QTest::newRow("recorder holds a device") << "device" << release;
    QTest::newRow("build, recorder connected") << "build+device" << wait;
}

void TestClassifierSettings::applicationBusy()
{
    QFETCH(QString, job);
    QFETCH(QString, error);
    Fixture f;
    // The prefix match takes in both "build" and "build+device"; the device part of the latter is
    // set through the recorder state below.
    if (job.startsWith(QLatin1String("build")))
        f.session->setTestClassifierJobs(true, {}, false);
    else if (job == QLatin1String("test"))
        f.session->setTestClassifierJobs(false, "r1", true);
    else if (job == QLatin1String("runner"))
        f.session->diagnosticRunner()->setTestRunning(true);
    RecorderController::State state;
    state.recording = job == QLatin1String("recording");
    state.diagnosticRunning = job == QLatin1String("live");
    state.connecting = job == QLatin1String("connecting");
    // A recording also implies a connected and open device. The "recording" row therefore meets
    // both conditions at once and still expects the text about waiting.
    state.connected = state.deviceOpen = job.endsWith(QLatin1String("device")) || state.recording;
    f.session->recorder()->setTestState(state);
    const QString before = f.fan()->customOptionsString;
    // Even switching the classifier off, with no script or paths to check, is refused while
    // something runs or the recorder holds a device.
    QCOMPARE(f.session->saveClassifierApplication(f.gear(), {{"enabled", false}}).value("error").toString(),
             error);
    QCOMPARE(f.fan()->customOptionsString, before);
    // The parameter table may still be edited.
    QVERIFY(f.session->saveClassifierSettings(f.gear(), parameters()).value("success").toBool());
}

void TestClassifierSettings::rollback_data()
{
    QTest::addColumn<QString>("member");
    QTest::newRow("parameters") << "parameters";
    QTest::newRow("training source") << "training";
    QTest::newRow("application") << "application";
}

// If the project cannot be written, the options text and the point's script name have to return to
// what they were, and the reply has to carry the session's own error message.
void TestClassifierSettings::rollback()
{
    QFETCH(QString, member);
    Fixture f;
    f.writeScript("calc.js", "// parameters");
    QVERIFY(
        session_test::writeFile(f.dir.filePath("train.csv"), "time;rms;peak\n0;1;2\n1;2;3\n2;3;4\n3;4;5\n"));
    f.gear()->scriptName = QStringLiteral("old.js");
    // The blank after the colon is deliberate. Compact JSON would be {"x":1}, so the comparison at
    // the end passes only if the original text is put back, not if it is parsed and written again.
    f.fan()->customOptionsString = QStringLiteral(R"({"x": 1})");
    // Comes after the files and the starting values are in place, so that only the save made by
    // the member under test fails.
    f.breakSaving();

    QVariantMap reply;
    if (member == QLatin1String("parameters"))
        reply = f.session->saveClassifierSettings(f.gear(), parameters());
    else if (member == QLatin1String("training"))
        reply = f.session->saveClassifierTrainingSource(f.gear(), trainingSource("train.csv"));
    else
        reply = f.session->saveClassifierApplication(f.gear(), {{"enabled", false}, {"script", "calc.js"}});
    QCOMPARE(reply.value("success"), QVariant(false));
    QVERIFY(!reply.value("error").toString().isEmpty());
    QCOMPARE(reply.value("error").toString(), f.session->errorMessage());
    QCOMPARE(f.fan()->customOptionsString, QStringLiteral(R"({"x": 1})"));
    QCOMPARE(f.gear()->scriptName, QStringLiteral("old.js"));
    // The parameter and training saves mark the project; the application does not.
    QCOMPARE(f.session->dirty(), member != QLatin1String("application"));
}

// The monitoring members stay callable but refuse to start anything, and the interface learns the
// reason from two properties of the session.
void TestClassifierSettings::monitoring()
{
    Fixture f;
    const QString reason =
        QStringLiteral("Автоматический мониторинг CSV временно отключён. Настройки и архив сохранены.");
    QCOMPARE(f.session->property("classifierMonitoringAvailable"), QVariant(false));
    QCOMPARE(f.session->property("classifierMonitoringUnavailableReason").toString(), reason);
    QCOMPARE(f.session->classifierMonitorStatus(), QString());
    const QVariantMap refused{{"success", false}, {"error", reason}};
    const QString before = f.fan()->customOptionsString;
    // The refusal does not depend on the node: an object with two points and a null node get the
    // same reply as a proper point, so it comes before any resolution. The casts give all elements
    // one type, which a braced list in a range-based for needs.
    for (QObject* node : {static_cast<QObject*>(f.fan()), static_cast<QObject*>(f.gear()),
                          static_cast<QObject*>(f.motor()), static_cast<QObject*>(nullptr)}) {
        QCOMPARE(f.session->saveClassifierMonitoring(node, {{"classifier_monitor", true}}), refused);
        QCOMPARE(f.session->runClassifierMonitoring(node), refused);
    }
    QCOMPARE(f.fan()->customOptionsString, before);
    QVERIFY(!f.session->dirty());

    QSignalSpy changed(f.session.get(), &ProjectSession::classifierMonitorChanged);
    f.session->stopClassifierMonitoring();
    f.session->stopClassifierMonitoring();
    // The second stop changes nothing in the status but still emits, so listeners may get the
    // signal with an unchanged text.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(f.session->classifierMonitorStatus(), QStringLiteral("Мониторинг приостановлен."));

    // Replacing the project: stopped, then emptied, each emitted.
    changed.clear();
    QStringList seen;
    connect(f.session.get(), &ProjectSession::classifierMonitorChanged, this,
            [&] { seen << f.session->classifierMonitorStatus(); });
    f.session->closeProject();
    QVERIFY(!f.session->loaded());
    QCOMPARE(seen, (QStringList{QStringLiteral("Мониторинг приостановлен."), QString()}));
    QCOMPARE(f.session->classifierMonitorStatus(), QString());
    // The poll timer exists and nothing starts it.
    const QList<QTimer*> timers = f.session->findChildren<QTimer*>(Qt::FindDirectChildrenOnly);
    const auto poll =
        std::find_if(timers.begin(), timers.end(), [](QTimer* t) { return t->interval() == 3000; });
    QVERIFY(poll != timers.end());
    QVERIFY(!(*poll)->isActive());
}

// The class with Q_OBJECT is declared in a source file and not in a header, so the generated moc
// code has to be included at the end, where the class is already complete.
QTEST_MAIN(TestClassifierSettings)
#include "tst_classifier_settings.moc"
