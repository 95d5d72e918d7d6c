// Answers every request of a result upload and then of a result download
// with the input, as the raw bytes of one HTTP response from the results
// server (status line, headers, body), the way the client reads a real
// server: the upload's creation, status and commit answers and its receipt,
// the download's metadata and the files' ranges, ETags and Retry-After.
//
// Set-up once per process: a peer on 127.0.0.1 that reads each request (head
// and Content-Length body) and writes the input before it closes the
// connection, a private temporary folder with the two files of a result, and
// the valid manifest and metadata of that result. The download folder is
// emptied after each input, so no ".part" file carries over.
//
// Bounds per input: the input's length (-max_len) bounds every answer; the
// client's timers run at 1/10000 of their time (its 86400 s Retry-After cap
// becomes 8.6 s) and each transfer is stopped after 2 s, so an input costs at
// most 4 s and the files written at most the input's length per request.

#include "fuzz_support.h"
#include "kvrd/data/sync/result_transfer_client.h"
#include "sync_time_scale.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using kvrd::data::sync::result_transfer_client;

QByteArray answer;

// Answers each complete request of a connection with `answer` and closes.
void serve(QTcpSocket* socket)
{
    auto* held = new QByteArray();
    QObject::connect(socket, &QObject::destroyed, [held] { delete held; });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, held] {
        *held += socket->readAll();
        const qsizetype end = held->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        qint64 length = 0;
        for (const QByteArray& line : held->left(end).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.toLower().startsWith("content-length:"))
                length = trimmed.mid(15).trimmed().toLongLong();
        }
        if (held->size() < end + 4 + length)
            return;
        held->clear();
        socket->write(answer);
        socket->disconnectFromHost();
    });
}

struct fixture
{
    QTemporaryDir folder;
    QTcpServer peer;
    QUrl server;
    QJsonObject manifest;
    QJsonObject metadata;
    QString uploads;
    QString downloads;

    fixture()
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        kvrd::data::sync::sync_time_scale::factor = 0.0001;
        if (!folder.isValid() || !peer.listen(QHostAddress::LocalHost)) {
            std::fprintf(stderr, "fuzz_result_transfer: no folder or no peer\n");
            std::abort();
        }
        QObject::connect(&peer, &QTcpServer::newConnection, &peer, [this] {
            while (QTcpSocket* socket = peer.nextPendingConnection())
                serve(socket);
        });
        server = QUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(peer.serverPort()));
        uploads = folder.filePath(QStringLiteral("up"));
        downloads = folder.filePath(QStringLiteral("down"));
        QDir().mkpath(uploads);
        const QByteArray result = QByteArrayLiteral("{\"result\":1}\n");
        const QByteArray debug = QByteArrayLiteral("{}\n");
        write(uploads + QStringLiteral("/result.json"), result);
        write(uploads + QStringLiteral("/debug.json"), debug);
        metadata = QJsonObject{{"result_uuid", "result-1"},
                               {"content_uuid", "content-1"},
                               {"result_size", double(result.size())},
                               {"debug_size", double(debug.size())},
                               {"result_sha256", sha256(result)},
                               {"debug_sha256", sha256(debug)}};
        manifest = metadata;
        manifest.insert("upload_uuid", "upload-1");
    }

    static QString sha256(const QByteArray& bytes)
    {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            std::abort();
    }
};

// Runs the transfer until it reports or 2 s have passed.
template <typename Start>
void run(result_transfer_client& client, Start start)
{
    bool done = false;
    const auto finished = QObject::connect(&client, &result_transfer_client::finished, [&] { done = true; });
    const auto failed = QObject::connect(&client, &result_transfer_client::failed, [&] { done = true; });
    start();
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    client.stop();
    QObject::disconnect(finished);
    QObject::disconnect(failed);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The network objects are freed in later turns of the event loop, so
    // libFuzzer's leak check per input would scan after every input.
    return kvrd_fuzz::noLeakCheck(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvrd_fuzz::application("fuzz_result_transfer");
    static fixture f;

    answer = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    // One client for the process: its network access manager keeps a thread.
    static result_transfer_client client;
    run(client, [&] { client.upload(f.server, f.manifest, f.uploads); });
    run(client, [&] { client.download(f.server, f.metadata, f.downloads); });
    QDir(f.downloads).removeRecursively();
    kvrd_fuzz::settle();
    return 0;
}
