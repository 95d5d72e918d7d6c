// The result reader over databases made by the project store: row forms,
// options and their clamps, the tag list and the sample search over chunks of
// pairs, the snapshot merge, debug summaries and plot reads, bad stored data,
// the parsed-JSON cache, the summary cache's revisions, and parallel reads.
#include "vovezero/bridge/result_reader.h"

#include "../src/bridge/parsed_json_cache.h"

#include <kvrd/storage/local_storage.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <atomic>
#include <memory>
#include <thread>

using vovezero::readResults;
using vovezero::SummaryReadCache;

namespace {

// The default object and point: insert() stores rows under this pair, read() asks for it, and
// rowsOptions() names it. A test that passes no UUIDs of its own therefore reads back what it
// wrote.
const QString O = QStringLiteral("{00000000-0000-0000-0000-0000000000a1}");
const QString P = QStringLiteral("{00000000-0000-0000-0000-0000000000b1}");

// QJsonObject keeps its keys sorted, so equal objects give equal text. Tests use this both to
// store JSON and to compute the lengths they expect.
QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The month, minute and second are fixed: at(6, 7) is 2024-05-06T07:08:09. Expected date strings
// in the tests are written out by hand from these values, so changing them here breaks those
// comparisons.
QDateTime at(int day, int hour, int ms = 0)
{
    return QDateTime(QDate(2024, 5, day), QTime(hour, 8, 9, ms));
}

// Pads the number to twelve digits, so recordId(1) ends in 000000000001 and different numbers give
// different ids of the same length.
QString recordId(int n)
{
    return QStringLiteral("{00000000-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0'));
}

// A project database made by the project store; rows go in through it.
struct Database
{
    // Declared before the storage, so it is destroyed after it: the store closes its database
    // before the folder is removed.
    QTemporaryDir dir;
    // Held by pointer so that a test can close the store early with reset() and then delete the
    // file under it.
    std::unique_ptr<kvrd::storage::local_storage> storage = std::make_unique<kvrd::storage::local_storage>();

    Database() { QVERIFY(storage->init(dir.path() + u'/', QStringLiteral("p"), false)); }

    // Must agree with the file name the store derives from the folder and the name "p" given to
    // init(). The reader and insertMany() open the database by this path, not through the store.
    QString path() const { return dir.filePath(QStringLiteral("p_local_storage.sqlite")); }

    // The three option columns get fixed objects, {"o":1}, {"p":1} and {"r":1}, which tests look
    // for in the rows they read. The calculation date is the record date plus 60 seconds; an
    // invalid record date stays invalid after addSecs().
    void insert(const QString& record, const QString& tag, const QDateTime& date,
                const QString& result = "{}", const QString& debug = "{}", const QString& object = O,
                const QString& point = P)
    {
        storage->insertPointResult(object, point, record, tag, result, debug, R"({"o":1})", R"({"p":1})",
                                   R"({"r":1})", date, date.addSecs(60));
    }

    // Many rows at once, in one transaction on a connection of the test.
    void insertMany(int n, const QString& tag)
    {
        // Connection names are global to the process, so a fresh UUID keeps repeated calls from
        // replacing each other's connection.
        const QString name = QStringLiteral("bulk-") + QUuid::createUuid().toString();
        {
            // The database handle and the query live in this inner block because both must be gone
            // before removeDatabase() below; otherwise Qt warns that the connection is still in
            // use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path());
            QVERIFY(db.open());
            // Without an explicit transaction SQLite would commit each insert separately, which is
            // very slow for thousands of rows.
            QVERIFY(db.transaction());
            QSqlQuery query(db);
            QVERIFY(query.prepare(
                QStringLiteral("INSERT INTO pointResults (objectUUID, pointUUID, recordUUID, tag, "
                               "resultJSON, debugJSON, recordDate) VALUES (?, ?, ?, ?, '{}', '{}', ?)")));
            for (int i = 0; i < n; ++i) {
                // Values are bound by position, so their order must match the column list above.
                // After exec() the next addBindValue() starts again at the first placeholder.
                query.addBindValue(O);
                query.addBindValue(P);
                query.addBindValue(recordId(i));
                query.addBindValue(tag);
                // Row i is i seconds after the start of 2020, so the last row inserted is the
                // newest. With 5010 rows that is recordId(5009), the one expected first in a
                // newest-first read.
                query.addBindValue(QDateTime(QDate(2020, 1, 1), QTime(0, 0)).addSecs(i));
                QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
            }
            QVERIFY(db.commit());
        }
        QSqlDatabase::removeDatabase(name);
    }

    // The pairs are a flat list in which object and point UUIDs alternate: {O, P} is one pair, {O,
    // P, O, Q} would be two. The null last argument of readResults() is the cancel flag, so reads
    // made through this helper cannot be cancelled.
    QJsonObject read(const QJsonObject& options, const QList<QString>& pairs = {O, P},
                     bool pointStates = false) const
    {
        return readResults(path(), pairs, options, pointStates, nullptr);
    }
};

// The fixed keys are inserted after the caller's, so they win over equal keys in extra. A test
// that needs another point has to change the returned object, as values_are_bound_never_composed()
// does.
QJsonObject rowsOptions(const QString& tag, QJsonObject extra = {})
{
    extra.insert("tag", tag);
    extra.insert("loadRecords", true);
    extra.insert("objectUUID", O);
    extra.insert("pointUUID", P);
    return extra;
}

// A missing "data" or "results" gives an empty array, the same as a reply without rows. An
// emptiness check alone therefore does not tell a failed read from an empty one; "ok" does.
QJsonArray results(const QJsonObject& reply)
{
    return reply.value("data").toObject().value("results").toArray();
}

// Keeps the order of the reply, so comparing with a list also checks the sorting.
QStringList tags(const QJsonObject& reply)
{
    QStringList out;
    for (const QJsonValue& v : reply.value("data").toObject().value("tags").toArray())
        out << v.toString();
    return out;
}

// Reduces rows to their record ids in reply order, which lets one comparison check both which rows
// came and how they are sorted.
QStringList recordsOf(const QJsonArray& rows)
{
    QStringList out;
    for (const QJsonValue& v : rows)
        out << v.toObject().value("recordUUID").toString();
    return out;
}

// A JSON object text of exactly n bytes.
QByteArray objectOfLength(qsizetype n, char fill)
{
    // The wrapper takes 8 bytes, 6 in the head and 2 in the tail, so n = 4096 leaves 4088 fill
    // characters. n must be at least 8, and the fill a plain ASCII character that JSON does not
    // escape.
    const QByteArray head = "{\"a\":\"";
    const QByteArray tail = "\"}";
    return head + QByteArray(n - head.size() - tail.size(), fill) + tail;
}

// Wraps the number 1 in the given number of objects: nested(2) is {"n":{"n":1}}.
QString nested(int levels)
{
    QString text = QStringLiteral("1");
    for (int i = 0; i < levels; ++i)
        text = QStringLiteral("{\"n\":%1}").arg(text);
    return text;
}

} // namespace

// The private slots are run one after another by Qt Test in a single process. State that belongs
// to the process, such as the parsed-JSON cache and the list of SQL connections, carries over from
// one test to the next.
class tst_result_reader : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function, and after each data row of count_is_clamped().
    // Connection names are global, so one left behind by a read on any thread would show up here.
    void cleanup()
    {
        // Every read removed its connection, whatever way it ended.
        QVERIFY(QSqlDatabase::connectionNames().filter(QStringLiteral("vovezero-read-")).isEmpty());
    }

    // Record days 6, 8 and 7 and one missing date must come back as 8, 7, 6, none: a row without a
    // date sorts last. The row tagged "Other" stays out of the rows but still appears in the tag
    // list.
    void rows_of_a_point_newest_first()
    {
        Database db;
        // The 123 milliseconds are there to be dropped: the reply is expected to show 07:08:09
        // without a fraction.
        db.insert(recordId(1), "T", at(6, 7, 123), R"({"v":1})", R"({"d":[{"k":1}]})");
        db.insert(recordId(2), "T", at(8, 7), R"({"v":2})");
        db.insert(recordId(3), "T", at(7, 7));
        db.insert(recordId(4), "Other", at(9, 7));
        // An invalid date is stored to check both its place in the order and its form in the
        // reply, an empty string.
        db.insert(recordId(5), "T", QDateTime());
        const QJsonObject reply = db.read(rowsOptions("T"));
        QCOMPARE(reply.value("ok"), QJsonValue(true));
        const QJsonObject data = reply.value("data").toObject();
        QCOMPARE(data.value("tag").toString(), QStringLiteral("T"));
        QCOMPARE(tags(reply), (QStringList{"Other", "T"}));
        const QJsonArray rows = results(reply);
        QCOMPARE(recordsOf(rows), (QStringList{recordId(2), recordId(3), recordId(1), recordId(5)}));
        const QJsonObject row = rows.at(2).toObject();
        QCOMPARE(row.value("recordDate").toString(), QStringLiteral("2024-05-06T07:08:09"));
        // One minute after the record date, as insert() sets it.
        QCOMPARE(row.value("calcDate").toString(), QStringLiteral("2024-05-06T07:09:09"));
        QCOMPARE(rows.at(3).toObject().value("recordDate").toString(), QString());
        QCOMPARE(row.value("resultJSON").toObject(), QJsonObject({{"v", 1}}));
        QCOMPARE(compact(row.value("debugJSON").toObject()), QStringLiteral(R"({"d":[{"k":1}]})"));
        QCOMPARE(row.value("objectOptions").toObject(), QJsonObject({{"o", 1}}));
        QCOMPARE(row.value("pointOptions").toObject(), QJsonObject({{"p", 1}}));
        QCOMPARE(row.value("recordOptions").toObject(), QJsonObject({{"r", 1}}));
        QCOMPARE(row.value("objectUUID").toString(), O);
        QCOMPARE(row.value("pointUUID").toString(), P);
        QCOMPARE(row.value("tag").toString(), QStringLiteral("T"));
        // Lengths of the stored texts: {"v":1} has 7 characters and {"d":[{"k":1}]} has 15.
        QCOMPARE(row.value("resultLength").toInt(), 7);
        QCOMPARE(row.value("debugLength").toInt(), 15);
        QVERIFY(row.value("resultID").toInteger() > 0);
        // These two keys belong to summary reads and compact detail reads; a plain read must not
        // carry them.
        QVERIFY(!row.contains("detailsDeferred") && !row.contains("plotDescriptors"));
        // When rows are loaded, the sample is the newest row with all its fields. The search over
        // pairs without rows gives a shorter object with four fields.
        QCOMPARE(data.value("masterValueSample").toObject(), rows.at(0).toObject());
    }

    // Whole numbers are clamped to 1..5000, so 0 and -3 give 1 and 9000 gives 5000. A value that
    // is not a whole number falls back to 250: 12.5 is not rounded to 12, and the string "20" is
    // not converted.
    void count_is_clamped_data()
    {
        QTest::addColumn<QJsonValue>("count");
        QTest::addColumn<int>("rows");
        QTest::newRow("0") << QJsonValue(0) << 1;
        QTest::newRow("negative") << QJsonValue(-3) << 1;
        QTest::newRow("9000") << QJsonValue(9000) << 5000;
        QTest::newRow("12.5") << QJsonValue(12.5) << 250;
        QTest::newRow("a string") << QJsonValue("20") << 250;
        // Undefined stands for a missing key: the test body leaves "count" out of the options for
        // it.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << 250;
        QTest::newRow("7") << QJsonValue(7) << 7;
    }

    void count_is_clamped()
    {
        QFETCH(QJsonValue, count);
        QFETCH(int, rows);
        // Static, so the data rows of this test share one database and the 5010 inserts are done
        // once. This works because the test only reads after filling it.
        static Database db;
        static bool filled = false;
        if (!filled) {
            // More rows than the upper limit of 5000; with fewer, the "9000" case would pass even
            // without a limit.
            db.insertMany(5010, "T");
            filled = true;
        }
        QJsonObject options = rowsOptions("T");
        if (!count.isUndefined())
            options.insert("count", count);
        const QJsonArray read = results(db.read(options));
        QCOMPARE(read.size(), qsizetype(rows));
        // The limit has to cut off the oldest rows, so the newest comes first whatever the count
        // is.
        QCOMPARE(read.first().toObject().value("recordUUID").toString(), recordId(5009));
    }

    void empty_tag_reads_only_the_tag_list()
    {
        Database db;
        db.insert(recordId(1), "T", at(6, 7));
        const QJsonObject reply = db.read(rowsOptions(""));
        QCOMPARE(reply.value("ok"), QJsonValue(true));
        const QJsonObject data = reply.value("data").toObject();
        QVERIFY(results(reply).isEmpty());
        QVERIFY(data.value("masterValueSample").toObject().isEmpty());
        QCOMPARE(tags(reply), QStringList{"T"});
    }

    // " A" and "A " both become "A" and merge, "a" stays a tag of its own, and the blank tag is
    // dropped. "hidden" belongs to a point outside the requested pairs. That leaves three tags.
    void tags_are_trimmed_deduplicated_and_sorted()
    {
        Database db;
        db.insert(recordId(1), " A", at(6, 7));
        db.insert(recordId(2), "a", at(6, 7));
        db.insert(recordId(3), "B", at(6, 7));
        db.insert(recordId(4), "   ", at(6, 7));
        db.insert(recordId(5), "A ", at(6, 7));
        db.insert(recordId(6), "hidden", at(6, 7), "{}", "{}", O, QStringLiteral("{other}"));
        const QStringList found = tags(db.read(QJsonObject{}));
        QCOMPARE(found.size(), 3);
        // "A" and "a" both come before "B", but their order between themselves is not fixed, so
        // they are compared as a set. The size check above must come first, since begin() + 2
        // needs at least two elements.
        const QSet<QString> firstTwo(found.begin(), found.begin() + 2);
        QCOMPARE(firstTwo, (QSet<QString>{"A", "a"}));
        QCOMPARE(found.last(), QStringLiteral("B"));
    }

    // With 401 points the chunks are 0..199, 200..399 and 400 alone. The rows sit on points 0,
    // 200, 399 and 400, at the chunk borders, where an off-by-one error would lose one.
    void pairs_go_in_chunks_of_two_hundred_points()
    {
        Database db;
        QList<QString> pairs;
        for (int i = 0; i < 401; ++i)
            pairs << O << QStringLiteral("{point-%1}").arg(i);
        // Point UUIDs are the odd entries of the flat list: point(10) is entry 21.
        auto point = [&](int i) {
            return pairs.at(2 * i + 1);
        };
        db.insert(recordId(1), "T1", at(6, 7), "{}", "{}", O, point(0));
        // The same tag as on point 0 but from the second chunk, so duplicates must also be removed
        // across chunks.
        db.insert(recordId(2), "T1", at(6, 7), "{}", "{}", O, point(399));
        db.insert(recordId(3), "T2", at(6, 7), "{}", "{}", O, point(200));
        db.insert(recordId(4), "T3", at(6, 7), R"({"last":1})", "{}", O, point(400));
        // The sample is the newest of the first chunk that has a row.
        db.insert(recordId(5), "S", at(6, 7), R"({"first":1})", "{}", O, point(10));
        // Three days newer than the row on point 10 but in the last chunk. The search stops at the
        // first chunk with a match, so this row must not become the sample.
        db.insert(recordId(6), "S", at(9, 7), R"({"newer":1})", "{}", O, point(400));
        QCOMPARE(tags(db.read(QJsonObject{}, pairs)), (QStringList{"S", "T1", "T2", "T3"}));

        // "loadRecords" is not set, so the reader looks for a sample over the pairs instead of
        // loading the rows of one point. "T3" exists only on point 400, so the search has to pass
        // two chunks without a match.
        const QJsonObject sample = db.read(QJsonObject{{"tag", "T3"}}, pairs)
                                       .value("data")
                                       .toObject()
                                       .value("masterValueSample")
                                       .toObject();
        QCOMPARE(sample.value("resultJSON").toObject(), QJsonObject({{"last", 1}}));
        QCOMPARE(sample.value("pointUUID").toString(), point(400));
        QCOMPARE(sample.value("tag").toString(), QStringLiteral("T3"));
        QCOMPARE(sample.value("pointOptions").toObject(), QJsonObject({{"p", 1}}));
        // The sample of this search has exactly the four fields checked above and no dates or
        // debug data.
        QCOMPARE(sample.size(), qsizetype(4));
        const QJsonObject first = db.read(QJsonObject{{"tag", "S"}}, pairs)
                                      .value("data")
                                      .toObject()
                                      .value("masterValueSample")
                                      .toObject();
        // Point 10 wins over the newer row on point 400, because chunk order comes before date.
        QCOMPARE(first.value("pointUUID").toString(), point(10));
    }

    // The quote in this tag would end an SQL string literal, and the rest would make the condition
    // true for all rows. As a bound value it is ordinary text: it matches the one row stored under
    // that tag, and as an object or point UUID it matches none.
    void values_are_bound_never_composed()
    {
        Database db;
        const QString hostile = QStringLiteral("x' OR '1'='1");
        db.insert(recordId(1), hostile, at(6, 7), R"({"hit":1})");
        db.insert(recordId(2), "T", at(7, 7));
        const QJsonArray rows = results(db.read(rowsOptions(hostile)));
        QCOMPARE(recordsOf(rows), QStringList{recordId(1)});
        QCOMPARE(rows.at(0).toObject().value("tag").toString(), hostile);
        QVERIFY(tags(db.read(QJsonObject{}, {hostile, hostile})).isEmpty());
        QJsonObject hostilePoint = rowsOptions("T");
        hostilePoint.insert("pointUUID", hostile);
        QVERIFY(results(db.read(hostilePoint)).isEmpty());
    }

    // Record 1 has two snapshots, and the later one, "fresh", replaces the row's record options
    // while the row's other fields stay. Record 9 has no stored row and is placed by its own date,
    // 7 May, between 8 and 6 May. Record 8 has an unreadable date and goes last.
    void snapshots_merge_into_the_rows()
    {
        Database db;
        db.insert(recordId(1), "T", at(6, 7));
        db.insert(recordId(2), "T", at(8, 7));
        const QJsonArray snapshots{
            QJsonObject{{"recordUUID", recordId(1)}, {"recordOptions", QJsonObject{{"old", 1}}}},
            QJsonObject{{"recordUUID", recordId(1)}, {"recordOptions", QJsonObject{{"fresh", 1}}}},
            QJsonObject{{"recordUUID", recordId(9)}, {"recordDate", "2024-05-07T07:08:09"}},
            QJsonObject{{"recordUUID", recordId(8)}, {"recordDate", "no date"}},
        };
        const QJsonArray rows = results(db.read(rowsOptions("T", {{"recordSnapshots", snapshots}})));
        QCOMPARE(recordsOf(rows), (QStringList{recordId(2), recordId(9), recordId(1), recordId(8)}));
        QCOMPARE(rows.at(2).toObject().value("recordOptions").toObject(), QJsonObject({{"fresh", 1}}));
        QCOMPARE(rows.at(2).toObject().value("resultJSON").toObject(), QJsonObject());
        QCOMPARE(rows.at(2).toObject().value("tag").toString(), QStringLiteral("T"));
        // Record 2 has no snapshot, so it keeps the options that insert() stored.
        QCOMPARE(rows.at(0).toObject().value("recordOptions").toObject(), QJsonObject({{"r", 1}}));
        // A snapshot without a stored row appears in the results as it was given, with no fields
        // added.
        QCOMPARE(rows.at(1).toObject(), snapshots.at(2).toObject());

        // The count applies to the merged list: record 9, known only from a snapshot, takes the
        // second place and pushes out the stored row of record 1.
        const QJsonArray two =
            results(db.read(rowsOptions("T", {{"recordSnapshots", snapshots}, {"count", 2}})));
        QCOMPARE(recordsOf(two), (QStringList{recordId(2), recordId(9)}));
        // Without rows the snapshots alone form the results; sampleOnly skips the merge.
        QCOMPARE(results(db.read(QJsonObject{{"recordSnapshots", snapshots}})).size(), qsizetype(3));
        QVERIFY(results(db.read(rowsOptions("Other", {{"recordSnapshots", snapshots}, {"sampleOnly", true}})))
                    .isEmpty());
    }

    // The debug object has one key for each shortening rule, and the checks below follow the keys.
    // The last part shows that a detail read returns the same data in full.
    void summary_rows_shorten_debug_json()
    {
        Database db;
        QJsonArray hundred;
        for (int i = 0; i < 100; ++i)
            hundred.append(QJsonObject{{"i", i}});
        const QJsonObject debug{
            {"data", QJsonArray{1, 2, 3}},
            {"S", QJsonArray{QJsonObject{{"x", 1}, {"y", 2}, {"name", "n"}}}},
            {"T", QStringLiteral(R"({"data": [1], "k": {"base": 0, "z": 1}})")},
            {"N", QJsonArray{1.5, 2.5}},
            {"H", hundred},
            {"deep", QJsonDocument::fromJson(nested(9).toUtf8()).object()},
            {"plain", "text"},
        };
        db.insert(recordId(1), "T", at(6, 7), "{}", compact(debug));
        const QJsonObject row = results(db.read(rowsOptions("T", {{"summaryOnly", true}}))).at(0).toObject();
        QCOMPARE(row.value("detailsDeferred"), QJsonValue(true));
        const QJsonObject summary = row.value("debugJSON").toObject();
        // A "data" key is removed whole, at the top level and inside nested values.
        QVERIFY(!summary.contains("data"));
        // The coordinates "x" and "y" are removed from the list's objects, and the other fields
        // stay.
        QCOMPARE(summary.value("S").toArray(), (QJsonArray{QJsonObject{{"name", "n"}}}));
        // A string that holds JSON is shortened by the same rules and written back as a compact
        // string: "data" and "base" go, and {"k":{"z":1}} remains.
        QCOMPARE(summary.value("T").toString(), QStringLiteral(R"({"k":{"z":1}})"));
        // Bare numbers are dropped from an array, but the empty array itself stays under its key.
        QCOMPARE(summary.value("N").toArray(), QJsonArray());
        // Arrays are cut to 64 elements, here from 100.
        QCOMPARE(summary.value("H").toArray().size(), qsizetype(64));
        QCOMPARE(summary.value("plain").toString(), QStringLiteral("text"));
        // Depth 8 below the top: the tenth level of nesting becomes null.
        QJsonValue level = summary.value("deep");
        // "deep" is already one level below the top, and eight steps further lead to the ninth
        // nested object, {"n":1} in the stored text. The summary has null in its place.
        for (int i = 0; i < 8; ++i)
            level = level.toObject().value("n");
        QVERIFY(level.isNull());
        // The length is that of the stored text, not of the shortened summary, so a reader of the
        // summary can still tell how large the full data is.
        QCOMPARE(row.value("debugLength").toInt(), compact(debug).toUtf8().size());

        // "detailOnly" overrides "summaryOnly" when both are set, so the row named by resultID and
        // recordUUID comes back with its full debug object and without the deferred mark.
        const QJsonObject detail = results(db.read(rowsOptions("T", {{"summaryOnly", true},
                                                                     {"detailOnly", true},
                                                                     {"resultID", row.value("resultID")},
                                                                     {"recordUUID", recordId(1)}})))
                                       .at(0)
                                       .toObject();
        QCOMPARE(detail.value("debugJSON").toObject(), debug);
        QVERIFY(!detail.contains("detailsDeferred"));
    }

    void detail_reads_and_plot_descriptors()
    {
        Database db;
        // The first plot is empty and gets no descriptor. The other two spell their titles with
        // different keys, to check the fallbacks.
        const QJsonObject withPlots{
            {"plots",
             QJsonArray{QJsonObject{},
                        QJsonObject{{"name", "P"},
                                    {"xLabel", "X"},
                                    {"axes", QJsonArray{QJsonObject{{"title", "Y"}}}},
                                    {"series", QJsonArray{1, 2}},
                                    {"data", QJsonArray{1}}},
                        QJsonObject{{"title", ""}, {"label", "L"}, {"x_title", "x"}, {"yLabel", "y"}}}},
            {"specs", QJsonObject{{"s", 1}}}};
        db.insert(recordId(1), "T", at(6, 7), "{}", compact(withPlots));
        db.insert(recordId(2), "T", at(7, 7), "{}", R"({"data": [1, 2]})");
        const QJsonArray all = results(db.read(rowsOptions("T")));
        // Rows come newest first, so the row of 7 May without plots is at 0 and the one with plots
        // is at 1.
        const QJsonValue idWithPlots = all.at(1).toObject().value("resultID");
        const QJsonValue idWithout = all.at(0).toObject().value("resultID");

        // Detail reads carry neither the tag list nor a sample.
        auto detail = [&](const QJsonValue& id, const QString& record) {
            // If a detail reply carries a tag list or a sample, the lambda returns a marker row
            // instead of the results, so the checks on its return value fail.
            const QJsonObject reply = db.read(rowsOptions(
                "T",
                {{"detailOnly", true}, {"compactDetail", true}, {"resultID", id}, {"recordUUID", record}}));
            const bool light =
                reply.value("data").toObject().value("masterValueSample").toObject().isEmpty() &&
                tags(reply).isEmpty();
            return light ? results(reply) : QJsonArray{QJsonObject{{"unexpected", true}}};
        };
        const QJsonArray compactRows = detail(idWithPlots, recordId(1));
        QCOMPARE(compactRows.size(), qsizetype(1));
        const QJsonArray descriptors = compactRows.at(0).toObject().value("plotDescriptors").toArray();
        QCOMPARE(descriptors.size(), qsizetype(2));
        // plotIndex is the position in the stored array, 1 here although this is the first
        // descriptor, so that a later plot read finds the right entry. The title comes from
        // "name", the y title from the first axis, and seriesCount is the length of "series".
        QCOMPARE(descriptors.at(0).toObject(), (QJsonObject{{"lazy", true},
                                                            {"plotIndex", 1},
                                                            {"title", "P"},
                                                            {"xAxisTitle", "X"},
                                                            {"yAxisTitle", "Y"},
                                                            {"seriesCount", 2}}));
        // An empty "title" counts as missing, so "label" is used. Without "series" the count is 0.
        QCOMPARE(descriptors.at(1).toObject(), (QJsonObject{{"lazy", true},
                                                            {"plotIndex", 2},
                                                            {"title", "L"},
                                                            {"xAxisTitle", "x"},
                                                            {"yAxisTitle", "y"},
                                                            {"seriesCount", 0}}));
        // The compact detail does not carry the plot's "data"; the plot read further down returns
        // it.
        QVERIFY(!compactRows.at(0)
                     .toObject()
                     .value("debugJSON")
                     .toObject()
                     .value("plots")
                     .toArray()
                     .at(1)
                     .toObject()
                     .contains("data"));

        // With no plots to describe, compactDetail leaves the debug object as stored, including
        // its "data", and adds no descriptors.
        const QJsonArray plain = detail(idWithout, recordId(2));
        QCOMPARE(plain.at(0).toObject().value("debugJSON").toObject(),
                 QJsonObject({{"data", QJsonArray{1, 2}}}));
        QVERIFY(!plain.at(0).toObject().contains("plotDescriptors"));
        // The result id and the record UUID must both match: an existing id with the UUID of
        // another record finds nothing.
        QVERIFY(detail(idWithout, recordId(1)).isEmpty());

        QJsonObject plot{{"plotOnly", true},         {"plotIndex", 1}, {"tag", "T"},
                         {"objectUUID", O},          {"pointUUID", P}, {"resultID", idWithPlots},
                         {"recordUUID", recordId(1)}};
        const QJsonObject reply = db.read(plot);
        QCOMPARE(reply.value("ok"), QJsonValue(true));
        QCOMPARE(reply.value("data").toObject().value("plotIndex").toInt(), 1);
        const QJsonObject stored = reply.value("data").toObject().value("plot").toObject();
        // A plot read returns the full stored plot and adds the "specs" object from beside the
        // plots to it under this key.
        QCOMPARE(stored.value("_vovezeroSpecs").toObject(), QJsonObject({{"s", 1}}));
        QCOMPARE(stored.value("data").toArray(), QJsonArray{1});
        // The stored indexes are 0..2, so 3 is the first one past the end. The negative index
        // further down must fail the same way and not count from the end.
        plot.insert("plotIndex", 3);
        QCOMPARE(db.read(plot),
                 (QJsonObject{{"ok", false}, {"errorMessage", "График больше не найден в результате."}}));
        plot.insert("plotIndex", -1);
        QCOMPARE(db.read(plot).value("errorMessage").toString(),
                 QStringLiteral("График больше не найден в результате."));
        // The index is still -1 and the result id no longer fits the record. The missing result is
        // reported, not the missing plot, so the row is looked up before the index is checked.
        plot.insert("resultID", idWithout);
        QCOMPARE(db.read(plot),
                 (QJsonObject{{"ok", false}, {"errorMessage", "Результат больше не найден."}}));
    }

    // With the point states flag a row is reduced to its result, point options and point UUID. The
    // snapshot passed in must not add a row, and neither tags nor a sample are filled in.
    void point_states_form()
    {
        Database db;
        db.insert(recordId(1), "T", at(6, 7), R"({"v":1})", R"({"d":1})");
        const QJsonObject reply =
            db.read(rowsOptions("T", {{"recordSnapshots", QJsonArray{QJsonObject{{"recordUUID", "x"}}}}}),
                    {O, P}, true);
        const QJsonObject data = reply.value("data").toObject();
        QCOMPARE(results(reply), (QJsonArray{QJsonObject{{"resultJSON", QJsonObject{{"v", 1}}},
                                                         {"pointOptions", QJsonObject{{"p", 1}}},
                                                         {"pointUUID", P}}}));
        QVERIFY(tags(reply).isEmpty());
        QVERIFY(data.value("masterValueSample").toObject().isEmpty());
    }

    // Covers four kinds of text: not JSON at all, 3000 unclosed brackets, valid JSON that is an
    // array and not an object, and 2000 nested objects, deeper than Qt's JSON parser accepts. The
    // rows themselves must still come back.
    void bad_stored_data_gives_empty_objects()
    {
        Database db;
        db.insert(recordId(1), "T", at(6, 7), "not json", QString(3000, u'['));
        db.insert(recordId(2), "T", at(7, 7), "[1, 2]", nested(2000));
        const QJsonArray rows = results(db.read(rowsOptions("T", {{"summaryOnly", true}})));
        QCOMPARE(rows.size(), qsizetype(2));
        for (const QJsonValue& row : rows) {
            QCOMPARE(row.toObject().value("resultJSON").toObject(), QJsonObject());
            QCOMPARE(row.toObject().value("debugJSON").toObject(), QJsonObject());
        }
    }

    void unreadable_databases_fail_cleanly()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath("absent.sqlite");
        const QJsonObject reply = readResults(missing, {O, P}, rowsOptions("T"), false, nullptr);
        QCOMPARE(reply.value("ok"), QJsonValue(false));
        QVERIFY(!reply.value("errorMessage").toString().isEmpty());
        // SQLite by default creates a file that does not exist when it opens it, so a read must be
        // shown to leave nothing behind.
        QVERIFY(!QFile::exists(missing));

        const QString garbage = dir.filePath("garbage.sqlite");
        QFile file(garbage);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The formula gives the same bytes on each run, and the first byte already differs from
        // the SQLite file header. SQLite reads the header only when a statement needs it, so the
        // failure can come after a successful open.
        QByteArray bytes(8192, '\0');
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 2654435761u) >> 13);
        file.write(bytes);
        file.close();
        // Row reads and plot reads are both tried, and both must report a failure with a message
        // and without an error code.
        for (const QJsonObject& options : {rowsOptions("T"), QJsonObject{{"plotOnly", true}}}) {
            const QJsonObject failed = readResults(garbage, {O, P}, options, false, nullptr);
            QCOMPARE(failed.value("ok"), QJsonValue(false));
            QVERIFY(!failed.contains("errorCode"));
            QVERIFY(!failed.value("errorMessage").toString().isEmpty());
        }
    }

    // A cancelled read returns an empty object, without even "ok", so a caller can tell it from a
    // failure. With the same flag lowered the read works normally.
    void raised_cancel_flag_reads_nothing()
    {
        Database db;
        db.insert(recordId(1), "T", at(6, 7));
        const auto cancel = std::make_shared<std::atomic<bool>>(true);
        QCOMPARE(readResults(db.path(), {O, P}, rowsOptions("T"), false, cancel), QJsonObject());
        cancel->store(false);
        QCOMPARE(results(readResults(db.path(), {O, P}, rowsOptions("T"), false, cancel)).size(),
                 qsizetype(1));
    }

    // The two texts lie on either side of the limit: 4095 bytes are parsed without being cached,
    // 4096 bytes are cached.
    void parsed_cache_takes_texts_from_4096_bytes()
    {
        Database db;
        const QByteArray below = objectOfLength(4095, 'b');
        const QByteArray at4096 = objectOfLength(4096, 'c');
        QCOMPARE(below.size(), qsizetype(4095));
        vovezero::ParsedJsonCache& cache = vovezero::ParsedJsonCache::instance();
        // The cache is shared by the whole process and may hold entries from earlier tests, so the
        // checks below compare the growth of the cost and not its total.
        const qsizetype before = cache.totalCost();
        db.insert(recordId(1), "T", at(6, 7), QString::fromUtf8(below), QString::fromUtf8(at4096));
        const QJsonObject row = results(db.read(rowsOptions("T"))).at(0).toObject();
        // The value is the whole text less the 8 bytes of its JSON wrapper.
        QCOMPARE(row.value("resultJSON").toObject().value("a").toString().size(), qsizetype(4095 - 8));
        QCOMPARE(row.value("debugJSON").toObject().value("a").toString().size(), qsizetype(4096 - 8));
        QVERIFY(!cache.contains(below));
        QVERIFY(cache.contains(at4096));
        QCOMPARE(cache.totalCost() - before, qsizetype(17));
        // A hit answers the same object.
        QCOMPARE(cache.parsedObject(at4096), QJsonDocument::fromJson(at4096).object());
        // The cost has not grown, so the repeated parse added no second entry.
        QCOMPARE(cache.totalCost() - before, qsizetype(17));
    }

    // The texts are far above the 4096 bytes from which parsed objects are cached, so the threads
    // also share that cache while each call reads the database.
    void parallel_reads_of_large_texts()
    {
        Database db;
        QJsonObject debug;
        for (int i = 0; i < 2000; ++i)
            debug.insert(QStringLiteral("key%1").arg(i), QStringLiteral("value-%1-").arg(i).repeated(5));
        for (int r = 0; r < 8; ++r) {
            // Makes the text of each record different; with equal texts a mix-up between records
            // would go unnoticed.
            debug.insert("record", r);
            db.insert(recordId(r), "T", at(6, r), compact(debug), compact(debug));
        }
        const QJsonObject expected = db.read(rowsOptions("T"));
        QCOMPARE(results(expected).size(), qsizetype(8));
        std::atomic<int> mismatches{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // Captures by reference, so the database, the expected reply and the counter must
            // outlive the threads; the joins below ensure it. The threads only count mismatches,
            // and the check itself stays on the main thread, since a Qt Test macro returns just
            // from the function it stands in.
            threads.emplace_back([&] {
                for (int i = 0; i < 5; ++i) {
                    if (readResults(db.path(), {O, P}, rowsOptions("T"), false, nullptr) != expected)
                        ++mismatches;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        QCOMPARE(mismatches.load(), 0);
    }

    // Follows the order of calls a user of the cache needs: lookup() gives a stored reply or the
    // current revision, the caller reads the database, and remember() stores the reply under the
    // revision taken before the read.
    void summary_cache_follows_commits()
    {
        Database db;
        db.insert(recordId(1), "T", at(6, 7));
        SummaryReadCache cache;
        const unsigned long long first = cache.revision(db.path());
        QVERIFY(first != 0);
        QCOMPARE(cache.revision(db.path()), first);
        QVERIFY(cache.isCurrent(db.path(), first));
        // Zero is the revision of a database that cannot be read, so it does not count as current
        // for an existing one.
        QVERIFY(!cache.isCurrent(db.path(), 0));

        const QJsonObject options = rowsOptions("T");
        const QJsonObject reply = db.read(options);
        unsigned long long revision = 0;
        // A miss returns an empty object but still writes the current revision to its last
        // argument, for use in remember().
        QCOMPARE(cache.lookup(db.path(), {O, P}, options, revision), QJsonObject());
        QCOMPARE(revision, first);
        cache.remember(db.path(), {O, P}, options, revision, reply);
        QCOMPARE(cache.lookup(db.path(), {O, P}, options, revision), reply);
        // The options are part of the key: a reply stored for tag "T" does not answer a question
        // about "Other".
        QCOMPARE(cache.lookup(db.path(), {O, P}, rowsOptions("Other"), revision), QJsonObject());
        // Failure replies are never kept.
        cache.remember(db.path(), {O}, options, revision, QJsonObject{{"ok", false}, {"errorMessage", "x"}});
        QCOMPARE(cache.lookup(db.path(), {O}, options, revision), QJsonObject());

        // A commit by another connection: a new revision and no stored reply.
        db.insert(recordId(2), "T", at(7, 7));
        // Starts at 0 so that the check below proves lookup() has written the new revision.
        unsigned long long after = 0;
        QCOMPARE(cache.lookup(db.path(), {O, P}, options, after), QJsonObject());
        QVERIFY(after > first);
        QVERIFY(!cache.isCurrent(db.path(), first));
        // A reply read under the old revision is not remembered.
        cache.remember(db.path(), {O, P}, options, first, reply);
        QCOMPARE(cache.lookup(db.path(), {O, P}, options, after), QJsonObject());

        // clear() raises the revision although the file has not changed. A reply whose read began
        // before the clear then carries an old revision and is not stored afterwards.
        const unsigned long long beforeClear = cache.revision(db.path());
        cache.clear();
        QVERIFY(cache.revision(db.path()) > beforeClear);

        // The store must be closed first, because Windows does not let an open file be deleted.
        db.storage.reset();
        QVERIFY(QFile::remove(db.path()));
        // Once the file is gone the revision is 0, even though this cache has known the path, and
        // lookup() overwrites the caller's earlier revision with 0 as well.
        QCOMPARE(cache.revision(db.path()), 0ull);
        QCOMPARE(cache.lookup(db.path(), {O, P}, options, after), QJsonObject());
        QCOMPARE(after, 0ull);
        cache.remember(db.path(), {O, P}, options, 0, reply);
    }

    void summary_cache_follows_commits_that_keep_the_file()
    {
        // data_version alone: the same connection of the cache sees a commit
        // made while the file's size and times were restored.
        Database db;
        db.insert(recordId(1), "T", at(6, 7));
        // One cache object serves both revision() calls: SQLite's data_version values can be
        // compared only when they come from the same connection.
        SummaryReadCache cache;
        const unsigned long long first = cache.revision(db.path());
        const QFileInfo before(db.path());
        db.storage->deletePointResult(O, P, recordId(1), "T");
        QFile file(db.path());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(before.lastModified(), QFileDevice::FileModificationTime));
        file.close();
        QCOMPARE(QFileInfo(db.path()).size(), before.size());
        QVERIFY(cache.revision(db.path()) > first);
    }

    // A reply with 1 << 20 (1048576) characters is refused and one with 1 << 19 (524288) is kept,
    // so the limit lies between them. The exact value is not fixed by this test.
    void summary_cache_refuses_oversized_replies()
    {
        Database db;
        SummaryReadCache cache;
        unsigned long long revision = 0;
        const QJsonObject options{{"tag", "T"}};
        // Called for the revision alone; remember() needs the current one, or the reply would be
        // refused for that reason and not for its size.
        cache.lookup(db.path(), {}, options, revision);
        const QJsonObject big{{"ok", true}, {"data", QString(1 << 20, u'x')}};
        cache.remember(db.path(), {}, options, revision, big);
        // The refusal is silent: the next lookup is a plain miss.
        QCOMPARE(cache.lookup(db.path(), {}, options, revision), QJsonObject());
        const QJsonObject fits{{"ok", true}, {"data", QString(1 << 19, u'x')}};
        cache.remember(db.path(), {}, options, revision, fits);
        QCOMPARE(cache.lookup(db.path(), {}, options, revision), fits);
    }
};

// Qt loads its SQL drivers as plugins and needs an application object for that, but no test here
// needs a window system.
QTEST_GUILESS_MAIN(tst_result_reader)
#include "tst_result_reader.moc"
