// Hands the input to a measuring point's configuration link as the answer of
// the publication service to getPointPublication, the way a real publication
// arrives: over HTTP from a peer on 127.0.0.1, then the answer's checks, the
// Base64 text, the digest, the publication's own checks, the revision
// directory written and the publication stored and prepared.
//
// The first byte chooses what the rest is. Even: the whole JSON answer, so
// the answer's members, the Base64 and the digest are the input's. Odd: the
// publication document alone, which the target wraps in a valid answer (its
// Base64, its SHA-256 digest, its "state" when that is one of the three, and
// revision 7), so the document's checks and the files it yields are reached.
//
// Set-up once per process: the peer and a private temporary folder (in
// /dev/shm when there is one: every revision is flushed file by file). Each
// input gets a client of its own, bound to the folder's work directory, as a
// point that starts again does: its initialize() checks what the inputs
// before left applied. A prepared publication is committed at once, as the
// point's owner does, which prunes every other revision; after each input the
// applied publication, when there is one, must still read back whole from
// the database and its directory: a refused input loses nothing stored.
//
// The client is deleted before the input returns: its network manager then
// ends its HTTP thread (an aborted request or a probe may still be under way
// there). No such thread may outlive the input: libFuzzer ends the process
// after the last input, and the function-local statics of Qt's network code
// (made by that thread) are destroyed then, before any static of this file.
//
// Bounds per input: the input's length (-max_len) bounds the answer, the
// publication and the files written (one revision kept besides the applied
// one); each input's exchange is stopped after 2 s.

#include "fuzz_support.h"
#include "kvrd/data/sync/point_config_client.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using kvrd::data::sync::point_config_client;

const QUuid project = QUuid::fromString(QStringLiteral("{6f1c2b7e-2a55-4d0e-9a83-0c5d1f7e9b11}"));
const QUuid point = QUuid::fromString(QStringLiteral("{b3e8d4a0-7c1f-4e62-8d35-5a9f0e2c6d47}"));

QByteArray answer;
bool waitAsked = false;

QByteArray response(const char* status, const QByteArray& body)
{
    return QByteArray("HTTP/1.1 ") + status +
           "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Answers a request once its head is in: the publication with `answer`, a
// long poll with 204 (noted: the client took the answer as its applied one),
// anything else (the URL probe) with an empty 200.
void serve(QTcpSocket* socket)
{
    auto* held = new QByteArray();
    QObject::connect(socket, &QObject::destroyed, [held] { delete held; });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, held] {
        *held += socket->readAll();
        if (!held->contains("\r\n\r\n"))
            return;
        const QByteArray line = held->left(held->indexOf("\r\n"));
        held->clear();
        if (line.contains("/getPointPublication?")) {
            socket->write(response("200 OK", answer));
        } else if (line.contains("/waitPointPublication?")) {
            waitAsked = true;
            socket->write(response("204 No Content", QByteArray()));
        } else {
            socket->write(response("200 OK", QByteArray()));
        }
        socket->disconnectFromHost();
    });
}

// The answer that carries `document` as a valid publication.
QByteArray wrapped(const QByteArray& document)
{
    QString state = QJsonDocument::fromJson(document).object().value(QLatin1String("state")).toString();
    if (state != QLatin1String("INCOMPLETE") && state != QLatin1String("DELETED"))
        state = QStringLiteral("ACTIVE");
    const QJsonObject object{
        {"success", true},
        {"error", false},
        {"project_uuid", project.toString()},
        {"point_uuid", point.toString()},
        {"revision", "7"},
        {"state", state},
        {"digest",
         QString::fromLatin1(QCryptographicHash::hash(document, QCryptographicHash::Sha256).toHex())},
        {"snapshot_format_version", 1},
        {"publication_utf8_base64", QString::fromLatin1(document.toBase64())}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

struct fixture
{
    QTemporaryDir folder;
    QTcpServer peer;
    QString url;
    bool prepared = false;
    bool deferred = false;
    // FUZZ_CONFIG_TRACE=1 prints the client's diagnostics, for making seeds.
    const bool trace = qEnvironmentVariableIntValue("FUZZ_CONFIG_TRACE") == 1;

    fixture() : folder(temporaryTemplate())
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        if (!folder.isValid() || !peer.listen(QHostAddress::LocalHost)) {
            std::fprintf(stderr, "fuzz_point_publication: no folder or peer\n");
            std::abort();
        }
        QObject::connect(&peer, &QTcpServer::newConnection, &peer, [this] {
            while (QTcpSocket* socket = peer.nextPendingConnection())
                serve(socket);
        });
        url = QStringLiteral("http://127.0.0.1:%1/config").arg(peer.serverPort());
    }

    // The input's client over the work directory, which must initialize.
    std::unique_ptr<point_config_client> client()
    {
        auto made = std::make_unique<point_config_client>();
        QString error;
        if (!made->initialize(folder.filePath(QStringLiteral("work")), project, point, &error)) {
            std::fprintf(stderr, "fuzz_point_publication: the client does not initialize: %s\n",
                         qPrintable(error));
            std::abort();
        }
        made->configureTimeouts(2000, 1000, 1000);
        QObject::connect(made.get(), &point_config_client::publicationPrepared, [this] { prepared = true; });
        QObject::connect(made.get(), &point_config_client::diagnostic, [this](const QString& line) {
            if (line.contains(QLatin1String("request deferred")))
                deferred = true;
            if (trace)
                std::fprintf(stderr, "diagnostic: %s\n", qPrintable(line));
        });
        return made;
    }

    static QString temporaryTemplate()
    {
        const QString memory = QStringLiteral("/dev/shm");
        const QString base =
            QFileInfo(memory).isDir() && QFileInfo(memory).isWritable() ? memory : QDir::tempPath();
        return base + QStringLiteral("/fuzz_point_publication-XXXXXX");
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Replies and sockets are freed in later turns of the event loop, so
    // libFuzzer's leak check per input would scan after every input.
    // The client logs every answer it refuses.
    return kvrd_fuzz::noLeakCheck(argc, argv, kvrd_fuzz::quiet);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvrd_fuzz::application("fuzz_point_publication");
    static fixture f;

    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    answer = data[0] % 2 == 0 ? rest : wrapped(rest);
    waitAsked = false;
    f.prepared = false;
    f.deferred = false;

    std::unique_ptr<point_config_client> client = f.client();
    client->start(f.url);
    QElapsedTimer clock;
    clock.start();
    while (!f.prepared && !f.deferred && !waitAsked && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    client->stop();

    QString error;
    if (f.prepared && !client->commitPrepared(&error)) {
        std::fprintf(stderr, "fuzz_point_publication: a prepared publication did not commit: %s\n",
                     qPrintable(error));
        std::abort();
    }
    if (client->appliedRevision() != QLatin1String("0") &&
        client->appliedState() != QLatin1String("DELETED")) {
        client->appliedPointOptions(&error);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "fuzz_point_publication: the applied publication no longer reads back: %s\n",
                         qPrintable(error));
            std::abort();
        }
    }
    kvrd_fuzz::settle();
    // Its network manager waits for its HTTP thread here.
    client.reset();
    kvrd_fuzz::settle();
    return 0;
}
