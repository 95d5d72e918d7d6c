// Server requests, the listing pass and the counts pass of the result sync
// service.
#include <kvrd/data/sync/result_sync_service.h>

#include "result_sync_seams.h"
#include "sync_time_scale.h"
#include "url_redactor.h"

#include <kvrd/data/sync/result_local_store.h>

#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimeZone>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace kvrd::data::sync {

std::atomic<int> result_sync_seams::passRowLimit{result_sync_seams::defaultPassRowLimit};

namespace {

constexpr qint64 transfer_timeout_ms = 60000;
constexpr qint64 request_deadline_ms = 120000;
constexpr qint64 read_buffer = 65536;
// Bodies are collected in memory before parsing, so this bounds one reply to 4 MiB.
constexpr qint64 body_cap = 4194304;
const char* const page_limit = "100";

// Whether a pass that has taken `taken` rows may take a page of `rows` more.
bool withinPassLimit(qsizetype taken, qsizetype rows)
{
    // An empty page counts as one row, so a server that keeps sending new cursors with empty pages
    // still runs into the limit. With a limit of 1000 and 950 rows taken, a page of 50 fits and
    // one of 51 does not.
    return taken + std::max<qsizetype>(rows, 1) <= result_sync_seams::passRowLimit.load();
}

QString cursorOf(const QJsonObject& page)
{
    // A missing, null or non-string cursor reads as an empty string, which both passes treat as
    // the last page.
    return page.value(QLatin1String("next_cursor")).toString();
}

// Query items in member order, each value percent-encoded in full so that an
// opaque cursor or a zone name travels unchanged.
QString encodedQuery(const QJsonObject& query)
{
    QStringList items;
    for (auto it = query.begin(); it != query.end(); ++it) {
        // A value that is not a string goes out empty, so callers must pass numbers such as the
        // page limit as text.
        const QString value = it.value().isString() ? it.value().toString() : QString();
        items.append(QString::fromLatin1(QUrl::toPercentEncoding(it.key())) + QLatin1Char('=') +
                     QString::fromLatin1(QUrl::toPercentEncoding(value)));
    }
    return items.join(QLatin1Char('&'));
}

} // namespace

// Runs one exchange with a JSON answer. The callback is invoked for a reply without network error,
// with status 200 and a JSON object within the size cap; other finished replies end in _fail(), so
// callbacks need not handle transport errors.
void result_sync_service::_request(const QByteArray& method, const QString& path, const QJsonObject& query,
                                   std::function<void(const QJsonObject&)> callback)
{
    QUrl url = _server;
    url.setPath(url.path(QUrl::FullyDecoded) + path, QUrl::DecodedMode);
    // The items are percent-encoded already, so StrictMode keeps QUrl from reinterpreting them.
    url.setQuery(encodedQuery(query), QUrl::StrictMode);
    QNetworkRequest request(url);
    request.setTransferTimeout(sync_time_scale::interval(transfer_timeout_ms));
    // Redirects are not followed; a 3xx answer then fails the check for status 200.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = method == "DELETE" ? _network.deleteResource(request) : _network.get(request);
    _reply = reply;
    reply->setReadBufferSize(read_buffer);
    // The transfer timeout starts again whenever bytes move, so a slow trickle could outlast it.
    // This timer bounds the whole exchange, and as a child of the reply it goes away with it.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(sync_time_scale::interval(request_deadline_ms));

    // Shared by the two handlers below, which outlive this call.
    auto buffer = std::make_shared<QByteArray>();
    connect(reply, &QNetworkReply::readyRead, this, [reply, buffer] {
        buffer->append(reply->readAll());
        if (buffer->size() > body_cap) {
            // The mark has to be set before abort(), which emits finished right away; that handler
            // relies on the mark to discard the truncated body.
            reply->setProperty("oversized", true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, buffer, callback = std::move(callback)] {
        // Cleared if it still points to this reply, so that a request started later is not
        // forgotten.
        if (_reply == reply)
            _reply = nullptr;
        // Picks up bytes that arrived after the last readyRead. An aborted reply is closed and can
        // no longer be read.
        if (reply->isOpen() && !reply->property("oversized").toBool())
            buffer->append(reply->readAll());
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QNetworkReply::NetworkError error = reply->error();
        // Qt's error strings can contain the request URL, so the text is redacted before it
        // reaches a message.
        const QString errorText = url_redactor::redact(reply->errorString());
        QJsonParseError parse{};
        const QJsonDocument document = QJsonDocument::fromJson(*buffer, &parse);
        const bool usable = !reply->property("oversized").toBool() && buffer->size() <= body_cap &&
                            parse.error == QJsonParseError::NoError && document.isObject();
        reply->deleteLater();
        if (error != QNetworkReply::NoError || status != 200) {
            // An error reply with a JSON object shows the server's own message; otherwise the
            // network error text is shown.
            if (usable)
                _fail(tr("%1 (HTTP %2)")
                          .arg(document.object().value(QLatin1String("message")).toString())
                          .arg(status));
            else
                _fail(tr("Results server request failed: %1").arg(errorText));
            return;
        }
        if (!usable) {
            _fail(tr("Results server request failed: %1").arg(errorText));
            return;
        }
        callback(document.object());
    });
}

// Fetches one page of the filtered listing and calls itself with the next cursor until there is
// none, then hands over to _countPage(). The arrays grow across pages, so each listingsReady
// carries all rows so far.
void result_sync_service::_listPage(const QString& after)
{
    QJsonObject query = _filter;
    query.insert(QLatin1String("project_uuid"), _projectUuid);
    query.insert(QLatin1String("limit"), QLatin1String(page_limit));
    const QJsonValue point = query.value(QLatin1String("point_uuid"));
    // Parsing and printing again brings the UUID into Qt's lower-case form with braces, whatever
    // form the filter used.
    if (point.isString() && !point.toString().isEmpty())
        query.insert(QLatin1String("point_uuid"), QUuid::fromString(point.toString()).toString());
    if (!query.contains(QLatin1String("timezone")))
        query.insert(QLatin1String("timezone"), QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    if (!after.isEmpty())
        query.insert(QLatin1String("after"), after);
    _request("GET", QStringLiteral("/results"), query, [this](const QJsonObject& page) {
        const QJsonValue results = page.value(QLatin1String("results"));
        if (!results.isArray()) {
            _fail(tr("Invalid result listing."));
            return;
        }
        const QJsonArray rows = results.toArray();
        // Checked before the rows are appended, so a page over the limit leaves the listing as it
        // was.
        if (!withinPassLimit(_passRows, rows.size())) {
            _fail(tr("The result listing exceeds %1 rows.").arg(result_sync_seams::passRowLimit.load()));
            return;
        }
        _passRows += std::max<qsizetype>(rows.size(), 1);
        for (const QJsonValue& row : rows)
            _remoteResults.append(row);
        emit listingsReady(_localResults, _remoteResults);
        const QString cursor = cursorOf(page);
        if (cursor.isEmpty()) {
            // The counts pass walks the same endpoint from its start with another query. Cursors
            // and row totals left from this pass could be mistaken for repeats or use up its
            // limit.
            _seenCursors.clear();
            _passRows = 0;
            _countPage(QString());
            return;
        }
        // Following a cursor seen earlier in the pass would fetch the same pages in a circle.
        if (_seenCursors.contains(cursor)) {
            _fail(tr("The server repeated a result page."));
            return;
        }
        _seenCursors.insert(cursor);
        _listPage(cursor);
    });
}

// Pages like _listPage(), but without the user's filter, because the comparison needs the
// project's whole remote inventory. Rows go to _remoteInventory and are not emitted page by page.
void result_sync_service::_countPage(const QString& after)
{
    QJsonObject query{{QLatin1String("project_uuid"), _projectUuid},
                      {QLatin1String("limit"), QLatin1String(page_limit)}};
    if (!after.isEmpty())
        query.insert(QLatin1String("after"), after);
    _request("GET", QStringLiteral("/results"), query, [this](const QJsonObject& page) {
        const QJsonValue results = page.value(QLatin1String("results"));
        if (!results.isArray()) {
            _fail(tr("Invalid result counts listing."));
            return;
        }
        const QJsonArray rows = results.toArray();
        if (!withinPassLimit(_passRows, rows.size())) {
            _fail(
                tr("The result counts listing exceeds %1 rows.").arg(result_sync_seams::passRowLimit.load()));
            return;
        }
        _passRows += std::max<qsizetype>(rows.size(), 1);
        for (const QJsonValue& value : rows) {
            const QJsonObject record = value.toObject();
            const QString category = record.value(QLatin1String("category")).toString();
            // fromString() gives a null UUID for malformed text. One bad record fails the whole
            // pass, since counts built from the rest would be wrong yet marked as known.
            if (QUuid::fromString(record.value(QLatin1String("point_uuid")).toString()).isNull() ||
                (category != QLatin1String("point") && category != QLatin1String("analizer"))) {
                _fail(tr("Invalid result counts metadata."));
                return;
            }
            _remoteInventory.append(record);
        }
        const QString cursor = cursorOf(page);
        if (cursor.isEmpty()) {
            // The flag drops before the comparison, so it is already down when slots connected to
            // listingsReady run.
            _loading = false;
            _compareInventory();
            return;
        }
        if (_seenCursors.contains(cursor)) {
            _fail(tr("The server repeated a result counts page."));
            return;
        }
        _seenCursors.insert(cursor);
        _countPage(cursor);
    });
}

// Runs in three steps: the local inventory and list are read in a work function, then the filtered
// server listing, then the unfiltered counts listing. A call while the service is unavailable or
// running is ignored and its filter is not stored.
void result_sync_service::refresh(const QJsonObject& filter)
{
    if (_countsOnly) {
        refreshCounts();
        return;
    }
    if (!_available || isRunning())
        return;
    _filter = filter;
    _localResults = QJsonArray();
    _remoteResults = QJsonArray();
    _seenCursors.clear();
    _passRows = 0;
    _loading = true;
    _beginCounts(true);
    const QString path = _databasePath;
    // The work function captures copies and not this, so it touches no member of the service.
    _work(
        [path, filter](std::atomic<bool>* cancel) {
            QString inventoryError, listError;
            const QJsonArray inventory = result_local_store::inventory(path, inventoryError, cancel);
            const QJsonArray rows = result_local_store::list(path, filter, listError, cancel);
            // Both reads report their own error, because the filtered list can fail although the
            // inventory was read, and the reverse.
            return QJsonObject{{QLatin1String("error"), listError},
                               {QLatin1String("rows"), rows},
                               {QLatin1String("inventory"), inventory},
                               {QLatin1String("count_error"), inventoryError}};
        },
        [this](const QJsonObject& result) {
            const QString countError = result.value(QLatin1String("count_error")).toString();
            if (!countError.isEmpty()) {
                _fail(countError);
                return;
            }
            _localInventory = result.value(QLatin1String("inventory")).toArray();
            const QString error = result.value(QLatin1String("error")).toString();
            if (!error.isEmpty()) {
                _fail(error);
                return;
            }
            _localResults = result.value(QLatin1String("rows")).toArray();
            // Local rows are shown at once, before the first server page arrives.
            emit listingsReady(_localResults, _remoteResults);
            _listPage(QString());
        });
}

// The counts pass alone, with no filter and no listing rows. Without an available server it still
// takes a new revision, so counts published earlier are replaced by unknown ones.
void result_sync_service::refreshCounts()
{
    if (!_available) {
        _beginCounts(false);
        return;
    }
    if (isRunning())
        return;
    _seenCursors.clear();
    _passRows = 0;
    _loading = true;
    _beginCounts(true);
    const QString path = _databasePath;
    _work(
        [path](std::atomic<bool>* cancel) {
            QString error;
            const QJsonArray inventory = result_local_store::inventory(path, error, cancel);
            return QJsonObject{{QLatin1String("error"), error}, {QLatin1String("inventory"), inventory}};
        },
        [this](const QJsonObject& result) {
            const QString error = result.value(QLatin1String("error")).toString();
            if (!error.isEmpty()) {
                _fail(error);
                return;
            }
            _localInventory = result.value(QLatin1String("inventory")).toArray();
            // The pass may have been ended while the inventory was being read; then no server
            // request is started.
            if (_loading)
                _countPage(QString());
        });
}

} // namespace kvrd::data::sync
