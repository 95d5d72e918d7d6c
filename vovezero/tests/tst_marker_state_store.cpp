// The marker sidecar through the session: the debounced write, the saving
// switch, the outline checks of a loaded file with the size limit at its
// exact boundary, a refused file that nothing overwrites, a failed write
// that refuses the close, and groups of other programs carried along.
#include "session_test_support.h"
#include "store_test_support.h"

#include "vovezero/session/marker_state_store.h"
#include "vovezero/session/project_session.h"
#include "vovezero/session/sidecar_path.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One wording covers every failure in the outer object: wrong version, missing or mistyped
// members, or text that does not parse. Failures deeper inside the states have their own sentences
// in the rows below.
const QString badFormat = QStringLiteral("Повреждён или не поддерживается формат файла маркеров.");

// The count makes states distinguishable: state(2) holds order 1 at 12.5 and order 2 at 25, so a
// comparison shows which edit reached the file. The "note" key checks that members other than the
// two lists survive the round trip. QVariant compares numbers by value, so an int that comes back
// from JSON as another number type still matches.
QVariantMap state(int harmonics)
{
    QVariantList list;
    for (int i = 0; i < harmonics; ++i)
        list << QVariantMap{{"order", i + 1}, {"frequency", 12.5 * (i + 1)}};
    return {{"harmonics", list}, {"bands", QVariantList{}}, {"note", "x"}};
}

// Text that does not parse gives an empty object, so the comparisons fail instead of crashing. The
// const return makes the chained [] below pick the read-only overload, where a missing key yields
// Undefined and is not inserted.
const QJsonObject fileObject(const QString& path)
{
    return QJsonDocument::fromJson(session_test::readFile(path)).object();
}

} // namespace

class TestMarkerStateStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // Incremented before use, so projects live in folders "1", "2" and so on. No two share a
    // marker file, even when one test makes two projects.
    int m_count = 0;

    // A null array means no marker file at all, while an empty but non-null one would still be
    // written as an empty file.
    QString makeProject(const QByteArray& markers = QByteArray())
    {
        const QString dir = m_root.filePath(QString::number(++m_count));
        QDir().mkpath(dir);
        session_test::makeProject(dir, QStringLiteral("plant"));
        if (!markers.isNull())
            session_test::writeFile(dir + "/plant.markers.json", markers);
        // canonicalFilePath() returns an empty string for a missing file, so it must come after
        // the project is written. Canonical paths keep later comparisons valid when the temporary
        // folder is itself reached through a link.
        return QFileInfo(dir + "/plant.kvrd").canonicalFilePath();
    }

private slots:
    void initTestCase()
    {
        // Has to precede the first session, which could otherwise resolve its standard locations
        // to the user's own.
        QStandardPaths::setTestModeEnabled(true);
        // QSettings needs an organisation to read or write anything.
        QCoreApplication::setOrganizationName(QStringLiteral("KVRd"));
        // QSettings files are separated by application name, so this test does not share its
        // settings with other programs of the same organisation.
        QCoreApplication::setApplicationName(QStringLiteral("tst_marker_state_store"));
        QVERIFY(m_root.isValid());
    }

    // With saving off, edits are kept in memory and announced but no write is scheduled. Turning
    // saving on later must write what was collected until then.
    void withoutFileNothingIsWrittenUntilSwitchedOn()
    {
        ProjectSession session;
        QVERIFY(session.openPath(makeProject()));
        QVERIFY(!session.saveMarkersEnabled());
        for (const char* group : {"spectrum", "signal", "cascade"})
            QVERIFY(session.markerStates(group).isEmpty());
        QSignalSpy changed(&session, &ProjectSession::markerStateChanged);
        session.setMarkerState("spectrum", "rec-1", state(2));
        QCOMPARE(changed.size(), 1);
        // The third signal argument carries the new state itself, so a receiver need not ask the
        // session for it.
        QCOMPARE(changed.first().at(2).toMap(), state(2));
        QVERIFY(!session.markerStore()->flushScheduled());

        // Ignored: an equal state, another letter case of the group, an empty key, no change of group.
        session.setMarkerState("spectrum", "rec-1", state(2));
        // The state differs from the stored state(2) on purpose. If group names were matched
        // without regard to case, this would count as a change and the spy would reach 2.
        session.setMarkerState("Spectrum", "rec-1", state(1));
        session.setMarkerState("signal", "", state(1));
        session.setMarkerState("other", "k", state(1));
        QCOMPARE(changed.size(), 1);
        // Flushing with nothing to write counts as success, so a false result can be read as a
        // real failure. It must not create the file either.
        QVERIFY(session.flushMarkers());
        QVERIFY(!QFile::exists(session.markerStoragePath()));

        QSignalSpy enabled(&session, &ProjectSession::saveMarkersEnabledChanged);
        session.setSaveMarkersEnabled(true);
        QCOMPARE(enabled.size(), 1);
        // The switch alone schedules the write; no further edit is needed for the earlier states
        // to go out.
        QVERIFY(session.markerStore()->flushScheduled());
        // The macro runs the event loop while it waits, which the delayed write needs in order to
        // fire.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(session.markerStoragePath()), 3000);
        const QJsonObject file = fileObject(session.markerStoragePath());
        QCOMPARE(file.value("version").toInt(), 1);
        QCOMPARE(file.value("enabled"), QJsonValue(true));
        // Comparing the whole map also shows that groups without states are left out and that none
        // of the ignored edits above slipped in.
        QCOMPARE(file.value("states").toObject().toVariantMap(),
                 (QVariantMap{{"spectrum", QVariantMap{{"rec-1", state(2)}}}}));
    }

    // Edits come at about 0, 100 and 200 ms. Each must restart the delay, so that only state(3) is
    // written, and only once the edits have stopped.
    void burstGivesOneWriteAfterTheLast()
    {
        ProjectSession session;
        // Starting from a file that already has saving enabled avoids using the switch, whose own
        // scheduled write would blur the timing.
        QVERIFY(session.openPath(makeProject(R"({"version": 1, "enabled": true, "states": {}})")));
        QVERIFY(session.saveMarkersEnabled());
        const QString path = session.markerStoragePath();
        const QByteArray original = session_test::readFile(path);
        QElapsedTimer sinceLast;
        for (int i = 1; i <= 3; ++i) {
            if (i > 1)
                QTest::qWait(100);
            session.setMarkerState("signal", "r", state(i));
            // Restarted after each edit, so in the end it measures from the third one only.
            sinceLast.start();
        }
        QTest::qWait(500);
        // About 700 ms after the first edit and 500 ms after the last, the file must still hold
        // its first bytes.
        QCOMPARE(session_test::readFile(path), original);
        QTRY_VERIFY_WITH_TIMEOUT(session_test::readFile(path) != original, 3000);
        // A delay counted from the first edit would come out about 200 ms shorter here than one
        // counted from the last.
        QVERIFY2(sinceLast.elapsed() >= 700, qPrintable(QString::number(sinceLast.elapsed())));
        QCOMPARE(fileObject(path)["states"]["signal"]["r"].toObject().toVariantMap(), state(3));
        QVERIFY(!session.markerStore()->pending());
    }

    // Switching off freezes what the file holds: the states current at that moment stay in it, and
    // later edits live only in the session.
    void switchingOffKeepsTheSavedStates()
    {
        const QString project = makeProject();
        {
            ProjectSession session;
            QVERIFY(session.openPath(project));
            session.setSaveMarkersEnabled(true);
            session.setMarkerState("cascade", "c1", state(1));
            // Nothing has been flushed yet, so state(1) is still only pending here. The store has
            // to retain it past the switch and must not replace it with the state(3) set next.
            session.setSaveMarkersEnabled(false);
            session.setMarkerState("cascade", "c1", state(3));
            QVERIFY(session.flushMarkers());
            const QJsonObject file = fileObject(session.markerStoragePath());
            QCOMPARE(file.value("enabled"), QJsonValue(false));
            QCOMPARE(file["states"]["cascade"]["c1"].toObject().toVariantMap(), state(1));
        }
        ProjectSession session;
        QVERIFY(session.openPath(project));
        QVERIFY(!session.saveMarkersEnabled());
        // A file with saving disabled is still loaded, and it gives back the frozen state(1), not
        // the state(3) of the first session.
        QCOMPARE(session.markerStates("cascade"), (QVariantMap{{"c1", state(1)}}));
    }

    void refusedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("version 2") << QByteArray(R"({"version": 2, "enabled": true, "states": {}})")
                                   << badFormat;
        // Types are not converted: the text "1" is no substitute for the number 1, just as "true"
        // is not a boolean two rows below.
        QTest::newRow("version as text")
            << QByteArray(R"({"version": "1", "enabled": true, "states": {}})") << badFormat;
        QTest::newRow("no enabled") << QByteArray(R"({"version": 1, "states": {}})") << badFormat;
        QTest::newRow("enabled as text")
            << QByteArray(R"({"version": 1, "enabled": "true", "states": {}})") << badFormat;
        QTest::newRow("no states") << QByteArray(R"({"version": 1, "enabled": true})") << badFormat;
        QTest::newRow("array") << QByteArray("[]") << badFormat;
        QTest::newRow("broken") << QByteArray(R"({"version": 1,)") << badFormat;
        QTest::newRow("group not an object")
            << QByteArray(R"({"version": 1, "enabled": true, "states": {"signal": []}})")
            << "Неверная структура маркеров.";
        QTest::newRow("state not an object")
            << QByteArray(R"({"version": 1, "enabled": true, "states": {"signal": {"k": 5}}})")
            << "Неверная структура записи маркеров.";
        QTest::newRow("bands an object")
            << QByteArray(R"({"version": 1, "enabled": true, "states": {"spectrum": {"k": {"bands": {}}}}})")
            << "Неверный список маркеров.";
        // Both lists are bad, so the reason tells which is checked first. The harmonics entry 1 is
        // not an object and gives the parameter message; checking bands first would give the list
        // message of the row above.
        QTest::newRow("harmonics before bands")
            << QByteArray(
                   R"({"version": 1, "enabled": true, "states": {"spectrum": {"k": {"bands": 1, "harmonics": [1]}}}})")
            << "Неверные параметры маркера.";
        // Group "b" comes first in the text and would give the group message, but "a" is the one
        // reported. QJsonObject keeps its keys sorted, so the checks run in name order.
        QTest::newRow("groups by name")
            << QByteArray(R"({"version": 1, "enabled": true, "states": {"b": [], "a": {"k": 1}}})")
            << "Неверная структура записи маркеров.";
    }

    // Refused, and never overwritten: not by edits, the switch, the save or the close.
    void refusedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        ProjectSession session;
        // A refused marker file does not stop the project from opening; the storage error is what
        // reports it.
        QVERIFY(session.openPath(makeProject(bytes)));
        const QString path = session.markerStoragePath();
        QCOMPARE(session.markerStorageError(),
                 QStringLiteral("Не удалось загрузить %1: %2 Файл не будет перезаписан.").arg(path, reason));
        QVERIFY(!session.saveMarkersEnabled());
        // Nothing is taken over from a refused file, not even from rows whose fault lies inside
        // this very group.
        QVERIFY(session.markerStates("spectrum").isEmpty());

        QSignalSpy changed(&session, &ProjectSession::markerStateChanged);
        session.setMarkerState("spectrum", "k", state(1));
        // Editing goes on in memory as usual; only the way to the file is shut.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(session.markerStates("spectrum").size(), 1);
        session.setSaveMarkersEnabled(true);
        // The switch stays off, since turning it on would promise a write that must not happen.
        QVERIFY(!session.saveMarkersEnabled());
        QVERIFY(session.saveProject());
        // Gives queued events a turn before the bytes are compared. A debounced write would come
        // later than this, which is why they are compared again after the close.
        QTest::qWait(50);
        QCOMPARE(session_test::readFile(path), bytes);
        session.closeProject();
        // The unsaved edit must not hold the project open here, unlike after a failed write, and
        // the error goes away with the project.
        QVERIFY(!session.loaded());
        QVERIFY(session.markerStorageError().isEmpty());
        QCOMPARE(session_test::readFile(path), bytes);
    }

    // The limit is inclusive: a file of exactly maxFileBytes loads, and a single byte more is
    // refused.
    void sizeLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("exactly 32 MiB") << vovezero::MarkerStateStore::maxFileBytes << true;
        QTest::newRow("one byte more") << vovezero::MarkerStateStore::maxFileBytes + 1 << false;
    }

    void sizeLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, accepted);
        QByteArray bytes =
            R"({"version": 1, "enabled": true, "states": {"signal": {"k": {"harmonics": []}}}})";
        // JSON allows whitespace after the value, so the padded text stays valid and the two rows
        // differ in size alone.
        bytes.append(QByteArray(size - bytes.size(), ' '));
        ProjectSession session;
        QVERIFY(session.openPath(makeProject(bytes)));
        if (accepted) {
            QVERIFY(session.markerStorageError().isEmpty());
            // A state with an empty harmonics list still counts as an entry and keeps its key.
            QCOMPARE(session.markerStates("signal").keys(), QStringList{"k"});
        } else {
            QCOMPARE(
                session.markerStorageError(),
                QStringLiteral("Не удалось загрузить %1: Файл маркеров превышает допустимый размер 32 МБ. "
                               "Файл не будет перезаписан.")
                    .arg(session.markerStoragePath()));
        }
    }

    void failedWriteRefusesTheClose()
    {
        ProjectSession session;
        QVERIFY(session.openPath(makeProject()));
        session.setSaveMarkersEnabled(true);
        // Forty entries of well over 20 bytes each come to more than 800 bytes, far beyond the 256
        // allowed below.
        session.setMarkerState("spectrum", "big", state(40));
        QSignalSpy storageErrors(&session, &ProjectSession::markerStorageErrorChanged);
        const QString first = session.filePath();
        // Made before the limit is in force, so that writing this project's own files cannot be
        // what fails.
        const QString other = makeProject();
        {
            store_test::FileSizeLimit limit(256);
            QVERIFY(!session.flushMarkers());
            session.closeProject();
            // Another project is not opened either.
            QVERIFY(!session.openPath(other));
        }
        QVERIFY(session.loaded());
        QCOMPARE(session.filePath(), first);
        // Flush, close and opening the other project are all refused for the same reason, yet the
        // error is announced once, because its text does not change.
        QCOMPARE(storageErrors.size(), 1);
        const QString prefix =
            QStringLiteral("Не удалось сохранить маркеры в %1: ").arg(session.markerStoragePath());
        QVERIFY2(session.markerStorageError().startsWith(prefix), qPrintable(session.markerStorageError()));
        // The rest of the message is the cause of the failure; its wording is not fixed here, only
        // that there is one.
        QVERIFY(session.markerStorageError().size() > prefix.size());
        // A failed write leaves no truncated file behind.
        QVERIFY(!QFile::exists(session.markerStoragePath()));
        // A marker failure on flush or close stays in its own property; only a project save passes
        // it on to the general message.
        QVERIFY(session.errorMessage().isEmpty());

        // The pending states reach the file once it can be written.
        session.closeProject();
        QVERIFY(!session.loaded());
        // The second change is the error being cleared again.
        QCOMPARE(storageErrors.size(), 2);
    }

    void saveReportsAFailedMarkerFlush()
    {
        ProjectSession session;
        QVERIFY(session.openPath(makeProject()));
        session.setSaveMarkersEnabled(true);
        // A link in the marker file's place that leads into a missing folder.
        QVERIFY(QFile::link(m_root.filePath("missing/plant.markers.json"), session.markerStoragePath()));
        session.setMarkerState("spectrum", "big", state(1));
        // The save as a whole counts as failed although the project files were written; the
        // message keeps the two outcomes apart and embeds the marker error.
        QVERIFY(!session.saveProject());
        QCOMPARE(session.errorMessage(),
                 QStringLiteral("Файлы проекта сохранены, но маркеры не сохранены: %1")
                     .arg(session.markerStorageError()));
    }

    void otherGroupsAreCarried()
    {
        // The foreign state has an extra "zoom" and a harmonic with only "f". Both must load and
        // be written back unchanged.
        const QByteArray bytes =
            R"({"version": 1, "enabled": true, "states": {"waterfall": {"w": {"harmonics": [{"f": 1}], "zoom": 2}},
                "spectrum": {"s": {"bands": []}}}})";
        ProjectSession session;
        QVERIFY(session.openPath(makeProject(bytes)));
        const QVariantMap waterfall = session.markerStates("waterfall");
        QCOMPARE(waterfall.value("w").toMap().value("zoom").toInt(), 2);
        session.setMarkerState("waterfall", "w", state(1));
        // Foreign groups can be read but not edited: the call above must leave the loaded content
        // as it was.
        QCOMPARE(session.markerStates("waterfall"), waterfall);
        // An edit to an own group forces a real rewrite. Without it the flush would have nothing
        // to write, and the untouched file would pass the check on its own.
        session.setMarkerState("spectrum", "s2", state(1));
        QVERIFY(session.flushMarkers());
        const QJsonObject states = fileObject(session.markerStoragePath()).value("states").toObject();
        QCOMPARE(states.value("waterfall").toObject().toVariantMap(), waterfall);
        QCOMPARE(states.value("spectrum").toObject().keys(), (QStringList{"s", "s2"}));
    }

    void destructionAndQuitFlush()
    {
        const QString project = makeProject();
        // Computed without a session, since the file is read after the first session is gone.
        const QString path = vovezero::sidecarPath(project, ".markers.json");
        {
            ProjectSession session;
            QVERIFY(session.openPath(project));
            session.setSaveMarkersEnabled(true);
            // No flush follows: the destructor at the end of this scope has to write the state
            // without waiting for the delay.
            session.setMarkerState("signal", "d", state(1));
        }
        QCOMPARE(fileObject(path)["states"]["signal"]["d"].toObject().toVariantMap(), state(1));

        ProjectSession session;
        QVERIFY(session.openPath(project));
        // Saving was stored as enabled by the first session, so this edit becomes pending without
        // touching the switch.
        session.setMarkerState("signal", "q", state(2));
        QVERIFY(session.markerStore()->pending());
        // aboutToQuit is a private signal that outside code cannot emit, so it is invoked by name.
        // The direct connection runs the handlers before the call returns, and the application
        // keeps running.
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        QVERIFY(!session.markerStore()->pending());
        QCOMPARE(fileObject(path)["states"]["signal"]["q"].toObject().toVariantMap(), state(2));
    }
};

QTEST_MAIN(TestMarkerStateStore)
#include "tst_marker_state_store.moc"
