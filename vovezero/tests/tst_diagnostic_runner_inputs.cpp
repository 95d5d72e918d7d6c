// What the diagnostic runner derives from a record and keeps for a project:
// the WAV path lookups, the engine options with the classifier keys, the
// signal-range selections with their sidecar file, and the script list.
#include "tst_diagnostic_runner_support.h"

#include "diagnostics/diagnostic_signal_ranges.h"

#include <vovezero/diagnostics/diagnostic_runner.h>

#include <kvr_hw/player.h>
#include <kvr_script/engine_diagnostic.h>
#include <kvrd/data/customTypes.h>
#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using kvrd::data::mainModel::main_model_item;
using runner_test::Project;

namespace {

// Leaves "enabled" out on purpose: a stored range then has to come back with the flag filled in as
// true, which the tables and the identical-store test rely on.
QVariantMap range(double from, double to)
{
    return QVariantMap{{"from", from}, {"to", to}};
}

// The flag is spelt out here, either to switch a range off or to show that an explicit true equals
// the default of the overload above.
QVariantMap range(double from, double to, bool enabled)
{
    return QVariantMap{{"from", from}, {"to", to}, {"enabled", enabled}};
}

// Tells a rewritten file from an untouched one. Replacing a file by renaming a new one over it
// gives the path another inode even when the bytes are the same, which a comparison of contents
// would miss. Returns 0 when stat fails, so two failed calls compare equal.
ino_t inodeOf(const QString& path)
{
    struct stat info = {};
    // The encoded name is a temporary that lives until the end of the full expression, so its
    // constData() stays valid during the call.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Expected word for word for a sidecar that can be read but not accepted. A sidecar that cannot be
// read at all has a different message, followed by a reason.
const QString loadError =
    QStringLiteral("Файл диапазонов диагностики повреждён или имеет неизвестный формат.");

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data". The tests build their own temporary projects, so no files pass from one to
// another. The engine's hw_path is static, though, and is set again by each new Project.
class tst_diagnostic_runner_inputs : public QObject
{
    Q_OBJECT

private slots:
    void wavLookups_data();
    void wavLookups();
    void engineOptionsFallbacks();
    void classifierKeys();
    void validation_data();
    void validation();
    void selectionKeysAndRefusals();
    void mergeAndSuffix();
    void appliedToThePlayer();
    void loadErrors_data();
    void loadErrors();
    void identicalStoreWritesNothing();
    void failedWriteKeepsTheOldFile();
    void scriptList();
};

// "expected" is a folder relative to the project, or empty when the lookup must find nothing. The
// rows fix the order of the search: recordPath first, then records/ with the point text as given,
// then records/ with the lower-case braced form.
void tst_diagnostic_runner_inputs::wavLookups_data()
{
    // Folders below the project folder holding "r.wav".
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("recordPath");
    QTest::addColumn<QString>("pointText");
    QTest::addColumn<QString>("expected");
    // Upper case without braces against lower case with braces: the two folder names differ in
    // both respects, so a row passes only if the lookup tries that very spelling.
    const QString point = QStringLiteral("7F3A1C2E-0B4D-4E5F-8A9B-0C1D2E3F4A5B");
    const QString braced = "{" + point.toLower() + "}";
    QTest::newRow("absolute recordPath") << QStringList{"abs"} << "<abs>" << point << "abs";
    // Folder "x" is never created, so the path has to be tidied as text: "rel/./x/../sub/" becomes
    // "rel/sub". Handed to the file system as it stands, it would fail at "x".
    QTest::newRow("relative recordPath") << QStringList{"rel/sub"} << "rel/./x/../sub/" << point << "rel/sub";
    // Both candidate folders hold the file here, so the row settles which of them wins. A
    // recordPath of spaces only counts as absent.
    QTest::newRow("blank recordPath, point text first")
        << QStringList{"records/" + point, "records/" + braced} << "  " << point << "records/" + point;
    // "nowhere" does not exist. A recordPath that leads to no file is not final; the search goes
    // on to the point folders.
    QTest::newRow("wrong recordPath, braced point")
        << QStringList{"records/" + braced} << "nowhere" << point << "records/" + braced;
    QTest::newRow("nothing") << QStringList{} << "nowhere" << point << "";
    // The WAV does exist under records/, but without a point text there is no folder name to
    // build, so the result stays empty.
    QTest::newRow("no point") << QStringList{"records/" + braced} << ""
                              << ""
                              << "";
    // recordPath is "dirs", not "dir". In "dirs" the test makes a directory called r.wav, so a
    // check for mere existence would wrongly accept it.
    QTest::newRow("a folder of that name") << QStringList{"dir"} << "dirs" << point << "";
}

void tst_diagnostic_runner_inputs::wavLookups()
{
    QFETCH(QStringList, present);
    QFETCH(QString, recordPath);
    QFETCH(QString, pointText);
    QFETCH(QString, expected);
    // Declared before the runner and so destroyed after it; the runner is given only a plain
    // pointer to the project.
    Project p;
    for (const QString& folder : present) {
        QVERIFY(QDir(p.folder).mkpath(folder));
        QVERIFY(runner_test::writeFile(p.folder + folder + "/r.wav", "RIFF"));
    }
    QVERIFY(QDir(p.folder).mkpath("dirs/r.wav"));
    // The temporary folder is known only once the Project exists, after the table was filled, so
    // the row carries a marker that is replaced here.
    if (recordPath == "<abs>")
        recordPath = p.folder + "abs";
    DiagnosticRunner runner;
    const QJsonObject record{
        {"pointUUID", pointText},
        {"recordOptions", QJsonObject{{"recordFileName", "r.wav"}, {"recordPath", recordPath}}}};
    QVERIFY(runner.recordFilePath(record).isEmpty()); // no project
    runner.setProject(p.project.get());
    QCOMPARE(runner.recordFilePath(record), expected.isEmpty() ? QString() : p.folder + expected + "/r.wav");
    // insert() replaces the whole recordOptions object: the path stays, the file name goes.
    // Without a name there is nothing to look for, even in rows where the folder is right.
    QJsonObject unnamed = record;
    unnamed.insert("recordOptions", QJsonObject{{"recordPath", recordPath}});
    QVERIFY(runner.recordFilePath(unnamed).isEmpty());
}

// Three sources are told apart by the value of "from": "tree" comes from the object in the project
// model, "record" from the options saved with the record, and an empty string would mean that
// neither arrived.
void tst_diagnostic_runner_inputs::engineOptionsFallbacks()
{
    Project p;
    QStandardItem* root = p.project->mainModel->invisibleRootItem();
    auto* group = new main_model_item("group", kvrd::customTypes::group, p.project->localStorage);
    auto* object = new main_model_item("object", kvrd::customTypes::object, p.project->localStorage);
    auto* point = new main_model_item("point", kvrd::customTypes::point, p.project->localStorage);
    object->customOptionsString = R"({"from": "tree"})";
    // appendRow() hands the item over to its parent, so the model ends up owning the whole branch
    // and nothing is deleted here.
    object->appendRow(point);
    group->appendRow(object);
    root->appendRow(group);

    // "own" exists only in the record's options. It shows later whether the tree's options replace
    // these or are merged with them.
    const QJsonObject own{{"customOptions", QJsonObject{{"from", "record"}}}, {"own", true}};
    // A new runner per call, so no answer can depend on an earlier one. The point and record
    // options are the same each time; only the two UUIDs vary.
    const auto options = [&](const QUuid& objectUuid, const QUuid& pointUuid) {
        DiagnosticRunner runner;
        runner.setProject(p.project.get());
        return runner.engineOptions(QJsonObject{{"objectUUID", objectUuid.toString()},
                                                {"pointUUID", pointUuid.toString()},
                                                {"objectOptions", own},
                                                {"pointOptions", QJsonObject{{"p", 1}}},
                                                {"recordOptions", QJsonObject{{"r", 2}}}});
    };
    const auto from = [](const QJsonObject& o) {
        return o.value("customOptions").toObject().value("from").toString();
    };
    // The object itself; the owner of the point when the object is unknown;
    // the record's own options when neither is found or a group is named.
    QCOMPARE(from(options(object->uuid, point->uuid)), QStringLiteral("tree"));
    // The random object UUID matches nothing, so the object is reached as the parent of the point.
    QCOMPARE(from(options(QUuid::createUuid(), point->uuid)), QStringLiteral("tree"));
    QCOMPARE(from(options(QUuid::createUuid(), QUuid::createUuid())), QStringLiteral("record"));
    // The group is found but is not an object. The point is not tried in that case, although its
    // owner is in the tree; the record's options are used at once.
    QCOMPARE(from(options(group->uuid, point->uuid)), QStringLiteral("record"));
    const QJsonObject found = options(object->uuid, point->uuid);
    QVERIFY(found.contains("customOptionsString"));
    // The record's "pointOptions" and "recordOptions" reach the engine under the shorter keys
    // "point" and "record".
    QCOMPARE(found.value("point").toObject(), (QJsonObject{{"p", 1}}));
    QCOMPARE(found.value("record").toObject(), (QJsonObject{{"r", 2}}));
    // The tree's options take the place of the record's; a merge would have left "own" in the
    // result.
    QVERIFY(!found.contains("own"));
    QVERIFY(options(group->uuid, point->uuid).value("own").toBool());
}

void tst_diagnostic_runner_inputs::classifierKeys()
{
    Project p;
    // Written without braces because the same text serves as a key inside "classifier_points",
    // where the point's settings are looked up.
    const QString pointText = QUuid::createUuid().toString(QUuid::WithoutBraces);
    DiagnosticRunner runner;
    runner.setProject(p.project.get());
    // No objectUUID is passed and the point is not in the project's tree, so the engine options
    // come from the objectOptions given here.
    const auto custom = [&](const QJsonObject& objectOptions, const QString& pointUuid) {
        return runner.engineOptions(QJsonObject{{"pointUUID", pointUuid}, {"objectOptions", objectOptions}})
            .value("customOptions")
            .toObject();
    };

    // Object-level classifier keys from the text form do not reach the
    // engine unless the point's own settings bring them back.
    const QJsonObject text{
        {"customOptionsString",
         QString(R"({"weights": [1, 2], "classifier_enabled": true, "step": 3, "keep": "yes",
                                        "classifier_points": {"%1": {"classifier_enabled": false}}})")
             .arg(pointText)}};
    QJsonObject c = custom(text, pointText);
    QCOMPARE(c.value("keep").toString(), QStringLiteral("yes"));
    QVERIFY(!c.contains("weights"));
    QVERIFY(!c.contains("step"));
    QVERIFY(!c.contains("classifier_points"));
    // The default of true matters: if the key were missing, toBool(true) would give true and the
    // check would fail. It passes only when the point's own false has arrived.
    QCOMPARE(c.value("classifier_enabled").toBool(true), false);
    QCOMPARE(c.value("classifier_point_uuid").toString(), pointText);
    QVERIFY(!c.contains("classifier_configuration_error"));

    // The same settings as a ready "customOptions" object instead of text. The object's weights
    // [9] must give way to the point's [5].
    const QJsonObject ownSettings{
        {"customOptions",
         QJsonObject{{"weights", QJsonArray{9}},
                     {"classifier_points",
                      QJsonObject{{pointText, QJsonObject{{"weights", QJsonArray{5}},
                                                          {"classifier_enabled", true},
                                                          {"name_file_learnData", "learn.csv"}}}}}}}};
    c = custom(ownSettings, pointText);
    QCOMPARE(c.value("weights").toArray(), QJsonArray{5});
    QVERIFY(c.value("classifier_enabled").toBool());
    // A relative learning-data name is resolved against the project folder, so "learn.csv" reaches
    // the engine as a full path.
    QCOMPARE(c.value("name_file_learnData").toString(), QDir::cleanPath(p.folder + "learn.csv"));

    // A point the classifier cannot name travels as a configuration error.
    c = custom(QJsonObject{{"customOptions", QJsonObject{{"keep", 1}}}}, "not a uuid");
    QCOMPARE(c.value("classifier_configuration_error").toString(),
             QStringLiteral("Не определена точка классификатора."));
    // The error is added beside the other options and does not replace them: "keep" still arrives.
    QCOMPARE(c.value("keep").toInt(), 1);

    // Unparsable text gives empty custom options.
    c = custom(QJsonObject{{"customOptionsString", "{broken"}}, pointText);
    QVERIFY(!c.contains("keep"));
}

// A row with an empty error must be stored in the form given by "stored"; a row with an error must
// leave nothing behind, so its "stored" is not used.
void tst_diagnostic_runner_inputs::validation_data()
{
    // Against "two.wav": 1000 Hz, 3 s.
    QTest::addColumn<QVariantMap>("selection");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QVariantMap>("stored");
    const QString bounds = QStringLiteral("Границы должны задавать непустой участок от 0 до 3 с.");
    const QString count = QStringLiteral("Допустимо не более 256 диапазонов сигнала.");
    const QString none = QStringLiteral("Выберите хотя бы один диапазон или включите обработку всей записи.");
    // 257 copies of one range. Duplicates count towards the limit of 256, so the count is taken
    // before ranges are merged.
    QVariantList many;
    for (int i = 0; i < 257; ++i)
        many << range(0.0, 1.0);
    const QVariantList exactly256 = many.mid(0, 256);
    // Builds the form a selection has after storing: each range gets "enabled" if it had none, and
    // the outer flag is a real bool. The "error" key that reading adds is put in by the test
    // itself.
    const auto stored = [](bool enabled, const QVariantList& ranges) {
        QVariantList out;
        for (const QVariant& r : ranges) {
            QVariantMap m = r.toMap();
            if (!m.contains("enabled"))
                m.insert("enabled", true);
            out << m;
        }
        return QVariantMap{{"enabled", enabled}, {"ranges", out}};
    };

    // An empty list is refused only while the selection is enabled; the next row has the same list
    // with the flag off, and that means the whole recording.
    QTest::newRow("enabled without ranges")
        << QVariantMap{{"enabled", true}, {"ranges", QVariantList()}} << none << QVariantMap();
    QTest::newRow("whole recording") << QVariantMap{{"enabled", false}, {"ranges", QVariantList()}}
                                     << QString() << stored(false, {});
    // Ranges that are switched off do not count as chosen, so this is the same as having none.
    QTest::newRow("only disabled ranges")
        << QVariantMap{{"enabled", true}, {"ranges", QVariantList{range(0, 1, false)}}} << none
        << QVariantMap();
    // Numbers have to be numbers: the text "0" is not converted.
    QTest::newRow("from as a string")
        << QVariantMap{{"enabled", true}, {"ranges", QVariantList{QVariantMap{{"from", "0"}, {"to", 1.0}}}}}
        << bounds << QVariantMap();
    // The end of the recording is an allowed bound: "to" may equal 3 s, while 3.0001 in the next
    // row is refused.
    QTest::newRow("to at the end") << QVariantMap{{"enabled", true},
                                                  {"ranges", QVariantList{range(2.0, 3.0)}}}
                                   << QString() << stored(true, {range(2.0, 3.0)});
    QTest::newRow("to past the end") << QVariantMap{{"enabled", true},
                                                    {"ranges", QVariantList{range(2.0, 3.0001)}}}
                                     << bounds << QVariantMap();
    QTest::newRow("negative from") << QVariantMap{{"enabled", true},
                                                  {"ranges", QVariantList{range(-0.1, 1.0)}}}
                                   << bounds << QVariantMap();
    QTest::newRow("from equals to") << QVariantMap{{"enabled", true},
                                                   {"ranges", QVariantList{range(1.0, 1.0)}}}
                                    << bounds << QVariantMap();
    // At 1000 Hz these bounds are sample positions 0.1 and 0.9. No whole sample lies between them,
    // so the range is refused although "from" is below "to".
    QTest::newRow("inside one sample")
        << QVariantMap{{"enabled", true}, {"ranges", QVariantList{range(0.0001, 0.0009)}}} << bounds
        << QVariantMap();
    // Even shorter than the row above, yet accepted: positions 0.9 to 1.1 contain sample 1.
    QTest::newRow("across a sample") << QVariantMap{{"enabled", true},
                                                    {"ranges", QVariantList{range(0.0009, 0.0011)}}}
                                     << QString() << stored(true, {range(0.0009, 0.0011)});
    QTest::newRow("256 ranges") << QVariantMap{{"enabled", true}, {"ranges", exactly256}} << QString()
                                << stored(true, exactly256);
    QTest::newRow("257 ranges") << QVariantMap{{"enabled", true}, {"ranges", many}} << count << QVariantMap();
    // A missing list is not an empty one. It gets the message about the count, even with the
    // selection switched off.
    QTest::newRow("no ranges") << QVariantMap{{"enabled", false}} << count << QVariantMap();
    QTest::newRow("ranges not an array") << QVariantMap{{"ranges", "0-1"}} << count << QVariantMap();
    // Flags that are not bools fall back to their defaults, which differ: "yes" for the selection
    // becomes false, 0 for the range becomes true. The whole number 1 is accepted for "to", and
    // the unknown keys are lost at both levels.
    QTest::newRow("other keys dropped, enabled not a bool")
        << QVariantMap{{"enabled", "yes"},
                       {"extra", 1},
                       {"ranges",
                        QVariantList{QVariantMap{{"from", 0.5}, {"to", 1}, {"note", "x"}, {"enabled", 0}}}}}
        << QString() << stored(false, {range(0.5, 1.0, true)});
    // The ranges are checked even when the selection is off, so a bad element cannot get into the
    // file that way.
    QTest::newRow("element not an object")
        << QVariantMap{{"enabled", false}, {"ranges", QVariantList{5}}} << bounds << QVariantMap();
}

void tst_diagnostic_runner_inputs::validation()
{
    QFETCH(QVariantMap, selection);
    QFETCH(QString, error);
    QFETCH(QVariantMap, stored);
    Project p;
    DiagnosticRunner runner;
    runner.setProject(p.project.get());
    // Created after setProject(), which emits this signal too; only the effect of the store is
    // counted.
    QSignalSpy changed(&runner, &DiagnosticRunner::signalSelectionsChanged);
    const QVariantMap answer = runner.setSignalSelection(p.record(), selection);
    QCOMPARE(answer.value("success").toBool(), error.isEmpty());
    QCOMPARE(answer.value("error").toString(), error);
    // After a refusal the record reads back as if nothing had been chosen: off, with no ranges.
    QVariantMap expected =
        error.isEmpty() ? stored : QVariantMap{{"enabled", false}, {"ranges", QVariantList()}};
    // Reading carries an "error" key with the problem met when the sidecar was loaded, not the
    // refusal of the last store, so it is empty in both cases.
    expected.insert("error", QString());
    QCOMPARE(runner.signalSelection(p.record()), expected);
    QCOMPARE(changed.count(), error.isEmpty() ? 1 : 0);
    // A refused selection does not even create the sidecar.
    QCOMPARE(QFileInfo::exists(runner.signalSelectionPath()), error.isEmpty());
    if (error.isEmpty()) {
        const QJsonObject file =
            QJsonDocument::fromJson(runner_test::readFile(runner.signalSelectionPath())).object();
        QCOMPARE(file.value("version").toInt(), 1);
        QCOMPARE(file.value("records").toObject().keys(),
                 QStringList{p.recordUuid.toString(QUuid::WithoutBraces)});
    }
}

void tst_diagnostic_runner_inputs::selectionKeysAndRefusals()
{
    Project p;
    // diagnose() never calls kvr.diagnostic.stop(), so the run is still active when the selection
    // is changed further down.
    QVERIFY(p.script("endless.js", "kvr.diagnostic.interval = 1000;\nfunction diagnose() {}\n"));
    DiagnosticRunner runner;
    const QVariantMap whole{{"enabled", false}, {"ranges", QVariantList()}};
    const QString pick = QStringLiteral("Выберите сохранённую запись проекта.");
    QCOMPARE(runner.setSignalSelection(p.record(), whole).value("error").toString(), pick); // no project
    QVERIFY(runner.signalSelectionPath().isEmpty());
    runner.setProject(p.project.get());
    // The sidecar lies beside the project and is named after it: "proj" plus a fixed ending.
    QCOMPARE(runner.signalSelectionPath(), p.folder + "proj_vovezero_signal_ranges.json");

    // The only UUID under "_id", braced and in capitals.
    QJsonObject record = p.record();
    record.remove("recordUUID");
    record.insert("recordUUID", "not a uuid");
    // The key in the file is the normalized UUID, lower case without braces. That is why a
    // selection stored through this record is found again through p.record(), which spells the
    // same UUID differently.
    record.insert("_id", p.recordUuid.toString(QUuid::WithBraces).toUpper());
    const QVariantMap one{{"enabled", true}, {"ranges", QVariantList{range(1, 2)}}};
    QVERIFY(runner.setSignalSelection(record, one).value("success").toBool());
    const QJsonObject file =
        QJsonDocument::fromJson(runner_test::readFile(runner.signalSelectionPath())).object();
    QVERIFY(file.value("records").toObject().contains(p.recordUuid.toString(QUuid::WithoutBraces)));
    QCOMPARE(runner.signalSelection(p.record()).value("enabled").toBool(), true);

    // With no UUID at all there is no key to store under. Storing is refused, while reading gives
    // the default and no failure.
    QJsonObject anonymous = p.record();
    anonymous.remove("recordUUID");
    QCOMPARE(runner.setSignalSelection(anonymous, one).value("error").toString(), pick);
    QCOMPARE(runner.signalSelection(anonymous).value("enabled").toBool(), false);

    // The UUID is good but the WAV is not there. Bounds can only be checked against the length of
    // the recording, so the store is refused.
    QCOMPARE(runner.setSignalSelection(p.record("none.wav"), one).value("error").toString(),
             QStringLiteral("Не удалось прочитать WAV-файл записи."));

    // From here until stop() selections are locked, even one that was valid in itself.
    QVERIFY(runner.start("endless.js", p.record()));
    QCOMPARE(runner.setSignalSelection(p.record(), whole).value("error").toString(),
             QStringLiteral("Дождитесь завершения диагностики перед изменением диапазонов."));
    runner.stop();
}

void tst_diagnostic_runner_inputs::mergeAndSuffix()
{
    QJsonObject validated;
    QString error;
    // Given out of order on purpose. 1-2 and 2-2.5 only touch and become 1-2.5; 3-5 and 4-6
    // overlap and become 3-6; 0.25-0.5 is off and drops out.
    const QJsonObject selection =
        QJsonObject::fromVariantMap({{"enabled", true},
                                     {"ranges", QVariantList{range(3, 5), range(1, 2), range(2, 2.5),
                                                             range(4, 6), range(0.25, 0.5, false)}}});
    QVERIFY(DiagnosticSignalRanges::validate(selection, 6.0, 1000.0, validated, error));
    const QJsonArray merged = DiagnosticSignalRanges::mergedRanges(validated);
    // The suffix starts with a line break and a semicolon because the script may end in a comment
    // or, as here, without a semicolon. "max" stands before "min" because QJsonObject keeps its
    // keys sorted.
    QCOMPARE(DiagnosticSignalRanges::program("var a = 1", merged, true),
             QStringLiteral(
                 "var a = 1\n;kvr.player.custom_ranges = [{\"max\":2.5,\"min\":1},{\"max\":6,\"min\":3}];"
                 " kvr.player.play_all = false;\n"));
    // For the whole recording both properties are still written, so an assignment made earlier in
    // the script's top-level code does not survive.
    QCOMPARE(DiagnosticSignalRanges::program("x", QJsonArray(), false),
             QStringLiteral("x\n;kvr.player.custom_ranges = []; kvr.player.play_all = true;\n"));
    // The outer flag outweighs the inner one: a range that is enabled yields nothing while the
    // selection is off.
    QVERIFY(
        DiagnosticSignalRanges::mergedRanges(
            QJsonObject::fromVariantMap({{"enabled", false}, {"ranges", QVariantList{range(1, 2, true)}}}))
            .isEmpty());
    // The duration text has at most 12 significant digits.
    QVERIFY(!DiagnosticSignalRanges::validate(selection, 2.0 / 3.0, 1000.0, validated, error));
    // 2/3 s is shorter than several of the ranges, so the bounds message appears with the rounded
    // duration in it.
    QCOMPARE(error, QStringLiteral("Границы должны задавать непустой участок от 0 до 0.666666666667 с."));
    // Needs a check of its own before the bounds: comparisons with NaN are false, so a test such
    // as "to > duration" would let the ranges through.
    QVERIFY(!DiagnosticSignalRanges::validate(selection, std::nan(""), 1000.0, validated, error));
    QCOMPARE(error, QStringLiteral("Не удалось определить длительность записи."));
}

void tst_diagnostic_runner_inputs::appliedToThePlayer()
{
    Project p;
    QVERIFY(p.script("endless.js", "kvr.diagnostic.interval = 1000;\nfunction diagnose() {}\n"));
    // 6000 frames at 1000 Hz make 6 s, long enough for the range that ends at 6.
    runner_test::writeRecording(p.dir.path(), "six", 1000, 1, 6000);
    DiagnosticRunner runner;
    runner.setProject(p.project.get());
    QVERIFY(runner
                .setSignalSelection(p.record("six.wav"),
                                    {{"enabled", true},
                                     {"ranges", QVariantList{range(3, 5), range(1, 2), range(2, 2.5),
                                                             range(4, 6), range(0.25, 0.5, false)}}})
                .value("success")
                .toBool());
    QVERIFY(runner.start("endless.js", p.record("six.wav")));
    // The player is a direct child of the run's engine. It is looked up again after the second
    // start, since the pointer belongs to the run that was stopped.
    auto* player = runner.engine()->findChild<kvr::hw::player*>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(player);
    QVERIFY(!player->play_all());
    // (2.5 - 1) + (6 - 3) = 4.5 s. Adding up the enabled ranges unmerged would give 5.5 s, so this
    // also shows that overlaps are played once.
    QCOMPARE(player->total_time(), 4.5);
    runner.stop();

    // A selection that is off may keep its ranges. They are stored but not applied, so the whole 6
    // s are played.
    QVERIFY(runner
                .setSignalSelection(p.record("six.wav"),
                                    {{"enabled", false}, {"ranges", QVariantList{range(1, 2)}}})
                .value("success")
                .toBool());
    QVERIFY(runner.start("endless.js", p.record("six.wav")));
    player = runner.engine()->findChild<kvr::hw::player*>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(player->play_all());
    QVERIFY(player->custom_ranges().isEmpty());
    QCOMPARE(player->play_time(), 6.0);
    runner.stop();
}

void tst_diagnostic_runner_inputs::loadErrors_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");
    QTest::newRow("version 2") << QByteArray(R"({"version": 2, "records": {}})") << loadError;
    QTest::newRow("no version") << QByteArray(R"({"records": {}})") << loadError;
    QTest::newRow("records as an array") << QByteArray(R"({"version": 1, "records": []})") << loadError;
    QTest::newRow("broken JSON") << QByteArray(R"({"version": 1, "records": {)") << loadError;
    QTest::newRow("not an object") << QByteArray("[1]") << loadError;
    // Empty content marks the row in which a directory takes the file's place. The text is only
    // the beginning of the message; a reason follows it.
    QTest::newRow("a directory") << QByteArray() << "Не удалось прочитать диапазоны диагностики: ";
}

void tst_diagnostic_runner_inputs::loadErrors()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    Project p;
    // A script that can run and stop by itself, so that a refused start further down is due to the
    // sidecar and not to the script.
    QVERIFY(
        p.script("one.js", "kvr.diagnostic.interval = 1;\nfunction diagnose() { kvr.diagnostic.stop(); }\n"));
    const QString path = p.folder + "proj_vovezero_signal_ranges.json";
    if (content.isEmpty())
        QVERIFY(QDir(p.folder).mkdir("proj_vovezero_signal_ranges.json"));
    else
        QVERIFY(runner_test::writeFile(path, content));
    // Reading a directory gives empty bytes both before and after, so in that row the inode
    // carries the check.
    const QByteArray before = runner_test::readFile(path);
    const ino_t inode = inodeOf(path);

    DiagnosticRunner runner;
    // Set up before setProject() because the load happens inside that call, and a failed load is
    // signalled as well.
    QSignalSpy changed(&runner, &DiagnosticRunner::signalSelectionsChanged);
    runner.setProject(p.project.get());
    QCOMPARE(changed.count(), 1);
    const QString text = runner.signalSelection(p.record()).value("error").toString();
    QVERIFY2(text.startsWith(error), qPrintable(text));
    QVERIFY(content.isEmpty() ? text.size() > error.size() : text == error);
    // The load error belongs to the project, not to a record, so even an empty record reports it.
    QCOMPARE(runner.signalSelection(QJsonObject()).value("error").toString(), text);
    const QVariantMap answer =
        runner.setSignalSelection(p.record(), {{"enabled", false}, {"ranges", QVariantList()}});
    // The selection itself is valid; it is refused with the load error, because storing it would
    // overwrite a file whose contents are not understood.
    QCOMPARE(answer, (QVariantMap{{"success", false}, {"error", text}}));
    // Diagnosis is blocked too: ranges that cannot be read are not treated as "whole recording".
    QVERIFY(!runner.start("one.js", p.record()));
    QCOMPARE(runner.errorMessage(), text);
    // Neither the refused store nor the refused start may touch the damaged file, in its bytes or
    // by replacement.
    QCOMPARE(runner_test::readFile(path), before);
    QCOMPARE(inodeOf(path), inode);

    // A later load that succeeds lifts the block.
    runner.setProject(nullptr);
    if (content.isEmpty())
        QVERIFY(QDir(p.folder).rmdir("proj_vovezero_signal_ranges.json"));
    else
        QVERIFY(QFile::remove(path));
    // The sidecar is now absent, and that is no error; it simply means that nothing has been
    // selected.
    runner.setProject(p.project.get());
    QCOMPARE(runner.signalSelection(p.record()).value("error").toString(), QString());
}

void tst_diagnostic_runner_inputs::identicalStoreWritesNothing()
{
    Project p;
    DiagnosticRunner runner;
    runner.setProject(p.project.get());
    QSignalSpy changed(&runner, &DiagnosticRunner::signalSelectionsChanged);
    const QVariantMap selection{{"enabled", true}, {"ranges", QVariantList{range(1, 2)}}};
    QVERIFY(runner.setSignalSelection(p.record(), selection).value("success").toBool());
    const QString path = runner.signalSelectionPath();
    const ino_t inode = inodeOf(path);
    // Guards the comparison below: 0 stands for a failed stat, and two failures would look like an
    // unchanged file.
    QVERIFY(inode != 0);
    // The same selection, once with the default "enabled" spelt out.
    QCOMPARE(runner.setSignalSelection(p.record(), selection), (QVariantMap{{"success", true}}));
    QCOMPARE(runner.setSignalSelection(
                 p.record(), {{"enabled", true}, {"ranges", QVariantList{range(1, 2, true)}}, {"x", 1}}),
             (QVariantMap{{"success", true}}));
    // The comparison is made on the normalized form, so the spelt-out flag and the unknown key "x"
    // do not count as changes.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(inodeOf(path), inode);
    // Another recording's selection joins the same file.
    QJsonObject second = p.record();
    // Only the UUID differs; the WAV is the same. Its selection equals the default for an unknown
    // record, yet it is written, giving two entries in the file.
    second.insert("recordUUID", QUuid::createUuid().toString());
    QVERIFY(runner.setSignalSelection(second, {{"enabled", false}, {"ranges", QVariantList()}})
                .value("success")
                .toBool());
    QCOMPARE(changed.count(), 2);
    const QJsonObject file = QJsonDocument::fromJson(runner_test::readFile(path)).object();
    QCOMPARE(file.value("records").toObject().size(), 2);
}

void tst_diagnostic_runner_inputs::failedWriteKeepsTheOldFile()
{
    Project p;
    DiagnosticRunner runner;
    runner.setProject(p.project.get());
    QVERIFY(runner.setSignalSelection(p.record(), {{"enabled", true}, {"ranges", QVariantList{range(1, 2)}}})
                .value("success")
                .toBool());
    const QString path = runner.signalSelectionPath();
    const QByteArray before = runner_test::readFile(path);

    // Files of this process may not grow beyond 64 bytes for the next write.
    QVariantList many;
    // The last range is 1.9 to 1.95 s, well inside the 3 s recording, so validation passes and the
    // failure can only come from writing. Twenty ranges need far more than 64 bytes of JSON.
    for (int i = 0; i < 20; ++i)
        many << range(0.1 * i, 0.1 * i + 0.05);
    struct rlimit old = {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
    // the write fails with an error that the runner can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered. The hard limit keeps its old value, so the process may raise
    // the soft one again without special rights.
    small.rlim_cur = 64;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The answer is kept and checked later: a failing QCOMPARE returns from the function, which
    // would leave the limit in force for the rest of the process.
    const QVariantMap answer = runner.setSignalSelection(p.record(), {{"enabled", true}, {"ranges", many}});
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Restored after the limit, so that the default action cannot strike while the small limit
    // still holds.
    std::signal(SIGXFSZ, previous);

    QCOMPARE(answer.value("success").toBool(), false);
    QVERIFY2(answer.value("error").toString().startsWith("Не удалось сохранить диапазоны: "),
             qPrintable(answer.value("error").toString()));
    QCOMPARE(runner_test::readFile(path), before);
    // The selection in memory must also stay as it was: one range, not the twenty that could not
    // be saved.
    QCOMPARE(runner.signalSelection(p.record()).value("ranges").toList().size(), 1);
    // The pattern also matches names with something added after ".json", and hidden files are
    // included, so a temporary file left by the failed write would make the count 2.
    QCOMPARE(
        QDir(p.folder).entryList({"proj_vovezero_signal_ranges.json*"}, QDir::Files | QDir::Hidden).size(),
        1);
}

void tst_diagnostic_runner_inputs::scriptList()
{
    Project p;
    QVERIFY(p.script("b.js", "1"));
    // The ending is matched without regard to case. The text file, the hidden file and the
    // directory named c.js below must all stay out of the list.
    QVERIFY(p.script("A.JS", "1"));
    QVERIFY(p.script("notes.txt", "1"));
    QVERIFY(p.script(".hidden.js", "1"));
    QVERIFY(QDir(p.folder).mkpath("scripts/c.js"));
    DiagnosticRunner runner;
    QSignalSpy changed(&runner, &DiagnosticRunner::scriptsChanged);
    runner.setProject(p.project.get());
    QCOMPARE(changed.count(), 1);
    const QVariantList expected{
        QVariantMap{{"text", "A.JS"}, {"fileName", "A.JS"}, {"path", p.scriptPath("A.JS")}},
        QVariantMap{{"text", "b.js"}, {"fileName", "b.js"}, {"path", p.scriptPath("b.js")}},
    };
    QCOMPARE(runner.scripts(), expected);
    runner.refreshScripts();
    // The folder was read again with the same result, and only a list that differs is signalled.
    QCOMPARE(changed.count(), 1);

    // The number of scripts stays at two; the new name moves to the front, since "0" sorts before
    // "A".
    QVERIFY(QFile::rename(p.scriptPath("b.js"), p.scriptPath("0.js")));
    runner.refreshScripts();
    QCOMPARE(changed.count(), 2);
    QCOMPARE(runner.scripts().value(0).toMap().value("fileName").toString(), QStringLiteral("0.js"));
    QCOMPARE(runner.scripts().size(), 2);

    runner.setProject(nullptr);
    // Removing the project empties the list, which is a change. The refresh that follows finds it
    // empty already and stays silent.
    QCOMPARE(changed.count(), 3);
    QVERIFY(runner.scripts().isEmpty());
    runner.refreshScripts();
    QCOMPARE(changed.count(), 3);

    // A project without a scripts folder lists nothing and emits nothing.
    Project bare;
    // The Project constructor creates the folder, so it has to be removed to get a project without
    // one.
    QVERIFY(QDir(bare.folder + "scripts").removeRecursively());
    runner.setProject(bare.project.get());
    QCOMPARE(changed.count(), 3);
    QVERIFY(runner.scripts().isEmpty());
}

// The class is declared in a source file, not a header, so its moc output has to be included at
// the end of this same file; otherwise the Q_OBJECT parts would have no definitions to link.
QTEST_MAIN(tst_diagnostic_runner_inputs)
#include "tst_diagnostic_runner_inputs.moc"
