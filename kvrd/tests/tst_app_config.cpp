// The desktop tools' settings on an isolated settings folder: the stored
// document round trip, the reading rules for splitters, the active project,
// history and projects location, bad stored values, and the history rules.
#include <kvrd/data/app/app_config.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using kvrd::customTypes::projectItem;
using kvrd::data::app::app_config;

namespace {

// The whole configuration lives under this single entry as one JSON document, so a test can
// replace or inspect all settings with one write or read.
const QString key = QStringLiteral("application/config");

// The same store as app_config's, read and written through QSettings.
std::unique_ptr<QSettings> store()
{
    // Format and scope must match those given to setPath in init(); with others the redirection to
    // the temporary folder would not apply to this object.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("KAVREL.Diagnostic"), QStringLiteral("KVRD"));
}

// Takes any QVariant, so a test can also store things that are not a JSON document at all.
void storeValue(const QVariant& value)
{
    auto settings = store();
    settings->setValue(key, value);
    // Writes the value out at once instead of leaving it to the event loop or the destructor.
    settings->sync();
}

void storeDocument(const QJsonObject& document)
{
    storeValue(QJsonDocument(document).toJson());
}

// A missing entry or unparsable bytes give an empty object here, so a failed read shows up as
// missing keys in the caller's comparison.
QJsonObject storedDocument()
{
    return QJsonDocument::fromJson(store()->value(key).toByteArray()).object();
}

// Reduces a history to its titles in order, so one comparison covers order, length and which
// entries survived.
QStringList titles(const QList<projectItem>& history)
{
    QStringList list;
    for (const projectItem& entry : history)
        list.append(entry.projectTitle);
    return list;
}

} // namespace

// Qt Test calls the private slots by name: init() and cleanup() run around every test function and
// every data row, and a slot ending in _data fills the table for the test it is named after. Each
// row therefore starts with an empty store.
class tst_app_config : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void roundTrip();
    void splitters_data();
    void splitters();
    void activeProject_data();
    void activeProject();
    void badValues_data();
    void badValues();
    void projectsLocation();
    void historyDedup();
    void historyCap();
    void historyDropsDeletedProjects();

private:
    // A project file folder + name + ".kvrd" in the test's folder.
    projectItem project(const QString& name, const QString& title, bool create = true) const;

    // Held by pointer so that each test can get a new folder; resetting the pointer deletes the
    // old folder with its contents.
    std::unique_ptr<QTemporaryDir> config;
    std::unique_ptr<QTemporaryDir> projects;
};

void tst_app_config::initTestCase()
{
    // Never the real user's settings.
    QStandardPaths::setTestModeEnabled(true);
}

// setPath affects only QSettings objects created afterwards, so the redirection has to be in place
// before a test creates an app_config or calls store().
void tst_app_config::init()
{
    config = std::make_unique<QTemporaryDir>();
    projects = std::make_unique<QTemporaryDir>();
    QVERIFY(config->isValid() && projects->isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config->path());
}

void tst_app_config::cleanup()
{
    config.reset();
    projects.reset();
}

// The name serves as both folder and file name: "pump" gives the file pump/pump.kvrd below the
// projects folder. The returned projectPath ends with a slash, so path, file name and suffix can
// simply be joined. With create set to false the folder still exists and only the file is missing.
projectItem tst_app_config::project(const QString& name, const QString& title, bool create) const
{
    const QString folder = projects->path() + QStringLiteral("/") + name + QStringLiteral("/");
    QDir().mkpath(folder);
    if (create) {
        QFile file(folder + name + QStringLiteral(".kvrd"));
        // Opening for writing creates an empty file, closed when the block ends. Its existence is
        // what counts; nothing is written to it.
        file.open(QIODevice::WriteOnly);
    }
    return projectItem{folder, name, title};
}

// Both projects need real files, because loading drops history entries whose file does not exist.
void tst_app_config::roundTrip()
{
    const projectItem pump = project("pump", "Pump station");
    const projectItem fan = project("fan", "Fan");
    {
        app_config settings(QStringLiteral("/srv/projects"));
        settings.projectPath = pump.projectPath;
        settings.projectFileName = pump.projectFileName;
        settings.lastProjectPath = QStringLiteral("/home/user/last");
        // Without this flag the project path and file name would be saved but would read back
        // empty.
        settings.isActiveProject = true;
        settings.mainSplitter = {300, 500};
        // Three entries here and a negative one below show that the lists are neither cut to two
        // entries nor clamped.
        settings.pointsSplitter = {1, 2, 3};
        settings.nodesSplitter = {-4, 0};
        settings.projectsLocation = QStringLiteral("/data/projects");
        settings.history = {pump, fan};
        settings.syncServers = {QStringLiteral("http://10.0.0.2/api/sync"), QStringLiteral("https://sync")};
        settings.save();
    }

    // Stored as indented JSON bytes with exactly the ten keys.
    const QVariant raw = store()->value(key);
    // Compact JSON has no line breaks, so finding a newline and four spaces before a key proves
    // the indented form.
    QVERIFY(raw.toByteArray().contains("\n    \"history\""));
    const QJsonObject document = storedDocument();
    QStringList keys = document.keys();
    keys.sort();
    QCOMPARE(keys, (QStringList{"history", "isActiveProject", "lastProjectPath", "mainSplitter",
                                "nodesSplitter", "pointsSplitter", "projectFileName", "projectPath",
                                "projectsLocation", "syncServers"}));
    QCOMPARE(document.value("mainSplitter").toArray(), (QJsonArray{300, 500}));
    // The comparison covers the whole object, so an additional key in a history entry would fail
    // as well. Index 1 also checks that the stored order is the list's order.
    QCOMPARE(
        document.value("history").toArray().at(1).toObject(),
        (QJsonObject{{"projectPath", fan.projectPath}, {"projectTitle", "Fan"}, {"projectFileName", "fan"}}));

    app_config again(QStringLiteral("/srv/projects"));
    QCOMPARE(again.projectPath, pump.projectPath);
    QCOMPARE(again.projectFileName, QStringLiteral("pump"));
    QCOMPARE(again.lastProjectPath, QStringLiteral("/home/user/last"));
    QVERIFY(again.isActiveProject);
    QCOMPARE(again.mainSplitter, (QList<int>{300, 500}));
    QCOMPARE(again.pointsSplitter, (QList<int>{1, 2, 3}));
    QCOMPARE(again.nodesSplitter, (QList<int>{-4, 0}));
    QCOMPARE(again.projectsLocation, QStringLiteral("/data/projects"));
    QCOMPARE(again.history, (QList<projectItem>{pump, fan}));
    QCOMPARE(again.syncServers, (QStringList{"http://10.0.0.2/api/sync", "https://sync"}));
    // This value comes from the constructor argument and is not among the stored keys; the stored
    // projectsLocation differs from it and leaves it unchanged.
    QCOMPARE(again.defaultProjectsLocation, QStringLiteral("/srv/projects"));
}

void tst_app_config::splitters_data()
{
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("empty keeps the default") << QJsonValue(QJsonArray{}) << QList<int>{0, 0};
    QTest::newRow("replaced") << QJsonValue(QJsonArray{300, 500}) << QList<int>{300, 500};
    QTest::newRow("one entry") << QJsonValue(QJsonArray{250}) << QList<int>{250};
    // Each bad entry becomes 0 in its own place instead of being skipped, so the 7 stays fourth
    // and the list keeps its length of four.
    QTest::newRow("entries that are not integers read 0")
        << QJsonValue(QJsonArray{"300", 2.5, true, 7}) << QList<int>{0, 0, 0, 7};
    QTest::newRow("not an array") << QJsonValue("300,500") << QList<int>{0, 0};
    // Undefined stands for an absent key; splitters() then leaves mainSplitter out of the
    // document.
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QList<int>{0, 0};
}

void tst_app_config::splitters()
{
    QFETCH(QJsonValue, stored);
    QFETCH(QList<int>, expected);
    // The valid pointsSplitter is a control: it must load as {9, 9} in every row, which shows that
    // the document was read and that a bad mainSplitter does not disturb its neighbours.
    // nodesSplitter is never stored and so shows the default.
    QJsonObject document{{"pointsSplitter", QJsonArray{9, 9}}};
    if (!stored.isUndefined())
        document.insert("mainSplitter", stored);
    storeDocument(document);
    app_config settings(QStringLiteral("/srv"));
    QCOMPARE(settings.mainSplitter, expected);
    QCOMPARE(settings.pointsSplitter, (QList<int>{9, 9}));
    QCOMPARE(settings.nodesSplitter, (QList<int>{0, 0}));
}

void tst_app_config::activeProject_data()
{
    QTest::addColumn<QJsonValue>("active");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("true") << QJsonValue(true) << true;
    QTest::newRow("false") << QJsonValue(false) << false;
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << false;
    QTest::newRow("a text is no boolean") << QJsonValue("true") << false;
}

void tst_app_config::activeProject()
{
    QFETCH(QJsonValue, active);
    QFETCH(bool, loaded);
    // Path and file name are stored in every row, so only the flag decides whether they are
    // loaded.
    QJsonObject document{{"projectPath", "/data/pump/"}, {"projectFileName", "pump"}};
    if (!active.isUndefined())
        document.insert("isActiveProject", active);
    storeDocument(document);
    app_config settings(QStringLiteral("/srv"));
    QCOMPARE(settings.isActiveProject, loaded);
    QCOMPARE(settings.projectPath, loaded ? QStringLiteral("/data/pump/") : QString());
    QCOMPARE(settings.projectFileName, loaded ? QStringLiteral("pump") : QString());

    // Saved inactive, the project does not come back even if the members were set.
    settings.isActiveProject = false;
    settings.projectPath = QStringLiteral("/data/fan/");
    settings.save();
    app_config again(QStringLiteral("/srv"));
    QCOMPARE(again.projectPath, QString());
    // The path is written even while inactive. The flag is applied when loading, not when saving,
    // so the store holds the path although the loaded settings show none.
    QCOMPARE(storedDocument().value("projectPath").toString(), QStringLiteral("/data/fan/"));
}

void tst_app_config::badValues_data()
{
    QTest::addColumn<QVariant>("stored");
    // An invalid QVariant makes badValues() skip the write, which leaves the store as it is on a
    // first start.
    QTest::newRow("nothing stored") << QVariant();
    // The text breaks off after a complete isActiveProject pair. That pair must not take effect: a
    // document that fails to parse counts as a whole as absent.
    QTest::newRow("not JSON") << QVariant(QByteArray("{\"isActiveProject\": true, \"projectsLocation\""));
    // Valid JSON, but the outermost value is an array, so the object inside it must not be picked
    // up.
    QTest::newRow("an array") << QVariant(QByteArray("[{\"isActiveProject\": true}]"));
    QTest::newRow("a number") << QVariant(42);
    // Here the document itself parses and each listed key has a value of the wrong type, so every
    // one must fall back to its own default. The 1 for isActiveProject must not count as true.
    QTest::newRow("wrong types") << QVariant(QJsonDocument(QJsonObject{{"isActiveProject", 1},
                                                                       {"projectPath", 5},
                                                                       {"projectFileName", true},
                                                                       {"mainSplitter", "300"},
                                                                       {"history", "pump"},
                                                                       {"syncServers", QJsonObject()},
                                                                       {"projectsLocation", 7},
                                                                       {"lastProjectPath", QJsonArray{}}})
                                                 .toJson());
}

void tst_app_config::badValues()
{
    QFETCH(QVariant, stored);
    if (stored.isValid())
        storeValue(stored);
    app_config settings(QStringLiteral("/srv/projects"));
    QCOMPARE(settings.projectPath, QString());
    QCOMPARE(settings.lastProjectPath, QString());
    QCOMPARE(settings.projectFileName, QString());
    QVERIFY(!settings.isActiveProject);
    QCOMPARE(settings.mainSplitter, (QList<int>{0, 0}));
    QCOMPARE(settings.pointsSplitter, (QList<int>{0, 0}));
    QCOMPARE(settings.nodesSplitter, (QList<int>{0, 0}));
    // A stored 7 is treated like a missing key and gives way to the constructor's location, unlike
    // the stored empty text in projectsLocation().
    QCOMPARE(settings.projectsLocation, QStringLiteral("/srv/projects"));
    QVERIFY(settings.history.isEmpty());
    QVERIFY(settings.syncServers.isEmpty());
}

void tst_app_config::projectsLocation()
{
    // Storing lastProjectPath alone shows that it is loaded on its own and is not used as a
    // substitute for the missing projectsLocation.
    storeDocument(QJsonObject{{"lastProjectPath", "/data/last"}});
    app_config missing(QStringLiteral("/srv/projects"));
    QCOMPARE(missing.projectsLocation, QStringLiteral("/srv/projects"));
    QCOMPARE(missing.lastProjectPath, QStringLiteral("/data/last"));

    // A stored location wins over the constructor's, even an empty one.
    storeDocument(QJsonObject{{"projectsLocation", ""}});
    app_config empty(QStringLiteral("/srv/projects"));
    QCOMPARE(empty.projectsLocation, QString());
}

void tst_app_config::historyDedup()
{
    app_config settings(QStringLiteral("/srv"));
    const projectItem pump = project("pump", "Pump");
    const projectItem fan = project("fan", "Fan");
    // pushProjectToHistory takes only the title as an argument; path and file name come from the
    // settings' members, so both must be set before the call.
    const auto open = [&](const projectItem& item, const QString& title) {
        settings.projectPath = item.projectPath;
        settings.projectFileName = item.projectFileName;
        settings.pushProjectToHistory(title);
    };
    open(pump, "Pump");
    open(fan, "Fan");
    open(pump, "Pump, renamed");
    // After the first two calls the order is Fan, Pump. The third removes the old Pump entry and
    // puts the new one in front, so the latest title wins and no duplicate remains.
    QCOMPARE(titles(settings.history), (QStringList{"Pump, renamed", "Fan"}));
    QCOMPARE(settings.history.first().projectPath, pump.projectPath);

    // Same folder, other file; same file, other folder; other letter case: all kept.
    settings.projectPath = pump.projectPath;
    // No file of this name exists, yet the entry is kept: pushing does not look at the disk, only
    // loading does.
    settings.projectFileName = QStringLiteral("pump-copy");
    settings.pushProjectToHistory("Copy");
    settings.projectPath = fan.projectPath;
    settings.projectFileName = QStringLiteral("pump");
    settings.pushProjectToHistory("Elsewhere");
    settings.projectPath = pump.projectPath;
    settings.projectFileName = QStringLiteral("PUMP");
    settings.pushProjectToHistory("Upper");
    QCOMPARE(titles(settings.history), (QStringList{"Upper", "Elsewhere", "Copy", "Pump, renamed", "Fan"}));

    // Pushing saves nothing.
    QVERIFY(!store()->contains(key));
}

void tst_app_config::historyCap()
{
    app_config settings(QStringLiteral("/srv"));
    // Twenty different projects fill the history exactly to its limit; the newest comes first, so
    // the titles run from 19 down to 0.
    for (int i = 0; i < 20; ++i) {
        settings.projectPath = QStringLiteral("/p/%1/").arg(i);
        settings.projectFileName = QStringLiteral("p%1").arg(i);
        settings.pushProjectToHistory(QString::number(i));
    }
    QCOMPARE(settings.history.size(), 20);
    QStringList expected;
    for (int i = 19; i >= 0; --i)
        expected.append(QString::number(i));
    QCOMPARE(titles(settings.history), expected);

    // A new project: it and the former first 19.
    settings.projectPath = QStringLiteral("/p/new/");
    settings.projectFileName = QStringLiteral("new");
    settings.pushProjectToHistory("new");
    expected.prepend("new");
    // The entry that falls off is the oldest, "0", which leaves "new" followed by 19 down to 1.
    expected.removeLast();
    QCOMPARE(titles(settings.history), expected);

    // The last entry again: it is beyond the 19 walked, so it simply falls off.
    settings.projectPath = QStringLiteral("/p/1/");
    settings.projectFileName = QStringLiteral("p1");
    settings.pushProjectToHistory("1 again");
    QCOMPARE(settings.history.size(), 20);
    QCOMPARE(settings.history.first().projectTitle, QStringLiteral("1 again"));
    QCOMPARE(settings.history.last().projectTitle, QStringLiteral("2"));

    // A project among the first 19: its old entry goes, and the 20th falls
    // off as always, so the history shrinks to 19.
    settings.projectPath = QStringLiteral("/p/10/");
    settings.projectFileName = QStringLiteral("p10");
    settings.pushProjectToHistory("10 again");
    // Before this push the list is "1 again", "new", 19 down to 2. The first 19 end at "3";
    // without "10" 18 remain, and the new entry makes 19.
    QCOMPARE(settings.history.size(), 19);
    // count() compares whole strings, so "10 again" does not match here.
    QCOMPARE(titles(settings.history).count("10"), 0);
    QCOMPARE(settings.history.first().projectTitle, QStringLiteral("10 again"));
    QCOMPARE(settings.history.last().projectTitle, QStringLiteral("3"));
}

void tst_app_config::historyDropsDeletedProjects()
{
    const projectItem pump = project("pump", "Pump");
    const projectItem fan = project("fan", "Fan");
    const projectItem never = project("never", "Never", false);
    {
        app_config settings(QStringLiteral("/srv"));
        // Assigned directly, so the entry without a file reaches the store and the filtering is
        // left to loading.
        settings.history = {pump, fan, never};
        settings.save();
    }
    {
        app_config loaded(QStringLiteral("/srv"));
        QCOMPARE(loaded.history, (QList<projectItem>{pump, fan}));
    }
    // The test does not save between the two loads, so the store still lists the project deleted
    // here. The second load must check the files again.
    QVERIFY(QFile::remove(pump.projectPath + QStringLiteral("pump.kvrd")));
    app_config later(QStringLiteral("/srv"));
    QCOMPARE(later.history, QList<projectItem>{fan});
}

// Supplies main() for the test program. The moc output is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(tst_app_config)
#include "tst_app_config.moc"
