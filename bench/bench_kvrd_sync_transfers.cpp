// The sync request's recording transfers on 256 MiB over loopback, each next
// to its floor in the same binary:
//   download (plain and verified): GET into the point's folder through a save
//             file, next to a raw QTcpSocket GET of the same bytes into a QFile;
//   upload:   the multipart POST of the point's file, next to one raw POST of
//             the same bytes read from the same file.
// The tests' HTTP peer runs on a thread of its own and keeps nothing between
// requests.
#include "../kvrd/tests/sync_test_support.h"
#include "bench_floor.h"
#include "bench_peer_thread.h"

#include <kvrd/data/sync/r_project.h>
#include <kvrd/data/sync/sync_task.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QTcpSocket>

#include <memory>

namespace {

using kvrd::data::sync::sync_task;
using namespace kvrd_test;

constexpr qint64 file_bytes = qint64(256) << 20;

const QByteArray& fileBytes()
{
    static const QByteArray bytes = [] {
        QByteArray out(file_bytes, Qt::Uninitialized);
        for (qint64 i = 0; i < file_bytes; ++i)
            out[i] = char((i * 131) ^ (i >> 11));
        return out;
    }();
    return bytes;
}

// Every GET is answered with the file, every POST with success; nothing is
// kept between requests.
void setUpPeer(http_test_peer& peer)
{
    peer.body_cap = file_bytes + (1 << 20);
    peer.handler = [](const http_request& request) {
        if (request.method == "GET") {
            http_response out;
            out.body = fileBytes();
            return out;
        }
        return http_response::json({{"success", true}, {"error", false}});
    };
    peer.tweak = [&peer](const http_request&, http_response&, int) {
        peer.log.clear();
    };
}

bench_peer_thread* peer = nullptr;

struct project_fixture
{
    project_fixture() : container(recorded.get(), nullptr)
    {
        recorded.get()->syncURL = QStringLiteral("http://127.0.0.1:%1/api").arg(peer->port);
        QDir().mkpath(recorded.pointFolder(0));
        QFile file(recorded.pointFolder(0) + "up.wav");
        file.open(QIODevice::WriteOnly);
        file.write(fileBytes());
        recorded.get()->localStorage->_ensureMigrationQueue();
    }
    QString point() const { return recorded.content.pointUuids.at(0).toString(); }
    sync_test::recorded_project recorded;
    kvrd::data::sync::r_project container;
};

project_fixture* fixture = nullptr;

bool runTask(sync_task::taskType type, const QJsonObject& options)
{
    auto* task = new sync_task(type, &fixture->container, nullptr);
    task->options = options;
    QEventLoop loop;
    bool ok = false;
    QObject::connect(task, &sync_task::taskFinished, &loop, [&] { ok = true; });
    QObject::connect(task, &QObject::destroyed, &loop, &QEventLoop::quit);
    task->start();
    loop.exec();
    return ok;
}

void download(benchmark::State& state, bool verified, const char* name)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!runTask(sync_task::DOWNLOAD_RECORD, {{"point_uuid", fixture->point()},
                                                  {"verifiedDownload", verified},
                                                  {"source", "r.wav"},
                                                  {"target", "down.wav"},
                                                  {"expectedSize", double(file_bytes)}})) {
            state.SkipWithError("download failed");
            return;
        }
    }
    setRatio(state, name, nsPerIteration(t0, state));
    state.SetBytesProcessed(state.iterations() * file_bytes);
}

void BM_download_floor(benchmark::State& state)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QFile file(fixture->recorded.pointFolder(0) + "floor.wav");
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(peer->port));
        socket.waitForConnected();
        socket.write("GET /api/records/r.wav HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray head;
        qint64 left = -1;
        while (left != 0) {
            if (!socket.bytesAvailable() && !socket.waitForReadyRead(30000)) {
                state.SkipWithError("raw read failed");
                return;
            }
            QByteArray piece = socket.readAll();
            if (left < 0) {
                head += piece;
                const qsizetype end = head.indexOf("\r\n\r\n");
                if (end < 0)
                    continue;
                const qsizetype mark = head.toLower().indexOf("content-length:");
                left = head.mid(mark + 15, head.indexOf("\r\n", mark) - mark - 15).trimmed().toLongLong();
                piece = head.mid(end + 4);
            }
            file.write(piece);
            left -= piece.size();
        }
    }
    g_floorNs["download"] = nsPerIteration(t0, state);
    state.SetBytesProcessed(state.iterations() * file_bytes);
}

void BM_download_plain(benchmark::State& state)
{
    download(state, false, "download");
}
void BM_download_verified(benchmark::State& state)
{
    download(state, true, "download");
}

void BM_upload_floor(benchmark::State& state)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QFile file(fixture->recorded.pointFolder(0) + "up.wav");
        file.open(QIODevice::ReadOnly);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(peer->port));
        socket.waitForConnected();
        socket.write("POST /api/raw HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n"
                     "Content-Length: " +
                     QByteArray::number(file.size()) + "\r\n\r\n");
        while (!file.atEnd()) {
            socket.write(file.read(1 << 20));
            while (socket.bytesToWrite() > (4 << 20))
                socket.waitForBytesWritten(30000);
        }
        while (socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(30000);
        if (!socket.waitForReadyRead(30000)) {
            state.SkipWithError("raw post failed");
            return;
        }
    }
    g_floorNs["upload"] = nsPerIteration(t0, state);
    state.SetBytesProcessed(state.iterations() * file_bytes);
}

void BM_upload(benchmark::State& state)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!runTask(sync_task::UPLOAD_RECORD, {{"point_uuid", fixture->point()},
                                                {"record_uuid", "{r}"},
                                                {"file_name", "up.wav"},
                                                {"link", "l"}})) {
            state.SkipWithError("upload failed");
            return;
        }
    }
    setRatio(state, "upload", nsPerIteration(t0, state));
    state.SetBytesProcessed(state.iterations() * file_bytes);
}

BENCHMARK(BM_download_floor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_download_plain)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_download_verified)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_upload_floor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_upload)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    fileBytes();
    bench_peer_thread thread(setUpPeer);
    peer = &thread;
    {
        project_fixture project;
        fixture = &project;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        fixture = nullptr;
    }
    peer = nullptr;
    return 0;
}
