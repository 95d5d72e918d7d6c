// A download killed halfway: a child program downloads a recording over the
// one already in its place while the fake server holds the body halfway, and
// is killed with SIGKILL. Reopened, the project still has the old recording,
// its sidecar and its database rows, byte for byte.

#include "sync_controller_test_support.h"

#include <kvrd/storage/local_storage.h>

#include <QNetworkProxy>
#include <QProcess>
#include <QTest>

#include <csignal>

using kvrd::data::sync::r_project;
using kvrd_test::delivery_peer;
using namespace sync_controller_test;

namespace {

// Yields the marker "<missing>" when the file cannot be opened, so a recording that vanished does
// not compare equal to an empty one.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The new take is 400000 bytes, so the server pauses after 400000 / 2 = 200000.
const qint64 bodySize = 400000;

} // namespace

// One server is shared by both rows. Each row clears it with forget(), builds its own project and
// starts its own child, so nothing on disk carries over.
class tst_sync_controller_kill : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedHalfway_data();
    void killedHalfway();

private:
    std::unique_ptr<delivery_peer> peer;
};

void tst_sync_controller_kill::initTestCase()
{
    // Requests to the local server must go direct and not through a proxy set for the machine. The
    // setting holds for this process only, not for the child.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    peer = std::make_unique<delivery_peer>();
    QVERIFY(peer->isListening());
}

void tst_sync_controller_kill::killedHalfway_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("controller, plain download") << "controller";
    QTest::newRow("request, verified download") << "task";
}

void tst_sync_controller_kill::killedHalfway()
{
    QFETCH(QString, mode);
    QVERIFY(peer->forget());
    project_fixture f(*peer);
    const QString folder = f.folder();
    const QString pointKey = f.point(0);
    const QString wav = f.recorded.pointFolder(0) + "record_a.wav";
    // The reference copies are taken before the server or the child gets involved. They are
    // compared again after the kill.
    const QByteArray wavBefore = readBytes(wav);
    const QByteArray infoBefore = readBytes(wav + ".info");
    const QJsonArray rowsBefore = f.get()->localStorage->loadRecords(pointKey);
    QCOMPARE(rowsBefore.size(), 2);

    QString recordKey;
    {
        // The block ends the container's life before the project it was built on is unloaded
        // further down.
        r_project container(f.get(), nullptr);
        QJsonObject state = mirrorState(&container);
        const kvrd::data::sync::r_record* record = nullptr;
        for (const auto* r : container.points.value(pointKey)->records)
            if (r->localFileName == "record_a.wav")
                record = r;
        QVERIFY(record);
        recordKey = record->uuid;
        QJsonObject options = record->localJson;
        // The server's options start as a copy of the local ones and then differ in size and
        // comment, so the two sides disagree about the same recording.
        options.insert("recordFileSize", bodySize);
        options.insert("playerComment", "the server's take");
        QJsonObject records = state.value("records").toObject();
        // The uuid and file name stay those of the local recording, which aims the download at the
        // file already in place. The insert replaces whatever list the mirrored state had for this
        // point.
        records.insert(pointKey, QJsonArray{QJsonObject{{"record_uuid", recordKey},
                                                        {"record_date", record->localDate.toSecsSinceEpoch()},
                                                        {"file_name", record->localFileName},
                                                        {"size", bodySize},
                                                        {"link", "dl-kill"},
                                                        {"record_info_json", QJsonObject{{"server", true}}},
                                                        {"record_options_json", options}}});
        state.insert("records", records);
        state.insert("downloads", QJsonObject{{"dl-kill", QJsonObject{{"size", bodySize}}}});
        QVERIFY(setServer(*peer, state));
    }
    const QString tag_half = uniqueTag("half");
    QVERIFY(peer->script(
        "dl-kill", QJsonObject{{"model", true}, {"pause_after", bodySize / 2}, {"pause_tag", tag_half}}));
    // The child has the project to itself.
    f.recorded.project->loaded.reset();

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setStandardOutputFile(QProcess::nullDevice());
    // The order of the arguments is the child's interface. The expected size comes last and is
    // passed in "task" mode only.
    QStringList args{mode, folder, "pump", peer->url("/api/sync"), pointKey, recordKey};
    if (mode == "task")
        args << QString::number(bodySize);
    child.start(KVRD_SYNC_DOWNLOAD_CHILD, args);
    QVERIFY(child.waitForStarted(30000));
    QVERIFY(peer->waitForHeld(tag_half, 30000));
    // Let the first half reach the child's file.
    peer->pump([] { return false; }, 300);
    // If the child had already ended by itself, the kill would prove nothing. Still running while
    // the server holds the second half means the download is unfinished.
    QCOMPARE(child.state(), QProcess::Running);
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(10000));
    // SIGKILL cannot be caught, so no cleanup in the child gets a chance to restore the old file.
    // QProcess reports death by a signal as CrashExit.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY(peer->release(tag_half));

    QCOMPARE(readBytes(wav), wavBefore);
    QCOMPARE(readBytes(wav + ".info"), infoBefore);
    // A second project object reads the folder from disk, so the rows compared are the stored ones
    // and not something left in memory.
    kvrd::data::project reopened(folder, "pump");
    QVERIFY(reopened.loadProject());
    QCOMPARE(reopened.localStorage->loadRecords(pointKey), rowsBefore);
}

QTEST_GUILESS_MAIN(tst_sync_controller_kill)
#include "tst_sync_controller_kill.moc"
