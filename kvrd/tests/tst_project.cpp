// The project object: its files and folders, the script pattern, loading,
// the plain and the checked save and the options of a new project.
#include "project_test_support.h"

#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/signalModels/devices_model.h>
#include <kvrd/data/sync/r_project_options.h>
#include <kvrd/storage/local_storage.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <sys/resource.h>

using kvrd::data::project;
using kvrd::data::pointModels::points_item;
using kvrd::data::sync::r_project_options;
using namespace project_test;
using storage_test::log_capture;

namespace {

// The first folder, "logs", has a warning text of its own, so checkDirectories() counts the
// failures of these eight as one and seven.
const QStringList standardFolders{"logs",    "records",       "scripts", "exportedRoutes",
                                  "modules", "daemonConfigs", "media",   "daemonKVS"};

// Sorts the names again with QStringList::sort(), so that both sides of a comparison use the same
// case-sensitive order and not the one QDir chooses.
QStringList subFolders(const QString& path)
{
    QStringList names = QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Works on a copy, which leaves constants such as standardFolders in their written order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The pattern files of the test's ":/scripts/", relative to it.
const QStringList patternFiles{"default.js", "libs/helpers.js", "qml/assets/models3d/pump.txt",
                               "qml/view.qml"};

} // namespace

// The tests that touch the disk each work in their own QTemporaryDir, so they can run singly and
// in any order.
class tst_project : public QObject
{
    Q_OBJECT

private slots:
    void optionsCheck_data();
    void optionsCheck();
    void newProjectOptions_data();
    void newProjectOptions();
    void newProjectPatternAndSave();
    void checkDirectories();
    void load_data();
    void load();
    void loadWithoutProjectFile();
    void unopenedDatabaseFailsTheLoad();
    void publishedConfiguration();
    void saveProjectAtomic();
    void checkedSaveFailure_data();
    void checkedSaveFailure();
    void checkedSaveDiskFull();
    void checkedSaveRefusals();
    void treeModifiedMarksUnsaved();
};

void tst_project::optionsCheck_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("valid");
    // None of the known keys is required.
    QTest::newRow("empty object") << QJsonValue(QJsonObject{}) << true;
    // Keys the check does not know, such as "other", are accepted whatever their type.
    QTest::newRow("all keys") << QJsonValue(QJsonObject{{"projectTitle", "t"},
                                                        {"reportOptions", QJsonObject{}},
                                                        {"autoStartRecorder", true},
                                                        {"expendTreeOnStart", false},
                                                        {"vacuumOnStart", true},
                                                        {"other", 5}})
                              << true;
    QTest::newRow("array") << QJsonValue(QJsonArray{}) << false;
    // Text holding JSON is not parsed; the value itself must be an object.
    QTest::newRow("string") << QJsonValue("{}") << false;
    QTest::newRow("title number") << QJsonValue(QJsonObject{{"projectTitle", 5}}) << false;
    // A key present with null is not treated like a missing key: it has the wrong type and fails
    // the check.
    QTest::newRow("report options null")
        << QJsonValue(QJsonObject{{"reportOptions", QJsonValue::Null}}) << false;
    QTest::newRow("report options array")
        << QJsonValue(QJsonObject{{"reportOptions", QJsonArray{}}}) << false;
    QTest::newRow("vacuum text") << QJsonValue(QJsonObject{{"vacuumOnStart", "true"}}) << false;
    // The number 1 does not pass for true, nor does the text "true" above.
    QTest::newRow("auto start number") << QJsonValue(QJsonObject{{"autoStartRecorder", 1}}) << false;
    QTest::newRow("expand null") << QJsonValue(QJsonObject{{"expendTreeOnStart", QJsonValue::Null}}) << false;
}

void tst_project::optionsCheck()
{
    QFETCH(QJsonValue, value);
    QFETCH(bool, valid);
    QCOMPARE(r_project_options::isValidProjectOptions(value), valid);
}

void tst_project::newProjectOptions_data()
{
    QTest::addColumn<QJsonObject>("options");
    QTest::addColumn<QString>("uuidText");
    QTest::addColumn<bool>("warned");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("autoStart");
    QTest::addColumn<bool>("expand");
    QTest::addColumn<bool>("vacuum");
    QTest::addColumn<QJsonObject>("report");
    QTest::addColumn<bool>("uuidNull");

    const QString uuid = QUuid::createUuid().toString();
    // Options not given keep their defaults: automatic start is off and the report options are
    // empty.
    QTest::newRow("program's options")
        << QJsonObject{{"projectTitle", "Mill"}, {"expendTreeOnStart", true}, {"vacuumOnStart", false}}
        << uuid << false << "Mill" << false << true << false << QJsonObject{} << false;
    // Each flag here is the opposite of its default, so a value that was not applied would show.
    QTest::newRow("every option") << QJsonObject{{"projectTitle", "Mill"},
                                                 {"autoStartRecorder", true},
                                                 {"expendTreeOnStart", false},
                                                 {"vacuumOnStart", true},
                                                 {"reportOptions", QJsonObject{{"a", 1}}}}
                                  << uuid << false << "Mill" << true << false << true << QJsonObject{{"a", 1}}
                                  << false;
    // One wrong type discards every option.
    QTest::newRow("invalid options") << QJsonObject{{"projectTitle", "Mill"}, {"vacuumOnStart", "yes"}}
                                     << uuid << true << "" << false << true << false << QJsonObject{}
                                     << false;
    // A text that is no UUID gives the null UUID and no warning, since the warning concerns the
    // options only. With empty options this row also shows the plain defaults: no title, no
    // automatic start, tree expanded, no vacuum.
    QTest::newRow("no uuid text") << QJsonObject{} << "pump" << false << "" << false << true << false
                                  << QJsonObject{} << true;
}

void tst_project::newProjectOptions()
{
    QFETCH(QJsonObject, options);
    QFETCH(QString, uuidText);
    QFETCH(bool, warned);
    QTemporaryDir dir;
    // Must stand before the project is built, because the constructor itself writes the warning.
    log_capture log;
    project p(dir.path() + "/", "pump", options, uuidText);

    QCOMPARE(log.matching(QtWarningMsg,
                          "\\[project\\] Invalid remote project settings; the settings were not "
                          "applied\\.$")
                 .size(),
             warned ? 1 : 0);
    QTEST(p.projectTitle, "title");
    QTEST(p.autoStartRecorder, "autoStart");
    QTEST(p.expendTreeOnStart, "expand");
    QTEST(p.vacuumOnStart, "vacuum");
    QTEST(p.reportOptions, "report");
    QTEST(p.projectUUID.isNull(), "uuidNull");
    if (!p.projectUUID.isNull())
        QCOMPARE(p.projectUUID, QUuid::fromString(uuidText));
    // A new project counts as unsaved from the start, since nothing of it is on the disk yet.
    QCOMPARE(p.saved, false);
    QCOMPARE(p.useSync, false);
    QCOMPARE(p.syncURL, QString());
    // New projects start at version 1, while loading a file without a usable version gives 0, as
    // load_data() shows.
    QCOMPARE(p.version, 1);
    QVERIFY(p.configDir.isEmpty());
    // Nothing is written.
    QVERIFY(QDir(dir.path()).isEmpty());
}

// The program's sequence for a new project, then the checked save.
void tst_project::newProjectPatternAndSave()
{
    QTemporaryDir dir;
    // This folder does not exist yet; cloning the pattern has to create it along with its
    // subfolders.
    const QString folder = dir.path() + "/new/";
    project p(folder, "mill", QJsonObject{{"projectTitle", "Mill"}}, QUuid::createUuid().toString());
    p.useSync = false;
    p.syncURL = "";
    {
        log_capture log;
        p.cloneProjectPattern();
        QVERIFY(log.all(QtWarningMsg).isEmpty());
    }
    QCOMPARE(subFolders(folder), sorted(standardFolders));
    for (const QString& file : patternFiles) {
        const QFileInfo copy(folder + "scripts/" + file);
        QVERIFY2(copy.isFile(), qPrintable(file));
        // Files copied out of Qt resources come out read-only. Without write permission for the
        // owner, the user could not edit the project's scripts.
        QVERIFY2(copy.permissions() & QFileDevice::WriteOwner, qPrintable(file));
        QCOMPARE(readBytes(copy.filePath()), readBytes(":/scripts/" + file));
    }
    // A second clone overwrites nothing and warns once per file.
    QVERIFY(writeBytes(folder + "scripts/default.js", "edited"));
    {
        log_capture log;
        p.cloneProjectPattern();
        const QStringList warnings = log.matching(QtWarningMsg, "\\[project\\] Unable to copy resource to ");
        QCOMPARE(warnings.size(), patternFiles.size());
        // The total equals the number of copy warnings, so nothing else was complained about, such
        // as folders that already exist.
        QCOMPARE(log.all(QtWarningMsg).size(), patternFiles.size());
        for (const QString& file : patternFiles)
            QCOMPARE(log.matching(QtWarningMsg, QRegularExpression::escape("/" + file + ": ")).size(), 1);
    }
    QCOMPARE(readBytes(folder + "scripts/default.js"), QByteArray("edited"));

    // loadProject() is not called for a new project, so the database has to be opened here. It
    // accounts for the sqlite file in the list below.
    QVERIFY(p.localStorage->init(p.projectDir, p.projectName, false));
    p.projectTitle = "Mill 2";
    p.projectEntryModified();
    QCOMPARE(p.saved, false);

    // The old text shows that a successful save clears the error instead of leaving it alone.
    QString error = "stale";
    QVERIFY(p.saveProjectChecked(&error));
    QCOMPARE(error, QString());
    QCOMPARE(p.saved, true);
    QStringList files = QDir(folder).entryList(QDir::Files);
    files.sort();
    // One file from the database and four from the save. The exact list also shows that no
    // temporary file stayed behind.
    QCOMPARE(files, (QStringList{"mill.kvrd", "mill_devices_model.json", "mill_local_storage.sqlite",
                                 "mill_model.json", "mill_points_model.json"}));
    const QJsonObject written = readObject(folder + "mill.kvrd");
    // keys() returns the names sorted, so the expected ones are sorted too. Of these ten,
    // "lastTag" is not set by this test but is written all the same.
    QCOMPARE(written.keys(),
             sorted({"projectTitle", "version", "lastTag", "autoStartRecorder", "expendTreeOnStart",
                     "vacuumOnStart", "useSync", "syncURL", "projectUUID", "reportOptions"}));
    QCOMPARE(written["projectTitle"].toString(), QString("Mill 2"));
    QCOMPARE(written["projectUUID"].toString(), p.projectUUID.toString());
    // A line break and four spaces before a key mean the indented JSON form.
    QVERIFY(readBytes(folder + "mill.kvrd").contains("\n    \""));

    // The new project opens as an ordinary one.
    project again(folder, "mill");
    QVERIFY(again.loadProject());
    QCOMPARE(again.projectTitle, QString("Mill 2"));
    QCOMPARE(again.projectUUID, p.projectUUID);
    // The empty address written by the save is kept on loading and not replaced by the default
    // one, which is used when the key is missing.
    QCOMPARE(again.syncURL, QString());
}

void tst_project::checkDirectories()
{
    QTemporaryDir dir;
    // A folder that does not exist yet: "logs/" brings its parents.
    const QString folder = dir.path() + "/a/b/";
    project p(folder, "pump");
    {
        log_capture log;
        p._checkDirectories();
        // Every folder is announced once, whereas the second call below finds them all and logs
        // nothing.
        QCOMPARE(log.matching(QtDebugMsg, "\\[project\\] directory created: ").size(), 8);
        QVERIFY(log.all(QtWarningMsg).isEmpty());
    }
    QCOMPARE(subFolders(folder), sorted(standardFolders));
    {
        log_capture log;
        p._checkDirectories();
        QVERIFY(log.all(QtDebugMsg).isEmpty());
        QVERIFY(log.all(QtWarningMsg).isEmpty());
    }

    // Folders that cannot be made, whoever runs the test (a file stands where
    // a parent folder should be): warned, never announced as created.
    QTemporaryDir other;
    QVERIFY(writeBytes(other.path() + "/file", "in the way"));
    const QString blocked = other.path() + "/file/pump/";
    project locked(blocked, "pump");
    log_capture log;
    locked._checkDirectories();
    QCOMPARE(log.matching(QtWarningMsg, "\\[project\\] Unable to create log directory: " +
                                            QRegularExpression::escape(blocked + "logs/") + "$")
                 .size(),
             1);
    // The failure for "logs/" does not end the run: the other seven folders are still tried, and
    // each gives its own warning.
    QCOMPARE(log.matching(QtWarningMsg, "\\[project\\] Unable to create directory: ").size(), 7);
    QVERIFY(log.matching(QtDebugMsg, "directory created").isEmpty());
}

void tst_project::load_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("skip");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("syncURL");
    QTest::addColumn<bool>("uuidNull");
    QTest::addColumn<bool>("autoStart");
    QTest::addColumn<bool>("expand");
    QTest::addColumn<int>("devices");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("treeRows");
    QTest::addColumn<bool>("parseWarning");

    // Expected wherever the file gives no text for "syncURL".
    const QString standard = points_item::defaultSyncServerUrl();
    // Starts from the complete set of properties and changes a single key, so each row differs
    // from a good file in one point. Passing Undefined removes the key.
    const auto with = [](const char* key, const QJsonValue& value) {
        QJsonObject object = props();
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        return QJsonDocument(object).toJson();
    };
    const QString given = "http://127.0.0.1:9/api/sync";

    // The base case for the rows below: version 3, automatic start on, tree not expanded. The
    // unknown key "other" does no harm.
    QTest::newRow("complete") << with("other", QJsonValue("ignored")) << "" << true << 3 << given << false
                              << true << false << 1 << 1 << 1 << false;
    QTest::newRow("no version") << with("version", QJsonValue::Undefined) << "" << true << 0 << given << false
                                << true << false << 1 << 1 << 1 << false;
    // A number that is not whole is not rounded; the version falls back to 0.
    QTest::newRow("version 1.5") << with("version", 1.5) << "" << true << 0 << given << false << true << false
                                 << 1 << 1 << 1 << false;
    QTest::newRow("version text") << with("version", "1") << "" << true << 0 << given << false << true
                                  << false << 1 << 1 << 1 << false;
    // Whole numbers are taken as they are, without a check of the range: -2 stays -2.
    QTest::newRow("version negative")
        << with("version", -2) << "" << true << -2 << given << false << true << false << 1 << 1 << 1 << false;
    // 4294967296 is 2 to the power of 32 and does not fit an int, so the version becomes 0.
    QTest::newRow("version beyond int") << with("version", 4294967296.0) << "" << true << 0 << given << false
                                        << true << false << 1 << 1 << 1 << false;
    QTest::newRow("syncURL missing") << with("syncURL", QJsonValue::Undefined) << "" << true << 3 << standard
                                     << false << true << false << 1 << 1 << 1 << false;
    // An empty text is a valid setting and is kept. Only a missing key or another type, as in the
    // rows around it, leads to the default address.
    QTest::newRow("syncURL empty") << with("syncURL", "") << "" << true << 3 << "" << false << true << false
                                   << 1 << 1 << 1 << false;
    QTest::newRow("syncURL number") << with("syncURL", 80) << "" << true << 3 << standard << false << true
                                    << false << 1 << 1 << 1 << false;
    // The UUID made by the constructor does not survive: a project file without a valid one leaves
    // the null UUID, and the load still succeeds.
    QTest::newRow("no projectUUID") << with("projectUUID", QJsonValue::Undefined) << "" << true << 3 << given
                                    << true << true << false << 1 << 1 << 1 << false;
    QTest::newRow("projectUUID no uuid") << with("projectUUID", "pump") << "" << true << 3 << given << true
                                         << true << false << 1 << 1 << 1 << false;
    // As in the options check, 1 is not a boolean; here it reads as false instead of failing the
    // load.
    QTest::newRow("autoStartRecorder 1") << with("autoStartRecorder", 1) << "" << true << 3 << given << false
                                         << false << false << 1 << 1 << 1 << false;
    // A truncated project file: the defaults, and a warning naming it.
    QTest::newRow("unparsable") << QJsonDocument(props()).toJson().left(60) << "" << true << 0 << standard
                                << true << false << true << 1 << 1 << 1 << true;
    // Valid JSON that is not an object gives the same defaults as a broken file, but without the
    // parse warning.
    QTest::newRow("array") << QByteArray("[1, 2]") << "" << true << 0 << standard << true << false << true
                           << 1 << 1 << 1 << false;
    // The models are read in the order devices, points, tree, and the first missing file ends the
    // load, so all three counts are 0. The project file comes earlier still: its version and
    // address are applied although the load fails.
    QTest::newRow("no devices file") << with("other", 0) << "_devices_model.json" << false << 3 << given
                                     << false << true << false << 0 << 0 << 0 << false;
    // The tree stays empty: its point nodes would need the points.
    QTest::newRow("no points file") << with("other", 0) << "_points_model.json" << false << 3 << given
                                    << false << true << false << 1 << 0 << 0 << false;
    // The tree is read last, so devices and points are already present when its file is found
    // missing.
    QTest::newRow("no tree file") << with("other", 0) << "_model.json" << false << 3 << given << false << true
                                  << false << 1 << 1 << 0 << false;
}

void tst_project::load()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, skip);
    QFETCH(bool, result);
    QFETCH(bool, parseWarning);
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    const content c;
    QVERIFY(c.write(folder, "pump", file, skip));

    project p(folder, "pump");
    // The constructor makes up a UUID, so a null one after loading can only come from the file.
    QVERIFY(!p.projectUUID.isNull());
    log_capture log;
    QCOMPARE(p.loadProject(), result);

    QTEST(p.version, "version");
    QTEST(p.syncURL, "syncURL");
    QTEST(p.projectUUID.isNull(), "uuidNull");
    QTEST(p.autoStartRecorder, "autoStart");
    QTEST(p.expendTreeOnStart, "expand");
    QTEST(p.devicesModel->rowCount(), "devices");
    QTEST(p.pointsModel->rowCount(), "points");
    QTEST(p.mainModel->rowCount(), "treeRows");
    // Holds for the failed loads too: loading by itself leaves nothing to save.
    QCOMPARE(p.saved, true);
    // The folders and the database below are also made when a model file is missing.
    QCOMPARE(subFolders(folder), sorted(standardFolders));
    QVERIFY(QFileInfo::exists(folder + "pump_local_storage.sqlite"));
    QCOMPARE(log.matching(QtWarningMsg, QRegularExpression::escape(folder + "pump.kvrd")).size(),
             parseWarning ? 1 : 0);
    if (!skip.isEmpty()) {
        // Turns the file suffix into the name used in the log: "_devices_model.json" loses its
        // first character and the ending and becomes "devices_model".
        const QString missing = QString(skip).remove(0, 1).remove(".json");
        QCOMPARE(log.matching(QtDebugMsg, "\\[project\\] " + missing + " file not found$").size(), 1);
    }
    if (result) {
        QCOMPARE(log.matching(QtDebugMsg, "^\\d\\d:\\d\\d:\\d\\d \\[project\\] loaded \\[ " +
                                              QRegularExpression::escape(folder) + " \\] \\[ pump \\]$")
                     .size(),
                 1);
        if (!p.projectUUID.isNull())
            QCOMPARE(p.projectUUID,
                     QUuid::fromString(QJsonDocument::fromJson(file)["projectUUID"].toString()));
    }

    // The plain save writes back what was read, "version" included.
    if (result) {
        // This save also accepts a null UUID, as some rows have one. saveProjectChecked() refuses
        // it, as checkedSaveRefusals() shows.
        p.saveProject();
        QCOMPARE(p.saved, true);
        const QJsonObject written = readObject(folder + "pump.kvrd");
        // The fallback of -1 keeps a missing key apart from a version of 0, which several rows
        // expect.
        QTEST(written["version"].toInt(-1), "version");
        QTEST(written["syncURL"].toString(), "syncURL");
        // Keys the project does not know are not carried over: saving drops them from the file.
        QVERIFY(!written.contains("other"));
        QCOMPARE(written.size(), 10);
    }
}

void tst_project::loadWithoutProjectFile()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    const content c;
    QVERIFY(c.write(folder, "pump", "{}"));
    // The model files stay in place, so the failure can only come from the missing project file.
    QVERIFY(QFile::remove(folder + "pump.kvrd"));
    project p(folder, "pump");
    const QUuid constructed = p.projectUUID;
    log_capture log;
    QVERIFY(!p.loadProject());
    QCOMPARE(log.matching(QtDebugMsg, "\\[project\\] project file not found: " +
                                          QRegularExpression::escape(folder + "pump.kvrd") + "$")
                 .size(),
             1);
    // The load ends before it changes anything: the made-up UUID is kept, no devices are read and
    // no database file appears.
    QCOMPARE(p.projectUUID, constructed);
    QCOMPARE(p.devicesModel->rowCount(), 0);
    QVERIFY(!QFileInfo::exists(folder + "pump_local_storage.sqlite"));
}

void tst_project::unopenedDatabaseFailsTheLoad()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    const content c;
    QVERIFY(c.write(folder, "pump", QJsonDocument(props()).toJson()));
    // A folder where the database file belongs cannot be opened as one.
    const QString database = folder + "pump_local_storage.sqlite";
    // The inner folder keeps the outer one from being empty, so it could not be removed by a plain
    // rmdir either.
    QVERIFY(QDir().mkpath(database + "/inside"));
    project p(folder, "pump");
    log_capture log;
    QVERIFY(!p.loadProject());
    QCOMPARE(log.matching(QtWarningMsg, "\\[project\\] .*" + QRegularExpression::escape(database)).size(), 1);
    // The failed load leaves what it found in the database's place.
    QVERIFY(QFileInfo(database).isDir());
}

void tst_project::publishedConfiguration()
{
    QTemporaryDir config;
    QTemporaryDir work;
    const content c;
    const QJsonObject file = props();
    QVERIFY(c.write(config.path() + "/", "daemon-project", QJsonDocument(file).toJson()));
    // Has to exist beforehand: the database goes into "state", and in this mode the project
    // creates no folders.
    QVERIFY(QDir(work.path()).mkdir("state"));
    // Taken before the project is built, to show later that neither loading nor saving changed the
    // entries of the configuration folder.
    const QStringList configBefore = QDir(config.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    // The third argument separates the working folder from the configuration read. The doubled
    // slash and the "/./" test that both paths are cleaned and end in exactly one slash.
    project p(config.path() + "//", "daemon-project", work.path() + "/./");
    QCOMPARE(p.configDir, QDir::cleanPath(config.path()) + "/");
    QCOMPARE(p.projectDir, QDir::cleanPath(work.path()) + "/");
    QVERIFY(p.loadProject());
    QCOMPARE(p.pointsModel->rowCount(), 1);
    QCOMPARE(p.projectUUID, QUuid::fromString(file["projectUUID"].toString()));
    // Scripts are taken from the configuration folder, while the database checked next lies in the
    // working folder.
    QCOMPARE(p.getScriptsPath(), p.configDir + "scripts/");
    QVERIFY(QFileInfo::exists(work.path() + "/state/daemon-project_local_storage.sqlite"));
    // No folders are made, in either place.
    QCOMPARE(subFolders(work.path()), QStringList{"state"});
    QCOMPARE(QDir(config.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), configBefore);

    log_capture log;
    // This save returns nothing, so the refusal shows only in the log. The checked save below
    // hands the same sentence to its caller.
    p.saveProject();
    QCOMPARE(
        log.matching(QtWarningMsg, "\\[project\\] Published daemon configuration is read-only\\.$").size(),
        1);
    QString error;
    QVERIFY(!p.saveProjectChecked(&error));
    QCOMPARE(error, QString("Published daemon configuration is read-only."));
    QCOMPARE(QDir(work.path()).entryList(QDir::Files), QStringList());
    QCOMPARE(QDir(config.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), configBefore);
}

void tst_project::saveProjectAtomic()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    const content c;
    QVERIFY(c.write(folder, "pump", QJsonDocument(props()).toJson()));
    project p(folder, "pump");
    QVERIFY(p.loadProject());
    // Replaces the file after loading, so the later comparison can tell whether the save wrote it
    // again.
    QVERIFY(writeBytes(folder + "pump_devices_model.json", "old"));

    // The points file cannot be replaced: the others are written, and the
    // project does not count as saved.
    const QString points = folder + "pump_points_model.json";
    QVERIFY(QFile::remove(points));
    QVERIFY(QDir().mkdir(points));
    p.projectTitle = "Renamed";
    p.projectEntryModified();
    log_capture log;
    p.saveProject();
    QCOMPARE(p.saved, false);
    QCOMPARE(
        log.matching(QtWarningMsg, "\\[project\\] Cannot save " + QRegularExpression::escape(points) + ": .+")
            .size(),
        1);
    // The project file is new although the save as a whole failed, so a failed save may leave new
    // and old files side by side.
    QCOMPARE(readObject(folder + "pump.kvrd")["projectTitle"].toString(), QString("Renamed"));
    QVERIFY(QFileInfo(points).isDir());
    // The devices file is written even though the points file failed: the plain save carries on,
    // whereas the checked one stops at the first failure.
    QCOMPARE(readBytes(folder + "pump_devices_model.json"),
             p.devicesModel->modelToJson().toJson(QJsonDocument::Indented));
    // No temporary files stay behind.
    QStringList files = QDir(folder).entryList(QDir::Files);
    files.sort();
    QCOMPARE(files, (QStringList{"pump.kvrd", "pump_devices_model.json", "pump_local_storage.sqlite",
                                 "pump_model.json"}));

    // rmdir() succeeds only on an empty folder, so this also shows that the failed save put
    // nothing inside it.
    QVERIFY(QDir().rmdir(points));
    p.saveProject();
    // Once the obstacle is gone, saving again is enough to recover.
    QCOMPARE(p.saved, true);
    QCOMPARE(readBytes(points), p.pointsModel->modelToJson().toJson(QJsonDocument::Indented));
}

void tst_project::checkedSaveFailure_data()
{
    QTest::addColumn<bool>("withErrorText");
    QTest::newRow("error text") << true;
    QTest::newRow("null error text") << false;
}

void tst_project::checkedSaveFailure()
{
    QFETCH(bool, withErrorText);
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    const content c;
    QVERIFY(c.write(folder, "pump", QJsonDocument(props()).toJson()));
    project p(folder, "pump");
    QVERIFY(p.loadProject());
    // These two markers reveal the order of writing: a file that still holds its marker afterwards
    // was not reached.
    QVERIFY(writeBytes(folder + "pump_devices_model.json", "old devices"));
    QVERIFY(writeBytes(folder + "pump_model.json", "old tree"));

    // A folder in the place of the points file: no commit can replace it,
    // whoever runs the test.
    const QString points = folder + "pump_points_model.json";
    QVERIFY(QFile::remove(points));
    QVERIFY(QDir().mkdir(points));
    p.projectTitle = "Renamed";
    QSignalSpy modified(&p, &project::projectModified);
    QString error = "stale";
    QVERIFY(!p.saveProjectChecked(withErrorText ? &error : nullptr));
    if (withErrorText) {
        QVERIFY2(error.startsWith("Cannot save " + points + ": "), qPrintable(error));
        // The message must go on after the path and colon, that is, give a reason.
        QVERIFY(error.size() > QString("Cannot save " + points + ": ").size());
    } else {
        // The variable was not passed, so it keeps its text. The case tests that a null pointer is
        // accepted on the failure path.
        QCOMPARE(error, QString("stale"));
    }
    QCOMPARE(p.saved, false);
    // The failed save itself reports the change: assigning projectTitle is a plain field access
    // and sends nothing.
    QCOMPARE(modified.size(), 1);
    // Before the failing file: new; the failing one and after: old.
    QCOMPARE(readObject(folder + "pump.kvrd")["projectTitle"].toString(), QString("Renamed"));
    QCOMPARE(readBytes(folder + "pump_model.json"),
             p.mainModel->modelToJson().toJson(QJsonDocument::Indented));
    QVERIFY(QFileInfo(points).isDir());
    // The files are written in the order project, tree, points, devices. The failure at the points
    // ends the save, so the devices file keeps its marker.
    QCOMPARE(readBytes(folder + "pump_devices_model.json"), QByteArray("old devices"));
}

// The disk fills while the project file is written (a file size limit stands
// in for it): the checked save fails and the old project file stays whole.
void tst_project::checkedSaveDiskFull()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    const content c;
    QVERIFY(c.write(folder, "pump", QJsonDocument(props()).toJson()));
    project p(folder, "pump");
    QVERIFY(p.loadProject());
    const QByteArray before = readBytes(folder + "pump.kvrd");
    // 8192 characters take at least as many bytes, twice the limit of 4096 set below, so the
    // project file cannot be written in full.
    p.projectTitle = QString(8192, QChar(u'x'));
    struct rlimit previous
    {
    };
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Exceeding the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write returns an error that the save can report.
    const auto handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    // Only the soft limit is lowered. The hard one stays, so the old value can be set again
    // without special rights.
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    // The result is only stored here and checked after the limit is restored. A failing QVERIFY
    // returns from the function at once and would leave the small limit in force for the tests
    // that follow.
    const bool saved = p.saveProjectChecked(&error);
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, handler);
    QVERIFY(!saved);
    QVERIFY2(error.startsWith("Cannot save " + folder + "pump.kvrd: "), qPrintable(error));
    // The old bytes are still complete, so the failed write did not go into the project file
    // itself.
    QCOMPARE(readBytes(folder + "pump.kvrd"), before);
    QCOMPARE(p.saved, false);
}

void tst_project::checkedSaveRefusals()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    QJsonObject file = props();
    file.remove("projectUUID");
    const content c;
    QVERIFY(c.write(folder, "pump", QJsonDocument(file).toJson()));
    project p(folder, "pump");
    // Loading tolerates the missing UUID; it is the checked save that insists on a valid one.
    QVERIFY(p.loadProject());
    QVERIFY(p.projectUUID.isNull());
    const QByteArray before = readBytes(folder + "pump.kvrd");
    p.projectEntryModified();

    QString error = "stale";
    QVERIFY(!p.saveProjectChecked(&error));
    QCOMPARE(error, QString("The project UUID is invalid. Repair the local project identity before saving."));
    // The refusal must also work for a caller that wants no error text.
    QVERIFY(!p.saveProjectChecked(nullptr));
    QCOMPARE(p.saved, false);
    // The UUID is checked before anything is written, so the project file is unchanged byte for
    // byte.
    QCOMPARE(readBytes(folder + "pump.kvrd"), before);
}

void tst_project::treeModifiedMarksUnsaved()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    const content c;
    QVERIFY(c.write(folder, "pump", QJsonDocument(props()).toJson()));
    project p(folder, "pump");
    QVERIFY(p.loadProject());
    QCOMPARE(p.saved, true);
    QSignalSpy modified(&p, &project::projectModified);
    // The test sends the tree's signal itself, so only the connection to the project is tested and
    // no tree is edited.
    emit p.mainModel->modified();
    QCOMPARE(p.saved, false);
    QCOMPARE(modified.size(), 1);
    // Set by hand in place of a save, to show that the next change marks the project unsaved again
    // and is reported a second time.
    p.saved = true;
    emit p.mainModel->modified();
    QCOMPARE(p.saved, false);
    QCOMPARE(modified.size(), 2);
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included at
// its end, where the class is already known.
QTEST_MAIN(tst_project)
#include "tst_project.moc"
