// The publication client's stall limit on its own, through the sync time
// scale: a request that moves no data for the stall time fails before the
// total deadline could end it, and an answer that keeps moving, slowly, for
// longer than the stall time still succeeds.

#include "../data/sync/sync_time_scale.h"
#include "peers/delivery_peer.h"

#include <kvrd/data/sync/point_publication_client.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using kvrd::data::sync::point_publication_client;
using kvrd::data::sync::sync_time_scale;
using kvrd_test::delivery_peer;

namespace {

const QUuid project(QStringLiteral("{5a0c4e2e-9f43-4b1c-8d1e-2b7f00c0ffee}"));
// Stall 1000 ms, total 2000 ms.
constexpr double factor = 1.0 / 60.0;
// Taken from the client's own constants, so the limits here follow the client if they change; the
// cast drops any fraction of a millisecond.
const int stallMs = int(point_publication_client::transferTimeoutMs * factor);
const int totalMs = int(point_publication_client::totalTimeoutMs * factor);

// Returned as bytes because the length matters: the slow test works out the duration of the answer
// from it. The compact form is 89 bytes.
QByteArray capabilitiesBody()
{
    return QJsonDocument(QJsonObject{{"error", false},
                                     {"success", true},
                                     {"publication_api_version", 1},
                                     {"snapshot_format_versions", QJsonArray{1}}})
        .toJson(QJsonDocument::Compact);
}

QJsonObject published()
{
    return {{"status", 200},
            {"json",
             QJsonObject{{"error", false}, {"success", true}, {"complete", true}, {"points", QJsonArray{}}}}};
}

} // namespace

class tst_sync_publication_stall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void silentRequestFails_data();
    void silentRequestFails();
    void slowButMovingSucceeds();

private:
    std::unique_ptr<delivery_peer> peer;
};

void tst_sync_publication_stall::initTestCase()
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    peer = std::make_unique<delivery_peer>();
    QVERIFY(peer->isListening());
}

void tst_sync_publication_stall::init()
{
    QVERIFY(peer->forget());
    // The factor is global to the process, so it has to be set before a client starts its timers.
    // cleanup() puts 1.0 back, and Qt Test calls that after a failed test too.
    sync_time_scale::factor = factor;
}

void tst_sync_publication_stall::cleanup()
{
    sync_time_scale::factor = 1.0;
}

void tst_sync_publication_stall::silentRequestFails_data()
{
    QTest::addColumn<QString>("silent");
    QTest::newRow("capabilities") << "getConfigurationCapabilities";
    QTest::newRow("publication") << "publishProjectConfiguration";
}

void tst_sync_publication_stall::silentRequestFails()
{
    QFETCH(QString, silent);
    const QString tag = QStringLiteral("stall-%1").arg(QTest::currentDataTag());
    // The client asks for the capabilities first. When the publication is to be the silent
    // request, this one needs a proper answer or the publication is never sent.
    if (silent != "getConfigurationCapabilities")
        QVERIFY(peer->script("getConfigurationCapabilities",
                             QJsonObject{{"status", 200}, {"body", QString::fromUtf8(capabilitiesBody())}}));
    QVERIFY(peer->script(silent, QJsonObject{{"hold", tag}, {"status", 200}, {"body", "{}"}}));

    point_publication_client client;
    QSignalSpy failed(&client, &point_publication_client::failed);
    QSignalSpy finished(&client, &point_publication_client::finished);
    // Whether the request's total deadline was still to come when it ended.
    int deadlinePending = -1;
    auto* manager = client.findChild<QNetworkAccessManager*>();
    QVERIFY(manager);
    // The deadline timer is a child of the reply and is recognised by its scaled interval. The
    // handler runs for each reply that ends, so the silent request, being the last, leaves the
    // final value. If no such timer is found the value stays -1, which differs from 0 for a timer
    // that has run out.
    connect(manager, &QNetworkAccessManager::finished, this, [&](QNetworkReply* reply) {
        for (const QTimer* timer : reply->findChildren<QTimer*>())
            if (timer->interval() == sync_time_scale::interval(point_publication_client::totalTimeoutMs))
                deadlinePending = timer->isActive() ? 1 : 0;
    });
    QElapsedTimer sincePublish;
    sincePublish.start();
    client.publish(peer->url("/sync"), project);
    QVERIFY(peer->waitForHeld(tag));
    QVERIFY(peer->pump([&] { return !failed.isEmpty() || !finished.isEmpty(); }, 20000));
    const qint64 total = sincePublish.elapsed();
    // Released only after the time is taken; an earlier release would let the answer through and
    // the request would no longer be silent.
    QVERIFY(peer->release(tag));

    QCOMPARE(failed.size(), 1);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(failed[0][0].toString(), "PUBLICATION_REQUEST_FAILED");
    QVERIFY2(failed[0][1].toString().startsWith("Configuration publication request failed (HTTP 0)"),
             qPrintable(failed[0][1].toString()));
    // The stall limit ended it, not the total deadline, whose timer was
    // still running. Qt's coarse timers may fire up to 5 % early.
    QCOMPARE(deadlinePending, 1);
    // The bound is 1000 * 9 / 10 = 900 ms. A request that fails at once, for example on a refused
    // connection, does not pass it.
    QVERIFY2(total >= stallMs * 9 / 10, qPrintable(QStringLiteral("%1 ms").arg(total)));
    QVERIFY(!client.isBusy());
}

void tst_sync_publication_stall::slowButMovingSucceeds()
{
    // About 1.4 s of answer, a byte every 16 ms: longer than the stall limit,
    // shorter than the total deadline.
    const QByteArray body = capabilitiesBody();
    // 89 bytes at 16 ms make 1424 ms, between 1300 and 1500. If the body changes length and leaves
    // this window, the test stops here, where it would otherwise no longer tell the two limits
    // apart.
    QVERIFY(body.size() * 16 > stallMs + 300 && body.size() * 16 < totalMs - 500);
    QVERIFY(peer->script("getConfigurationCapabilities",
                         QJsonObject{{"status", 200}, {"body", QString::fromUtf8(body)}, {"drip_ms", 16}}));
    QVERIFY(peer->script("publishProjectConfiguration", published()));

    point_publication_client client;
    QSignalSpy failed(&client, &point_publication_client::failed);
    QSignalSpy finished(&client, &point_publication_client::finished);
    QElapsedTimer timer;
    timer.start();
    client.publish(peer->url("/sync"), project);
    QVERIFY(peer->pump([&] { return !failed.isEmpty() || !finished.isEmpty(); }, 20000));
    // The text reads failed[0] only if there is one, since the macro may evaluate its message on
    // success as well.
    QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed[0][1].toString()));
    QCOMPARE(finished.size(), 1);
    // Confirms that the answer really outlasted the stall limit; a peer that sent it in one piece
    // would end too early.
    QVERIFY(timer.elapsed() > stallMs);
    QCOMPARE(peer->endpoints(), (QStringList{"getConfigurationCapabilities", "publishProjectConfiguration"}));
}

QTEST_GUILESS_MAIN(tst_sync_publication_stall)
#include "tst_sync_publication_stall.moc"
