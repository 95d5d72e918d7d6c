/*
 * Reads stored point results from a SQLite database into JSON replies and keeps finished replies
 * until the database changes. readResults opens a private read-only connection for one ResultRead,
 * which either fetches a single plot or gathers tags, rows, a sample and record snapshots; a
 * cancel flag seen on the way ends it with an empty object. SummaryReadCache keeps a connection of
 * its own open to notice changes and expresses them as a revision number. The order of use is
 * lookup, readResults on a miss, then remember with the revision that lookup gave, so that a reply
 * read across a change is not kept.
 */
#include "vovezero/bridge/result_reader.h"

#include "bridge/parsed_json_cache.h"
#include "bridge/point_result_queries.h"

#include <QCache>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace vovezero {

namespace {

// Counts strings, not pairs: 400 strings are 200 pairs. It must stay even so that no pair is split
// between chunks, and small enough for SQLite's limit on bound values in one statement.
constexpr qsizetype stringsPerChunk = 400;
constexpr int summaryDepth = 8;
constexpr qsizetype summaryElements = 64;
// A read-only open does not create a missing database file; a locked database is waited for at
// most 100 ms.
const QString readOnlyOptions = QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=100");

// The "ok" key tells a failed read from a cancelled one, whose reply is an object without keys.
QJsonObject failure(const QString& text)
{
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("errorMessage"), text}};
}

// A JSON integer; a number that is not a whole number counts as absent.
int intOption(const QJsonObject& options, const QString& key, int fallback)
{
    const QJsonValue value = options.value(key);
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    // The range is tested before the conversion because casting a double outside the int range is
    // undefined. 3.0 gives 3, while 3.5 and 3e9 give the fallback.
    if (number != std::floor(number) || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return fallback;
    return int(number);
}

bool boolOption(const QJsonObject& options, const QString& key)
{
    // Only a JSON true counts; the number 1 and the text "true" read as false.
    const QJsonValue value = options.value(key);
    return value.isBool() && value.toBool();
}

QString stringOption(const QJsonObject& options, const QString& key)
{
    const QJsonValue value = options.value(key);
    return value.isString() ? value.toString() : QString();
}

// The options of one read, taken once at the boundary.
struct ReadOptions
{
    bool plotOnly = false;
    // The default -1 matches no plot, so plotRead answers it with a failure.
    int plotIndex = -1;
    bool sampleOnly = false;
    bool detailOnly = false;
    bool summaryOnly = false;
    // Takes effect only together with detailOnly, and only for a row that has saved plots.
    bool compactDetail = false;
    QString tag;
    // Has no effect without a tag, since rows are read for one tag at a time.
    bool loadRecords = false;
    QString objectUUID;
    QString pointUUID;
    int resultID = -1;
    QString recordUUID;
    // Bound to the row query and applied again after snapshots are merged. It is kept within 1 to
    // 5000: 0 becomes 1, and 100000 becomes 5000.
    int count = 250;
    QJsonArray recordSnapshots;

    explicit ReadOptions(const QJsonObject& o)
        : plotOnly(boolOption(o, QStringLiteral("plotOnly"))),
          plotIndex(intOption(o, QStringLiteral("plotIndex"), -1)),
          sampleOnly(boolOption(o, QStringLiteral("sampleOnly"))),
          detailOnly(boolOption(o, QStringLiteral("detailOnly"))),
          summaryOnly(boolOption(o, QStringLiteral("summaryOnly"))),
          compactDetail(boolOption(o, QStringLiteral("compactDetail"))),
          tag(stringOption(o, QStringLiteral("tag"))),
          loadRecords(boolOption(o, QStringLiteral("loadRecords"))),
          objectUUID(stringOption(o, QStringLiteral("objectUUID"))),
          pointUUID(stringOption(o, QStringLiteral("pointUUID"))),
          resultID(intOption(o, QStringLiteral("resultID"), -1)),
          recordUUID(stringOption(o, QStringLiteral("recordUUID"))),
          count(std::clamp(intOption(o, QStringLiteral("count"), 250), 1, 5000)),
          recordSnapshots(o.value(QStringLiteral("recordSnapshots")).toArray())
    {
    }
};

QJsonObject parsedObject(const QString& text)
{
    // Converts the text on each call; row() goes to the cache directly where it needs the byte
    // length as well.
    return ParsedJsonCache::instance().parsedObject(text.toUtf8());
}

// ISO 8601 with whole seconds; empty when the text is no date-time.
QString isoSeconds(const QString& text)
{
    // The fraction is accepted on input and dropped on output: 2024-05-01T10:20:30.123 becomes
    // 2024-05-01T10:20:30.
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time.isValid() ? time.toString(Qt::ISODate) : QString();
}

// Declared ahead because it and summaryOfText call each other.
QJsonValue summaryDebug(const QJsonValue& value, int depth);

// A string that holds a JSON object or array is summarised at the same depth
// and handed back as compact text; any other string stays as it is.
QJsonValue summaryOfText(const QString& text, int depth)
{
    const QString trimmed = text.trimmed();
    // Looking at the first character spares plain strings a parse attempt.
    if (trimmed.isEmpty() || (trimmed.front() != u'{' && trimmed.front() != u'['))
        return text;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return text;
    const QJsonValue inner =
        document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    // Unwrapping the text costs no level; the members of the inner value do, so texts nested in
    // texts still come to an end.
    const QJsonValue summary = summaryDebug(inner, depth);
    const QJsonDocument out = summary.isObject()  ? QJsonDocument(summary.toObject())
                              : summary.isArray() ? QJsonDocument(summary.toArray())
                                                  : QJsonDocument();
    if (out.isNull())
        return QJsonValue(QJsonValue::Null);
    return QString::fromUtf8(out.toJson(QJsonDocument::Compact));
}

QJsonValue summaryDebug(const QJsonValue& value, int depth)
{
    // The budget shrinks by one per container. The root starts at 8, so whatever lies nine levels
    // below it becomes null, plain numbers included.
    if (depth < 0)
        return QJsonValue(QJsonValue::Null);
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        QJsonArray out;
        // The first element decides for the whole array: [1, 2, 3] becomes an empty array, while
        // an array that starts with an object is kept and its elements are summarised.
        if (array.isEmpty() || !array.first().isObject())
            return out;
        const qsizetype n = std::min(array.size(), summaryElements);
        for (qsizetype i = 0; i < n; ++i)
            out.append(summaryDebug(array.at(i), depth - 1));
        return out;
    }
    if (value.isObject()) {
        // These keys are dropped at any depth and whatever their value is. The set is built once
        // and shared by all calls.
        static const QSet<QString> bulky{QStringLiteral("data"), QStringLiteral("x"), QStringLiteral("y"),
                                         QStringLiteral("base")};
        const QJsonObject object = value.toObject();
        QJsonObject out;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!bulky.contains(it.key()))
                out.insert(it.key(), summaryDebug(it.value(), depth - 1));
        }
        return out;
    }
    if (value.isString())
        return summaryOfText(value.toString(), depth);
    return value;
}

QJsonArray savedPlots(const QJsonObject& debug)
{
    // A missing or wrongly typed value becomes an empty array, so callers need only check the
    // size.
    const QJsonValue plots = debug.value(QStringLiteral("plots"));
    return plots.isArray() ? plots.toArray() : QJsonArray();
}

QString firstText(const QJsonObject& object, std::initializer_list<const char*> keys)
{
    // The order of the keys is their priority. An empty or non-text value does not stop the
    // search.
    for (const char* key : keys) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    return QString();
}

QJsonArray savedPlotDescriptors(const QJsonArray& plots)
{
    QJsonArray out;
    for (qsizetype i = 0; i < plots.size(); ++i) {
        // An entry that is not an object converts to an empty one and is skipped together with the
        // truly empty ones.
        const QJsonObject plot = plots.at(i).toObject();
        if (plot.isEmpty())
            continue;
        QString yTitle = firstText(plot, {"yAxisTitle", "yLabel"});
        // The first axis is the last resort; without any axes the title stays empty.
        if (yTitle.isEmpty())
            yTitle = firstText(plot.value(QStringLiteral("axes")).toArray().first().toObject(), {"title"});
        // plotIndex is the position in the saved array, not in this list, because plotRead looks
        // the plot up by it. With an empty entry at 0, the first descriptor carries 1.
        out.append(QJsonObject{
            {QStringLiteral("lazy"), true},
            {QStringLiteral("plotIndex"), i},
            {QStringLiteral("title"), firstText(plot, {"title", "name", "label"})},
            {QStringLiteral("xAxisTitle"), firstText(plot, {"x_title", "xAxisTitle", "xLabel"})},
            {QStringLiteral("yAxisTitle"), yTitle},
            {QStringLiteral("seriesCount"), plot.value(QStringLiteral("series")).toArray().size()}});
    }
    return out;
}

// One read over an open connection; every query ends before it returns. A
// step that answers false has set the reply to give: a failure, or the empty
// object of a cancelled read.
class ResultRead
{
public:
    ResultRead(const QSqlDatabase& db, const QList<QString>& pairs, const QJsonObject& options,
               bool pointStates, const std::shared_ptr<std::atomic<bool>>& cancel)
        : m_db(db), m_pairs(pairs), m_options(options), m_pointStates(pointStates), m_cancel(cancel)
    {
    }

    // plotOnly wins over the other modes, which are then not looked at.
    QJsonObject run() { return m_options.plotOnly ? plotRead() : rowRead(); }

private:
    bool going()
    {
        // Without a flag the read cannot be cancelled. Relaxed order is enough, as the flag guards
        // no other data.
        if (!m_cancel || !m_cancel->load(std::memory_order_relaxed))
            return true;
        m_stop = QJsonObject();
        return false;
    }
    bool fail(const QSqlQuery& query)
    {
        // Returning false lets a step be written as "call || fail(query)", which stores the reply
        // and reports the stop at once.
        m_stop = failure(query.lastError().text());
        return false;
    }
    bool prepare(QSqlQuery& query, const QString& statement)
    {
        // Set before the query runs, so that Qt need not keep rows already passed.
        query.setForwardOnly(true);
        return query.prepare(statement) || fail(query);
    }
    bool execute(QSqlQuery& query) { return query.exec() || fail(query); }
    // After the last row: a query error surfaces here.
    bool finished(const QSqlQuery& query) { return !query.lastError().isValid() || fail(query); }
    void bindChunk(QSqlQuery& query, qsizetype first, qsizetype pairCount) const
    {
        // Binding is by position, so values for earlier placeholders must be added before this
        // call. The first argument counts strings: 400 with 10 pairs binds elements 400 to 419.
        for (qsizetype i = 0; i < pairCount * 2; ++i)
            query.addBindValue(m_pairs.at(first + i));
    }
    // A last string without a partner is ignored: 5 strings count as 4.
    qsizetype pairStrings() const { return m_pairs.size() - m_pairs.size() % 2; }

    QJsonObject plotRead();
    QJsonObject rowRead();
    bool tagList(QJsonArray& tags);
    bool rows(QJsonArray& out);
    QJsonObject row(const QSqlQuery& query) const;
    bool sampleSearch(QJsonObject& sample);
    QJsonArray merged(const QJsonArray& rows) const;

    // A copy shares the connection, so this object must be gone before the connection is removed
    // by name.
    QSqlDatabase m_db;
    // Held by reference, like the cancel flag: the caller's arguments must outlive the read.
    const QList<QString>& m_pairs;
    const ReadOptions m_options;
    const bool m_pointStates;
    const std::shared_ptr<std::atomic<bool>>& m_cancel;
    // Meaningful only right after a step has answered false.
    QJsonObject m_stop;
};

QJsonObject ResultRead::plotRead()
{
    QString text;
    {
        // The inner block ends the query, and with it its hold on the database, before the JSON is
        // parsed.
        QSqlQuery query(m_db);
        if (!prepare(query,
                     QStringLiteral("SELECT debugJSON FROM pointResults WHERE objectUUID=? AND pointUUID=? "
                                    "AND tag=? AND resultId=? AND recordUUID=? LIMIT 1")))
            return m_stop;
        query.addBindValue(m_options.objectUUID);
        query.addBindValue(m_options.pointUUID);
        query.addBindValue(m_options.tag);
        query.addBindValue(m_options.resultID);
        query.addBindValue(m_options.recordUUID);
        if (!execute(query))
            return m_stop;
        // next() answers false both for no row and for an error; finished() tells them apart.
        if (!query.next())
            return finished(query) ? failure(QStringLiteral("Результат больше не найден.")) : m_stop;
        text = query.value(0).toString();
    }
    // Last chance to stop before the parse, which cannot be interrupted from here.
    if (!going())
        return m_stop;
    const QJsonObject debug = parsedObject(text);
    const QJsonArray plots = savedPlots(debug);
    const int index = m_options.plotIndex;
    if (index < 0 || index >= plots.size())
        return failure(QStringLiteral("График больше не найден в результате."));
    QJsonObject plot = plots.at(index).toObject();
    // The specs are stored beside the plots and not inside them, so they are copied in for a reply
    // that carries one plot alone.
    if (debug.contains(QStringLiteral("specs")))
        plot.insert(QStringLiteral("_vovezeroSpecs"), debug.value(QStringLiteral("specs")));
    const QJsonObject data{{QStringLiteral("plot"), plot}, {QStringLiteral("plotIndex"), index}};
    return QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("data"), data}};
}

QJsonObject ResultRead::rowRead()
{
    // These narrow reads skip both the tag list and the snapshot merge.
    const bool light = m_options.sampleOnly || m_options.detailOnly || m_pointStates;
    QJsonArray tags;
    if (!light && pairStrings() > 0 && !tagList(tags))
        return m_stop;
    QJsonArray results;
    QJsonObject sample;
    if (!m_options.tag.isEmpty() && m_options.loadRecords) {
        if (!rows(results))
            return m_stop;
        // The first row doubles as the sample, which saves a search. If no row was found, the
        // sample stays empty and the pairs are not searched.
        if (!m_options.detailOnly && !m_pointStates && !results.isEmpty())
            sample = results.first().toObject();
    } else if (!m_options.tag.isEmpty() && !m_pointStates && pairStrings() > 0) {
        // Without row loading the sample may come from any of the given pairs, not just from the
        // object and point in the options.
        if (!sampleSearch(sample))
            return m_stop;
    }
    // Comes after the sample is taken, so the sample keeps its stored recordOptions. It also runs
    // when no rows were read, and the results are then snapshots only.
    if (!light && !m_options.recordSnapshots.isEmpty())
        results = merged(results);
    const QJsonObject data{{QStringLiteral("results"), results},
                           {QStringLiteral("tags"), tags},
                           {QStringLiteral("tag"), m_options.tag},
                           {QStringLiteral("masterValueSample"), sample}};
    return QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("data"), data}};
}

bool ResultRead::tagList(QJsonArray& tags)
{
    // DISTINCT works within one chunk only, and trimming can make two stored tags equal, so the
    // set removes what repeats across both.
    QSet<QString> found;
    const qsizetype total = pairStrings();
    for (qsizetype first = 0; first < total; first += stringsPerChunk) {
        if (!going())
            return false;
        // 1000 strings give chunks of 200, 200 and 100 pairs.
        const qsizetype pairCount = std::min(stringsPerChunk, total - first) / 2;
        QSqlQuery query(m_db);
        if (!prepare(query, QStringLiteral("SELECT DISTINCT tag FROM pointResults WHERE ") +
                                PointResultQueries::pairs(pairCount)))
            return false;
        bindChunk(query, first, pairCount);
        if (!execute(query))
            return false;
        while (query.next()) {
            // Checked per row, so a long list can be left in the middle.
            if (!going())
                return false;
            const QString tag = query.value(0).toString().trimmed();
            if (!tag.isEmpty())
                found.insert(tag);
        }
        if (!finished(query))
            return false;
    }
    QStringList sorted(found.begin(), found.end());
    // The comparison ignores case, but the set does not: tags that differ only in case both stay.
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    tags = QJsonArray::fromStringList(sorted);
    return true;
}

bool ResultRead::rows(QJsonArray& out)
{
    if (!going())
        return false;
    // The same detailOnly flag shapes the statement here and adds two bound values below, so both
    // places must change together.
    const QString statement = PointResultQueries::rows(m_pointStates, m_options.detailOnly);
    QSqlQuery query(m_db);
    if (!prepare(query, statement))
        return false;
    // The order of these calls is the order of the placeholders.
    query.addBindValue(m_options.objectUUID);
    query.addBindValue(m_options.pointUUID);
    query.addBindValue(m_options.tag);
    if (m_options.detailOnly) {
        query.addBindValue(m_options.resultID);
        query.addBindValue(m_options.recordUUID);
    }
    query.addBindValue(m_options.count);
    if (!execute(query))
        return false;
    while (query.next()) {
        // Rows gathered so far may remain in the output; rowRead drops them and returns the stop
        // reply.
        if (!going())
            return false;
        out.append(row(query));
    }
    return finished(query);
}

QJsonObject ResultRead::row(const QSqlQuery& query) const
{
    // Each stored text is converted to UTF-8 once: the cache key and its length.
    const QByteArray resultText = query.value(0).toString().toUtf8();
    // Column numbers follow the statement from PointResultQueries::rows and must change with it.
    QJsonObject out{{QStringLiteral("resultJSON"), ParsedJsonCache::instance().parsedObject(resultText)},
                    {QStringLiteral("pointOptions"), parsedObject(query.value(1).toString())},
                    {QStringLiteral("pointUUID"), query.value(2).toString()}};
    // Point states end here and use the first three columns only.
    if (m_pointStates)
        return out;
    const QByteArray debugText = query.value(3).toString().toUtf8();
    const QJsonObject debug = ParsedJsonCache::instance().parsedObject(debugText);
    const QJsonArray plots = savedPlots(debug);
    // detailOnly takes precedence over summaryOnly.
    const bool summary = m_options.summaryOnly && !m_options.detailOnly;
    // With no saved plots there is nothing to defer, so the full debug object goes out even if the
    // compact form was asked for.
    const bool compact = m_options.detailOnly && m_options.compactDetail && !plots.isEmpty();
    out.insert(QStringLiteral("debugJSON"), summary || compact ? summaryDebug(debug, summaryDepth) : debug);
    out.insert(QStringLiteral("recordOptions"), parsedObject(query.value(4).toString()));
    out.insert(QStringLiteral("objectOptions"), parsedObject(query.value(5).toString()));
    out.insert(QStringLiteral("objectUUID"), query.value(6).toString());
    out.insert(QStringLiteral("recordUUID"), query.value(7).toString());
    out.insert(QStringLiteral("tag"), query.value(8).toString());
    out.insert(QStringLiteral("recordDate"), isoSeconds(query.value(9).toString()));
    out.insert(QStringLiteral("calcDate"), isoSeconds(query.value(10).toString()));
    out.insert(QStringLiteral("resultID"), query.value(11).toLongLong());
    // Both lengths are UTF-8 bytes of the stored text, also when debugJSON itself was reduced.
    out.insert(QStringLiteral("resultLength"), resultText.size());
    out.insert(QStringLiteral("debugLength"), debugText.size());
    // Built from the full plots and not from the summary, whose arrays end at 64 elements, so
    // seriesCount is the real number.
    if (compact)
        out.insert(QStringLiteral("plotDescriptors"), savedPlotDescriptors(plots));
    // Marks a row whose debugJSON is reduced, so that its reader can ask for the details later.
    if (summary)
        out.insert(QStringLiteral("detailsDeferred"), true);
    return out;
}

bool ResultRead::sampleSearch(QJsonObject& sample)
{
    const qsizetype total = pairStrings();
    for (qsizetype first = 0; first < total; first += stringsPerChunk) {
        if (!going())
            return false;
        const qsizetype pairCount = std::min(stringsPerChunk, total - first) / 2;
        QSqlQuery query(m_db);
        if (!prepare(query, PointResultQueries::sample(pairCount)))
            return false;
        // The tag's placeholder comes before those of the pairs.
        query.addBindValue(m_options.tag);
        bindChunk(query, first, pairCount);
        if (!execute(query))
            return false;
        // The first chunk with a match decides and later chunks are not queried, so the order of
        // the pairs matters once there are more than 200.
        if (query.next()) {
            sample = QJsonObject{{QStringLiteral("resultJSON"), parsedObject(query.value(0).toString())},
                                 {QStringLiteral("pointOptions"), parsedObject(query.value(1).toString())},
                                 {QStringLiteral("pointUUID"), query.value(2).toString()},
                                 {QStringLiteral("tag"), query.value(3).toString()}};
            return true;
        }
        if (!finished(query))
            return false;
    }
    // Finding nothing is no error; the sample is left empty.
    return true;
}

QJsonArray ResultRead::merged(const QJsonArray& rows) const
{
    const QString uuidKey = QStringLiteral("recordUUID");
    const QString optionsKey = QStringLiteral("recordOptions");
    QList<QString> order;
    QHash<QString, QJsonObject> snapshots;
    for (const QJsonValue& value : m_options.recordSnapshots) {
        if (!value.isObject())
            continue;
        const QJsonObject snapshot = value.toObject();
        const QString uuid = snapshot.value(uuidKey).toString();
        // A repeated UUID keeps its first place but takes the last content: snapshots A1, B, A2
        // give the order A, B with A2 for A.
        if (!snapshots.contains(uuid))
            order.append(uuid);
        snapshots.insert(uuid, snapshot);
    }
    QList<QJsonObject> all;
    QSet<QString> seen;
    for (const QJsonValue& value : rows) {
        QJsonObject row = value.toObject();
        const QString uuid = row.value(uuidKey).toString();
        const auto it = snapshots.constFind(uuid);
        if (it != snapshots.constEnd()) {
            // Only the options come from the snapshot, the rest of the row stays as stored.
            // Several rows of one recording each receive them.
            row.insert(optionsKey, it->value(optionsKey));
            seen.insert(uuid);
        }
        all.append(row);
    }
    for (const QString& uuid : order) {
        // A recording without a stored row is added as its snapshot stands.
        if (!seen.contains(uuid))
            all.append(snapshots.value(uuid));
    }
    struct Dated
    {
        QDateTime date;
        QJsonObject row;
    };
    // Dates are parsed once here instead of in each comparison of the sort.
    std::vector<Dated> dated;
    dated.reserve(all.size());
    // Braced initialisers run left to right, so the date is read before the row is moved away.
    for (QJsonObject& row : all)
        dated.push_back(
            {QDateTime::fromString(row.value(QStringLiteral("recordDate")).toString(), Qt::ISODateWithMs),
             std::move(row)});
    // Latest first; dates that do not parse are equal to each other and last.
    std::stable_sort(dated.begin(), dated.end(), [](const Dated& a, const Dated& b) {
        // With the stable sort, rows of equal date keep their order, stored rows ahead of added
        // snapshots.
        return a.date.isValid() && (!b.date.isValid() || a.date > b.date);
    });
    QJsonArray out;
    // The cut follows the sort, so a newer snapshot can push out an old row: 250 rows plus one new
    // snapshot at a count of 250 lose the oldest.
    const qsizetype n = std::min<qsizetype>(qsizetype(dated.size()), m_options.count);
    for (qsizetype i = 0; i < n; ++i)
        out.append(dated[size_t(i)].row);
    return out;
}

bool raised(const std::shared_ptr<std::atomic<bool>>& flag)
{
    return flag && flag->load(std::memory_order_relaxed);
}

} // namespace

QJsonObject readResults(const QString& databasePath, const QList<QString>& pairs, const QJsonObject& options,
                        bool pointStates, const std::shared_ptr<std::atomic<bool>>& cancelFlag)
{
    // A read cancelled while it waited does not open the database at all.
    if (raised(cancelFlag))
        return QJsonObject();
    // Qt keeps connections by name for the whole process, so a fresh name keeps simultaneous reads
    // apart.
    const QString name = QStringLiteral("vovezero-read-") + QUuid::createUuid().toString();
    QJsonObject reply;
    {
        // The block makes this handle end before the connection is removed by name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databasePath);
        db.setConnectOptions(readOnlyOptions);
        if (db.open())
            reply = ResultRead(db, pairs, options, pointStates, cancelFlag).run();
        else
            reply = failure(db.lastError().text());
        db.close();
    }
    // Every query and handle of the connection is gone by now.
    QSqlDatabase::removeDatabase(name);
    return reply;
}

// ---------------------------------------------------------------------------

struct SummaryReadCache::Private
{
    static constexpr qsizetype maximumCost = SummaryReadCache::maximumCost;

    // Empty means that there is no connection; dropConnection and revision both rely on it.
    QString connectionName;
    QSqlDatabase connection;
    QString canonicalPath;
    QDateTime modified;
    QDateTime born;
    qint64 size = -1;
    // -1 means not read yet, so the first value read counts as a change.
    qint64 dataVersion = -1;
    // Only grows. 0 is never a valid revision; it is the answer when the database cannot be used.
    unsigned long long revision = 1;
    // The cache owns its objects and evicts the least recently used ones when the total cost
    // passes the maximum.
    QCache<QByteArray, QJsonObject> replies{maximumCost};

    void dropConnection()
    {
        if (connectionName.isEmpty())
            return;
        connection.close();
        // The handle must be released before removeDatabase, which otherwise finds the connection
        // still in use.
        connection = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        connectionName.clear();
    }

    bool openConnection(const QString& path)
    {
        // Set before the open, so that after a failure dropConnection still finds the name to
        // remove.
        connectionName = QStringLiteral("vovezero-read-") + QUuid::createUuid().toString();
        connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        connection.setDatabaseName(path);
        // Does not wait for a lock: the version query fails at once and the cache is bypassed for
        // that call.
        connection.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=0"));
        return connection.open();
    }

    // The connection's data_version; nullopt when it cannot be read.
    std::optional<qint64> readDataVersion()
    {
        // data_version changes when another connection commits, and its values can be compared
        // only within one connection, which is why this one stays open. It also shows commits that
        // still lie in a write-ahead log and leave the main file as it was.
        QSqlQuery query(connection);
        query.setForwardOnly(true);
        if (!query.exec(QStringLiteral("PRAGMA data_version")) || !query.next())
            return std::nullopt;
        bool ok = false;
        const qint64 value = query.value(0).toLongLong(&ok);
        return ok ? std::optional<qint64>(value) : std::nullopt;
    }
};

SummaryReadCache::SummaryReadCache() : d(std::make_unique<Private>()) {}

SummaryReadCache::~SummaryReadCache()
{
    d->replies.clear();
    d->dropConnection();
}

void SummaryReadCache::clear()
{
    d->replies.clear();
    d->dropConnection();
    d->canonicalPath.clear();
    d->modified = QDateTime();
    d->born = QDateTime();
    d->size = -1;
    // Makes every revision handed out before fail isCurrent.
    d->revision += 1;
    d->dataVersion = -1;
}

unsigned long long SummaryReadCache::revision(const QString& databasePath)
{
    const QFileInfo info(databasePath);
    if (!info.isFile()) {
        clear();
        return 0;
    }
    const QString canonical = info.canonicalFilePath();
    const QDateTime modified = info.lastModified();
    const QDateTime born = info.birthTime();
    const qint64 size = info.size();
    // An open connection would go on reading a file that was replaced under the same path. The
    // birth time helps where size and modification time happen to agree.
    const bool same = !d->connectionName.isEmpty() && canonical == d->canonicalPath &&
                      modified == d->modified && born == d->born && size == d->size;
    if (!same) {
        clear();
        // Stored after clear(), which wipes these fields.
        d->canonicalPath = canonical;
        d->modified = modified;
        d->born = born;
        d->size = size;
        if (!d->openConnection(canonical)) {
            // Forgets the file again, so the next call makes a new attempt to open it.
            clear();
            return 0;
        }
    }
    const std::optional<qint64> version = d->readDataVersion();
    if (!version) {
        // The version may be unreadable only for a moment, so the connection stays for the next
        // call, while the replies can no longer be vouched for.
        d->replies.clear();
        d->revision += 1;
        return 0;
    }
    // A first call on a new cache goes from 1 to 2 in clear() and to 3 here, and returns 3.
    if (*version != d->dataVersion) {
        d->replies.clear();
        d->dataVersion = *version;
        d->revision += 1;
    }
    return d->revision;
}

bool SummaryReadCache::isCurrent(const QString& databasePath, unsigned long long revision)
{
    // Asks the database again, which may itself empty the cache. The test for 0 keeps two failed
    // checks from counting as a match.
    return revision != 0 && this->revision(databasePath) == revision;
}

QByteArray SummaryReadCache::key(const QList<QString>& pairs, const QJsonObject& options)
{
    // QJsonObject keeps its keys sorted, so the order in which options were set does not matter;
    // the order of the pairs does. The path is left out because a change of file empties the
    // cache.
    const QJsonObject request{{QStringLiteral("pairs"), QJsonArray::fromStringList(pairs)},
                              {QStringLiteral("options"), options}};
    return QJsonDocument(request).toJson(QJsonDocument::Compact);
}

qsizetype SummaryReadCache::replyBytes(const QByteArray& key, const QJsonObject& response)
{
    // -1 tells remember() not to store the reply.
    if (!mayHold(key) || !response.value(QStringLiteral("ok")).toBool())
        return -1;
    return QJsonDocument(response).toJson(QJsonDocument::Compact).size();
}

QJsonObject SummaryReadCache::lookup(const QString& databasePath, const QList<QString>& pairs,
                                     const QJsonObject& options, unsigned long long& revision)
{
    return lookup(databasePath, key(pairs, options), revision);
}

QJsonObject SummaryReadCache::lookup(const QString& databasePath, const QByteArray& key,
                                     unsigned long long& revision)
{
    // Set on a miss as well, since the caller passes it to remember() after its own read.
    revision = this->revision(databasePath);
    if (revision == 0 || !mayHold(key))
        return QJsonObject();
    const QJsonObject* hit = d->replies.object(key);
    // An empty object can only mean a miss, because a stored reply has "ok" set to true.
    return hit ? *hit : QJsonObject();
}

void SummaryReadCache::remember(const QString& databasePath, const QList<QString>& pairs,
                                const QJsonObject& options, unsigned long long revision,
                                const QJsonObject& response)
{
    const QByteArray text = key(pairs, options);
    remember(databasePath, text, revision, response, replyBytes(text, response));
}

void SummaryReadCache::remember(const QString& databasePath, const QByteArray& key,
                                unsigned long long revision, const QJsonObject& response,
                                qsizetype responseBytes)
{
    // The database is asked last, after the cheap tests. If lookup gave 5 and a commit has since
    // made it 6, the reply is dropped.
    if (responseBytes < 0 || !response.value(QStringLiteral("ok")).toBool() ||
        !isCurrent(databasePath, revision))
        return;
    // A parsed object is taken as four times its compact text: a 100-byte key and a 1000-byte
    // reply cost 4100.
    const qsizetype cost = key.size() + 4 * responseBytes;
    // QCache would delete an object above its limit at once, so the copy is not made.
    if (cost > Private::maximumCost)
        return;
    // The cache takes ownership of the copy.
    d->replies.insert(key, new QJsonObject(response), cost);
}

} // namespace vovezero
