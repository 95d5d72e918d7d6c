// The workspace sidecars (panel layout, spectrum comparisons) and the
// workspace context in the settings: the sidecar names, the size limits at
// their exact boundaries, bad files, failed writes and the letter case of
// the project path.
#include "session_test_support.h"
#include "store_test_support.h"

#include "vovezero/session/project_session.h"
#include "vovezero/session/sidecar_path.h"
#include "vovezero/session/workspace_state_store.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using vovezero::WorkspaceStateStore;

namespace {

// Expected texts are spelled out here rather than taken from the session code, so a change of
// wording there fails these tests.
const QString layoutInvalid = QStringLiteral("Не удалось прочитать раскладку окон проекта.");
const QString layoutTooLarge = QStringLiteral("Файл раскладки окон слишком велик.");
const QString spectraInvalid = QStringLiteral("Не удалось прочитать сравнения спектров.");

// A JSON object of exactly `size` bytes in compact form: {"k":"xxx…"}.
QByteArray objectOfSize(qsizetype size)
{
    // The frame {"k":"…"} takes 8 bytes, six before the value and two after, so a size of 100
    // gives 92 letters. The size must be at least 8.
    return "{\"k\":\"" + QByteArray(size - 8, 'x') + "\"}";
}

// The shape in which load() reports a failure: a map whose "error" entry holds the text to show.
// An empty map means something else, that there was nothing to read.
QVariantMap errorMap(const QString& text)
{
    return {{QStringLiteral("error"), text}};
}

} // namespace

// Checks the store at two levels: static load() and save() calls on a path, then the same
// documents through ProjectSession, which adds the error message and the refusal to overwrite a
// bad file. The functions share one project in m_root, so sidecars written by one are still on
// disk for the next.
class TestWorkspaceStateStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // Canonical path of plant.kvrd, set in initTestCase(); sidecar paths in the tests are derived
    // from it.
    QString m_project;

private slots:
    void initTestCase()
    {
        // Points the QStandardPaths locations at separate test folders, away from the user's own.
        QStandardPaths::setTestModeEnabled(true);
        // QSettings needs an organisation to read or write anything.
        QCoreApplication::setOrganizationName(QStringLiteral("KVRd"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_workspace_state_store"));
        QVERIFY(m_root.isValid());
        session_test::makeProject(m_root.path(), QStringLiteral("plant"));
        // canonicalFilePath() returns an empty string for a file that does not exist, so the
        // project has to be made first.
        m_project = QFileInfo(m_root.filePath(QStringLiteral("plant.kvrd"))).canonicalFilePath();
    }

    // Just the last suffix is replaced: plant.backup.kvrd keeps its inner dot, and a name with no
    // suffix gets the sidecar's ending appended.
    void sidecarPath_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("sidecar");
        QTest::newRow("plain") << "/data/plant.kvrd"
                               << "/data/plant.layout.json";
        QTest::newRow("two dots") << "/data/plant.backup.kvrd"
                                  << "/data/plant.backup.layout.json";
        QTest::newRow("no suffix") << "/data/plant"
                                   << "/data/plant.layout.json";
    }

    void sidecarPath()
    {
        QFETCH(QString, project);
        QFETCH(QString, sidecar);
        QCOMPARE(vovezero::sidecarPath(project, QStringLiteral(".layout.json")), sidecar);
    }

    void loadAnswers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("tooLarge");
        QTest::addColumn<QVariantMap>("expected");
        // The limit is inclusive: 1048576 bytes load and 1048577 do not.
        const QByteArray exact = objectOfSize(1048576);
        QTest::newRow("exactly the limit")
            << exact << qint64(1048576) << layoutTooLarge << QVariantMap{{"k", QString(1048576 - 8, u'x')}};
        QTest::newRow("one byte more")
            << objectOfSize(1048577) << qint64(1048576) << layoutTooLarge << errorMap(layoutTooLarge);
        // With no text of its own for the size, load() answers with the general "cannot read"
        // text.
        QTest::newRow("too large without its own text")
            << objectOfSize(100) << qint64(99) << QString() << errorMap(layoutInvalid);
        // A limit of 0 switches the size check off, so the same 1048577 bytes that failed above
        // now load.
        QTest::newRow("no limit") << objectOfSize(1048577) << qint64(0) << layoutTooLarge
                                  << QVariantMap{{"k", QString(1048577 - 8, u'x')}};
        // Valid JSON is not enough, the top level has to be an object.
        QTest::newRow("array") << QByteArray("[1,2]") << qint64(0) << layoutTooLarge
                               << errorMap(layoutInvalid);
        QTest::newRow("broken") << QByteArray("{\"a\":") << qint64(0) << layoutTooLarge
                                << errorMap(layoutInvalid);
    }

    void loadAnswers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, limit);
        QFETCH(QString, tooLarge);
        QFETCH(QVariantMap, expected);
        const QString path = vovezero::sidecarPath(m_project, QStringLiteral(".test.json"));
        QVERIFY(session_test::writeFile(path, bytes));
        QCOMPARE(WorkspaceStateStore::load(m_project, QStringLiteral(".test.json"), limit, layoutInvalid,
                                           tooLarge),
                 expected);
        // Reading leaves the file's bytes as they were, also when the answer is an error.
        QCOMPARE(session_test::readFile(path), bytes);
    }

    void missingFileAndNoProject()
    {
        // A missing sidecar is normal for a new project and gives an empty map with no "error"
        // entry.
        QVERIFY(WorkspaceStateStore::load(m_project, ".none.json", 0, layoutInvalid, {}).isEmpty());
        QVERIFY(WorkspaceStateStore::load(QString(), ".layout.json", 0, layoutInvalid, {}).isEmpty());
        QString error;
        QVERIFY(!WorkspaceStateStore::save(QString(), ".layout.json", {{"a", 1}}, &error));
        QCOMPARE(error, QStringLiteral("No project is open"));
        // A folder under the sidecar's name exists but cannot be read as a document, so unlike a
        // missing file it has to give an error.
        const QString dir = vovezero::sidecarPath(m_project, QStringLiteral(".dir.json"));
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(WorkspaceStateStore::load(m_project, ".dir.json", 0, layoutInvalid, {}).contains("error"));
    }

    void sessionDocuments()
    {
        ProjectSession session;
        QVERIFY(session.panelWorkspaceState().isEmpty());
        // With no project open the session's save returns false but sets no message, while the
        // store's own save() reports "No project is open".
        QVERIFY(!session.savePanelWorkspaceState({{"a", 1}}));
        QVERIFY(session.errorMessage().isEmpty());
        QVERIFY(session.openPath(m_project));

        const QVariantMap layout{{"panels", QVariantList{"tree", "spectrum"}}, {"split", 0.25}};
        QVERIFY(session.savePanelWorkspaceState(layout));
        QCOMPARE(session.panelWorkspaceState(), layout);
        // Pins the bytes on disk: compact JSON with the keys in sorted order. 0.25 is exact in
        // binary, so it prints without rounding digits.
        QCOMPARE(session_test::readFile(vovezero::sidecarPath(m_project, ".layout.json")),
                 QByteArray(R"({"panels":["tree","spectrum"],"split":0.25})"));

        // A file that read as bad stays as it is while the project is open.
        const QString spectra = vovezero::sidecarPath(m_project, ".spectra.json");
        QVERIFY(session_test::writeFile(spectra, "[{\"a\":1}]"));
        // This read is what makes the session refuse the save below; the refusal message ends with
        // the text of the failed read.
        QCOMPARE(session.spectrumWorkspaceState(), errorMap(spectraInvalid));
        QVERIFY(!session.saveSpectrumWorkspaceState({{"compare", 2}}));
        QCOMPARE(session.errorMessage(),
                 QStringLiteral("Не удалось сохранить сравнения спектров: ") + spectraInvalid);
        QCOMPARE(session_test::readFile(spectra), QByteArray("[{\"a\":1}]"));
        // The refusal belongs to one document: the layout can still be saved while the spectra
        // file is blocked.
        QVERIFY(session.savePanelWorkspaceState(layout));

        // Closing the project lifts the refusal. The array is still on disk after reopening, and
        // this time the save replaces it.
        session.closeProject();
        QVERIFY(session.openPath(m_project));
        QVERIFY(session.saveSpectrumWorkspaceState({{"compare", 2}}));
        QCOMPARE(session.spectrumWorkspaceState(), (QVariantMap{{"compare", 2}}));
    }

    // The new document takes 4106 bytes, 4096 letters and a frame of 10, and cannot fit into the
    // 1024 allowed. The old file must survive byte for byte, so a write must not truncate it
    // before the new content is complete.
    void failedWriteKeepsTheOldFile()
    {
        ProjectSession session;
        QVERIFY(session.openPath(m_project));
        QVERIFY(session.savePanelWorkspaceState({{"old", true}}));
        const QString path = vovezero::sidecarPath(m_project, ".layout.json");
        const QByteArray before = session_test::readFile(path);
        // Created after the successful save, so that the count of 1 belongs to the failed one
        // alone.
        QSignalSpy errors(&session, &ProjectSession::errorChanged);
        {
            // The limit lives in this block, so that the checks after it run without it.
            store_test::FileSizeLimit limit(1024);
            QVERIFY(!session.savePanelWorkspaceState({{"big", QString(4096, u'x')}}));
        }
        QCOMPARE(errors.size(), 1);
        QVERIFY2(session.errorMessage().startsWith(
                     QStringLiteral("Не удалось сохранить раскладку окон проекта: ")),
                 qPrintable(session.errorMessage()));
        // A message longer than its prefix shows that a reason was appended.
        QVERIFY(session.errorMessage().size() >
                QStringLiteral("Не удалось сохранить раскладку окон проекта: ").size());
        QCOMPARE(session_test::readFile(path), before);
        {
            store_test::FileSizeLimit limit(1024);
            QVERIFY(!session.saveSpectrumWorkspaceState({{"big", QString(4096, u'x')}}));
        }
        QVERIFY(
            session.errorMessage().startsWith(QStringLiteral("Не удалось сохранить сравнения спектров: ")));
    }

    void workspaceContextBoundaryAndCase()
    {
        // Two folders whose names differ only in letter case hold the same project name.
        const QString upperDir = m_root.filePath(QStringLiteral("Data"));
        const QString lowerDir = m_root.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(upperDir));
        QVERIFY(QDir().mkpath(lowerDir));
        session_test::makeProject(upperDir, QStringLiteral("Plant"));
        session_test::makeProject(lowerDir, QStringLiteral("plant"));

        ProjectSession session;
        QVERIFY(session.workspaceContext().isEmpty());
        QVERIFY(!session.saveWorkspaceContext({{"a", 1}}));
        QVERIFY(session.openPath(upperDir + QStringLiteral("/Plant.kvrd")));

        // The limit for the context is 262144 bytes of compact JSON, again inclusive. One byte
        // more is refused, the stored value stays, and no error message appears.
        const QByteArray exact = objectOfSize(262144);
        const QVariantMap exactState = QJsonDocument::fromJson(exact).object().toVariantMap();
        QVERIFY(session.saveWorkspaceContext(exactState));
        QCOMPARE(session.workspaceContext(), exactState);
        const QVariantMap tooLarge = QJsonDocument::fromJson(objectOfSize(262145)).object().toVariantMap();
        QVERIFY(!session.saveWorkspaceContext(tooLarge));
        QCOMPARE(session.workspaceContext(), exactState);
        QVERIFY(session.errorMessage().isEmpty());

        const QVariantMap small{{"tab", "spectrum"}};
        QVERIFY(session.saveWorkspaceContext(small));
        const QString key = ProjectSession::workspaceContextKey(session.filePath());
        QVERIFY(key.startsWith(QStringLiteral("workspace/context/")));
        // "workspace/context/" has 18 characters; 64 more identify the project. The key must be
        // all lower case, as checked next.
        QCOMPARE(key.size(), 18 + 64);
        QCOMPARE(key, key.toLower());
        // A default QSettings uses the organisation and application names from initTestCase(), so
        // it opens the store the session wrote to.
        QCOMPARE(QSettings().value(key).toByteArray(), QByteArray(R"({"tab":"spectrum"})"));

        session.closeProject();
        QVERIFY(session.openPath(lowerDir + QStringLiteral("/plant.kvrd")));
        // Nothing was saved under this path: the context comes from /Data/Plant.kvrd, because
        // paths differing only in letter case share a key.
        QCOMPARE(session.workspaceContext(), small);

        // A stored value that is too large or not an object reads as empty.
        QSettings().setValue(key, QByteArray("[1]"));
        // The key was computed from the other folder's path, yet the open session reads what is
        // written under it.
        QVERIFY(session.workspaceContext().isEmpty());
        QSettings().setValue(key, objectOfSize(262145));
        QVERIFY(session.workspaceContext().isEmpty());
    }
};

QTEST_MAIN(TestWorkspaceStateStore)
#include "tst_workspace_state_store.moc"
