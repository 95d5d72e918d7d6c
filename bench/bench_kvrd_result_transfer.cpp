// The result transfer client on 256 MiB over loopback, each road next to its
// floor in the same binary:
//   download: the client's metadata request, ranged GET into "result.part",
//             SHA-256 verification on its worker thread and rename, next to a
//             raw QTcpSocket GET of the same bytes into a file followed by
//             QCryptographicHash over that file;
//   upload:   the client's 8 MiB blocks with status requests and the commit,
//             next to one raw POST of the same bytes.
// The scripted peer of the tests runs on a thread of its own; it hashes every
// request body it receives, for the client and for the floor alike, and the
// commit hashes the whole upload once more on the server side.
#include "../kvrd/tests/tst_result_transfer_support.h"
#include "bench_peer_thread.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <memory>

namespace {

using kvrd::data::sync::result_transfer_client;
using namespace kvrd_test;

constexpr qint64 result_bytes = qint64(256) << 20;

const QByteArray& resultBytes()
{
    static const QByteArray bytes = pattern(result_bytes, 'R');
    return bytes;
}
const QByteArray debug_bytes = QByteArrayLiteral("{}");

// The peer with the in-memory results server, on its own thread.
struct results_peer
{
    bench_peer_thread thread{[](http_test_peer& peer) {
        auto server = std::make_shared<results_test_server>();
        peer.body_cap = result_bytes + 1;
        server->results["result-1"] = {resultMetadata(resultBytes(), debug_bytes), resultBytes(),
                                       debug_bytes};
        peer.handler = [server](const http_request& request) {
            return server->handle(request);
        };
        // Nothing is kept between requests but the server's own state; a
        // committed upload is dropped at once.
        peer.tweak = [&peer, server](const http_request& request, http_response&, int) {
            peer.log.clear();
            if (request.path.endsWith("/commit"))
                server->uploads.clear();
        };
    }};
    QUrl base = thread.url(results_test_server().base + '/');
};

results_peer* peer = nullptr;

// Runs the client until it ends; false on a failure.
bool runClient(result_transfer_client& client, const std::function<void()>& start)
{
    QEventLoop loop;
    bool ok = false;
    auto a = QObject::connect(&client, &result_transfer_client::finished, &loop, [&] {
        ok = true;
        loop.quit();
    });
    auto b = QObject::connect(&client, &result_transfer_client::failed, &loop,
                              [&](const QString& code, const QString& message) {
                                  qWarning("transfer failed: %s %s", qPrintable(code), qPrintable(message));
                                  loop.quit();
                              });
    start();
    if (client.isRunning())
        loop.exec();
    QObject::disconnect(a);
    QObject::disconnect(b);
    return ok;
}

void BM_download_client(benchmark::State& state)
{
    result_transfer_client client;
    const QJsonObject caller{{"result_uuid", "result-1"}, {"content_uuid", "content-1"}};
    for (auto _ : state) {
        QTemporaryDir dir;
        if (!runClient(client, [&] { client.download(peer->base, caller, dir.path()); })) {
            state.SkipWithError("download failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * result_bytes);
}

// Reads an HTTP answer of known framing from a blocking socket: the head,
// then Content-Length bytes, each piece handed to sink.
bool readAnswer(QTcpSocket& socket, const std::function<void(const QByteArray&)>& sink)
{
    QByteArray buffer;
    qsizetype end = -1;
    while ((end = buffer.indexOf("\r\n\r\n")) < 0) {
        if (!socket.waitForReadyRead(30000))
            return false;
        buffer += socket.readAll();
    }
    const qsizetype mark = buffer.toLower().indexOf("content-length:");
    const qint64 length =
        buffer.mid(mark + 15, buffer.indexOf("\r\n", mark) - mark - 15).trimmed().toLongLong();
    QByteArray first = buffer.mid(end + 4);
    qint64 left = length - first.size();
    sink(first);
    while (left > 0) {
        if (!socket.bytesAvailable() && !socket.waitForReadyRead(30000))
            return false;
        const QByteArray piece = socket.read(std::min<qint64>(left, 1 << 20));
        left -= piece.size();
        sink(piece);
    }
    return true;
}

void BM_download_floor(benchmark::State& state)
{
    const QByteArray tag = results_test_server::tag(resultMetadata(resultBytes(), debug_bytes), "result");
    for (auto _ : state) {
        QTemporaryDir dir;
        QFile file(dir.filePath("result.json"));
        file.open(QIODevice::WriteOnly);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, peer->base.port());
        socket.waitForConnected();
        socket.write("GET " + peer->base.path().toLatin1() +
                     "results/result-1/content-1/result HTTP/1.1\r\n" +
                     "Host: 127.0.0.1\r\nIf-Match: " + tag + "\r\n\r\n");
        if (!readAnswer(socket, [&](const QByteArray& piece) { file.write(piece); })) {
            state.SkipWithError("raw read failed");
            break;
        }
        file.close();
        file.open(QIODevice::ReadOnly);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&file);
        benchmark::DoNotOptimize(hash.result());
    }
    state.SetBytesProcessed(state.iterations() * result_bytes);
}

void BM_upload_client(benchmark::State& state)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("result.json"), resultBytes());
    writeFile(dir.filePath("debug.json"), debug_bytes);
    result_transfer_client client;
    for (auto _ : state) {
        QJsonObject manifest = resultMetadata(resultBytes(), debug_bytes);
        manifest.insert("upload_uuid", QUuid::createUuid().toString(QUuid::WithoutBraces));
        if (!runClient(client, [&] { client.upload(peer->base, manifest, dir.path()); })) {
            state.SkipWithError("upload failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * result_bytes);
}

void BM_upload_floor(benchmark::State& state)
{
    const QByteArray& bytes = resultBytes();
    for (auto _ : state) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, peer->base.port());
        socket.waitForConnected();
        // The peer answers 404 to an unknown path, after reading the whole body.
        socket.write("POST " + peer->base.path().toLatin1() + "raw HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                     "Content-Type: application/octet-stream\r\nContent-Length: " +
                     QByteArray::number(bytes.size()) + "\r\n\r\n");
        socket.write(bytes);
        while (socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(30000);
        if (!readAnswer(socket, [](const QByteArray&) {})) {
            state.SkipWithError("raw post failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * result_bytes);
}

BENCHMARK(BM_download_client)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_download_floor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_upload_client)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_upload_floor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    resultBytes();
    results_peer thread;
    peer = &thread;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    peer = nullptr;
    return 0;
}
