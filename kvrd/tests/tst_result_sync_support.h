/*
 * Answers the sync service's HTTP requests from memory and gives each test a project whose sync
 * URL points at that peer. The server handles listing and deletion itself, hands every other
 * request to the transfer tests' server and then extends the receipts of committed uploads. A
 * result lives in two places, `records` for listing and `transfer.results` for download, and
 * adding, committing and deleting change both together. The spies record only what is emitted
 * after they are built, so they must exist before the action under test.
 */
#pragma once
// Fixtures of the result sync service tests: a project folder with its
// database and one point, and the results server on the scripted HTTP peer,
// extended by the listing, counts and deletion endpoints that the service
// uses and by the "source_delete_safe" flag of upload receipts.

#include "tst_result_local_store_support.h"
#include "tst_result_transfer_support.h"

#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/sync/result_sync_service.h>

#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QUrlQuery>

#include <memory>

namespace result_sync_test {

using kvrd::data::sync::result_sync_service;
using kvrd_test::http_request;
using kvrd_test::http_response;

inline const QString project_uuid = QStringLiteral("{11111111-2222-4333-8444-555555555555}");
inline const QString point_uuid = QStringLiteral("{00000000-0000-4000-8000-000000000001}");
inline const QString object_uuid = QStringLiteral("{00000000-0000-4000-8000-00000000000a}");

// Going through QUuid also normalises the text: hex digits come out in lower case. Text that does
// not parse gives the all-zero UUID, not an empty string.
inline QString bare(const QString& uuid)
{
    return QUuid::fromString(uuid).toString(QUuid::WithoutBraces);
}

// The results protocol of the transfer tests plus GET "/results" (pages of
// `records`, "limit" per page, cursors "p" + offset), DELETE
// "/results/<uuid>?content_uuid=" and committed uploads listed as records.
class results_sync_server
{
public:
    kvrd_test::results_test_server transfer;
    QList<QJsonObject> records; // the server's results, in listing order
    // Read anew for each answer, so a test may change it between two requests.
    bool deleteSafe = true;     // "source_delete_safe" of committed uploads
    QList<QUrlQuery> listings;  // queries of GET "/results", in order

    // A result the server holds, downloadable, from a local record's fields.
    QJsonObject add(QJsonObject record, const QByteArray& result, const QByteArray& debug)
    {
        record.remove(QStringLiteral("local_id"));
        record.remove(QStringLiteral("sync_state"));
        // Identifiers already present are kept, so a test can let the server hold the very result
        // that a local row describes.
        if (!record.contains(QStringLiteral("result_uuid")))
            record.insert("result_uuid", QUuid::createUuid().toString(QUuid::WithoutBraces));
        if (!record.contains(QStringLiteral("content_uuid")))
            record.insert("content_uuid", QUuid::createUuid().toString(QUuid::WithoutBraces));
        // Sizes and digests are computed from the bytes passed in and overwrite what the record
        // said, so the metadata matches the bodies.
        record.insert("result_size", double(result.size()));
        record.insert("debug_size", double(debug.size()));
        record.insert("result_sha256", QString::fromLatin1(kvrd_test::sha256Hex(result)));
        record.insert("debug_sha256", QString::fromLatin1(kvrd_test::sha256Hex(debug)));
        // The key is the exact text of "result_uuid". Deletion compares that same text, so braces
        // and letter case count there.
        transfer.results[record.value("result_uuid").toString()] = {record, result, debug};
        records.append(record);
        return record;
    }

    http_response handle(const http_request& request)
    {
        const QString path = QString::fromUtf8(request.path);
        const QString collection = transfer.base + QStringLiteral("/results");
        const QUrlQuery query(QString::fromLatin1(request.query));
        if (request.method == "GET" && path == collection) {
            listings.append(query);
            // A missing "limit" reads as 0, which std::max(limit, 1) below turns into pages of one
            // row, so paging still moves forward.
            const int limit = query.queryItemValue("limit").toInt();
            const QString after = query.queryItemValue("after");
            const int from = after.isEmpty() ? 0 : after.mid(1).toInt();
            const QString point = query.queryItemValue("point_uuid");
            QList<QJsonObject> rows;
            for (const QJsonObject& record : records) {
                // Both sides are parsed as UUIDs, so a bare "point_uuid" in the query matches a
                // braced one in the record.
                if (point.isEmpty() ||
                    QUuid::fromString(record.value("point_uuid").toString()) == QUuid::fromString(point))
                    rows.append(record);
            }
            QJsonArray page;
            for (int i = from; i < rows.size() && i < from + std::max(limit, 1); ++i)
                page.append(rows[i]);
            QJsonObject body{{"results", page}};
            // With five matching rows and a limit of 2, the cursors are "p2" and then "p4". The
            // page from 4 holds one row and names no cursor, since 4 + 2 < 5 is false.
            if (from + std::max(limit, 1) < rows.size())
                body.insert("next_cursor", QStringLiteral("p%1").arg(from + std::max(limit, 1)));
            return http_response::json(body);
        }
        if (request.method == "DELETE" && path.startsWith(collection + '/')) {
            const QString id = path.mid(collection.size() + 1);
            const QString content = query.queryItemValue("content_uuid");
            for (qsizetype i = 0; i < records.size(); ++i) {
                // Both identifiers must match. If the content has another identifier than the
                // client believes, the answer is 404 and the record stays.
                if (records[i].value("result_uuid").toString() == id &&
                    records[i].value("content_uuid").toString() == content) {
                    records.removeAt(i);
                    transfer.results.remove(id);
                    return http_response::json({{"success", true}});
                }
            }
            return http_response::json({{"message", "no such result"}}, 404);
        }
        // Bodies that are no JSON object parse to an empty one, whose "state" is not "COMMITTED",
        // so file bytes and the like pass through unchanged.
        http_response out = transfer.handle(request);
        QJsonObject body = QJsonDocument::fromJson(out.body).object();
        if (path.contains("/uploads/") && body.value("state") == "COMMITTED") {
            body.insert("source_delete_safe", deleteSafe);
            // The flag goes on every committed answer below "/uploads/", but only the commit
            // request itself creates a record. Section -2 of ".../uploads/u1/commit" is "u1".
            if (path.endsWith("/commit"))
                commit(path.section('/', -2, -2));
            out = http_response::json(body, out.status);
        }
        return out;
    }

private:
    void commit(const QString& uploadId)
    {
        const auto& upload = transfer.uploads[uploadId];
        QJsonObject record = upload.manifest;
        record.remove("upload_uuid");
        record.insert("result_uuid", QUuid::createUuid().toString(QUuid::WithoutBraces));
        transfer.results[record.value("result_uuid").toString()] = {record, upload.result, upload.debug};
        records.append(record);
    }
};

// A project on the test database with one point, its results server, and
// the service's signals.
struct sync_fixture
{
    // Members are destroyed in reverse order, so the project goes while its database folder, the
    // peer and the server still exist.
    result_store_test::database db;
    kvrd_test::http_test_peer peer;
    results_sync_server server;
    std::unique_ptr<kvrd::data::project> project;

    sync_fixture()
    {
        // The handler captures `this`, so the fixture must stay where it was built.
        peer.handler = [this](const http_request& request) {
            return server.handle(request);
        };
        QVERIFY(peer.start());
        project =
            std::make_unique<kvrd::data::project>(db.dir.path() + QLatin1Char('/'), QStringLiteral("pump"));
        project->syncURL = peer.url(QStringLiteral("/api/")).toString();
        project->projectUUID = QUuid::fromString(project_uuid);
        project->pointsModel->addPoint(new kvrd::data::pointModels::points_item(
            project->projectDir, QJsonObject{{"label", "P1"}, {"uuid", point_uuid}}, project->devicesModel,
            project->localStorage));
    }

    QString queueDir() const { return db.dir.path() + QStringLiteral("/.result-sync/") + bare(project_uuid); }
    QString queueFile() const { return queueDir() + QStringLiteral("/queue.json"); }

    // A point result row and its local record.
    QJsonObject addLocal(const QString& tag = QStringLiteral("tag"), const QString& record = QString())
    {
        result_store_test::row_values values;
        // An empty `record` keeps the default recordUUID of row_values.
        values.tag = tag;
        if (!record.isEmpty())
            values.recordUUID = record;
        // Draws from 0 to 999, so two rows may get the same content.
        values.resultJSON = QStringLiteral("{\"rms\":%1}").arg(QRandomGenerator::global()->bounded(1000));
        return db.record(QStringLiteral("point"), db.insertPoint(values));
    }
    int localCount() const
    {
        return db.raw->scalar(QStringLiteral("SELECT count(*) FROM pointResults")).toInt() +
               db.raw->scalar(QStringLiteral("SELECT count(*) FROM analizerResults")).toInt();
    }
};

// The signals of one service.
struct service_spies
{
    explicit service_spies(result_sync_service* s)
        : listings(s, &result_sync_service::listingsReady), queue(s, &result_sync_service::queueChanged),
          progress(s, &result_sync_service::progress), failed(s, &result_sync_service::failed),
          overwrite(s, &result_sync_service::overwriteRequested),
          localChanged(s, &result_sync_service::localResultsChanged), service(s)
    {
    }
    QSignalSpy listings, queue, progress, failed, overwrite, localChanged;
    // Not owned; it must outlive every call of idle().
    result_sync_service* service;

    QString lastFailure() const { return failed.isEmpty() ? QString() : failed.last().at(0).toString(); }
    QJsonArray lastQueue() const { return queue.isEmpty() ? QJsonArray() : queue.last().at(0).toJsonArray(); }
    // An index outside the queue gives an empty object, as does a queue that was never announced.
    QJsonObject job(int index = 0) const { return lastQueue().at(index).toObject(); }
    // Keeps the event loop running while it waits, and returns true at once when the service is
    // not running, also before it has started anything.
    bool idle(int ms = 15000) const
    {
        return QTest::qWaitFor([this] { return !service->isRunning(); }, ms);
    }
};

inline QJsonObject readJson(const QString& path)
{
    return QJsonDocument::fromJson(result_store_test::readAll(path)).object();
}

} // namespace result_sync_test
