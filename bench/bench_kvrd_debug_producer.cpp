// The debug producer client's delivery road: 480 collector records through
// `enqueue` (numbering, bounds, record building and cost) and the pump (batches
// of 32 as "append" messages, one in flight) to a scripted service on loopback
// that acknowledges every batch at once, until the last ack is taken. Next to
// its floor in the same binary: writing the same 480 line records once as
// compact JSON. Timers are scaled so that the 25 ms pump coalescing does not
// dominate; the loopback WebSocket framing on both sides and the scripted
// service's own parsing and answers are part of the road.
#include "../kvrd/data/sync/sync_time_scale.h"
#include "../kvrd/tests/websocket_test_peer.h"
#include "bench_floor.h"

#include <kvrd/data/sync/debug_producer_client.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QUuid>

#include <benchmark/benchmark.h>

namespace {

using kvrd::data::sync::debug_producer_client;
using kvrd_test::websocket_test_peer;

// 15 batches: with the last ack of a round still on its way, the queue of 512
// lines takes the next round whole.
constexpr int batch_records = 480;

QJsonArray collectorLines()
{
    QJsonArray out;
    for (int i = 0; i < batch_records; ++i)
        out.append(QJsonObject{
            {"text", QStringLiteral("12:30:05 [SYNC][CONFIG] publication %1 applied in 17 ms").arg(i)},
            {"severity", "info"},
            {"category", "default"},
            {"timestamp", "2026-12-19T12:30:05.123Z"}});
    return out;
}

// A debug service that welcomes and acknowledges at once; counts acked lines.
struct instant_service
{
    websocket_test_peer peer;
    qint64 acknowledged = 0;
    QEventLoop* waiting = nullptr;
    qint64 target = 0;

    instant_service()
    {
        peer.onText = [this](int connection, const websocket_test_peer::message& m) {
            const QString type = m.type();
            if (type == "hello") {
                peer.sendJson(
                    connection,
                    {{"type", "welcome"},
                     {"version", 1},
                     {"role", "producer"},
                     {"serverEpoch", "epoch-1"},
                     {"projectUuid", m.json.value("projectUuid")},
                     {"resumeToken", QString(48, u'a')},
                     {"acceptedProducerSequence", 0},
                     {"session", QJsonObject{{"sessionId", "session-1"},
                                             {"projectUuid", m.json.value("projectUuid")},
                                             {"pointUuid", m.json.value("pointUuid")},
                                             {"state", "online"}}},
                     {"limits",
                      QJsonObject{{"maxBatchLines", 32}, {"maxPayload", 1048576}, {"paused", false}}}});
            } else if (type == "append") {
                const QJsonArray lines = m.json.value("lines").toArray();
                peer.sendJson(connection,
                              {{"type", "ack"},
                               {"version", 1},
                               {"serverEpoch", "epoch-1"},
                               {"requestId", m.json.value("requestId")},
                               {"sessionId", "session-1"},
                               {"acceptedProducerSequence", lines.last().toObject().value("sequence")},
                               {"stored", lines.size()},
                               {"discarded", 0},
                               {"paused", false}});
                acknowledged += lines.size();
                if (waiting && acknowledged >= target)
                    waiting->quit();
            }
        };
        peer.start();
    }
};

void BM_serialise_floor(benchmark::State& state)
{
    QJsonArray records = collectorLines();
    for (int i = 0; i < records.size(); ++i) {
        QJsonObject record = records[i].toObject();
        record["sequence"] = i + 1;
        records[i] = record;
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const QJsonValue& record : std::as_const(records)) {
            const QByteArray json = QJsonDocument(record.toObject()).toJson(QJsonDocument::Compact);
            benchmark::DoNotOptimize(json.constData());
        }
    }
    g_floorNs["serialise"] = nsPerIteration(t0, state);
    state.SetItemsProcessed(state.iterations() * batch_records);
}
BENCHMARK(BM_serialise_floor)->Unit(benchmark::kMicrosecond);

void BM_enqueue_to_ack(benchmark::State& state)
{
    kvrd::data::sync::sync_time_scale::factor = 0.01;
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    instant_service service;
    debug_producer_client client;
    QEventLoop loop;
    bool failed = false;
    QObject::connect(&client, &debug_producer_client::diagnostic, &loop, [&](const QString& text) {
        if (text != QLatin1String("The debug connection to sync is established.")) {
            failed = true;
            qWarning("%s", qPrintable(text));
        }
        loop.quit();
    });
    client.start(service.peer.baseUrl(), QUuid::createUuid(), QUuid::createUuid(), {});
    loop.exec();
    service.waiting = &loop;
    const QJsonArray lines = collectorLines();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        service.target = service.acknowledged + batch_records;
        client.enqueue(lines);
        loop.exec();
        if (failed) {
            state.SkipWithError("the producer reported a failure");
            break;
        }
    }
    const double ns = nsPerIteration(t0, state);
    state.SetItemsProcessed(state.iterations() * batch_records);
    setRatio(state, "serialise", ns);
    client.stop();
}
BENCHMARK(BM_enqueue_to_ack)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
