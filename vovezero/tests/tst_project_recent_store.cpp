// The recent-project list and the last opened project in the application
// settings: the store's cleaning and ordering rules, and the session's list
// after opens, clears and a settings file that cannot be written.
#include "session_test_support.h"
#include "store_test_support.h"

#include "vovezero/session/project_recent_store.h"
#include "vovezero/session/project_session.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using vovezero::ProjectRecentStore;

namespace {

// A null title leaves the key out, while an empty one is stored as an empty string. The cleaning
// test needs both cases.
QVariantMap entry(const QString& path, const QString& title = QString())
{
    QVariantMap map{{QStringLiteral("path"), path}};
    if (!title.isNull())
        map.insert(QStringLiteral("title"), title);
    return map;
}

// An entry without a path gives an empty string instead of being skipped, so the result has as
// many elements as the list.
QStringList pathsOf(const QVariantList& list)
{
    QStringList out;
    for (const QVariant& value : list)
        out << value.toMap().value(QStringLiteral("path")).toString();
    return out;
}

// Writes past ProjectRecentStore::save, so entries that break the rules reach the settings and
// load() has to deal with them.
void storeRaw(const QVariantList& list)
{
    QSettings settings;
    settings.setValue(QStringLiteral("projects/recent"), list);
}

} // namespace

class TestProjectRecentStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;

    // Makes a real project under the shared root and returns its canonical path, the form in which
    // the session is expected to list it. The project must exist by then, since canonicalFilePath
    // is empty for a missing file.
    QString makeNamed(const QString& folder, const QString& name, const QByteArray& title)
    {
        const QString dir = m_root.filePath(folder);
        QDir().mkpath(dir);
        session_test::makeProject(dir, name, title);
        return QFileInfo(dir + u'/' + name + QStringLiteral(".kvrd")).canonicalFilePath();
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // QSettings needs an organisation to read or write anything.
        QCoreApplication::setOrganizationName(QStringLiteral("KVRd"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_project_recent_store"));
        QVERIFY(m_root.isValid());
    }

    // Runs before every test and every data row, so none sees the list or last project of another.
    // The folders under m_root stay, which is why tests use different folder names.
    void init()
    {
        QSettings().clear();
        QSettings().sync();
    }

    void loadCleansTheStoredList_data()
    {
        QTest::addColumn<QVariantList>("stored");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("titles");

        // Twelve entries, 0 to 11, against a limit of eight: /p/0.kvrd to /p/7.kvrd are kept and
        // the last four dropped. None of these files exists, so load() must not drop entries for
        // being absent from the disk.
        QVariantList twelve;
        QStringList firstEight;
        for (int i = 0; i < 12; ++i) {
            twelve << entry(QStringLiteral("/p/%1.kvrd").arg(i), QStringLiteral("t%1").arg(i));
            if (i < 8)
                firstEight << QStringLiteral("/p/%1.kvrd").arg(i);
        }
        QStringList eightTitles;
        for (int i = 0; i < 8; ++i)
            eightTitles << QStringLiteral("t%1").arg(i);
        QTest::newRow("twelve keep the first eight") << twelve << firstEight << eightTitles;
        // "/a/b/../p.kvrd" cleans to "/a/p.kvrd", so the second entry is a duplicate and its title
        // is lost. "/a/P.kvrd" differs in case only and stays.
        QTest::newRow("cleaned duplicate, first wins; letter case counts")
            << QVariantList{entry("/a/b/../p.kvrd", "first"), entry("/a/p.kvrd", "second"),
                            entry("/a/P.kvrd", "upper")}
            << QStringList{"/a/p.kvrd", "/a/P.kvrd"} << QStringList{"first", "upper"};
        // Paths are cleaned before the suffix is judged: "/a//q.kvrd/" becomes "/a/q.kvrd" and is
        // kept, although it ends in a slash as stored.
        QTest::newRow("suffix in any case; relative and other suffixes dropped")
            << QVariantList{entry("/a/p.KVRD", "x"), entry("p.kvrd", "rel"), entry("/a/p.json", "json"),
                            entry("", "empty"), entry("/a//q.kvrd/", "y")}
            << QStringList{"/a/p.KVRD", "/a/q.kvrd"} << QStringList{"x", "y"};
        // Only the last suffix is cut off, so p.backup.kvrd is titled "p.backup" and not "p".
        QTest::newRow("missing or empty titles from the base name")
            << QVariantList{entry("/a/p.kvrd"), entry("/a/p.backup.kvrd", "")}
            << QStringList{"/a/p.kvrd", "/a/p.backup.kvrd"} << QStringList{"p", "p.backup"};
    }

    void loadCleansTheStoredList()
    {
        QFETCH(QVariantList, stored);
        QFETCH(QStringList, paths);
        QFETCH(QStringList, titles);
        storeRaw(stored);
        const QVariantList loaded = ProjectRecentStore::load();
        QCOMPARE(pathsOf(loaded), paths);
        QStringList gotTitles;
        // Titles are gathered in list order, so together with the paths they show which of two
        // duplicates was kept.
        for (const QVariant& value : loaded)
            gotTitles << value.toMap().value(QStringLiteral("title")).toString();
        QCOMPARE(gotTitles, titles);
    }

    void loadCarriesOtherKeysAndSaveRoundTrips()
    {
        QVariantMap withExtra = entry("/a/p.kvrd", "P");
        withExtra.insert(QStringLiteral("pinned"), true);
        QVERIFY(ProjectRecentStore::save({withExtra, entry("/a/q.kvrd", "Q")}));
        const QVariantList loaded = ProjectRecentStore::load();
        QCOMPARE(loaded.size(), 2);
        // Comparing the whole map shows that a key the store does not need, here "pinned",
        // survives both saving and loading.
        QCOMPARE(loaded.first().toMap(), withExtra);
    }

    void prependMovesToTheHead()
    {
        const QVariantList list{entry("/a/1.kvrd", "one"), entry("/a/2.kvrd", "two"),
                                entry("/a/3.kvrd", "three")};
        const QVariantList moved = ProjectRecentStore::prepend(list, "/a/2.kvrd", "новый", 8);
        QCOMPARE(pathsOf(moved), (QStringList{"/a/2.kvrd", "/a/1.kvrd", "/a/3.kvrd"}));
        // The moved entry carries the title passed in, not the old "two".
        QCOMPARE(moved.first().toMap(), entry("/a/2.kvrd", "новый"));

        QVariantList full;
        for (int i = 0; i < 8; ++i)
            full << entry(QStringLiteral("/a/%1.kvrd").arg(i), "t");
        // Nine entries are cut to eight after the new one is put first, so /a/7.kvrd falls off and
        // /a/6.kvrd is the last.
        const QVariantList cut = ProjectRecentStore::prepend(full, "/a/new.kvrd", "n", 8);
        QCOMPARE(cut.size(), 8);
        QCOMPARE(pathsOf(cut).first(), QStringLiteral("/a/new.kvrd"));
        QCOMPARE(pathsOf(cut).last(), QStringLiteral("/a/6.kvrd"));
        // Moving the last entry of a full list keeps all eight.
        QCOMPARE(ProjectRecentStore::prepend(full, "/a/7.kvrd", "t", 8).size(), 8);
    }

    void lastProjectPath()
    {
        QCOMPARE(ProjectRecentStore::lastProjectPath(), QString());
        storeRaw({entry("rel.kvrd"), entry("/a/first.kvrd")});
        // With no last project stored, the first usable entry of the recent list is taken; the
        // relative path before it is skipped.
        QCOMPARE(ProjectRecentStore::lastProjectPath(), QStringLiteral("/a/first.kvrd"));
        // An empty value that is present differs from a missing key: it switches the fallback to
        // the list off.
        QSettings().setValue(QStringLiteral("projects/lastOpened"), QString());
        QCOMPARE(ProjectRecentStore::lastProjectPath(), QString());
        // The path is cleaned before it is stored or returned: "x/.." cancels out and the single
        // dot disappears.
        QVERIFY(ProjectRecentStore::rememberLastProject("/b/./x/../last.kvrd"));
        QCOMPARE(ProjectRecentStore::lastProjectPath(), QStringLiteral("/b/last.kvrd"));
    }

    void rememberRefusesAndWritesNothingWhenUnchanged()
    {
        QVERIFY(!ProjectRecentStore::rememberLastProject("rel/p.kvrd"));
        QVERIFY(!ProjectRecentStore::rememberLastProject("/a/p.json"));
        // A refused path must leave the key absent. An empty value would turn off the fallback to
        // the recent list.
        QVERIFY(!QSettings().contains(QStringLiteral("projects/lastOpened")));

        // A comment in the file would not survive a rewrite.
        const QByteArray handWritten = "; hand written\n[projects]\nlastOpened=/a/p.kvrd\n";
        // Run alone, nothing has written the settings yet, so their folder is new.
        QVERIFY(QDir().mkpath(QFileInfo(store_test::settingsFile()).absolutePath()));
        QVERIFY(session_test::writeFile(store_test::settingsFile(), handWritten));
        QVERIFY(ProjectRecentStore::rememberLastProject("/a/p.kvrd"));
        // Remembering the path already stored returns true without touching the file, so it still
        // matches byte for byte.
        QCOMPARE(session_test::readFile(store_test::settingsFile()), handWritten);
        // Differs from the stored path in letter case only, which is enough to count as a change
        // and rewrite the file.
        QVERIFY(ProjectRecentStore::rememberLastProject("/a/P.kvrd"));
        QVERIFY(session_test::readFile(store_test::settingsFile()) != handWritten);
        QCOMPARE(QSettings().value(QStringLiteral("projects/lastOpened")).toString(),
                 QStringLiteral("/a/P.kvrd"));
    }

    void missingProjectFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("missing");
        QTest::newRow("project file") << "file" << false;
        QTest::newRow("folder moved away") << "moved" << true;
        QTest::newRow("a folder of that name") << "folder" << true;
        QTest::newRow("empty path") << "empty" << true;
    }

    // An entry whose project was moved stays in the list; the history asks
    // whether its file is still there.
    void missingProjectFiles()
    {
        QFETCH(QString, kind);
        QFETCH(bool, missing);
        // One folder per row, because m_root is shared by all of them.
        const QString folder = QStringLiteral("missing-") + kind;
        QString path;
        if (kind == QLatin1String("file") || kind == QLatin1String("moved"))
            path = makeNamed(folder, "p", "P");
        // The path was taken before the folder is renamed, so it now points to the old place,
        // where nothing is left.
        if (kind == QLatin1String("moved"))
            QVERIFY(QDir().rename(m_root.filePath(folder), m_root.filePath(folder + QStringLiteral("-new"))));
        // The path exists, but as a folder, and that counts as missing just like no path at all.
        if (kind == QLatin1String("folder")) {
            path = m_root.filePath(folder + QStringLiteral("/q.kvrd"));
            QVERIFY(QDir().mkpath(path));
        }
        QCOMPARE(ProjectRecentStore::isMissing(path), missing);
        // The session must give the same answer as the store, even with no project open.
        const ProjectSession session;
        QCOMPARE(session.recentProjectMissing(path), missing);
    }

    void sessionListAfterOpensAndClear()
    {
        // The two titles cover both rules for the list: the blanks around "Проект А" are trimmed,
        // and a title of blanks only gives way to the base name "b".
        const QString a = makeNamed("sa", "a", "  Проект А  ");
        const QString b = makeNamed("sb", "b", "   ");
        storeRaw({entry("/old/one.kvrd", "one")});
        ProjectSession session;
        QCOMPARE(pathsOf(session.recentProjects()), QStringList{"/old/one.kvrd"});
        QSignalSpy changed(&session, &ProjectSession::recentProjectsChanged);

        QVERIFY(session.openPath(a));
        QVERIFY(session.openPath(b));
        QCOMPARE(changed.size(), 2);
        // The latest open comes first, and the entry that was in the settings before the session
        // began moves down without being lost.
        QCOMPARE(session.recentProjects(),
                 (QVariantList{entry(b, "b"), entry(a, "Проект А"), entry("/old/one.kvrd", "one")}));
        QCOMPARE(ProjectRecentStore::load(), session.recentProjects());
        QCOMPARE(ProjectRecentStore::lastProjectPath(), b);

        // Opening the open project again changes nothing.
        QVERIFY(session.openPath(b));
        QCOMPARE(changed.size(), 2);

        session.clearRecentProjects();
        QCOMPARE(changed.size(), 3);
        QVERIFY(session.recentProjects().isEmpty());
        QVERIFY(ProjectRecentStore::load().isEmpty());
        // Clearing the history does not forget the last project, so the next session can still
        // reopen it although the list is empty.
        QCOMPARE(ProjectRecentStore::lastProjectPath(), b);
        // Clearing an empty list sends no signal, so the count stays at 3.
        session.clearRecentProjects();
        QCOMPARE(changed.size(), 3);

        // A new session reopens the last project.
        session.closeProject();
        ProjectSession next;
        QSignalSpy finished(&next, &ProjectSession::openingFinished);
        // True means only that opening has begun. The result arrives with openingFinished, so the
        // path is read after waiting for that signal.
        QVERIFY(next.restoreLastProject());
        QVERIFY(finished.wait(10000));
        QCOMPARE(next.filePath(), b);
        // The project is open by now, so a second restore is turned down.
        QVERIFY(!next.restoreLastProject());
    }

    void unwritableSettingsKeepTheListInMemory()
    {
        const QString a = makeNamed("ua", "a", "A");
        ProjectSession session;
        const QString file = store_test::settingsFile();
        QFile::remove(file);
        // A folder in place of the settings file makes every write fail, whatever rights the user
        // has. The old file must go first, or mkpath would fail.
        QVERIFY(QDir().mkpath(file));
        // Both warnings have to appear: an expected message that never comes fails the test.
        QTest::ignoreMessage(QtWarningMsg, "Unable to persist the last opened project");
        QTest::ignoreMessage(QtWarningMsg, "Unable to persist recent project history");
        QSignalSpy changed(&session, &ProjectSession::recentProjectsChanged);
        // Opening succeeds and the list changes once, although neither the last project nor the
        // history could be stored.
        QVERIFY(session.openPath(a));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(session.recentProjects(), (QVariantList{entry(a, "A")}));
        // Makes room for a real settings file again; with the folder left in place later writes
        // would fail too.
        QVERIFY(QDir(file).removeRecursively());
    }
};

QTEST_MAIN(TestProjectRecentStore)
#include "tst_project_recent_store.moc"
