#pragma once
// An in-memory results server on the scripted HTTP peer, and helpers that
// make the two files of a result and their metadata.

#include "http_test_peer.h"

#include <kvrd/data/sync/result_transfer_client.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QMap>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QString>
#include <QTest>
#include <QUrlQuery>

namespace kvrd_test {

inline QByteArray sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Deterministic bytes that differ at every offset pattern the tests look at.
inline QByteArray pattern(qint64 size, char seed)
{
    QByteArray out(size, Qt::Uninitialized);
    quint32 state = quint32(seed) * 2654435761u + 1;
    for (qint64 i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        out[i] = char(state >> 24);
    }
    return out;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The metadata of one result: sizes and digests of both files.
inline QJsonObject resultMetadata(const QByteArray& result, const QByteArray& debug,
                                  const QString& content = QStringLiteral("content-1"))
{
    return QJsonObject{{"result_uuid", "result-1"},
                       {"content_uuid", content},
                       {"result_size", double(result.size())},
                       {"debug_size", double(debug.size())},
                       {"result_sha256", QString::fromLatin1(sha256Hex(result))},
                       {"debug_sha256", QString::fromLatin1(sha256Hex(debug))},
                       {"point_name", "Pump 3"}};
}

// The results protocol below a base path, kept in memory.
class results_test_server
{
public:
    struct upload_state
    {
        QJsonObject manifest;
        QByteArray result;
        QByteArray debug;
        QString state = QStringLiteral("RECEIVING");
    };
    struct stored_result
    {
        QJsonObject metadata;
        QByteArray result;
        QByteArray debug;
    };

    QString base = QStringLiteral("/api");
    QMap<QString, upload_state> uploads;
    QMap<QString, stored_result> results;

    static QByteArray tag(const QJsonObject& metadata, const QString& kind)
    {
        return '"' + metadata.value("content_uuid").toString().toLatin1() + ':' + kind.toLatin1() + ':' +
               metadata.value(kind + "_sha256").toString().toLatin1() + '"';
    }

    static QJsonObject status(const upload_state& upload)
    {
        return {{"content_uuid", upload.manifest.value("content_uuid")},
                {"state", upload.state},
                {"result_offset", double(upload.result.size())},
                {"debug_offset", double(upload.debug.size())}};
    }

    http_response handle(const http_request& request)
    {
        const QString prefix = base + QStringLiteral("/results");
        const QString path = QString::fromUtf8(request.path);
        if (!path.startsWith(prefix))
            return http_response::json({{"message", "unknown path"}}, 404);
        const QStringList parts = path.mid(prefix.size()).split('/', Qt::SkipEmptyParts);
        const QByteArray& method = request.method;

        if (parts.value(0) == "uploads") {
            if (method == "POST" && parts.size() == 1) {
                const QJsonObject manifest = QJsonDocument::fromJson(request.body).object();
                const QString id = manifest.value("upload_uuid").toString();
                if (id.isEmpty())
                    return http_response::json({{"message", "no upload_uuid"}}, 400);
                if (!uploads.contains(id))
                    uploads[id].manifest = manifest;
                return http_response::json({{"upload_uuid", id}}, 201);
            }
            if (!uploads.contains(parts.value(1)))
                return http_response::json({{"message", "no such upload"}}, 404);
            upload_state& upload = uploads[parts.value(1)];
            if (method == "GET" && parts.size() == 2)
                return http_response::json(status(upload));
            if (method == "PUT" && parts.size() == 3 && (parts[2] == "result" || parts[2] == "debug")) {
                QByteArray& held = parts[2] == "result" ? upload.result : upload.debug;
                const qint64 offset =
                    QUrlQuery(QString::fromLatin1(request.query)).queryItemValue("offset").toLongLong();
                if (offset != held.size())
                    return http_response::json({{"message", "offset mismatch"}}, 409);
                held += request.body;
                return http_response::json({{"received", double(request.bodySize)}});
            }
            if (method == "POST" && parts.size() == 3 && parts[2] == "commit") {
                const QJsonObject& m = upload.manifest;
                if (sha256Hex(upload.result) != m.value("result_sha256").toString().toLatin1() ||
                    sha256Hex(upload.debug) != m.value("debug_sha256").toString().toLatin1())
                    return http_response::json({{"message", "digest mismatch"}}, 422);
                upload.state = QStringLiteral("COMMITTED");
                QJsonObject receipt = status(upload);
                receipt.insert("result_uuid", m.value("result_uuid"));
                receipt.insert("source_may_be_deleted", true);
                return http_response::json(receipt);
            }
            return http_response::json({{"message", "bad upload request"}}, 400);
        }

        if (method != "GET" || parts.isEmpty() || !results.contains(parts[0]))
            return http_response::json({{"message", "no such result"}}, 404);
        const stored_result& stored = results[parts[0]];
        if (parts.size() == 1)
            return http_response::json(stored.metadata);
        if (parts.size() != 3 || parts[1] != stored.metadata.value("content_uuid").toString() ||
            (parts[2] != "result" && parts[2] != "debug"))
            return http_response::json({{"message", "no such file"}}, 404);
        const QString kind = parts[2];
        const QByteArray& bytes = kind == "result" ? stored.result : stored.debug;
        if (request.header("If-Match") != tag(stored.metadata, kind))
            return http_response::json({{"message", "identity changed"}}, 412);
        http_response out;
        out.setHeader("ETag", tag(stored.metadata, kind));
        out.setHeader("Content-Type", "application/octet-stream");
        const QByteArray range = request.header("Range");
        if (!range.startsWith("bytes=") || !range.endsWith('-')) {
            out.body = bytes;
            return out;
        }
        const qint64 from = range.mid(6, range.size() - 7).toLongLong();
        if (from >= bytes.size())
            return http_response::json({{"message", "range"}}, 416);
        out.status = 206;
        out.body = bytes.mid(from);
        out.setHeader("Content-Range", "bytes " + QByteArray::number(from) + '-' +
                                           QByteArray::number(bytes.size() - 1) + '/' +
                                           QByteArray::number(bytes.size()));
        return out;
    }
};

// The peer with the in-memory server behind it, and the client's signals.
struct transfer_fixture
{
    http_test_peer peer;
    results_test_server server;
    kvrd::data::sync::result_transfer_client client;
    QSignalSpy progress{&client, &kvrd::data::sync::result_transfer_client::progress};
    QSignalSpy finished{&client, &kvrd::data::sync::result_transfer_client::finished};
    QSignalSpy failed{&client, &kvrd::data::sync::result_transfer_client::failed};

    transfer_fixture()
    {
        peer.handler = [this](const http_request& request) {
            return server.handle(request);
        };
        QVERIFY(peer.start());
    }
    QUrl serverUrl() const { return peer.url(server.base + '/'); }

    // Waits for `finished` or `failed`; false after the bound.
    bool wait(int ms = 20000)
    {
        return QTest::qWaitFor([this] { return !finished.isEmpty() || !failed.isEmpty(); }, ms);
    }
    QString failure() const
    {
        return failed.isEmpty() ? QString()
                                : failed.first().at(0).toString() + ": " + failed.first().at(1).toString();
    }
    QStringList stages() const
    {
        QStringList out;
        for (const auto& row : progress)
            out.append(row.at(2).toString());
        return out;
    }
    QList<http_request> requests(const QByteArray& method, const QString& pathPart = QString()) const
    {
        QList<http_request> out;
        for (const auto& request : peer.log)
            if (request.method == method && QString::fromUtf8(request.path).contains(pathPart))
                out.append(request);
        return out;
    }
};

} // namespace kvrd_test
