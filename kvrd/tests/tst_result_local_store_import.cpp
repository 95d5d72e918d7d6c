// Import of a downloaded result pair: validation, staging, conflicts and the
// read-back of the stored row.
#include "tst_result_local_store_support.h"

#include "../data/sync/result_local_store_seams.h"

#include <QJsonArray>

#include <atomic>
#include <cstdlib>
#include <ctime>

using namespace result_store_test;
using kvrd::data::sync::result_local_store_seams;

namespace {

// Written without braces, as in the download metadata. The database keeps the form with braces, so
// the tests add them when they look at a row.
const QString pointUuid = QStringLiteral("0000abcd-0000-4000-8000-00000000000f");
const QString objectUuid = QStringLiteral("0000abcd-0000-4000-8000-0000000000a0");

// The option columns are expected to hold exactly this form. QJsonObject keeps its keys sorted, so
// equal objects give equal bytes, which the size estimate below relies on too.
QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Writes the pair into dir and returns its download metadata.
QJsonObject makePair(const QString& dir, const QString& category, const QByteArray& result,
                     const QByteArray& debug, const QString& recordUuid = QUuid::createUuid().toString())
{
    // The result is a consistent pair: sizes and digests are taken from the bytes just written.
    // Tests that want a refusal spoil one part afterwards.
    QDir().mkpath(dir);
    writeFile(dir + "/result.json", result);
    writeFile(dir + "/debug.json", debug);
    QJsonObject metadata{
        {"category", category},
        {"point_uuid", pointUuid},
        {"record_uuid", QUuid::fromString(recordUuid).toString(QUuid::WithoutBraces)},
        {"calc_date", "2024-05-01T10:05:00.000"},
        {"record_date", "2024-05-01T10:00:00.000"},
        {"point_options", QJsonObject{{"label", "Подшипник 1"}}},
        {"record_options", QJsonObject{{"rate", 25600}, {"channels", QJsonArray{0, 1}}}},
        {"result_size", result.size()},
        {"debug_size", debug.size()},
        {"result_sha256", sha256(result)},
        {"debug_sha256", sha256(debug)},
    };
    // The object reference, the tag and the object options belong to point results only, so the
    // metadata of an analyser pair goes without them.
    if (category == "point") {
        metadata.insert("object_uuid", objectUuid);
        metadata.insert("tag", "Опора");
        metadata.insert("object_options", QJsonObject{{"kind", "pump"}});
    }
    return metadata;
}

// Three distinct 65536-byte chunks and a short tail.
QByteArray chunked(int chunks)
{
    // The frame shifts the letters against the chunk edges. chunked(2) has 131080 bytes: first the
    // opening with 65530 'a', then 6 'a' with 65530 'b', then a tail of 8 bytes. No two pieces are
    // equal, so a wrong order changes the bytes. chunked(0) is a single piece of 8 bytes.
    QByteArray bytes;
    for (int i = 0; i < chunks; ++i)
        bytes += QByteArray(65536, char('a' + i));
    return "{\"s\":\"" + bytes + "\"}";
}

// Contents of the two input files. Compared before and after a refused import to show that the
// store does not alter what was downloaded.
struct file_state
{
    QByteArray result, debug;
    bool operator==(const file_state&) const = default;
};

file_state filesIn(const QString& dir)
{
    return {readAll(dir + "/result.json"), readAll(dir + "/debug.json")};
}

} // namespace

// The tests write a download pair to a temporary folder, import it and read the table through a
// separate raw connection. A refused import is held against a dump taken before it, so a partly
// written row would show.
class tst_result_local_store_import : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnConnectionWarnings(); }
    void cleanup()
    {
        // The seams are static and would carry over into the next row of any test in this class,
        // so they are reset before the check that can return early.
        result_local_store_seams::lengthLimitOverride = -1;
        result_local_store_seams::reassemblyReversed = false;
        QVERIFY(noStoreConnections());
    }

    void refusals_data();
    void refusals();
    void storedForms_data();
    void storedForms();
    void exportedPairImportsElsewhere();
    void conflicts_data();
    void conflicts();
    void samePairTwice();
    void nullTagBesideEmptyTag();
    void lengthLimitOfCompileOptions_data();
    void lengthLimitOfCompileOptions();
    void rowEstimateAgainstTheLimit_data();
    void rowEstimateAgainstTheLimit();
    void readBackCatchesAWrongReassembly_data();
    void readBackCatchesAWrongReassembly();
};

// A row spoils one thing in a pair that is otherwise valid, so the message names the check that
// found it. The patch replaces members of the metadata, the files column selects a change to the
// files or the cancel flag.
void tst_result_local_store_import::refusals_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QJsonObject>("patch"); // members replaced; "<removed>" removes
    QTest::addColumn<QString>("files");     // what is done to the files
    QTest::addColumn<QString>("message");

    // An unknown category and an unusable point or record UUID share this one message.
    const QString reference = "This result cannot be imported into the existing local SQLite format: a valid "
                              "point and record reference are required.";
    const QString object = "The diagnostic result has no valid object reference.";
    const QString date = "The result contains an invalid calculation or recording date.";
    const QString notObject = "A result option snapshot is not a JSON object.";
    const QString tooLarge = "Result option snapshots exceed the supported size.";
    const QString size = "A downloaded result file has an invalid size.";
    const QString integrity = "A downloaded result file failed its integrity check.";
    const QString removed = "<removed>";
    // A compact JSON object of exactly n bytes.
    auto objectOf = [](int n) {
        // The frame of the object takes 8 bytes, so n - 8 letters give exactly n bytes in compact
        // form.
        return QJsonObject{{"a", QString(n - 8, QLatin1Char('x'))}};
    };

    // The category is compared with regard to case: "point" is known, "Point" is not.
    QTest::newRow("category unknown") << "point" << QJsonObject{{"category", "Point"}} << "" << reference;
    QTest::newRow("category that looks like SQL")
        << "point" << QJsonObject{{"category", "point' --"}} << "" << reference;
    QTest::newRow("record UUID missing")
        << "point" << QJsonObject{{"record_uuid", removed}} << "" << reference;
    QTest::newRow("point UUID not a UUID")
        << "analizer" << QJsonObject{{"point_uuid", "P-1"}} << "" << reference;
    // The nil UUID has a correct form but refers to nothing, so it is refused like a text that is
    // no UUID.
    QTest::newRow("point UUID nil") << "analizer"
                                    << QJsonObject{{"point_uuid", "00000000-0000-0000-0000-000000000000"}}
                                    << "" << reference;
    QTest::newRow("object UUID missing") << "point" << QJsonObject{{"object_uuid", removed}} << "" << object;
    // A number is not converted to text, so it counts as a missing reference.
    QTest::newRow("object UUID a number") << "point" << QJsonObject{{"object_uuid", 7}} << "" << object;
    QTest::newRow("calc date missing") << "point" << QJsonObject{{"calc_date", removed}} << "" << date;
    QTest::newRow("calc date empty") << "point" << QJsonObject{{"calc_date", ""}} << "" << date;
    QTest::newRow("calc date null") << "point" << QJsonObject{{"calc_date", QJsonValue::Null}} << "" << date;
    // An empty text is an invalid date, while null or an absent member means that there is no
    // recording date and is accepted, as storedForms() shows. The calculation date may be none of
    // these.
    QTest::newRow("record date empty") << "point" << QJsonObject{{"record_date", ""}} << "" << date;
    QTest::newRow("record date not a date")
        << "analizer" << QJsonObject{{"record_date", "May"}} << "" << date;
    QTest::newRow("point options an array")
        << "point" << QJsonObject{{"point_options", QJsonArray{1}}} << "" << notObject;
    QTest::newRow("record options missing")
        << "analizer" << QJsonObject{{"record_options", removed}} << "" << notObject;
    // The text looks like JSON, but the member has to be an object itself.
    QTest::newRow("object options text")
        << "point" << QJsonObject{{"object_options", "{}"}} << "" << notObject;
    // 1048577 is one more than 1024 * 1024. Its counterpart at exactly 1 MiB is accepted in
    // storedForms().
    QTest::newRow("object options one byte over 1 MiB")
        << "point" << QJsonObject{{"object_options", objectOf(1048577)}} << "" << tooLarge;
    // Announced size and digest agree with the empty file, so it is the emptiness itself that is
    // refused.
    QTest::newRow("empty result file") << "point" << QJsonObject() << "empty result" << size;
    QTest::newRow("debug file missing") << "point" << QJsonObject() << "no debug" << size;
    // The debug file has 10 bytes, and 11 or 9 are announced. The sizes have to be equal: neither
    // a longer nor a shorter file will do.
    QTest::newRow("announced size one more") << "point" << QJsonObject() << "size +1" << size;
    QTest::newRow("announced size one less") << "point" << QJsonObject() << "size -1" << size;
    // The result file does have 11 bytes, but the size is given as text and not as a number.
    QTest::newRow("announced size not a number")
        << "point" << QJsonObject{{"result_size", "11"}} << "" << size;
    // The file is one byte over 1 GiB, 1073741825, and announced as such, so the limit is the
    // reason and not a mismatch.
    QTest::newRow("file over 1 GiB (sparse)") << "analizer" << QJsonObject() << "sparse" << size;
    QTest::newRow("same size, other bytes") << "point" << QJsonObject() << "flip" << integrity;
    // Digests are compared as lower-case hexadecimal text, without folding case.
    QTest::newRow("digest in upper case") << "point" << QJsonObject() << "upper digest" << integrity;
    QTest::newRow("stopped") << "point" << QJsonObject() << "stop"
                             << "Result transfer was stopped.";
}

void tst_result_local_store_import::refusals()
{
    QFETCH(QString, category);
    QFETCH(QJsonObject, patch);
    QFETCH(QString, files);
    QFETCH(QString, message);

    database db;
    // Rows that are already there give the dump content, so an import that deleted or changed one
    // would be noticed.
    db.insertPoint({});
    db.insertAnalizer({});
    const QString dir = db.folder("download");
    QJsonObject metadata = makePair(dir, category, "{\"rms\":1.5}", "{\"log\":[]}");
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        // A marker text stands for removal because a null value is a case of its own in the table:
        // null stays a member, a removed one is absent.
        if (it.value() == QJsonValue("<removed>"))
            metadata.remove(it.key());
        else
            metadata.insert(it.key(), it.value());
    }
    // The flag is already set when the import starts, so no timing is involved.
    std::atomic<bool> cancel{files == "stop"};
    if (files == "empty result") {
        writeFile(dir + "/result.json", "");
        metadata["result_size"] = 0;
        metadata["result_sha256"] = sha256("");
    } else if (files == "no debug") {
        QFile::remove(dir + "/debug.json");
    } else if (files == "size +1" || files == "size -1") {
        metadata["debug_size"] = metadata["debug_size"].toInteger() + (files == "size +1" ? 1 : -1);
    } else if (files == "sparse") {
        // Resizing leaves a hole, so the file needs hardly any disk space where the file system
        // supports sparse files.
        QFile big(dir + "/result.json");
        QVERIFY(big.open(QIODevice::ReadWrite) && big.resize(1073741825));
        metadata["result_size"] = 1073741825;
    } else if (files == "flip") {
        // Again 11 bytes, so the size check passes and the digest of the first content, still in
        // the metadata, no longer fits.
        writeFile(dir + "/result.json", "{\"rms\":2.5}");
    } else if (files == "upper digest") {
        metadata["result_sha256"] = metadata["result_sha256"].toString().toUpper();
    }

    const QStringList before = db.dump();
    // The sparse file is left out here and below, since reading it would take 1 GiB of memory
    // twice.
    const file_state input = files == "sparse" ? file_state{} : filesIn(dir);
    QString error;
    QVERIFY(!result_local_store::importResult(db.path(), metadata, dir, false, {}, error, &cancel));
    QCOMPARE(error, message);
    QCOMPARE(db.dump(), before);
    if (files != "sparse")
        QVERIFY(filesIn(dir) == input);
}

// Forms of metadata that are accepted, with the dates expected in the table. Where no other date
// is given, the values of makePair() are stored unchanged.
void tst_result_local_store_import::storedForms_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QJsonObject>("patch");
    QTest::addColumn<QVariant>("calcDate");
    QTest::addColumn<QVariant>("recordDate");

    // The stored form is local time with milliseconds and without a zone.
    const QVariant calc("2024-05-01T10:05:00.000");
    const QVariant record("2024-05-01T10:00:00.000");
    QTest::newRow("point, dates without zone") << "point" << QJsonObject() << calc << record;
    // The object UUID and options would be refused for a point result. An analyser result has no
    // such columns, so they are not checked.
    QTest::newRow("analyser ignores object fields")
        << "analizer" << QJsonObject{{"object_uuid", "x"}, {"object_options", 5}, {"tag", "t"}} << calc
        << record;
    // 07:05 UTC is 10:05 in the zone that main() sets for this program, so all the rows share the
    // same expected text.
    QTest::newRow("UTC dates become local (UTC+3)")
        << "point"
        << QJsonObject{{"calc_date", "2024-05-01T07:05:00Z"}, {"record_date", "2024-05-01T07:00:00.000Z"}}
        << calc << record;
    // 09:05 at +02:00 is 07:05 UTC and again 10:05 local. The missing milliseconds are stored as
    // .000.
    QTest::newRow("offset and no milliseconds")
        << "point" << QJsonObject{{"calc_date", "2024-05-01T09:05:00+02:00"}} << calc << record;
    QTest::newRow("record date null")
        << "point" << QJsonObject{{"record_date", QJsonValue::Null}} << calc << QVariant();
    QTest::newRow("record date absent")
        << "analizer" << QJsonObject{{"record_date", "<removed>"}} << calc << QVariant();
    // Upper case and braces are accepted on input and end up as the one stored form: lower case,
    // in braces.
    QTest::newRow("UUIDs in other forms")
        << "point"
        << QJsonObject{{"point_uuid", "{" + pointUuid.toUpper() + "}"}, {"object_uuid", objectUuid.toUpper()}}
        << calc << record;
    // The text has to arrive in the column unchanged, quotes included, which it does when it is
    // passed as a value and not pasted into the statement.
    QTest::newRow("tag that looks like SQL")
        << "point" << QJsonObject{{"tag", "x' OR '1'='1"}} << calc << record;
    QTest::newRow("object options at 1 MiB")
        << "point"
        << QJsonObject{{"object_options", QJsonObject{{"a", QString(1048576 - 8, QLatin1Char('x'))}}}} << calc
        << record;
}

void tst_result_local_store_import::storedForms()
{
    QFETCH(QString, category);
    QFETCH(QJsonObject, patch);
    QFETCH(QVariant, calcDate);
    QFETCH(QVariant, recordDate);

    database db;
    const QString dir = db.folder("download");
    // Cyrillic letters take two bytes each, so the announced size counts bytes and not characters.
    const QByteArray result = "{\"name\":\"Насос\",\"rms\":1.5}";
    QJsonObject metadata = makePair(dir, category, result, "{\"log\":[]}");
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (it.value() == QJsonValue("<removed>"))
            metadata.remove(it.key());
        else
            metadata.insert(it.key(), it.value());
    }
    QString error;
    QVERIFY2(result_local_store::importResult(db.path(), metadata, dir, false, {}, error), qPrintable(error));
    QCOMPARE(error, QString());

    const bool point = category == "point";
    QSqlQuery query(db.raw->database());
    // The casts to BLOB hand back the stored bytes without a conversion of text, and typeof()
    // shows that the value was stored as text all the same. The last three columns exist for
    // points only, so the common ones come first and keep their indexes.
    QVERIFY(query.exec(point
                           ? "SELECT pointUUID,recordUUID,recordDate,calcDate,pointOptions,recordOptions,"
                             "CAST(resultJSON AS BLOB),CAST(debugJSON AS BLOB),typeof(resultJSON),objectUUID,"
                             "tag,objectOptions FROM pointResults"
                           : "SELECT pointUUID,recordUUID,recordDate,calcDate,pointOptions,recordOptions,"
                             "CAST(resultJSON AS BLOB),CAST(debugJSON AS BLOB),typeof(resultJSON) FROM "
                             "analizerResults"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), "{" + pointUuid + "}");
    QCOMPARE(query.value(1).toString(), QUuid::fromString(metadata["record_uuid"].toString()).toString());
    // NULL has to be checked by itself, since toString() gives an empty text for NULL as well as
    // for ''.
    QCOMPARE(query.value(2).isNull(), recordDate.isNull());
    QCOMPARE(query.value(2).toString(), recordDate.toString());
    QCOMPARE(query.value(3).toString(), calcDate.toString());
    // Compared with the patched metadata, so the row with the 1 MiB object also proves that
    // nothing was cut off.
    QCOMPARE(query.value(4).toString().toUtf8(), compact(metadata["point_options"].toObject()));
    QCOMPARE(query.value(5).toString().toUtf8(), compact(metadata["record_options"].toObject()));
    QCOMPARE(query.value(6).toByteArray(), result);
    QCOMPARE(query.value(7).toByteArray(), QByteArray("{\"log\":[]}"));
    QCOMPARE(query.value(8).toString(), QString("text"));
    if (point) {
        QCOMPARE(query.value(9).toString(), "{" + objectUuid + "}");
        QCOMPARE(query.value(10).toString(), metadata["tag"].toString());
        QCOMPARE(query.value(11).toString().toUtf8(), compact(metadata["object_options"].toObject()));
    }
    // One import makes one row.
    QVERIFY(!query.next());
    // The temporary chunks went with the connection.
    QCOMPARE(db.raw->scalar("SELECT count(*) FROM sqlite_temp_master").toInt(), 0);
}

// Full round trip between two databases. The document has 6 + 3 * 50000 + 2 = 150008 bytes. Before
// the first chunk edge lie 65530 bytes of letters, 21843 whole characters and one byte, so the
// next character is split there.
void tst_result_local_store_import::exportedPairImportsElsewhere()
{
    database source, target;
    row_values v;
    // Three-byte characters split across the 65536-byte chunk edges.
    v.resultJSON = QStringLiteral("{\"s\":\"%1\"}").arg(QString(50000, QChar(0x20AC)));
    v.debugJSON = QStringLiteral("{\"d\":\"Ж\"}");
    const qint64 id = source.insertPoint(v);
    const QString dir = source.folder("job");
    QJsonObject snapshot;
    QString error;
    QVERIFY(
        result_local_store::exportResult(source.path(), source.record("point", id), dir, snapshot, error));

    // The snapshot of the export, turned into download metadata and passed through text, has to be
    // accepted as it is, along with the folder that the export wrote.
    QVERIFY2(
        result_local_store::importResult(target.path(), viaText(downloadOf(snapshot)), dir, false, {}, error),
        qPrintable(error));
    const QJsonArray rows = result_local_store::list(target.path(), {}, error);
    QCOMPARE(rows.size(), 1);
    QJsonObject imported = rows[0].toObject();
    QJsonObject original = source.record("point", id);
    // The id is given out by the database that holds the row, so it may differ. Everything else in
    // the record has to be the same.
    imported.remove("local_id");
    original.remove("local_id");
    QCOMPARE(imported, original);
    // Hexadecimal text compares the stored bytes themselves, with no decoding in between that
    // could hide a difference.
    QCOMPARE(target.raw->scalar("SELECT hex(resultJSON)||hex(debugJSON) FROM pointResults"),
             source.raw->scalar("SELECT hex(resultJSON)||hex(debugJSON) FROM pointResults"));
}

// A stored row is replaced only if the caller has confirmed and also passes a snapshot, digests
// included, that still describes it. Each of the other rows lacks one of these conditions.
void tst_result_local_store_import::conflicts_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("expected"); // which snapshot the caller passes
    QTest::addColumn<bool>("replaced");

    QTest::newRow("not confirmed") << false << "current" << false;
    QTest::newRow("confirmed, still matching") << true << "current" << true;
    QTest::newRow("confirmed, changed since") << true << "stale" << false;
    QTest::newRow("confirmed without a snapshot") << true << "none" << false;
    // A record as it is listed has the metadata and sizes but no digests, so it cannot prove which
    // bytes the user agreed to overwrite.
    QTest::newRow("confirmed, snapshot without digests") << true << "record" << false;
}

void tst_result_local_store_import::conflicts()
{
    QFETCH(bool, confirmed);
    QFETCH(QString, expected);
    QFETCH(bool, replaced);

    database db;
    const QString recordUuid = QUuid::createUuid().toString();
    row_values v;
    // Point, object, record and tag are the same as in the pair made below, so the import meets
    // this row as the same result.
    v.pointUUID = "{" + pointUuid + "}";
    v.objectUUID = "{" + objectUuid + "}";
    v.recordUUID = recordUuid;
    v.tag = "Опора";
    const qint64 local = db.insertPoint(v);
    // Takes a higher id than the local row. That makes the later check meaningful: the replacement
    // must come after this id, and this row must be untouched.
    const qint64 unrelated = db.insertPoint({});
    QJsonObject snapshot;
    QString error;
    QVERIFY(result_local_store::exportResult(db.path(), db.record("point", local), db.folder("job"), snapshot,
                                             error));
    // Done after the export, so the digests of the snapshot belong to bytes that are no longer
    // stored.
    if (expected == "stale") // same size and metadata, other bytes
        db.raw->exec("UPDATE pointResults SET resultJSON='{\"rms\":9.5}' WHERE resultId=?", {local});
    const QJsonObject given = expected == "none"     ? QJsonObject()
                              : expected == "record" ? db.record("point", local)
                                                     : viaText(snapshot);

    const QString dir = db.folder("download");
    const QJsonObject metadata = makePair(dir, "point", "{\"rms\":2.0,\"new\":true}", "{}", recordUuid);
    const QStringList before = db.dump();
    const bool ok = result_local_store::importResult(db.path(), metadata, dir, confirmed, given, error);
    QCOMPARE(ok, replaced);
    if (!replaced) {
        // The same message covers a missing confirmation and an outdated one, since both need the
        // user to be asked again.
        QCOMPARE(error,
                 QString("LOCAL_RESULT_CONFLICT: The local result requires a new overwrite confirmation."));
        QCOMPARE(db.dump(), before);
        return;
    }
    QCOMPARE(error, QString());
    const QVariantList ids = db.raw->column("SELECT resultId FROM pointResults ORDER BY resultId");
    QCOMPARE(ids.size(), 2);
    // The ids are sorted and the local row had the lowest, so finding the unrelated id first shows
    // that the old row is gone.
    QCOMPARE(ids[0].toLongLong(), unrelated);
    QVERIFY(ids[1].toLongLong() > unrelated); // a new resultId, the old row is gone
    QCOMPARE(db.raw->scalar("SELECT resultJSON FROM pointResults WHERE resultId=?", {ids[1]}).toString(),
             QString("{\"rms\":2.0,\"new\":true}"));
}

// Even an identical pair is a conflict: the import looks at the identity of the result and does
// not pass over equal content.
void tst_result_local_store_import::samePairTwice()
{
    database db;
    const QString dir = db.folder("download");
    const QJsonObject metadata = makePair(dir, "analizer", chunked(2), "{}");
    QString error;
    QVERIFY(result_local_store::importResult(db.path(), metadata, dir, false, {}, error));
    QVERIFY(!result_local_store::importResult(db.path(), metadata, dir, false, {}, error));
    QCOMPARE(error,
             QString("LOCAL_RESULT_CONFLICT: The local result requires a new overwrite confirmation."));

    const QJsonArray rows = result_local_store::list(db.path(), {}, error);
    QCOMPARE(rows.size(), 1);
    QJsonObject snapshot;
    // The export is the way to a snapshot with digests, which the confirmed import on the next
    // lines needs.
    QVERIFY(
        result_local_store::exportResult(db.path(), rows[0].toObject(), db.folder("job"), snapshot, error));
    QVERIFY2(result_local_store::importResult(db.path(), metadata, dir, true, snapshot, error),
             qPrintable(error));
    const QVariantList ids = db.raw->column("SELECT resultId FROM analizerResults");
    QCOMPARE(ids.size(), 1);
    // There is only one row, so if the old one were deleted before the insert, SQLite could give
    // the same id out again. The replacement has to be a new row with a different id.
    QVERIFY(ids[0].toLongLong() != rows[0]["local_id"].toInteger());
}

void tst_result_local_store_import::nullTagBesideEmptyTag()
{
    // The unique index treats NULL tags as distinct, and the identity lookup
    // binds the text: an imported empty tag does not meet a stored NULL one.
    database db;
    const QString recordUuid = QUuid::createUuid().toString();
    row_values v;
    v.pointUUID = "{" + pointUuid + "}";
    v.objectUUID = "{" + objectUuid + "}";
    v.recordUUID = recordUuid;
    // A null QVariant is stored as NULL, not as an empty text.
    v.tag = QVariant();
    db.insertPoint(v);

    const QString dir = db.folder("download");
    QJsonObject metadata = makePair(dir, "point", "{\"a\":1}", "{}", recordUuid);
    // Metadata without a tag is stored as an empty text, as the quoted values below show.
    metadata.remove("tag");
    QString error;
    QVERIFY2(result_local_store::importResult(db.path(), metadata, dir, false, {}, error), qPrintable(error));
    // quote() is used because it tells the two apart: NULL comes out as the word NULL, an empty
    // text as a pair of quotes.
    QCOMPARE(db.raw->column("SELECT quote(tag) FROM pointResults ORDER BY resultId"),
             QVariantList({"NULL", "''"}));
    // A second empty tag is the same identity.
    QVERIFY(!result_local_store::importResult(db.path(), metadata, dir, false, {}, error));
    QVERIFY(error.startsWith("LOCAL_RESULT_CONFLICT: "));
}

// The options have the form NAME=value, as SQLite reports them. The name must match in full and in
// case, and a missing or unreadable value falls back to 1000000000, SQLite's default limit.
void tst_result_local_store_import::lengthLimitOfCompileOptions_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<qint64>("limit");

    QTest::newRow("none") << QStringList() << qint64(1000000000);
    QTest::newRow("reported") << QStringList{"COMPILER=gcc-12.2.0", "MAX_LENGTH=2000000", "THREADSAFE=1"}
                              << qint64(2000000);
    // The second value is ignored, although it is larger.
    QTest::newRow("the first one counts") << QStringList{"MAX_LENGTH=10", "MAX_LENGTH=20"} << qint64(10);
    QTest::newRow("lower case is another option") << QStringList{"max_length=10"} << qint64(1000000000);
    // One name only begins with MAX_LENGTH and the other only ends with it, so a search for the
    // bare name would wrongly accept 10 or 5.
    QTest::newRow("a longer name") << QStringList{"MAX_LENGTH_X=10", "DEFAULT_MAX_LENGTH=5"}
                                   << qint64(1000000000);
    QTest::newRow("not a number") << QStringList{"MAX_LENGTH=big"} << qint64(1000000000);
}

void tst_result_local_store_import::lengthLimitOfCompileOptions()
{
    QFETCH(QStringList, options);
    QFETCH(qint64, limit);
    // The function works on the list alone, so this test needs no database.
    QCOMPARE(result_local_store_seams::lengthLimit(options), limit);
}

// The slack is added to the exact estimate: 0 makes the limit equal to it, which still has to
// pass, and -1 puts the limit one byte below it.
void tst_result_local_store_import::rowEstimateAgainstTheLimit_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<int>("slack");
    for (const char* category : {"point", "analizer"}) {
        QTest::addRow("%s at the limit", category) << category << 0;
        QTest::addRow("%s one byte over", category) << category << -1;
    }
}

void tst_result_local_store_import::rowEstimateAgainstTheLimit()
{
    QFETCH(QString, category);
    QFETCH(int, slack);

    database db;
    const QString dir = db.folder("download");
    QJsonObject metadata = makePair(dir, category, "{\"rms\":1.5}", "{\"log\":[]}");
    metadata["tag"] = "Опора"; // counted for analyser results too
    // Repeats the store's sum: a fixed 4096, the 11 and 10 bytes of the two files, the tag in
    // UTF-8 and the compact options. For an analyser result this is 4096 + 21 + 10 + 32 + 31 =
    // 4190. A change to the sum in the store has to be made here too, since the test checks it to
    // the byte.
    qint64 estimate = 4096 + 11 + 10 + QByteArray("Опора").size() +
                      compact(metadata["point_options"].toObject()).size() +
                      compact(metadata["record_options"].toObject()).size();
    // Adds 15 bytes for the object options, which makes 4205 for a point.
    if (category == "point")
        estimate += compact(metadata["object_options"].toObject()).size();
    // A forced limit takes the place of the library's own, so no document of a gigabyte is needed
    // to reach it.
    result_local_store_seams::lengthLimitOverride = estimate + slack;
    // A wrong digest shows that the refusal comes before any file is read.
    if (slack < 0)
        metadata["result_sha256"] = QString(64, QLatin1Char('0'));

    QString error;
    const bool ok = result_local_store::importResult(db.path(), metadata, dir, false, {}, error);
    QCOMPARE(error, slack < 0
                        ? QString("The result exceeds this SQLite library's row size limit. The server copy "
                                  "has been preserved.")
                        : QString());
    QCOMPARE(ok, slack >= 0);
}

// The parameter is the one of chunked(): 0 gives 8 bytes in a single piece, 2 gives 131080 bytes
// in three pieces.
void tst_result_local_store_import::readBackCatchesAWrongReassembly_data()
{
    QTest::addColumn<int>("chunks");
    QTest::addColumn<bool>("caught");
    // The control case: with a single piece the seam has nothing to reorder, so the import
    // succeeds although the seam is on.
    QTest::newRow("one chunk: reversal changes nothing") << 0 << false;
    QTest::newRow("three chunks in reverse") << 2 << true;
}

void tst_result_local_store_import::readBackCatchesAWrongReassembly()
{
    QFETCH(int, chunks);
    QFETCH(bool, caught);

    database db;
    db.insertAnalizer({});
    const QString dir = db.folder("download");
    const QJsonObject metadata = makePair(dir, "analizer", chunked(chunks), "{}");
    // Makes the store put the pieces together in the wrong order. The files and their digests stay
    // correct, so only reading the stored row back can reveal it.
    result_local_store_seams::reassemblyReversed = true;
    const QStringList before = db.dump();
    QString error;
    const bool ok = result_local_store::importResult(db.path(), metadata, dir, false, {}, error);
    QCOMPARE(ok, !caught);
    // The same message as for a damaged file, because the stored bytes are held against the same
    // announced digest.
    QCOMPARE(error, caught ? QString("A downloaded result file failed its integrity check.") : QString());
    // The row had already been inserted when the read-back failed, so an equal dump shows that the
    // insert was taken back.
    if (caught)
        QCOMPARE(db.dump(), before);
}

int main(int argc, char** argv)
{
    // Local times in these tests are Moscow times (UTC+3 all year).
    qputenv("TZ", "Europe/Moscow");
    // Makes the C library take over the changed variable. Both steps come before the application
    // object and the tests, so no date is converted in the zone of the machine. That order is why
    // this program has its own main().
    tzset();
    QCoreApplication app(argc, argv);
    tst_result_local_store_import test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_result_local_store_import.moc"
