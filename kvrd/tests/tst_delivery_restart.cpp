// The delivery queue killed and restarted: a child process runs the queue
// against the fake delivery server and is killed while the server holds a
// request or while an entry is "recording"; the restarted queue asks for the
// status before any new send, completes erasing and never delivers an
// incomplete WAV. The child runs with a temporary folder of its own, which
// must be empty once it is killed: nothing it made there could be removed.

#include "delivery_test_support.h"

#include <QProcess>
#include <QProcessEnvironment>

using delivery_test::fixture;
using kvrd_test::delivery_peer;

namespace {

// Sends begin with the metadata post; between two of them there must be a
// status query.
bool statusBeforeEverySecondSend(const QStringList& endpoints)
{
    bool sentSinceStatus = false;
    for (const QString& e : endpoints) {
        const bool send = e.startsWith("post");
        if (e == "getRecordDeliveryStatus")
            sentSinceStatus = false;
        else if (send && sentSinceStatus)
            return false;
        else if (send)
            sentSinceStatus = true;
    }
    return true;
}

} // namespace

class tst_delivery_restart : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void killedWhileTheServerHoldsARequest_data();
    void killedWhileTheServerHoldsARequest();
    void killedWhileDeletingCompletesTheErase();
    void killedWhileRecording_data();
    void killedWhileRecording();

private:
    // Starts the child with an action and waits for its READY.
    bool startChild(const QString& mode, const QString& action);
    void killChild();

    std::unique_ptr<delivery_peer> peer;
    std::unique_ptr<fixture> f;
    // TMPDIR of the child.
    std::unique_ptr<QTemporaryDir> childTemp;
    std::unique_ptr<QProcess> child;
};

void tst_delivery_restart::init()
{
    peer = std::make_unique<delivery_peer>();
    QVERIFY(peer->isListening());
    f = std::make_unique<fixture>();
    childTemp = std::make_unique<QTemporaryDir>();
    QVERIFY(childTemp->isValid());
}

void tst_delivery_restart::cleanup()
{
    killChild();
    f.reset();
    peer.reset();
    childTemp.reset();
}

bool tst_delivery_restart::startChild(const QString& mode, const QString& action)
{
    killChild();
    child = std::make_unique<QProcess>();
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", childTemp->path());
    child->setProcessEnvironment(environment);
    child->start(KVRD_DELIVERY_CHILD, {f->dir->path(), mode, peer->url(), action});
    if (!child->waitForStarted(5000))
        return false;
    return peer->pump([this] { return child->canReadLine() && child->readLine().startsWith("READY"); },
                      20000);
}

void tst_delivery_restart::killChild()
{
    if (!child)
        return;
    child->kill();
    child->waitForFinished(5000);
    child.reset();
    const QStringList left =
        QDir(childTemp->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QVERIFY2(left.isEmpty(), qPrintable("the killed child left " + left.join(", ")));
}

void tst_delivery_restart::killedWhileTheServerHoldsARequest_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("held");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("metadata post") << "HTTP_UPLOAD"
                                   << "postRecordMeta"
                                   << QStringList{"postRecordMeta", "getRecordDeliveryStatus",
                                                  "postRecordMeta", "uploadRecord"};
    QTest::newRow("upload") << "HTTP_UPLOAD"
                            << "uploadRecord"
                            << QStringList{"postRecordMeta", "uploadRecord", "getRecordDeliveryStatus"};
    QTest::newRow("shared post") << "MIGRATOR_SHARED"
                                 << "postMigratorRecordMeta"
                                 << QStringList{"postMigratorRecordMeta", "getRecordDeliveryStatus"};
}

void tst_delivery_restart::killedWhileTheServerHoldsARequest()
{
    QFETCH(QString, mode);
    QFETCH(QString, held);
    QFETCH(QStringList, expected);
    QVERIFY(peer->script(held, QJsonObject{{"model", true}, {"hold", "held"}}));
    QVERIFY(startChild(mode, "record"));
    QVERIFY(peer->waitForHeld("held", 20000));
    killChild();
    // The server finishes what it holds; the queue never heard the answer.
    QVERIFY(peer->release("held"));
    QTest::qWait(200);
    const QJsonObject stored = f->entries().first().toObject();
    QCOMPARE(stored["state"].toString(), "sending");
    QCOMPARE(stored["attempts"].toInt(), 1);
    const int before = int(peer->requests().size());

    QVERIFY(startChild(mode, "run"));
    QVERIFY(peer->pump([&] { return f->entries().isEmpty(); }, 20000));
    const QStringList endpoints = peer->endpoints();
    QCOMPARE(endpoints.at(before), "getRecordDeliveryStatus");
    QCOMPARE(endpoints, expected);
    QVERIFY(statusBeforeEverySecondSend(endpoints));
    QVERIFY(QDir(f->folder()).entryList(QDir::Files).isEmpty());
}

void tst_delivery_restart::killedWhileDeletingCompletesTheErase()
{
    // Stored as a kill between the "deleting" save and the removal leaves it.
    f->deliverTo("MIGRATOR_SHARED", peer->url());
    QVERIFY(f->startQueue());
    f->queue->stop();
    const QString uuid = f->record();
    QJsonObject e = f->entry(uuid);
    e.insert("state", "deleting");
    e.insert("attempts", 1);
    QVERIFY(f->put(e));
    f->queue.reset();
    QVERIFY(startChild("MIGRATOR_SHARED", "run"));
    QVERIFY(peer->pump([&] { return f->entries().isEmpty(); }, 20000));
    QVERIFY(!QFile::exists(f->lastWav));
    QVERIFY(!QFile::exists(f->lastWav + ".info"));
    QCOMPARE(peer->requests().size(), 0);
}

void tst_delivery_restart::killedWhileRecording_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("recovered");
    QTest::newRow("writer in progress") << "interrupt" << true;
    QTest::newRow("samples past the last size patch") << "interrupt-torn" << false;
    QTest::newRow("file finished, not completed") << "interrupt-complete" << true;
}

void tst_delivery_restart::killedWhileRecording()
{
    QFETCH(QString, action);
    QFETCH(bool, recovered);
    QVERIFY(startChild("MIGRATOR_SHARED", action));
    killChild();
    const QString uuid = f->entries().first()["record_uuid"].toString();
    QCOMPARE(f->entry(uuid)["state"].toString(), "recording");
    const QString wav = f->wavOf(uuid);
    QVERIFY(QFile::exists(wav));

    QVERIFY(startChild("MIGRATOR_SHARED", "run"));
    if (recovered) {
        QVERIFY(peer->pump([&] { return f->entries().isEmpty(); }, 20000));
        QCOMPARE(peer->endpoints(), QStringList{"postMigratorRecordMeta"});
        const QJsonObject sent = peer->requests().first()["json"].toObject();
        QCOMPARE(sent["record_uuid"].toString(), uuid);
        QVERIFY(!sent["record_info_json"].toObject().isEmpty());
        QVERIFY(!QFile::exists(wav));
    } else {
        QVERIFY(peer->pump([&] { return f->entry(uuid)["state"].toString() == "blocked"; }, 20000));
        QCOMPARE(f->entry(uuid)["last_error"].toString(),
                 "The interrupted recording could not be recovered.");
        QTest::qWait(300);
        QCOMPARE(peer->requests().size(), 0);
        QVERIFY(QFile::exists(wav));
    }
}

QTEST_GUILESS_MAIN(tst_delivery_restart)
#include "tst_delivery_restart.moc"
