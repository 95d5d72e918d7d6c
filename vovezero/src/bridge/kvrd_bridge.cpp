/*
 * Serves result, state and detail reads of a project's SQLite storage to the GUI, either at once
 * on the calling thread or through the pool with a signal under a request id. An asynchronous read
 * travels as a ReadRequest value: newRequest gives it a cancel flag, dispatch chooses between the
 * summary cache, snapshot building and the plain pool read, and finishRead turns the outcome into
 * a reply. A point's record list first has its recordings copied in slices on the GUI thread, so
 * the pool works on copies rather than on model objects. Cancelling raises a shared flag that the
 * pool loops and the finishing steps test.
 */
#include "vovezero/bridge/kvrd_bridge.h"

#include "bridge/point_result_queries.h"
#include "bridge/record_file_locator.h"
#include "bridge/record_file_probe_table.h"
#include "common/pool_task.h"
#include "vovezero/common/background_tasks.h"
#include "vovezero/preview/preview_worker.h"
#include "vovezero/results/point_state_fold.h"
#include "vovezero/results/result_summary_builder.h"

#include <kvrd/data/customTypes.h>
#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/recordModels/records_model.h>
#include <kvrd/storage/local_storage.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJSEngine>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThreadPool>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>

using kvrd::data::mainModel::main_model_item;
using kvrd::data::recordModels::records_item;
using kvrd::data::recordModels::records_model;

namespace {

// Upper bound of rows read for one point, and of recordings put into one record list; requested
// counts are clamped to 1 up to this.
constexpr int maxReadCount = 5000;

// What a read answers when its flag was raised or the pool produced no result, so that a listener
// can tell an abandoned request from a storage failure by the code.
const QString cancelledCode = QStringLiteral("cancelled");
const QString cancelledText = QStringLiteral("Загрузка отменена.");

bool timingEnabled()
{
    // Unset, zero and text that is not a number all read as 0 and leave timing off; "1" turns it
    // on, "yes" does not. newRequest asks once per request and stores the answer, so one read logs
    // all of its steps or none.
    return qEnvironmentVariableIntValue("KVRD_PREVIEW_TIMING") != 0;
}

QString newRequestId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Null when the parent is missing or is not a main_model_item. Callers test for it, since the
// storage queries need the parent's UUID as the object UUID.
main_model_item* parentNodeOf(const main_model_item* node)
{
    return qobject_cast<main_model_item*>(node->parentNode());
}

bool isPointNode(const main_model_item* node)
{
    return node->nodeType == kvrd::customTypes::point;
}

// A point node gives itself; groups and objects their points, depth first.
QList<main_model_item*> pointsOf(main_model_item* node)
{
    QList<main_model_item*> points;
    if (isPointNode(node))
        points.append(node);
    else
        node->getAllPoints(&points);
    return points;
}

// Parent UUID and point UUID of every point that has a parent node.
QStringList pointPairs(const QList<main_model_item*>& points)
{
    QStringList pairs;
    // Two strings per point, flat: entry 2i is the parent and 2i + 1 the point, so three points
    // with parents give six strings. Parentless points are left out as a whole, which keeps the
    // list even and the pairs aligned.
    pairs.reserve(points.size() * 2);
    for (const main_model_item* point : points) {
        if (const main_model_item* parent = parentNodeOf(point))
            pairs << parent->uuid.toString() << point->uuid.toString();
    }
    return pairs;
}

// Narrows a row reference to the keys that identify one stored result, so that nothing else
// carried in the row reaches the reader, then asks for a single detailed row. Identifying keys
// absent from the reference stay absent rather than becoming empty values.
QJsonObject recordDetailOptions(const QJsonObject& reference)
{
    QJsonObject options;
    for (const char* key : {"objectUUID", "pointUUID", "recordUUID", "resultID", "tag"}) {
        const QString name = QLatin1String(key);
        if (reference.contains(name))
            options.insert(name, reference.value(name));
    }
    options.insert(QStringLiteral("count"), 1);
    options.insert(QStringLiteral("loadRecords"), true);
    options.insert(QStringLiteral("detailOnly"), true);
    options.insert(QStringLiteral("compactDetail"), true);
    return options;
}

// Builds on the record options, so one plot is addressed by the same identifying keys as its
// record. compactDetail goes, because the plot read wants the full form, and plotIndex picks the
// plot; callers refuse a negative index before coming here.
QJsonObject plotDetailOptions(const QJsonObject& reference, int plotIndex)
{
    QJsonObject options = recordDetailOptions(reference);
    options.remove(QStringLiteral("compactDetail"));
    options.insert(QStringLiteral("plotOnly"), true);
    options.insert(QStringLiteral("plotIndex"), plotIndex);
    return options;
}

// Broken JSON, empty text and a top-level array all give an empty object, so one damaged column
// leaves its row in the list instead of failing the whole read.
QJsonObject parsedObject(const QString& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    return document.isObject() ? document.object() : QJsonObject();
}

// Drops the milliseconds, so 10:20:30.123 becomes 10:20:30. Text that is not an ISO time gives an
// empty string, not the original text.
QString isoSeconds(const QString& text)
{
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time.isValid() ? time.toString(Qt::ISODate) : QString();
}

// Reads columns by position, so the order of the select list in PointResultQueries::point must
// match the indices here. The compact form stops after column 2, and its query need not supply the
// columns from 3 on.
QJsonObject pointResultRow(const QSqlQuery& query, bool compact)
{
    const QString resultText = query.value(0).toString();
    QJsonObject row{{QStringLiteral("resultJSON"), parsedObject(resultText)},
                    {QStringLiteral("pointOptions"), parsedObject(query.value(1).toString())},
                    {QStringLiteral("pointUUID"), query.value(2).toString()}};
    if (compact)
        return row;
    const QString debugText = query.value(3).toString();
    row.insert(QStringLiteral("debugJSON"), parsedObject(debugText));
    row.insert(QStringLiteral("recordOptions"), parsedObject(query.value(4).toString()));
    row.insert(QStringLiteral("objectOptions"), parsedObject(query.value(5).toString()));
    row.insert(QStringLiteral("objectUUID"), query.value(6).toString());
    row.insert(QStringLiteral("recordUUID"), query.value(7).toString());
    row.insert(QStringLiteral("tag"), query.value(8).toString());
    row.insert(QStringLiteral("recordDate"), isoSeconds(query.value(9).toString()));
    row.insert(QStringLiteral("calcDate"), isoSeconds(query.value(10).toString()));
    row.insert(QStringLiteral("resultID"), query.value(11).toLongLong());
    // Lengths are UTF-8 bytes of the stored text, not characters and not the size of the parsed
    // object. A text that fails to parse therefore still reports its real length beside an empty
    // resultJSON.
    row.insert(QStringLiteral("resultLength"), resultText.toUtf8().size());
    row.insert(QStringLiteral("debugLength"), debugText.toUtf8().size());
    return row;
}

// Carries no data member. Callers test "ok" first, and readRouteStatesOnPool adds a data member
// with the states gathered so far.
QJsonObject pointReadFailure(const QString& message)
{
    return QJsonObject{{QStringLiteral("ok"), false},
                       {QStringLiteral("errorCode"), QStringLiteral("storage_read_failed")},
                       {QStringLiteral("errorMessage"), message}};
}

// One point's last results over an open connection: {ok, data: {results,
// count}}. A raised flag ends the row loop early; the caller answers
// "cancelled" then.
QJsonObject queryPointResults(const QSqlDatabase& db, const QJsonObject& options, bool compact,
                              const std::atomic<bool>* cancelled)
{
    // A count that is missing or not a whole number becomes 5000 for the compact read and 100 for
    // the full one. Given numbers are clamped: 0 becomes 1 and 9000 becomes 5000.
    const int count = std::clamp(options.value(QStringLiteral("count")).toInt(compact ? maxReadCount : 100),
                                 1, maxReadCount);
    QJsonArray rows;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(PointResultQueries::point(compact)))
        return pointReadFailure(query.lastError().text());
    // Positional binding: point, object, tag, count, in the order of the placeholders in both the
    // compact and the full statement. A change to either statement has to keep this order.
    query.addBindValue(options.value(QStringLiteral("pointUUID")).toString());
    query.addBindValue(options.value(QStringLiteral("objectUUID")).toString());
    query.addBindValue(options.value(QStringLiteral("tag")).toString());
    query.addBindValue(count);
    if (!query.exec())
        return pointReadFailure(query.lastError().text());
    while (query.next()) {
        if (cancelled && cancelled->load())
            return QJsonObject();
        rows.append(pointResultRow(query, compact));
    }
    // next() answers false at the end of the rows and also on an error in the middle, so the error
    // is checked after the loop. Without this a broken read would pass for a short but successful
    // list.
    if (query.lastError().isValid())
        return pointReadFailure(query.lastError().text());
    return QJsonObject{{QStringLiteral("ok"), true},
                       {QStringLiteral("data"), QJsonObject{{QStringLiteral("results"), rows},
                                                            {QStringLiteral("count"), rows.size()}}}};
}

// The answer of `read` over a read-only connection of this thread's own to
// the database, opened or not (read tells by isOpen), closed and removed after.
template <typename Read>
QJsonObject withReadOnlyConnection(const QString& databasePath, const QString& prefix, Read&& read)
{
    // Qt's connection names are shared by the whole process, and a connection may be used only on
    // the thread that made it. The random part of the name keeps parallel pool reads from
    // replacing each other's connection.
    const QString name = prefix + QUuid::createUuid().toString();
    QJsonObject reply;
    {
        // The inner scope ends the life of db before removeDatabase, which must not run while a
        // handle or query still uses the connection. For the same reason read has to return plain
        // JSON and must not let a QSqlQuery or QSqlDatabase escape.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=100"));
        db.setDatabaseName(databasePath);
        db.open();
        reply = read(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return reply;
}

// The full point read on a pool thread, through a read-only connection of its own.
QJsonObject readPointResultsOnPool(const QString& databasePath, const QJsonObject& options,
                                   const std::shared_ptr<std::atomic<bool>>& cancelled)
{
    // A request cancelled while it waited in the pool's queue ends here without opening the
    // database.
    if (cancelled->load())
        return QJsonObject();
    return withReadOnlyConnection(
        databasePath, QStringLiteral("vovezero-point-results-"), [&](const QSqlDatabase& db) {
            return db.isOpen() ? queryPointResults(db, options, false, cancelled.get())
                               : pointReadFailure(db.lastError().text());
        });
}

// The states of a list of points on a pool thread, through one read-only
// connection of its own: each point's last results (the rows and the limit of
// the point-states read) folded to the point's state. {ok, data: {states}} in
// the order of the points; a read that fails answers its error with the
// states of the points before it in data.states; a raised flag answers an
// empty object.
QJsonObject readRouteStatesOnPool(const QString& databasePath, const QJsonObject& options,
                                  const std::shared_ptr<std::atomic<bool>>& cancelled)
{
    if (cancelled->load())
        return QJsonObject();
    // The fold is built once from the request's options and used for the whole list, so all points
    // are judged by the same rules.
    const vovezero::PointStateFold fold(options);
    const QJsonArray points = options.value(QStringLiteral("points")).toArray();
    const QJsonValue tagValue = options.value(QStringLiteral("tag"));
    const QString tag = tagValue.isString() ? tagValue.toString() : QString();
    // The row limit as the point-states read takes it: a whole number, else 250.
    const int count = std::clamp(options.value(QStringLiteral("count")).toInt(250), 1, maxReadCount);
    const auto text = [](const QJsonValue& value) {
        return value.isString() ? value.toString() : QString();
    };
    QJsonArray states;
    // Wraps an error with the states collected up to now. If the third of five points fails,
    // data.states holds two entries, and their positions still match the first two points of the
    // request. When the database does not open, the list is empty.
    const auto failed = [&states](QJsonObject reply) {
        reply.insert(QStringLiteral("data"), QJsonObject{{QStringLiteral("states"), states}});
        return reply;
    };
    const QJsonObject reply = withReadOnlyConnection(
        databasePath, QStringLiteral("vovezero-route-states-"), [&](const QSqlDatabase& db) {
            QJsonObject reply;
            if (!db.isOpen())
                reply = failed(pointReadFailure(db.lastError().text()));
            // An empty reply means "no error so far" and keeps the loop going; a failure fills it
            // and thereby ends the loop. The points share one connection, which saves opening the
            // file again for each of them.
            for (qsizetype i = 0; reply.isEmpty() && i < points.size(); ++i) {
                if (cancelled->load())
                    break;
                QJsonArray rows;
                // As the point-states read: no rows without a tag.
                if (!tag.isEmpty()) {
                    const QJsonObject point = points.at(i).toObject();
                    const QJsonObject read = queryPointResults(
                        db,
                        QJsonObject{
                            {QStringLiteral("pointUUID"), text(point.value(QStringLiteral("pointUUID")))},
                            {QStringLiteral("objectUUID"), text(point.value(QStringLiteral("objectUUID")))},
                            {QStringLiteral("tag"), tag},
                            {QStringLiteral("count"), count}},
                        true, cancelled.get());
                    // queryPointResults answers an empty object only when the flag was raised
                    // during its row loop. Breaking out with reply still empty is fine, because
                    // the flag check after the connection closes turns this into the cancelled
                    // answer.
                    if (read.isEmpty())
                        break;
                    if (!read.value(QStringLiteral("ok")).toBool()) {
                        reply = failed(read);
                        break;
                    }
                    rows = read.value(QStringLiteral("data"))
                               .toObject()
                               .value(QStringLiteral("results"))
                               .toArray();
                }
                // Appended for each point that was read, even with no rows, since the receiver
                // matches states to points by position.
                states.append(fold.pointState(rows));
            }
            return reply;
        });
    // Must come before the success answer below: a loop left through cancellation also has an
    // empty reply, and its shortened list would otherwise look like a complete one.
    if (cancelled->load())
        return QJsonObject();
    if (!reply.isEmpty())
        return reply;
    return QJsonObject{{QStringLiteral("ok"), true},
                       {QStringLiteral("data"), QJsonObject{{QStringLiteral("states"), states}}}};
}

// The pool step of one read: the full point read and the route's states
// through a connection of their own, every other kind through the result
// reader.
template <typename Request>
QJsonObject poolRead(const Request& request)
{
    // Tested before the kind, because a route request also carries the kind PointStates. As a
    // template this function can use the fields of ReadRequest, whose definition comes further
    // down.
    if (request.routeStates)
        return readRouteStatesOnPool(request.databasePath, request.options, request.flag);
    if (request.kind == KvrdBridge::PointResults)
        return readPointResultsOnPool(request.databasePath, request.options, request.flag);
    return vovezero::readResults(request.databasePath, request.pairs, request.options,
                                 request.kind == KvrdBridge::PointStates, request.flag);
}

// A records reply with data.summaries: each row's summary list under the
// request's summary options, null where the builder declines; the reply as
// it is when it failed or the read was cancelled meanwhile.
QJsonObject withSummaries(QJsonObject reply, const QJsonObject& summaryOptions,
                          const std::atomic<bool>& cancelled)
{
    const QString dataKey = QStringLiteral("data");
    if (!reply.value(QStringLiteral("ok")).toBool() || !reply.value(dataKey).isObject())
        return reply;
    QJsonObject data = reply.value(dataKey).toObject();
    const QJsonArray rows = data.value(QStringLiteral("results")).toArray();
    const vovezero::ResultSummaryBuilder builder(summaryOptions);
    const QJsonValue pointName = summaryOptions.value(QStringLiteral("pointName"));
    QJsonArray summaries;
    // summaries[i] belongs to results[i], so a row the builder declines adds a null instead of
    // being skipped. A raised flag returns the reply without summaries; finishRead replaces that
    // reply with the cancelled answer anyway.
    for (const QJsonValue& row : rows) {
        if (cancelled.load())
            return reply;
        const vovezero::ResultSummaryBuilder::Answer answer = builder.build(row, pointName);
        summaries.append(answer.outcome == vovezero::ResultSummaryBuilder::Outcome::Built
                             ? QJsonValue(answer.summary.toList())
                             : QJsonValue(QJsonValue::Null));
    }
    data.insert(QStringLiteral("summaries"), summaries);
    reply.insert(dataKey, data);
    return reply;
}

// Runs one bound delete; false with the error text when it fails.
bool deleteByTag(QSqlDatabase& db, const QString& statement, const QString& tag, int* rows, QString* error)
{
    QSqlQuery query(db);
    if (!query.prepare(statement)) {
        *error = query.lastError().text();
        return false;
    }
    query.addBindValue(tag);
    if (!query.exec()) {
        *error = query.lastError().text();
        return false;
    }
    *rows = query.numRowsAffected();
    return true;
}

} // namespace

// One recording as its snapshot needs it, copied on the GUI thread: its JSON
// and its time. The file path, the probe key and the texts are derived from
// them on the pool.
struct RecordInput
{
    QJsonObject options;
    QDateTime timestamp;
};

// Everything the pool needs to build one point's snapshots, copied so that no model object is
// touched off the GUI thread. It is shared as a pointer to const between the copies of a request;
// continueRecordCopy makes a new one to add the recordings.
struct KvrdBridge::RecordSource
{
    // Every listed recording, newest first, under the records-model revision.
    QList<RecordInput> records;
    quint64 revision = 0;
    qsizetype limit = 1;
    QJsonObject pointOptions;
    QJsonObject objectOptions;
    QString objectId;
    QString pointId;
};

// The recordings of the last few points read, each under the revision of its
// records model; a model's revision changes with every change of its list or
// of a listed recording, and revisions are never reused, so a copy is never
// taken for another model's or a later state. A copy is taken in slices of at
// most sliceRecords recordings or sliceNs, one slice a call, so that a long
// list never holds the GUI thread for long; a copy left unfinished is carried
// on by the next call under the same revision and begun again under another.
struct KvrdBridge::RecordMemo
{
    // records doubles as the cursor of the copy: its size is the index in pending of the next
    // recording to take. The model pointer serves for comparison only and is not followed, so an
    // entry may outlive its model.
    struct Entry
    {
        const records_model* model = nullptr;
        quint64 revision = 0;
        QList<RecordInput> records;
        // The sorted recordings while the copy is under way; guarded, so that
        // a recording that goes without a new revision begins the copy again.
        QList<QPointer<const records_item>> pending;
        bool complete = false;
    };
    // Points remembered at a time, and the two limits of a slice: 256 recordings or 2
    // milliseconds, whichever comes first.
    static constexpr qsizetype kept = 4;
    static constexpr qsizetype sliceRecords = 256;
    static constexpr qint64 sliceNs = 2'000'000;
    // Most recently used first.
    QList<Entry> entries;

    static Entry fresh(const records_model& model)
    {
        Entry entry{&model, model.revision(), {}, {}, false};
        const QList<records_item*> sorted = model.getSortedRecords();
        entry.pending.reserve(sorted.size());
        // Null pointers are dropped here, so a null found later in pending can only mean that a
        // recording was destroyed during the copy.
        for (const records_item* record : sorted) {
            if (record)
                entry.pending.append(record);
        }
        entry.records.reserve(entry.pending.size());
        return entry;
    }

    // Frees an entry's copy on a pool thread: thousands of recordings' JSON
    // take milliseconds to free.
    static void release(Entry&& entry)
    {
        // The list is moved into the task, which leaves the entry with an empty one. What the
        // caller then erases costs the GUI thread almost nothing, unless another holder still
        // shares the list, in which case the data lives on until that holder lets go.
        auto drop = [records = std::move(entry.records)]() mutable {
            records = {};
            return true;
        };
        PoolTask<bool, decltype(drop)>::start(QThreadPool::globalInstance(), std::move(drop));
    }

    // Copies the next slice of the model's recordings under its present
    // revision: the entry once the copy is complete, null while it is not.
    const Entry* advance(const records_model& model)
    {
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [&model](const Entry& e) { return e.model == &model; });
        // An entry of an older revision is useless and makes way for a fresh one; a known entry
        // that is still valid only moves to the front. The limit is checked after the insertion,
        // so a fifth point pushes out the one unused for longest.
        if (found == entries.end() || found->revision != model.revision()) {
            if (found != entries.end()) {
                release(std::move(*found));
                entries.erase(found);
            }
            entries.prepend(fresh(model));
            if (entries.size() > kept) {
                release(std::move(entries.last()));
                entries.removeLast();
            }
        } else if (found != entries.begin()) {
            entries.move(found - entries.begin(), 0);
        }
        Entry& entry = entries.first();
        if (entry.complete)
            return &entry;
        QElapsedTimer timer;
        timer.start();
        // The time limit counts only after the first recording, so each call with work left makes
        // progress even if one recording takes longer than the slice. With 600 recordings and fast
        // copies the calls take 256, 256 and 88, and the third one returns the entry. An empty
        // list completes in the first call.
        for (qsizetype copied = 0; entry.records.size() < entry.pending.size(); ++copied) {
            if (copied >= sliceRecords || (copied > 0 && timer.nsecsElapsed() >= sliceNs))
                return nullptr;
            const records_item* record = entry.pending.at(entry.records.size()).data();
            // The recording was destroyed although the revision stayed the same. The copy starts
            // over from the model's present list, and the null answer brings the caller back on a
            // later turn.
            if (!record) {
                entry = fresh(model);
                return nullptr;
            }
            entry.records.append({record->getOptions(), record->timestamp});
        }
        entry.complete = true;
        // The returned pointer refers into entries and holds only until the memo next changes, so
        // the caller copies what it needs at once.
        entry.pending.clear();
        return &entry;
    }
};

// One read on its way through the steps, passed by value. Copies share the flag and the records,
// so a cancel reaches whichever copy a pool thread is working with, and the pool never has to
// reach back into the bridge.
struct KvrdBridge::ReadRequest
{
    QString id;
    ReadKind kind = Records;
    CancelFlag flag;
    QString databasePath;
    QStringList pairs;
    QJsonObject options;
    // Records kind: the snapshots still to build, then the summary-cache key.
    std::shared_ptr<const RecordSource> records;
    // Both belong to the summary cache and are used by the Records kind: lookup is called with
    // them, and remember or isCurrent later gets the same pair.
    QByteArray key;
    unsigned long long revision = 0;
    QElapsedTimer total;
    bool timing = false;
    // PointStates kind: the states of a list of points rather than one
    // point's rows.
    bool routeStates = false;
};

// The options of a record list with its snapshots, and its cache key.
struct KvrdBridge::Prepared
{
    QJsonObject options;
    QByteArray files;
};

// A read's reply and, for a record list the cache could hold, its compact size.
struct KvrdBridge::ReadResult
{
    QJsonObject reply;
    // Stays -1 for kinds other than Records and for a read whose flag was already raised when the
    // size would have been measured.
    qsizetype bytes = -1;
};

namespace {

char fileState(bool exists, bool readable)
{
    return exists ? (readable ? '2' : '1') : '0';
}

} // namespace

// The summary-cache key of a point's record list: the request without its
// snapshots, with what the snapshots are made of instead (the records-model
// revision stands for the recordings' JSON) and the files' states.
QByteArray KvrdBridge::recordsKey(const QStringList& pairs, QJsonObject options, const RecordSource& source,
                                  const QByteArray& files)
{
    // The revision goes in as text, because JSON numbers are doubles and a 64-bit value above 2^53
    // would lose its last digits, letting two revisions share a key. With files in the key, a
    // recording whose state goes from '2' to '0' changes the key, so the list stored under the old
    // state is not taken for the new one.
    options.insert(QStringLiteral("recordSnapshotsOf"),
                   QJsonObject{{QStringLiteral("revision"), QString::number(source.revision)},
                               {QStringLiteral("limit"), source.limit},
                               {QStringLiteral("pointOptions"), source.pointOptions},
                               {QStringLiteral("objectOptions"), source.objectOptions},
                               {QStringLiteral("objectUUID"), source.objectId},
                               {QStringLiteral("pointUUID"), source.pointId},
                               {QStringLiteral("files"), QString::fromLatin1(files)}});
    return vovezero::SummaryReadCache::key(pairs, options);
}

// The record snapshots of one point, on a pool thread, with each file probed
// here; the list stops at the limit. files receives the files' states, one
// character each ('0' missing, '1' present but not accepted, '2' accepted).
// Empty when cancelled.
QJsonArray KvrdBridge::buildSnapshots(const RecordSource& source, const std::atomic<bool>& cancelled,
                                      QByteArray* files)
{
    QJsonArray snapshots;
    const QJsonObject empty;
    files->clear();
    // The recordings come newest first, so stopping at the limit keeps the newest. An empty array
    // can mean a cancelled run as well as no recordings, and files may then be partly filled, so
    // callers have to look at the flag and not at the result.
    for (const RecordInput& record : source.records) {
        if (cancelled.load())
            return QJsonArray();
        const QString file = QDir(record.options.value(QLatin1String("recordPath")).toString())
                                 .filePath(record.options.value(QLatin1String("recordFileName")).toString());
        const QByteArray nativePath = QFile::encodeName(file);
        const RecordFileProbeTable::FileStatus status = RecordFileProbeTable::status(nativePath);
        const bool exists = status.isFile;
        // The order matters for cost: accepts runs only for a regular file that may be read.
        // Missing files are settled by the status alone.
        const bool readable =
            exists && status.mayRead &&
            RecordFileProbeTable::accepts(RecordFileProbeTable::keyOf(file), nativePath, status);
        files->append(fileState(exists, readable));
        // Works on a copy, since the source is shared and const. The two file flags are added
        // beside the recording's own options, where the receiver of the row finds them.
        QJsonObject recordOptions = record.options;
        recordOptions.insert(QStringLiteral("fileExists"), exists);
        recordOptions.insert(QStringLiteral("fileReadable"), readable);
        // Shaped like a full result row, so lists can mix both kinds. A recording without a
        // calculation is marked by rawRecord, a resultID of -1, an empty tag and an empty
        // calcDate.
        snapshots.append(
            QJsonObject{{QStringLiteral("resultJSON"), empty},
                        {QStringLiteral("debugJSON"), empty},
                        {QStringLiteral("recordOptions"), recordOptions},
                        {QStringLiteral("pointOptions"), source.pointOptions},
                        {QStringLiteral("objectOptions"), source.objectOptions},
                        {QStringLiteral("objectUUID"), source.objectId},
                        {QStringLiteral("pointUUID"), source.pointId},
                        {QStringLiteral("recordUUID"), record.options.value(QLatin1String("uuid"))},
                        {QStringLiteral("tag"), QString()},
                        {QStringLiteral("recordDate"), record.timestamp.toString(Qt::ISODate)},
                        {QStringLiteral("calcDate"), QString()},
                        {QStringLiteral("resultID"), -1},
                        {QStringLiteral("rawRecord"), true},
                        {QStringLiteral("detailsDeferred"), false}});
        if (snapshots.size() >= source.limit)
            break;
    }
    return snapshots;
}

KvrdBridge::KvrdBridge(QObject* parent)
    : QObject(parent), m_recordMemo(std::make_unique<RecordMemo>()),
      m_previewWorker(new engine::preview::preview_worker(this))
{
    using engine::preview::preview_worker;
    // Signal to signal: previews come out of the bridge under the ids that requestSignalPreview
    // and requestSpectrumPreview returned.
    connect(m_previewWorker, &preview_worker::signalPreviewReady, this, &KvrdBridge::signalPreviewReady);
    connect(m_previewWorker, &preview_worker::spectrumPreviewReady, this, &KvrdBridge::spectrumPreviewReady);
}

KvrdBridge::~KvrdBridge()
{
    // Pool work may still be running after this. It holds only its own copy of the request, not
    // the bridge, and the watchers are children of the bridge, so no finishing step is called once
    // it is gone.
    cancelAllReads();
    closeStateConnection();
}

// The preview worker gets the same queue. With null, reads fall back to Qt's global pool, and
// steps already started stay on the pool they began on.
void KvrdBridge::setTaskQueue(BackgroundTasks* queue)
{
    m_taskQueue = queue;
    m_previewWorker->setTaskQueue(queue);
}

void KvrdBridge::setProject(kvrd::data::project* project)
{
    // The old project's reads, connection and caches go before the members change, so nothing of
    // it can answer for the new one. Running pool reads keep the database path they were started
    // with and end as cancelled.
    cancelAllReads();
    m_previewWorker->cancelAll();
    closeStateConnection();
    m_summaryCache.clear();
    m_recordMemo->entries.clear();
    m_project = project;
    m_storage = project ? project->localStorage : nullptr;
    // The first top-level node becomes the current one; it stays null for an empty model or no
    // project. The signals come last, so a listener that reads the bridge back sees the new
    // project, storage and node together.
    m_node = nullptr;
    if (project && project->mainModel && project->mainModel->rowCount() > 0)
        m_node = dynamic_cast<main_model_item*>(project->mainModel->item(0, 0));
    emit projectChanged();
    emit item_changed();
}

void KvrdBridge::setNode(main_model_item* node)
{
    if (node == m_node)
        return;
    m_node = node;
    emit item_changed();
}

void KvrdBridge::clearMemoryCaches()
{
    // A record copy under way survives this: its next slice finds no entry and begins again from
    // the start.
    m_summaryCache.clear();
    m_recordMemo->entries.clear();
    engine::preview::preview_worker::clearCache();
}

void KvrdBridge::closeStateConnection()
{
    // An empty name means that no connection exists, so calling this twice does no harm. The
    // lookup passes false, as otherwise Qt would open a closed connection just to have it closed.
    if (m_stateConnection.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_stateConnection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_stateConnection);
    m_stateConnection.clear();
}

QObject* KvrdBridge::nodeObject() const
{
    return m_node;
}

QObject* KvrdBridge::storageObject() const
{
    return m_storage;
}

QString KvrdBridge::databasePath() const
{
    // Needs a project; callers check m_project before they get here, and newRequest relies on the
    // same condition.
    return QDir(m_project->projectDir)
        .filePath(m_project->projectName + QStringLiteral("_local_storage.sqlite"));
}

// Gate for nodes handed in from outside: null unless the object is a node in the model of the open
// project. It keeps a node of a closed project, or one taken out of the tree, from being read
// against the present database.
main_model_item* KvrdBridge::projectNode(QObject* target) const
{
    auto* node = qobject_cast<main_model_item*>(target);
    if (!m_project || !node || !m_project->mainModel || node->model() != m_project->mainModel)
        return nullptr;
    return node;
}

bool KvrdBridge::activateNode(QObject* targetNode)
{
    main_model_item* node = projectNode(targetNode);
    if (!node)
        return false;
    // item_changed is emitted only when the node differs from the current one, while the
    // activation signal goes out each time, so activating the current node again still reaches its
    // listeners.
    setNode(node);
    emit nodeActivationRequested(node);
    return true;
}

QObjectList KvrdBridge::routeRootNodes() const
{
    QObjectList nodes;
    if (!m_project || !m_project->mainModel)
        return nodes;
    const QStandardItem* root = m_project->mainModel->invisibleRootItem();
    for (int row = 0; row < root->rowCount(); ++row) {
        if (auto* node = dynamic_cast<main_model_item*>(root->child(row, 0))) {
            // The tree owns its nodes; QML must never collect one it was handed.
            QJSEngine::setObjectOwnership(node, QJSEngine::CppOwnership);
            nodes.append(node);
        }
    }
    return nodes;
}

// --- Asynchronous reads ---------------------------------------------------

QJsonObject KvrdBridge::successResponse(const QJsonObject& data)
{
    return QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("data"), data}};
}

QJsonObject KvrdBridge::errorResponse(const QString& code, const QString& message)
{
    return QJsonObject{{QStringLiteral("ok"), false},
                       {QStringLiteral("errorCode"), code},
                       {QStringLiteral("errorMessage"), message}};
}

// Only raises the flag. The slot keeps it, and the pool work notices at its next check; the
// "cancelled" reply then comes from finishRead. A kind that has not been requested yet has a null
// flag and is skipped.
void KvrdBridge::cancelSlot(ReadKind kind)
{
    if (const CancelFlag& flag = m_slots[kind])
        flag->store(true);
}

void KvrdBridge::cancelAllReads()
{
    cancelMetricSampleRequest();
    cancelRecordsRequest();
    cancelPlotDetailsRequest();
    cancelPointStatesRequest();
    // The entries stay in the map; finishRead removes each one when its read ends.
    for (const CancelFlag& flag : std::as_const(m_pointReads))
        flag->store(true);
}

void KvrdBridge::cancelRecordsRequest()
{
    cancelSlot(RecordDetails);
    cancelSlot(Records);
}

void KvrdBridge::cancelRecordDetailsRequest()
{
    cancelSlot(RecordDetails);
}

void KvrdBridge::cancelPlotDetailsRequest()
{
    cancelSlot(PlotDetails);
}

void KvrdBridge::cancelMetricSampleRequest()
{
    cancelSlot(MetricSample);
}

void KvrdBridge::cancelPointStatesRequest()
{
    cancelSlot(PointStates);
}

void KvrdBridge::cancelPointResultsRequest(const QString& requestId)
{
    // value() gives a null flag for an id that is unknown or already finished, so a late cancel
    // does nothing and adds no entry to the map.
    if (const CancelFlag flag = m_pointReads.value(requestId))
        flag->store(true);
}

// Starts the bookkeeping of a read and supersedes the one before it: every kind but PointResults
// has a single slot, and the flag found there is raised before a new one takes its place. A given
// requestId is kept, so that a read begun again answers under the id its caller already knows.
KvrdBridge::ReadRequest KvrdBridge::newRequest(const QStringList& pairs, const QJsonObject& options,
                                               ReadKind kind, const QString& requestId)
{
    ReadRequest request;
    request.id = requestId.isEmpty() ? newRequestId() : requestId;
    request.kind = kind;
    if (kind == PointResults) {
        // A flag of its own: no other request supersedes it.
        request.flag = std::make_shared<std::atomic<bool>>(false);
        m_pointReads.insert(request.id, request.flag);
    } else {
        CancelFlag& slot = m_slots[kind];
        if (slot)
            slot->store(true);
        slot = std::make_shared<std::atomic<bool>>(false);
        request.flag = slot;
    }
    request.timing = timingEnabled();
    request.total.start();
    request.databasePath = databasePath();
    request.pairs = pairs;
    request.options = options;
    return request;
}

QString KvrdBridge::requestRead(const QStringList& pairs, const QJsonObject& options, ReadKind kind,
                                const QString& requestId, std::shared_ptr<const RecordSource> records)
{
    // An empty id tells the caller that nothing was started and no signal will follow. Otherwise
    // the id is returned before the answer is emitted, because both cached and pool answers arrive
    // through the event loop.
    if (!m_project)
        return QString();
    ReadRequest request = newRequest(pairs, options, kind, requestId);
    request.records = std::move(records);
    dispatch(request);
    return request.id;
}

// Sends a request down one of three roads. A record list with recordings goes to the pool to probe
// its files, since their states are part of the cache key; another record list can be looked up
// right away; the remaining kinds are read without the cache.
void KvrdBridge::dispatch(ReadRequest request)
{
    if (request.kind == Records && request.records && !request.records->records.isEmpty()) {
        // The files are probed on the pool first.
        startPrepare(request);
        return;
    }
    if (request.kind == Records) {
        request.key = request.records ? recordsKey(request.pairs, request.options, *request.records, {})
                                      : vovezero::SummaryReadCache::key(request.pairs, request.options);
        QJsonObject stored = m_summaryCache.lookup(request.databasePath, request.key, request.revision);
        if (!stored.isEmpty()) {
            // A hit is delivered on a later turn too, so that the caller has the id in hand before
            // recordsReady names it. deliverCached checks again whether the stored list still
            // holds by then.
            QMetaObject::invokeMethod(
                this, [this, request, stored = std::move(stored)] { deliverCached(request, stored); },
                Qt::QueuedConnection);
            return;
        }
    }
    startPoolRead(request);
}

namespace {

QString readTitle(KvrdBridge::ReadKind kind)
{
    return kind == KvrdBridge::PointStates ? QStringLiteral("Состояния точек маршрута")
           : kind == KvrdBridge::PointResults ? QStringLiteral("Результаты точки")
                                              : QStringLiteral("Чтение записей и результатов");
}

} // namespace

// One pool step of a read: work runs on the pool (the task queue's, listed
// under the read's title with the read's flag as its cancel, or Qt's global
// pool), finish on the GUI thread with the result, or null when the pool
// produced none.
template <typename Result, typename Work, typename Finish>
void KvrdBridge::startPoolStep(const ReadRequest& request, Work work, Finish finish)
{
    // Owned by the bridge, with the bridge as the connection's context, so its destruction also
    // ends the delivery. Connecting before setFuture makes sure that a task which finishes very
    // quickly is not missed.
    auto* watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, finish = std::move(finish)] {
        // result() must not be called on a future without results, so the count is checked first.
        // The pointer given to finish refers to a local and is valid only during that call.
        const bool produced = watcher->future().resultCount() > 0;
        const Result result = produced ? watcher->result() : Result();
        watcher->deleteLater();
        finish(produced ? &result : nullptr);
    });
    if (m_taskQueue)
        m_taskQueue->trackFuture(readTitle(request.kind), watcher,
                                 [flag = request.flag] { flag->store(true); });
    QThreadPool* pool = m_taskQueue ? m_taskQueue->threadPool() : QThreadPool::globalInstance();
    watcher->setFuture(PoolTask<Result, Work>::start(pool, std::move(work)));
}

void KvrdBridge::startPrepare(const ReadRequest& request)
{
    // Captures the request alone and not the bridge, because this runs on a pool thread. The flag
    // is checked after the snapshots, as a cancelled build returns an empty array that would look
    // like a point without recordings.
    auto prepare = [request] {
        Prepared prepared;
        QByteArray files;
        const QJsonArray snapshots = buildSnapshots(*request.records, *request.flag, &files);
        if (request.flag->load())
            return prepared;
        prepared.options = request.options;
        prepared.options.insert(QStringLiteral("recordSnapshots"), snapshots);
        prepared.files = files;
        return prepared;
    };
    startPoolStep<Prepared>(request, std::move(prepare),
                            [this, request](const Prepared* prepared) { finishPrepare(request, prepared); });
}

void KvrdBridge::finishPrepare(ReadRequest request, const Prepared* prepared)
{
    if (!prepared || prepared->options.isEmpty()) {
        finishRead(request, nullptr);
        return;
    }
    // The order of these three lines matters. The key needs the records and the options still
    // without snapshots; dropping the records then keeps startPoolRead from building the snapshots
    // a second time; only after that may the options with the snapshots take over.
    request.key = recordsKey(request.pairs, request.options, *request.records, prepared->files);
    request.records.reset();
    request.options = prepared->options;
    const QJsonObject stored = m_summaryCache.lookup(request.databasePath, request.key, request.revision);
    if (!stored.isEmpty()) {
        // As any cached list: a superseded one is not answered.
        if (request.flag->load())
            return;
        if (request.timing)
            qInfo().noquote() << "[records-read]" << request.id
                              << "summary_cache_hit total_ms=" << request.total.elapsed();
        emit recordsReady(request.id, stored);
        return;
    }
    if (request.flag->load()) {
        finishRead(request, nullptr);
        return;
    }
    startPoolRead(request);
}

void KvrdBridge::startPoolRead(const ReadRequest& request)
{
    auto read = [request] {
        const qint64 queueMs = request.total.elapsed();
        QElapsedTimer timer;
        timer.start();
        ReadResult result;
        // By now the records are set only for a point whose list is empty: dispatch sends the
        // others through startPrepare, and finishPrepare drops them. The reader thus gets an
        // explicit empty recordSnapshots. The captured request is const, hence the copy.
        if (request.records) {
            ReadRequest withSnapshots = request;
            QByteArray files;
            withSnapshots.options.insert(QStringLiteral("recordSnapshots"),
                                         buildSnapshots(*request.records, *request.flag, &files));
            result.reply = poolRead(withSnapshots);
        } else {
            result.reply = poolRead(request);
        }
        // Summaries are added before the size is measured and the reply stored, so a cached list
        // brings its summaries along. summaryOf is part of the options and so of the key, which
        // keeps lists with different summary options apart.
        const QJsonValue summaryOptions = request.options.value(QStringLiteral("summaryOf"));
        if (request.kind == Records && summaryOptions.isObject())
            result.reply = withSummaries(result.reply, summaryOptions.toObject(), *request.flag);
        if (request.timing)
            qInfo().noquote() << "[records-read]" << request.id << "queue_ms=" << queueMs
                              << "read_ms=" << timer.elapsed() << "cancelled=" << request.flag->load();
        // The cache's cost of the reply, measured here rather than on the GUI thread.
        if (request.kind == Records && !request.flag->load())
            result.bytes = vovezero::SummaryReadCache::replyBytes(request.key, result.reply);
        return result;
    };
    startPoolStep<ReadResult>(request, std::move(read),
                              [this, request](const ReadResult* result) { finishRead(request, result); });
}

// Last step of a read on the GUI thread. The flag is tested again here, so a read superseded after
// its pool work had finished is still answered as cancelled, and its reply is neither shown nor
// stored.
void KvrdBridge::finishRead(const ReadRequest& request, const ReadResult* result)
{
    const bool cancelled = request.flag->load() || !result;
    const QJsonObject reply = cancelled ? errorResponse(cancelledCode, cancelledText) : result->reply;
    if (request.timing)
        qInfo().noquote() << "[records-read]" << request.id << "kind=" << int(request.kind)
                          << "total_ms=" << request.total.elapsed() << "cancelled=" << cancelled;
    if (request.kind == Records && !cancelled)
        m_summaryCache.remember(request.databasePath, request.key, request.revision, reply, result->bytes);
    if (request.kind == PointResults)
        m_pointReads.remove(request.id);
    emitReply(request.kind, request.id, reply);
}

void KvrdBridge::deliverCached(const ReadRequest& request, const QJsonObject& stored)
{
    if (request.flag->load())
        return;
    // Between the lookup and this turn the stored list may have gone out of date. It is then read
    // anew under the same id, so the caller notices nothing but the delay. A request that was
    // cancelled or superseded in between is dropped without an answer.
    if (m_summaryCache.isCurrent(request.databasePath, request.revision)) {
        if (request.timing)
            qInfo().noquote() << "[records-read]" << request.id
                              << "summary_cache_hit total_ms=" << request.total.elapsed();
        emit recordsReady(request.id, stored);
        return;
    }
    requestRead(request.pairs, request.options, Records, request.id, request.records);
}

void KvrdBridge::emitReply(ReadKind kind, const QString& requestId, const QJsonObject& reply)
{
    switch (kind) {
    case Records:
        emit recordsReady(requestId, reply);
        break;
    case PointStates:
        emit pointStatesReady(requestId, reply);
        break;
    case MetricSample:
        emit metricSampleReady(requestId, reply);
        break;
    case RecordDetails:
        emit recordDetailsReady(requestId, reply);
        break;
    case PlotDetails:
        emit plotDetailsReady(requestId, reply);
        break;
    case PointResults:
        emit pointResultsReady(requestId, reply);
        break;
    }
}

QString KvrdBridge::requestPointStates(const QJsonObject& options)
{
    QJsonObject copy = options;
    copy.insert(QStringLiteral("loadRecords"), true);
    return requestRead({}, copy, PointStates, QString());
}

// Shares the PointStates kind with requestPointStates, so each of the two supersedes the other's
// running read, and both answer through pointStatesReady. Without a points array no id is given
// and a running read goes on.
QString KvrdBridge::requestRouteStates(const QJsonObject& options)
{
    if (!m_project || !options.value(QStringLiteral("points")).isArray())
        return QString();
    ReadRequest request = newRequest({}, options, PointStates, QString());
    // Has to be set before dispatch, which takes the request by value.
    request.routeStates = true;
    dispatch(request);
    return request.id;
}

// Reads of this kind may run side by side, as each has its own flag; cancelPointResultsRequest
// ends one of them by its id.
QString KvrdBridge::requestPointResults(const QJsonObject& options)
{
    return requestRead({}, options, PointResults, QString());
}

QString KvrdBridge::requestRecordDetails(const QJsonObject& reference)
{
    return requestRead({}, recordDetailOptions(reference), RecordDetails, QString());
}

QString KvrdBridge::requestPlotDetails(const QJsonObject& reference, int plotIndex)
{
    // Refused before newRequest, so a bad index does not cancel the plot read already under way.
    if (plotIndex < 0)
        return QString();
    return requestRead({}, plotDetailOptions(reference, plotIndex), PlotDetails, QString());
}

// --- Node reads -----------------------------------------------------------

QString KvrdBridge::requestRecords(QObject* targetNode, const QString& tag, int count)
{
    return requestNodeResults(targetNode, tag, count, Records);
}

QString KvrdBridge::requestRecords(QObject* targetNode, const QString& tag, int count,
                                   const QString& summaryOptions)
{
    // Text that is not a JSON object becomes an empty one, and the request then equals the
    // overload without summary options.
    return requestNodeResults(targetNode, tag, count, Records,
                              QJsonDocument::fromJson(summaryOptions.toUtf8()).object());
}

QString KvrdBridge::requestMetricSample(QObject* targetNode, const QString& tag)
{
    // Trimming serves the test only; the tag is passed on as given.
    if (tag.trimmed().isEmpty())
        return QString();
    return requestNodeResults(targetNode, tag, 1, MetricSample);
}

// Common road of record lists and metric samples. A group or object is read through the pairs of
// all its points, while a point also passes its own two UUIDs. Only a point's record list goes on
// to the recordings copied from the records model; the rest is requested directly.
QString KvrdBridge::requestNodeResults(QObject* targetNode, const QString& tag, int count, ReadKind kind,
                                       const QJsonObject& summaryOptions)
{
    main_model_item* node = projectNode(targetNode);
    if (!node)
        return QString();
    const QStringList pairs = pointPairs(pointsOf(node));
    const bool point = isPointNode(node);
    QJsonObject options{{QStringLiteral("tag"), tag},
                        {QStringLiteral("count"), count},
                        {QStringLiteral("summaryOnly"), kind == Records},
                        {QStringLiteral("loadRecords"), point && kind != MetricSample},
                        {QStringLiteral("sampleOnly"), kind == MetricSample}};
    main_model_item* parent = point ? parentNodeOf(node) : nullptr;
    if (parent) {
        options.insert(QStringLiteral("objectUUID"), parent->uuid.toString());
        options.insert(QStringLiteral("pointUUID"), node->uuid.toString());
    }
    // Part of the options, so that the summary cache keys a list by them too.
    if (kind == Records && !summaryOptions.isEmpty())
        options.insert(QStringLiteral("summaryOf"), summaryOptions);
    // Stays null for a group, a point without a parent, a metric sample and a project without a
    // points model. The checks below rely on that to send these down the direct road.
    const kvrd::data::pointModels::points_item* pointItem =
        parent && kind == Records && m_project->pointsModel
            ? m_project->pointsModel->getPointByUuid(node->uuid)
            : nullptr;
    // A point with no records model gets an explicit empty list, the same form that a point with a
    // model but no recordings ends up with.
    if (parent && kind == Records && (!pointItem || !pointItem->recordsModel))
        options.insert(QStringLiteral("recordSnapshots"), QJsonArray());
    if (!pointItem || !pointItem->recordsModel)
        return requestRead(pairs, options, kind, QString());

    // A point's record list: its recordings are copied a slice a turn; the
    // request goes on once the copy is complete.
    ReadRequest request = newRequest(pairs, options, kind, QString());
    auto source = std::make_shared<RecordSource>();
    // Limits the snapshots, while the options above keep the count as requested. A count of 0
    // still yields one recording, and 9000 yields at most 5000.
    source->limit = std::clamp(count, 1, maxReadCount);
    source->pointOptions = pointItem->getOptions();
    source->objectOptions = parent->getOptions();
    source->objectId = parent->uuid.toString();
    source->pointId = node->uuid.toString();
    request.records = std::move(source);
    continueRecordCopy(request, pointItem->recordsModel);
    return request.id;
}

void KvrdBridge::continueRecordCopy(ReadRequest request, QPointer<const records_model> model)
{
    // A superseded request, or one whose point went with its records, is
    // answered "cancelled" as any whose snapshots were not built.
    if (request.flag->load() || !model) {
        finishRead(request, nullptr);
        return;
    }
    const RecordMemo::Entry* copied = m_recordMemo->advance(*model);
    if (!copied) {
        // Queued rather than looped, so the event loop can handle input and painting between
        // slices. The model's revision may change in the meantime; advance then begins a new copy
        // by itself.
        QMetaObject::invokeMethod(
            this, [this, request, model] { continueRecordCopy(request, model); }, Qt::QueuedConnection);
        return;
    }
    // The source is const and shared, so the recordings go into a new one. Assigning the list
    // shares its data with the memo and copies no recording. The revision is taken from the same
    // entry, so key and recordings belong together.
    auto source = std::make_shared<RecordSource>(*request.records);
    source->records = copied->records;
    source->revision = copied->revision;
    request.records = std::move(source);
    dispatch(request);
}

QJsonArray KvrdBridge::selectResultTags(QObject* targetNode)
{
    if (!m_project || !m_storage)
        return QJsonArray();
    auto* node = qobject_cast<main_model_item*>(targetNode);
    // Anything that is not a node, null included, falls back to the current node. A node of
    // another model is not replaced this way and gives an empty answer.
    node = projectNode(node ? node : m_node);
    if (!node)
        return QJsonArray();
    // Reads on the calling thread with a flag that nobody raises, so it runs to its end. A failure
    // is logged, and the caller gets an empty list if the reply has no tags.
    const QJsonObject reply = vovezero::readResults(databasePath(), pointPairs(pointsOf(node)), QJsonObject(),
                                                    false, std::make_shared<std::atomic<bool>>(false));
    if (!reply.value(QStringLiteral("ok")).toBool())
        qWarning().noquote() << "Cannot read result tags:"
                             << reply.value(QStringLiteral("errorMessage")).toString();
    return reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("tags")).toArray();
}

// --- Synchronous point reads ----------------------------------------------

bool KvrdBridge::openStateConnection(QString* error)
{
    if (!m_stateConnection.isEmpty())
        return true;
    // The name is stored before opening, so that closeStateConnection can remove the registered
    // connection when opening fails; the next call then tries afresh. That cleanup waits until db
    // has left its scope, as removal must not meet a live handle.
    m_stateConnection = QStringLiteral("vovezero-states-") + QUuid::createUuid().toString();
    bool opened = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_stateConnection);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=100"));
        db.setDatabaseName(databasePath());
        opened = db.open();
        if (!opened)
            *error = db.lastError().text();
    }
    if (!opened)
        closeStateConnection();
    return opened;
}

// Synchronous read over one connection that is opened on first use and kept, which spares repeated
// calls the cost of opening the file. It passes no cancel flag and blocks its caller until the
// rows are in.
QJsonObject KvrdBridge::readPointResults(const QJsonObject& options, bool compact)
{
    if (!m_project)
        return errorResponse(QStringLiteral("storage_unavailable"),
                             QStringLiteral("Хранилище проекта недоступно"));
    QString error;
    if (!openStateConnection(&error))
        return errorResponse(QStringLiteral("storage_read_failed"), error);
    QElapsedTimer timer;
    timer.start();
    const QJsonObject reply =
        queryPointResults(QSqlDatabase::database(m_stateConnection, false), options, compact, nullptr);
    if (timingEnabled() && reply.value(QStringLiteral("ok")).toBool())
        qInfo().noquote() << "[storage]" << (compact ? "states" : "records")
                          << "count=" << reply.value(QStringLiteral("data"))[QStringLiteral("count")].toInt()
                          << "ms=" << timer.elapsed();
    return reply;
}

QJsonObject KvrdBridge::selectPointStateResults(const QJsonObject& options)
{
    return readPointResults(options, true);
}

QJsonArray KvrdBridge::selectLastPointResults(const QJsonObject& options)
{
    const QJsonObject reply = readPointResults(options, false);
    if (!reply.value(QStringLiteral("ok")).toBool()) {
        qWarning().noquote() << reply.value(QStringLiteral("errorMessage")).toString();
        return QJsonArray();
    }
    return reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("results")).toArray();
}

QJsonArray KvrdBridge::selectLastObjectResults(const QJsonObject& options)
{
    return m_storage ? m_storage->selectLastObjectResults(options) : QJsonArray();
}

QJsonObject KvrdBridge::selectLastResults(const QJsonObject& options)
{
    if (!m_storage)
        return errorResponse(QStringLiteral("storage_unavailable"),
                             QStringLiteral("Хранилище проекта недоступно"));
    if (!m_node)
        return errorResponse(QStringLiteral("node_not_selected"), QStringLiteral("Узел проекта не выбран"));
    // Copies the options for each point and overwrites the two UUIDs, so values the caller may
    // have put there do not count.
    const auto forPoint = [&options](const main_model_item* point, const main_model_item* parent) {
        QJsonObject copy = options;
        copy.insert(QStringLiteral("pointUUID"), point->uuid.toString());
        copy.insert(QStringLiteral("objectUUID"), parent->uuid.toString());
        return copy;
    };
    if (isPointNode(m_node)) {
        const main_model_item* parent = parentNodeOf(m_node);
        if (!parent)
            return errorResponse(QStringLiteral("object_not_found"),
                                 QStringLiteral("Родительский объект точки не найден"));
        return readPointResults(forPoint(m_node, parent), false);
    }
    QJsonArray all;
    // The count applies to each point and not to the total: three points at the default of 100 can
    // give 300 rows. Points without a parent are skipped, and the first failing read replaces the
    // whole answer, so a partial list is not returned as a success.
    for (const main_model_item* point : pointsOf(m_node)) {
        const main_model_item* parent = parentNodeOf(point);
        if (!parent)
            continue;
        const QJsonObject reply = readPointResults(forPoint(point, parent), false);
        if (!reply.value(QStringLiteral("ok")).toBool())
            return reply;
        for (const QJsonValue& row :
             reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("results")).toArray())
            all.append(row);
    }
    return successResponse(
        QJsonObject{{QStringLiteral("results"), all}, {QStringLiteral("count"), all.size()}});
}

// --- Synchronous details --------------------------------------------------

QJsonObject KvrdBridge::readDetails(const QJsonObject& options)
{
    // Runs the same reader as the asynchronous details, but on the calling thread with a flag of
    // its own that stays down. Callers have checked that a project is open.
    return vovezero::readResults(databasePath(), {}, options, false,
                                 std::make_shared<std::atomic<bool>>(false));
}

QJsonObject KvrdBridge::loadRecordDetails(const QJsonObject& reference)
{
    if (!m_project)
        return errorResponse(QStringLiteral("storage_unavailable"),
                             QStringLiteral("Хранилище проекта недоступно"));
    return readDetails(recordDetailOptions(reference));
}

QJsonObject KvrdBridge::loadComparisonDetails(const QJsonObject& reference)
{
    if (!m_project)
        return errorResponse(QStringLiteral("storage_unavailable"),
                             QStringLiteral("Хранилище проекта недоступно"));
    QJsonObject options = recordDetailOptions(reference);
    // A comparison works with the full detail, so the compact form that recordDetailOptions asks
    // for is taken out again.
    options.remove(QStringLiteral("compactDetail"));
    return readDetails(options);
}

QJsonObject KvrdBridge::loadPlotDetails(const QJsonObject& reference, int plotIndex)
{
    if (!m_project || plotIndex < 0)
        return errorResponse(QStringLiteral("invalid_plot"), QStringLiteral("График не выбран."));
    return readDetails(plotDetailOptions(reference, plotIndex));
}

// --- Deletion -------------------------------------------------------------

QJsonObject KvrdBridge::deleteDiagnosticTag(const QString& tag)
{
    const QString trimmed = tag.trimmed();
    if (!m_project || trimmed.isEmpty())
        return errorResponse(QStringLiteral("invalid_tag"), QStringLiteral("Не выбран тег диагностики."));
    // The kept read connection is closed first, so that the bridge itself holds no lock on the
    // file while it deletes; the next synchronous read opens a new one.
    closeStateConnection();

    const QString name = QStringLiteral("vovezero-delete-") + QUuid::createUuid().toString();
    bool failed = false;
    QString error;
    int pointRows = 0;
    int objectRows = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // Opened for writing, with a wait of up to 3 seconds for other connections such as running
        // pool reads, against the 100 milliseconds of the read connections.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=3000"));
        db.setDatabaseName(databasePath());
        if (!db.open() || !db.transaction()) {
            failed = true;
            error = db.lastError().text();
        } else {
            // Both tables change in one transaction. If the first delete fails, the second is not
            // run; any failure rolls back, so a tag cannot vanish from the point results and
            // remain in the object results. The row counts are reported only after a successful
            // commit.
            failed = !deleteByTag(db, QStringLiteral("DELETE FROM pointResults WHERE tag = ?"), trimmed,
                                  &pointRows, &error) ||
                     !deleteByTag(db, QStringLiteral("DELETE FROM objectResults WHERE tag = ?"), trimmed,
                                  &objectRows, &error);
            if (failed) {
                db.rollback();
            } else if (!db.commit()) {
                failed = true;
                error = db.lastError().text();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);

    if (failed)
        return errorResponse(QStringLiteral("delete_failed"),
                             QStringLiteral("Не удалось удалить диагностику: %1").arg(error));
    return successResponse(QJsonObject{{QStringLiteral("tag"), trimmed},
                                       {QStringLiteral("pointResults"), pointRows},
                                       {QStringLiteral("objectResults"), objectRows}});
}

// --- Previews -------------------------------------------------------------

QString KvrdBridge::recordFilePath(const QJsonObject& result) const
{
    // Empty without a project. The preview requests pass an empty path on to the worker as well
    // and return an id in that case too.
    return m_project ? RecordFileLocator::find(m_project->projectDir, result) : QString();
}

QString KvrdBridge::requestSignalPreview(const QJsonObject& result, const QJsonObject& options)
{
    const QString id = newRequestId();
    m_previewWorker->requestSignalPreview(id, recordFilePath(result), options);
    return id;
}

QString KvrdBridge::requestSpectrumPreview(const QJsonObject& result, const QJsonObject& options)
{
    const QString id = newRequestId();
    m_previewWorker->requestSpectrumPreview(id, recordFilePath(result), options);
    return id;
}

bool KvrdBridge::cancelPreview(const QString& requestId)
{
    return m_previewWorker->cancelPreview(requestId);
}
