/*
 * Reads, exports, removes and imports stored results in a SQLite database, with a private
 * connection for each operation. Helpers return false with a text in error, and the cancel flag is
 * polled between rows and pieces. An export streams the two payload texts to files and adds their
 * digests to the snapshot; a removal or a confirmed overwrite later demands the same metadata and
 * digests of the row before changing it. An import checks its input, stages the files in a
 * temporary table, and then checks for a conflict, inserts and reads back inside one write
 * transaction.
 */
#include <kvrd/data/sync/result_local_store.h>

#include "data/sync/result_local_store_seams.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <climits>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

namespace kvrd::data::sync {

namespace {

// The SQL texts repeat two of these values as literals: 65536 in PayloadReader's statement and
// 1048576 in columns(). They have to change together.
constexpr qint64 chunk_size = 65536;
constexpr qint64 snapshot_limit = 1048576;
constexpr qint64 file_limit = 1073741824;
constexpr qint64 row_overhead = 4096;
// The longest a payload read outside a transaction keeps its read lock before
// it lets writers in.
constexpr std::chrono::seconds read_hold(1);

const QLatin1String point_category("point");
const QLatin1String analizer_category("analizer");
const char* const kinds[] = {"result", "debug"};

// The context must stay the one named in the QT_TRANSLATE_NOOP marks, or the translations are not
// found.
QString message(const char* source)
{
    return QCoreApplication::translate("result_local_store", source);
}

QString latin(const char* text)
{
    return QString::fromLatin1(text);
}

// SHA-256 through OpenSSL, which uses the processor's SHA instructions (about
// ten times the speed of QCryptographicHash in Qt 6.4); QCryptographicHash
// where OpenSSL cannot set the digest up.
class Sha256
{
public:
    Sha256() : context(EVP_MD_CTX_new())
    {
        // When the set-up fails, context becomes null, and that alone sends the later calls to the
        // fallback.
        if (context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
            EVP_MD_CTX_free(context);
            context = nullptr;
        }
    }
    ~Sha256() { EVP_MD_CTX_free(context); }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void addData(const QByteArray& bytes)
    {
        // After the first failure ok stays false and further data is ignored. Callers need not
        // check each piece, because hex() reports the failure at the end.
        if (!context)
            fallback.addData(bytes);
        else if (ok && EVP_DigestUpdate(context, bytes.constData(), size_t(bytes.size())) != 1)
            fail();
    }
    // The lower-case hexadecimal digest; false with OpenSSL's error text when
    // it failed.
    bool hex(QByteArray& digest, QString& error)
    {
        // To be called once, after the last data: finishing an OpenSSL digest ends it.
        if (!context) {
            digest = fallback.result().toHex();
            return true;
        }
        unsigned char bytes[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (ok && EVP_DigestFinal_ex(context, bytes, &size) != 1)
            fail();
        if (!ok) {
            error = reason;
            return false;
        }
        // The 32 digest bytes become 64 characters.
        digest = QByteArray(reinterpret_cast<const char*>(bytes), int(size)).toHex();
        return true;
    }

private:
    void fail()
    {
        char text[256];
        // Takes the earliest error from this thread's OpenSSL queue, the one nearest to the cause.
        ERR_error_string_n(ERR_get_error(), text, sizeof text);
        reason = QString::fromLatin1(text);
        ok = false;
    }

    EVP_MD_CTX* context;
    QCryptographicHash fallback{QCryptographicHash::Sha256};
    bool ok = true;
    QString reason;
};

// The private connection of one operation. Every query of the operation must
// be gone before this object is, so that no handle outlives the removal.
class Connection
{
public:
    // The constructor reports through error alone: the caller clears it before and treats any text
    // afterwards as failure. Qt's connection names are global, so the random part keeps
    // simultaneous operations apart.
    Connection(const QString& path, QString& error)
        : name(QStringLiteral("result-sync-") + QUuid::createUuid().toString())
    {
        // SQLite would create an empty database for a missing path.
        if (!QFileInfo::exists(path)) {
            error =
                message(QT_TRANSLATE_NOOP("result_local_store", "The local result database does not exist."));
            return;
        }
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        added = true;
        db.setDatabaseName(path);
        if (!db.open()) {
            error = db.lastError().text();
            return;
        }
        // These settings belong to the connection and are made each time. A lock held by another
        // connection is waited for up to 5 seconds, and temporary tables go to disk, which keeps
        // large staged files out of memory.
        for (const char* pragma :
             {"PRAGMA busy_timeout=5000", "PRAGMA synchronous=FULL", "PRAGMA temp_store=FILE"}) {
            QSqlQuery query(db);
            if (!query.exec(latin(pragma))) {
                error = query.lastError().text();
                return;
            }
        }
    }
    ~Connection()
    {
        if (db.isOpen())
            db.close();
        // Qt wants no QSqlDatabase copy left when a connection is removed, so the member is
        // emptied first.
        db = QSqlDatabase();
        if (added)
            QSqlDatabase::removeDatabase(name);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    QString name;
    QSqlDatabase db;

private:
    bool added = false; // the name is registered, even when the driver failed
};

// Rolls a transaction back unless it was committed.
class Transaction
{
public:
    // Holds a reference, so it must be declared after the connection and is then destroyed, and
    // rolled back if needed, before it.
    explicit Transaction(QSqlDatabase& db) : db(db) {}
    ~Transaction()
    {
        if (open)
            db.rollback();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool begin(QString& error)
    {
        // A plain BEGIN takes no lock yet; the first read fixes the state that the transaction
        // sees.
        open = db.transaction();
        if (!open)
            error = db.lastError().text();
        return open;
    }
    bool beginImmediate(QString& error)
    {
        QSqlQuery query(db);
        // Takes the write lock at once. What is checked afterwards cannot be changed by another
        // connection before the commit.
        open = query.exec(QStringLiteral("BEGIN IMMEDIATE"));
        if (!open)
            error = query.lastError().text();
        return open;
    }
    bool commit(QString& error)
    {
        // After a failed commit open stays true, so the destructor still rolls back.
        if (db.commit()) {
            open = false;
            return true;
        }
        error = db.lastError().text();
        return false;
    }

private:
    QSqlDatabase& db;
    bool open = false;
};

bool prepare(QSqlQuery& query, const QString& statement, QString& error)
{
    // Set before execution, so that Qt does not keep the rows already passed in memory.
    query.setForwardOnly(true);
    if (query.prepare(statement))
        return true;
    error = query.lastError().text();
    return false;
}

bool run(QSqlQuery& query, QString& error)
{
    if (query.exec())
        return true;
    error = query.lastError().text();
    return false;
}

// After the last row: the cursor's pending error, if any.
bool finished(QSqlQuery& query, QString& error)
{
    // next() returns false both at the end and on an error, so a loop over rows is complete only
    // after this check.
    if (query.lastError().type() == QSqlError::NoError)
        return true;
    error = query.lastError().text();
    return false;
}

bool stopped(const std::atomic<bool>* cancel, QString& error)
{
    // A null flag means that the operation cannot be stopped.
    if (!cancel || !cancel->load())
        return false;
    error = message(QT_TRANSLATE_NOOP("result_local_store", "Result transfer was stopped."));
    return true;
}

qint64 version(QSqlDatabase& db, QString& error)
{
    QSqlQuery query(db);
    // data_version changes when another connection commits, not through this connection's own
    // writes. Two values are comparable only on the same connection. The result is -1 on failure.
    if (!query.exec(QStringLiteral("PRAGMA data_version")) || !query.next()) {
        error = query.lastError().text();
        return -1;
    }
    return query.value(0).toLongLong();
}

// A row's texts lie in its chain of overflow pages, and reading a column that
// follows one, or a piece of one through a new handle, walks that chain from
// its start. A page cache that holds the record's row lets every walk after
// the first find the pages in memory instead of reading each from the file
// again. The cache lives only as long as the operation's connection; 128 MiB
// at most, beyond which the walks read the file as before.
bool cacheRowPages(QSqlDatabase& db, const QJsonObject& record, QString& error)
{
    constexpr qint64 default_kib = 2000;
    // Missing or negative sizes count as 0.
    const qint64 bytes = std::max<qint64>(0, record.value(QLatin1String("result_size")).toInteger()) +
                         std::max<qint64>(0, record.value(QLatin1String("debug_size")).toInteger());
    // Sizes of 10,000,000 and 0 bytes give 10000 + 2000 = 12000 KiB; from about 129 MB on the sum
    // stays at 131072.
    const qint64 kib = std::min<qint64>(bytes / 1000, 131072 - default_kib) + default_kib;
    // Below 1000 payload bytes the setting is left alone.
    if (kib == default_kib)
        return true;
    QSqlQuery query(db);
    // A negative cache_size is a number of KiB, a positive one a number of pages.
    if (!query.exec(QStringLiteral("PRAGMA cache_size=-%1").arg(kib))) {
        error = query.lastError().text();
        return false;
    }
    return true;
}

QString table(const QJsonObject& record)
{
    // Statements are put together with this name, so it only returns fixed texts. An unknown
    // category gives an empty string, which byId() and checkReferences() turn into an error.
    const QString category = record.value(QLatin1String("category")).toString();
    if (category == point_category)
        return QStringLiteral("pointResults");
    if (category == analizer_category)
        return QStringLiteral("analizerResults");
    return {};
}

QString columns(bool point)
{
    // decode() reads these columns by position, 0 to 11, and the NULLs keep the count equal for
    // both tables. Options above 1 MiB come back as NULL, so they are not loaded. Of the payloads
    // only the length is read, and the cast to BLOB makes it a count of bytes, not characters.
    QString list = QStringLiteral(
        "resultId,pointUUID,recordUUID,recordDate,calcDate,"
        "CASE WHEN length(CAST(pointOptions AS BLOB))<=1048576 THEN pointOptions ELSE NULL END,"
        "CASE WHEN length(CAST(recordOptions AS BLOB))<=1048576 THEN recordOptions ELSE NULL END,"
        "length(CAST(resultJSON AS BLOB)),length(CAST(debugJSON AS BLOB)),");
    list += point ? QStringLiteral("objectUUID,tag,CASE WHEN length(CAST(objectOptions AS BLOB))<=1048576 "
                                   "THEN objectOptions ELSE NULL END")
                  : QStringLiteral("NULL,NULL,NULL");
    return list;
}

QString canonical(const QVariant& value)
{
    // The form without braces is the one used in metadata. Text that does not parse becomes the
    // all-zero UUID.
    return QUuid::fromString(value.toString()).toString(QUuid::WithoutBraces);
}

QString uuid(const QJsonValue& value)
{
    // The braced form is the one bound against the UUID columns and written to them, so that
    // lookups find imported rows.
    return QUuid::fromString(value.toString()).toString();
}

// The digests are not listed: a row read by decode() has none, and fingerprint() compares them
// separately.
const char* const metadata_keys[] = {
    "category",    "local_id",  "point_uuid",    "record_uuid",    "object_uuid",    "tag",
    "record_date", "calc_date", "point_options", "record_options", "object_options", "result_size",
    "debug_size"};

bool sameMetadata(const QJsonObject& a, const QJsonObject& b)
{
    return std::all_of(std::begin(metadata_keys), std::end(metadata_keys), [&](const char* key) {
        // A key absent on both sides is equal, which is how rows without an object or a tag pass.
        return a.value(QLatin1String(key)) == b.value(QLatin1String(key));
    });
}

// Bytes of a column value as stored: text as UTF-8, a BLOB as it is.
QByteArray bytesOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    return value.toString().toUtf8();
}

bool decodeSnapshot(const QVariant& value, const char* key, QJsonObject& record, QString& error)
{
    const QByteArray bytes = bytesOf(value);
    if (bytes.size() > snapshot_limit) {
        error = message(
            QT_TRANSLATE_NOOP("result_local_store", "Result option snapshots exceed the supported size."));
        return false;
    }
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    // Options that columns() left out for their size arrive as NULL and are refused here.
    if (value.isNull() || parse.error != QJsonParseError::NoError || !document.isObject()) {
        error = message(
            QT_TRANSLATE_NOOP("result_local_store", "A result option snapshot is not a JSON object."));
        return false;
    }
    record.insert(QLatin1String(key), document.object());
    return true;
}

bool decode(const QSqlQuery& query, bool point, QJsonObject& record, QString& error)
{
    // The record has sizes but no digests; exportKind() adds those after it has read the payloads.
    record = QJsonObject{
        {QLatin1String("category"), point ? point_category : analizer_category},
        {QLatin1String("local_id"), query.value(0).toLongLong()},
        {QLatin1String("point_uuid"), canonical(query.value(1))},
        {QLatin1String("record_uuid"), canonical(query.value(2))},
        {QLatin1String("record_date"), query.value(3).toString()},
        {QLatin1String("calc_date"), query.value(4).toString()},
        {QLatin1String("result_size"), query.value(7).toLongLong()},
        {QLatin1String("debug_size"), query.value(8).toLongLong()},
    };
    if (point) {
        record.insert(QLatin1String("object_uuid"), canonical(query.value(9)));
        record.insert(QLatin1String("tag"), query.value(10).toString());
    }
    return decodeSnapshot(query.value(5), "point_options", record, error) &&
           decodeSnapshot(query.value(6), "record_options", record, error) &&
           (!point || decodeSnapshot(query.value(11), "object_options", record, error));
}

// Reads one row by category and local_id. `missing` is set only when the query succeeded and found
// nothing, so the caller can tell a vanished row from a failed read; it must be false beforehand.
bool byId(QSqlDatabase& db, const QJsonObject& record, QJsonObject& row, QString& error, bool* missing)
{
    const QString name = table(record);
    if (name.isEmpty()) {
        error = message(QT_TRANSLATE_NOOP("result_local_store", "Unknown result category."));
        return false;
    }
    const bool point = name == QLatin1String("pointResults");
    QSqlQuery query(db);
    if (!prepare(query,
                 QStringLiteral("SELECT ") + columns(point) + QStringLiteral(" FROM ") + name +
                     QStringLiteral(" WHERE resultId=?"),
                 error))
        return false;
    query.addBindValue(record.value(QLatin1String("local_id")).toVariant());
    if (!run(query, error))
        return false;
    if (query.next())
        return decode(query, point, row, error);
    if (!finished(query, error))
        return false;
    if (missing)
        *missing = true;
    error = message(QT_TRANSLATE_NOOP("result_local_store", "The local result no longer exists."));
    return false;
}

QString changedDuringExport()
{
    return message(QT_TRANSLATE_NOOP("result_local_store", "The local result changed during export."));
}

// This library may call SQLite on the driver's handle only when both use the
// same SQLite build (the driver plug-in could carry a copy of its own).
bool sharesSqlite(QSqlDatabase& db)
{
    // Compared once per process and then remembered. The reference to db is used only during that
    // first call.
    static const bool shared = [&db] {
        QSqlQuery query(db);
        return query.exec(QStringLiteral("SELECT sqlite_source_id()")) && query.next() &&
               query.value(0).toString() == QLatin1String(sqlite3_sourceid());
    }();
    return shared;
}

sqlite3* nativeHandle(QSqlDatabase& db)
{
    // The switch forces the statement path, which has to return the same pieces.
    if (result_local_store_seams::statementReads.load())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0 || !sharesSqlite(db))
        return nullptr;
    // The variant holds the pointer itself, so its data is the address of a sqlite3*. The type
    // name was compared before this cast.
    return *static_cast<sqlite3* const*>(handle.constData());
}

// The pieces of one row's payload column, each exactly what "SELECT
// substr(CAST(column AS BLOB),offset+1,65536) FROM table WHERE resultId=?"
// returns at that moment. That statement loads the whole value for every
// piece, so a payload read piece by piece costs the square of its size. On the
// driver's own SQLite handle the pieces come from an incremental BLOB handle
// instead, which walks the value's pages once. Outside a transaction that
// handle holds a read lock: it is closed before the pieces at 65536·2^k bytes
// and after `read_hold`, so other connections may commit there and the next
// piece sees their change. A reopened handle walks the pages to its offset
// again: the doubling keeps this linear, and a walk that `read_hold` forces
// comes only after a second of reading. A piece whose handle cannot be opened
// or read (the row is gone, the value is NULL or not text, ...) is read with
// the statement.
class PayloadReader
{
public:
    PayloadReader(QSqlDatabase& db, const QJsonObject& record, const QString& column)
        : native(nativeHandle(db)), tableName(table(record).toUtf8()), columnName(column.toUtf8()),
          id(record.value(QLatin1String("local_id"))), query(db)
    {
        // The BLOB handle addresses a row by rowid and the statement by resultId, so the two agree
        // where resultId is the table's integer primary key. An id such as 7.5 does not survive
        // the conversion and is left to the statement.
        rowid = id.toInteger();
        if (!id.isDouble() || double(rowid) != id.toDouble())
            native = nullptr; // the statement binds what the record holds
    }
    // An open BLOB handle would keep the connection from closing, so a reader must not outlive its
    // Connection.
    ~PayloadReader() { close(); }
    PayloadReader(const PayloadReader&) = delete;
    PayloadReader& operator=(const PayloadReader&) = delete;

    bool prepareStatement(QString& error)
    {
        // Prepared even when the handle will be used, because read() may fall back to it at any
        // piece. Parameter 0 is the start position, parameter 1 the id.
        return prepare(query,
                       QStringLiteral("SELECT substr(CAST(") + QString::fromUtf8(columnName) +
                           QStringLiteral(" AS BLOB),?,65536) FROM ") + QString::fromUtf8(tableName) +
                           QStringLiteral(" WHERE resultId=?"),
                       error);
    }

    // Before the piece at `offset` (and before the test hook): outside a
    // transaction, ends the read at 65536·2^k bytes and after `read_hold`.
    void beforePiece(qint64 offset)
    {
        // Inside a transaction the read lock is held anyway, so closing the handle would only cost
        // another walk.
        if (!blob || !sqlite3_get_autocommit(native))
            return;
        const qint64 pieces = offset / chunk_size;
        // True for piece numbers that are powers of two: 1, 2, 4 and 8 close the handle, while 3
        // does not (3 & 2 = 2). In bytes that is 65536, 131072, 262144 and 524288.
        if ((pieces & (pieces - 1)) == 0 || std::chrono::steady_clock::now() - opened >= read_hold)
            close();
    }

    // The piece at `offset`; `found` is false when no row came back.
    bool read(qint64 offset, QByteArray& piece, bool& found, QString& error)
    {
        // sqlite3_blob_read() takes an int offset; pieces that could pass INT_MAX go to the
        // statement.
        const bool addressable = offset <= INT_MAX - chunk_size;
        if (native && !blob && addressable) {
            // The flag 0 opens the value for reading only.
            if (sqlite3_blob_open(native, "main", tableName.constData(), columnName.constData(), rowid, 0,
                                  &blob) == SQLITE_OK) {
                opened = std::chrono::steady_clock::now();
            } else {
                blob = nullptr;
                // Once the handle has failed, the remaining pieces use the statement as well,
                // without trying again.
                native = nullptr;
            }
        }
        if (blob && addressable) {
            // Beyond the end of a value that has become shorter the count is 0, and the empty
            // piece then fails the length test in payload().
            const qint64 count = std::clamp<qint64>(sqlite3_blob_bytes(blob) - offset, 0, chunk_size);
            piece.resize(count);
            if (count == 0 || sqlite3_blob_read(blob, piece.data(), int(count), int(offset)) == SQLITE_OK) {
                found = true;
                return true;
            }
            // A handle expires when its row is changed. The same offset is then read again below,
            // so no piece is lost or doubled.
            close();
            native = nullptr;
        }
        // substr() counts from 1: the piece at offset 65536 starts at position 65537.
        query.bindValue(0, offset + 1);
        query.bindValue(1, id.toVariant());
        if (!run(query, error))
            return false;
        found = query.next();
        // No row is a valid outcome: the result is true with `found` false, unless the cursor had
        // an error.
        if (!found)
            return finished(query, error);
        piece = query.value(0).toByteArray();
        // Resets the statement, so that it holds no read lock until the next piece.
        query.finish();
        return true;
    }

private:
    void close()
    {
        // Closing a null handle does nothing, so this may be called in any state.
        sqlite3_blob_close(blob);
        blob = nullptr;
    }

    sqlite3* native;
    QByteArray tableName, columnName;
    QJsonValue id;
    sqlite3_int64 rowid = 0;
    QSqlQuery query;
    sqlite3_blob* blob = nullptr;
    std::chrono::steady_clock::time_point opened;
};

// Starts the disk writes of a file while it is still being written, a MiB at
// a time, so that its commit waits only for the last part instead of the whole.
class Writeback
{
public:
    explicit Writeback(QIODevice* device)
    {
        // The device may be null or no file; fd then stays -1 and written() only counts. The file
        // must be open already, since handle() is asked once, here.
        if (const auto* file = qobject_cast<QFileDevice*>(device))
            fd = file->handle();
    }

    void written(qint64 bytes)
    {
        total += bytes;
#ifdef Q_OS_LINUX
        // With 65536-byte pieces the call comes after each 16th piece, for the MiB since the last
        // start.
        if (fd >= 0 && total - started >= step) {
            // Only a head start: the result is ignored, and the data is complete on disk only
            // through the file's own commit. The caller opens the file unbuffered, so the counted
            // bytes have already reached the system.
            sync_file_range(fd, started, total - started, SYNC_FILE_RANGE_WRITE);
            started = total;
        }
#endif
    }

private:
    static constexpr qint64 step = qint64(1) << 20;
    int fd = -1;
    qint64 total = 0, started = 0;
};

// Reads the kind's payload column of the addressed row in 65536-byte pieces,
// hashes it and writes it to `device` when one is given. Each piece must have
// exactly the length the record announces, so a row that grows or shrinks
// meanwhile fails.
bool payload(QSqlDatabase& db, const QJsonObject& record, const QString& kind, QIODevice* device,
             QByteArray& digest, QString& error, const std::atomic<bool>* cancel)
{
    const QString column = kind + QStringLiteral("JSON");
    // The length comes from the record, not from the database. A missing size counts as 0 and
    // gives the digest of empty data.
    const qint64 count = record.value(kind + QStringLiteral("_size")).toInteger();
    Sha256 hash;
    PayloadReader reader(db, record, column);
    if (!reader.prepareStatement(error))
        return false;
    Writeback writeback(device);
    QByteArray piece;
    for (qint64 offset = 0; offset < count; offset += chunk_size) {
        if (stopped(cancel, error))
            return false;
        // Comes before the hook, so that a write made there can get past the lock just released.
        reader.beforePiece(offset);
        if (const auto& hook = result_local_store_seams::beforeChunk)
            hook(column, offset);
        bool found = false;
        if (!reader.read(offset, piece, found, error))
            return false;
        if (!found) {
            error = changedDuringExport();
            return false;
        }
        // For 150000 announced bytes the pieces must be 65536, 65536 and 18928 long.
        if (piece.size() != std::min(count - offset, chunk_size)) {
            error = changedDuringExport();
            return false;
        }
        hash.addData(piece);
        if (device) {
            if (device->write(piece) != piece.size()) {
                error = device->errorString();
                return false;
            }
            writeback.written(piece.size());
        }
    }
    return hash.hex(digest, error);
}

// The current row equals the expected snapshot: same metadata, same digests.
bool fingerprint(QSqlDatabase& db, const QJsonObject& current, const QJsonObject& expected, QString& error,
                 const std::atomic<bool>* cancel)
{
    // False has two meanings. With error empty the row differs from the snapshot; with a text the
    // reading failed or was stopped. Callers have to look at error to choose their message.
    if (!sameMetadata(current, expected))
        return false;
    for (const char* kind : kinds) {
        QByteArray digest;
        if (!payload(db, current, latin(kind), nullptr, digest, error, cancel))
            return false;
        // An expected snapshot without digests cannot match, since the missing value reads as an
        // empty string.
        if (QString::fromLatin1(digest) != expected.value(latin(kind) + QStringLiteral("_sha256")).toString())
            return false;
    }
    return true;
}

// --- reading ---

// The local calendar day of a stored calculation time; invalid when it does
// not parse.
QDate localDay(const QString& text)
{
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return {};
    // Text with a zone is converted, text without one is already local: 23:30 UTC counts as the
    // next day in a zone two hours ahead.
    if (time.timeSpec() != Qt::LocalTime)
        time = time.toLocalTime();
    return time.date();
}

bool inDateRange(const QDate& day, const QDate& from, const QDate& to)
{
    // Both bounds are inclusive, and an invalid bound is no bound. A row whose day is unknown
    // fails a lower bound but passes an upper one.
    if (from.isValid() && (!day.isValid() || from > day))
        return false;
    if (to.isValid() && day.isValid() && to < day)
        return false;
    return true;
}

bool listCategory(QSqlDatabase& db, bool point, const QJsonObject& filter, QJsonArray& rows, QString& error,
                  const std::atomic<bool>* cancel)
{
    const QString pointFilter = filter.value(QLatin1String("point_uuid")).toString();
    const QString tagFilter = filter.value(QLatin1String("tag")).toString();
    // The constant condition lets each filter be added with AND. The values below must be bound in
    // the order in which the filters are added.
    QString statement = QStringLiteral("SELECT ") + columns(point) + QStringLiteral(" FROM ") +
                        (point ? QStringLiteral("pointResults") : QStringLiteral("analizerResults")) +
                        QStringLiteral(" WHERE 1=1");
    if (!pointFilter.isEmpty())
        statement += QStringLiteral(" AND pointUUID=?");
    // instr() finds the filter anywhere in the tag and respects letter case. Only pointResults is
    // read with a tag column, so list() does not come here for the other table with a tag filter.
    if (!tagFilter.isEmpty())
        statement += QStringLiteral(" AND instr(tag,?)>0");
    statement += QStringLiteral(" ORDER BY calcDate DESC,resultId DESC");

    QSqlQuery query(db);
    if (!prepare(query, statement, error))
        return false;
    if (!pointFilter.isEmpty())
        query.addBindValue(uuid(QJsonValue(pointFilter)));
    if (!tagFilter.isEmpty())
        query.addBindValue(tagFilter);
    if (!run(query, error))
        return false;
    // A missing or unreadable date is invalid and sets no bound.
    const QDate from = QDate::fromString(filter.value(QLatin1String("date_from")).toString(), Qt::ISODate);
    const QDate to = QDate::fromString(filter.value(QLatin1String("date_to")).toString(), Qt::ISODate);
    while (query.next()) {
        if (stopped(cancel, error))
            return false;
        QJsonObject record;
        // A row that cannot be decoded ends the listing with an error; it is not skipped.
        if (!decode(query, point, record, error))
            return false;
        if (inDateRange(localDay(record.value(QLatin1String("calc_date")).toString()), from, to))
            rows.append(record);
    }
    return finished(query, error);
}

bool inventoryCategory(QSqlDatabase& db, bool point, QJsonArray& rows, QString& error,
                       const std::atomic<bool>* cancel)
{
    QSqlQuery query(db);
    // The options are not selected, so a row with damaged snapshots still appears here. The
    // positions differ from those in columns(): calcDate is 3 and recordDate 4, and the lengths
    // follow at 5 and 6.
    if (!prepare(query,
                 QStringLiteral("SELECT resultId,pointUUID,recordUUID,calcDate,recordDate,"
                                "length(CAST(resultJSON AS BLOB)),length(CAST(debugJSON AS BLOB)),") +
                     (point ? QStringLiteral("objectUUID,tag FROM pointResults")
                            : QStringLiteral("NULL,NULL FROM analizerResults")),
                 error) ||
        !run(query, error))
        return false;
    while (query.next()) {
        if (stopped(cancel, error))
            return false;
        QJsonObject row{
            {QLatin1String("category"), point ? point_category : analizer_category},
            {QLatin1String("local_id"), query.value(0).toLongLong()},
            {QLatin1String("point_uuid"), canonical(query.value(1))},
            {QLatin1String("record_uuid"), canonical(query.value(2))},
            {QLatin1String("calc_date"), query.value(3).toString()},
            {QLatin1String("record_date"), query.value(4).toString()},
            {QLatin1String("result_size"), query.value(5).toLongLong()},
            {QLatin1String("debug_size"), query.value(6).toLongLong()},
        };
        if (point) {
            row.insert(QLatin1String("object_uuid"), canonical(query.value(7)));
            row.insert(QLatin1String("tag"), query.value(8).toString());
        }
        rows.append(row);
    }
    return finished(query, error);
}

bool countCategory(QSqlDatabase& db, const QLatin1String& category, QJsonObject& counts, QString& error,
                   const std::atomic<bool>* cancel)
{
    if (stopped(cancel, error))
        return false;
    QSqlQuery query(db);
    // The category is one of the two constants, so table() cannot return an empty name here.
    if (!prepare(query,
                 QStringLiteral("SELECT pointUUID,COUNT(*) FROM ") +
                     table(QJsonObject{{QLatin1String("category"), category}}) +
                     QStringLiteral(" GROUP BY pointUUID"),
                 error) ||
        !run(query, error))
        return false;
    while (query.next()) {
        if (stopped(cancel, error))
            return false;
        const QString key = canonical(query.value(0));
        QJsonObject point = counts.value(key).toObject();
        // Adds instead of overwriting, because two stored spellings of one UUID form two SQL
        // groups but one key: groups of 2 and 3 rows give 5. The other category's number in the
        // same object is kept.
        point.insert(category, point.value(category).toInteger() + query.value(1).toLongLong());
        counts.insert(key, point);
    }
    return finished(query, error);
}

// --- export ---

bool exportKind(QSqlDatabase& db, QJsonObject& row, const QString& dir, const QString& kind, QString& error,
                const std::atomic<bool>* cancel)
{
    // The name appears only with commit(), so a stopped export leaves no partial file under it.
    QSaveFile file(QDir(dir).filePath(kind + QStringLiteral(".json")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        error = file.errorString();
        return false;
    }
    QByteArray digest;
    if (!payload(db, row, kind, &file, digest, error, cancel)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    // Added only after the commit, so a digest in the row means that its file was completely
    // written.
    row.insert(kind + QStringLiteral("_sha256"), QString::fromLatin1(digest));
    return true;
}

// --- import ---

QString invalidReference()
{
    return message(QT_TRANSLATE_NOOP(
        "result_local_store", "This result cannot be imported into the existing local SQLite format: a "
                              "valid point and record reference are required."));
}

QString integrityFailure()
{
    return message(
        QT_TRANSLATE_NOOP("result_local_store", "A downloaded result file failed its integrity check."));
}

// The tag as bound: absent is the empty text, never NULL, which the identity
// lookup could not find again and the unique index would not hold to one row.
QString tagOf(const QJsonObject& metadata)
{
    const QString tag = metadata.value(QLatin1String("tag")).toString();
    // A null QString would be bound as NULL, hence the explicit empty string.
    return tag.isNull() ? QStringLiteral("") : tag;
}

bool validUuid(const QJsonValue& value)
{
    return !QUuid::fromString(value.toString()).isNull();
}

// An ISO 8601 date-time as local time; invalid when it does not parse.
QDateTime localTime(const QJsonValue& value)
{
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return time.isValid() ? time.toLocalTime() : time;
}

// The values of an import, checked once before anything is written.
struct import_input
{
    // Filled in two steps: checkReferences() sets the table and the dates, and checkSizes() adds
    // the option texts and completes the estimate. insertRow() relies on both.
    QString table;
    bool point = false;
    QDateTime recordDate; // invalid: stored as NULL
    QDateTime calcDate;
    QString pointOptions, recordOptions, objectOptions;
    qint64 estimate = row_overhead;
};

bool checkReferences(const QJsonObject& metadata, import_input& input, QString& error)
{
    input.table = table(metadata);
    input.point = input.table == QLatin1String("pointResults");
    // Needs no database, so importResult() calls it before opening a connection.
    if (input.table.isEmpty() || !validUuid(metadata.value(QLatin1String("record_uuid"))) ||
        !validUuid(metadata.value(QLatin1String("point_uuid")))) {
        error = invalidReference();
        return false;
    }
    if (input.point && !validUuid(metadata.value(QLatin1String("object_uuid")))) {
        error = message(
            QT_TRANSLATE_NOOP("result_local_store", "The diagnostic result has no valid object reference."));
        return false;
    }
    input.calcDate = localTime(metadata.value(QLatin1String("calc_date")));
    const QJsonValue recordDate = metadata.value(QLatin1String("record_date"));
    // A missing or null recording date is allowed. A date that is present but unreadable is an
    // error, as is a missing calculation date.
    const bool noRecordDate = recordDate.isUndefined() || recordDate.isNull();
    if (!noRecordDate)
        input.recordDate = localTime(recordDate);
    if (!input.calcDate.isValid() || (!noRecordDate && !input.recordDate.isValid())) {
        error = message(QT_TRANSLATE_NOOP("result_local_store",
                                          "The result contains an invalid calculation or recording date."));
        return false;
    }
    return true;
}

bool checkSnapshot(const QJsonObject& metadata, const char* key, QString& text, qint64& estimate,
                   QString& error)
{
    const QJsonValue value = metadata.value(QLatin1String(key));
    if (!value.isObject()) {
        error = message(
            QT_TRANSLATE_NOOP("result_local_store", "A result option snapshot is not a JSON object."));
        return false;
    }
    // The limit applies to the compact form, which is also the text that gets stored; the layout
    // of the incoming JSON has no influence.
    const QByteArray compact = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (compact.size() > snapshot_limit) {
        error = message(
            QT_TRANSLATE_NOOP("result_local_store", "Result option snapshots exceed the supported size."));
        return false;
    }
    text = QString::fromUtf8(compact);
    // Adds to the running sum of the row's size that checkSizes() compares with the limit.
    estimate += compact.size();
    return true;
}

bool lengthLimit(QSqlDatabase& db, qint64& limit, QString& error)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA compile_options"))) {
        error = query.lastError().text();
        return false;
    }
    QStringList options;
    while (query.next())
        options.append(query.value(0).toString());
    // The limit is derived from the options SQLite was built with; an override of 0 or more
    // replaces it, a negative one is ignored.
    limit = result_local_store_seams::lengthLimit(options);
    if (const qint64 forced = result_local_store_seams::lengthLimitOverride.load(); forced >= 0)
        limit = forced;
    return true;
}

bool checkSizes(QSqlDatabase& db, const QJsonObject& metadata, const QString& dir, import_input& input,
                QString& error)
{
    qint64 limit = 0;
    if (!lengthLimit(db, limit, error))
        return false;
    if (!checkSnapshot(metadata, "point_options", input.pointOptions, input.estimate, error) ||
        !checkSnapshot(metadata, "record_options", input.recordOptions, input.estimate, error) ||
        (input.point &&
         !checkSnapshot(metadata, "object_options", input.objectOptions, input.estimate, error)))
        return false;
    input.estimate += tagOf(metadata).toUtf8().size();
    for (const char* kind : kinds) {
        const QFileInfo file(QDir(dir).filePath(latin(kind) + QStringLiteral(".json")));
        // A missing size reads as -1 and matches no file. Empty files and files above 1 GiB are
        // refused even when announced that way.
        const qint64 announced = metadata.value(latin(kind) + QStringLiteral("_size")).toInteger(-1);
        if (!file.isFile() || file.size() != announced || file.size() < 1 || file.size() > file_limit) {
            error = message(
                QT_TRANSLATE_NOOP("result_local_store", "A downloaded result file has an invalid size."));
            return false;
        }
        input.estimate += file.size();
    }
    // SQLite limits the whole row as well as each text in it, so the sum counts: 4096 for the
    // rest, the options, the tag and both files. Checking before staging avoids copying up to 2
    // GiB for an insert that must fail.
    if (input.estimate > limit) {
        error = message(QT_TRANSLATE_NOOP("result_local_store",
                                          "The result exceeds this SQLite library's row "
                                          "size limit. The server copy has been preserved."));
        return false;
    }
    return true;
}

// Copies one file into the chunk table, hashing it as it goes.
bool stageKind(QSqlDatabase& db, const QJsonObject& metadata, const QString& dir, const QString& kind,
               QString& error, const std::atomic<bool>* cancel)
{
    QFile file(QDir(dir).filePath(kind + QStringLiteral(".json")));
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    Sha256 hash;
    qint64 bytes = 0;
    // seq numbers the pieces from 0 within their kind; reassembly() sorts by it.
    for (qint64 seq = 0; !file.atEnd(); ++seq) {
        if (stopped(cancel, error))
            return false;
        const QByteArray piece = file.read(chunk_size);
        // Nothing read before the end of the file is a failure; going on would loop without
        // progress.
        if (piece.isEmpty()) {
            error = file.errorString();
            return false;
        }
        bytes += piece.size();
        hash.addData(piece);
        QSqlQuery insert(db);
        if (!prepare(insert, QStringLiteral("INSERT INTO temp.result_sync_chunks VALUES(?,?,?)"), error))
            return false;
        insert.addBindValue(kind);
        insert.addBindValue(seq);
        insert.addBindValue(piece);
        if (!run(insert, error))
            return false;
    }
    QByteArray digest;
    if (!hash.hex(digest, error))
        return false;
    // Length and digest are taken from the bytes that were staged, so a file changed since
    // checkSizes() is caught here.
    if (bytes != metadata.value(kind + QStringLiteral("_size")).toInteger(-1) ||
        QString::fromLatin1(digest) != metadata.value(kind + QStringLiteral("_sha256")).toString()) {
        error = integrityFailure();
        return false;
    }
    return true;
}

bool stage(QSqlDatabase& db, const QJsonObject& metadata, const QString& dir, QString& error,
           const std::atomic<bool>* cancel)
{
    {
        QSqlQuery create(db);
        // The table belongs to this connection and disappears with it, so a repeated import does
        // not find an old one.
        if (!create.exec(QStringLiteral("CREATE TEMP TABLE result_sync_chunks(kind TEXT,seq INTEGER,data "
                                        "BLOB,PRIMARY KEY(kind,seq))"))) {
            error = create.lastError().text();
            return false;
        }
    }
    // A transaction of its own: the chunks are committed together and not one by one, and since
    // only the temporary table is written, other connections can still write to the database while
    // large files are copied.
    Transaction staging(db);
    if (!staging.begin(error))
        return false;
    for (const char* kind : kinds) {
        if (!stageKind(db, metadata, dir, latin(kind), error, cancel))
            return false;
    }
    return staging.commit(error);
}

// Inside the write transaction: a local row of the same identity may only be
// replaced when the user confirmed it and it still equals their snapshot.
bool checkConflict(QSqlDatabase& db, const QJsonObject& metadata, const import_input& input, bool confirmed,
                   const QJsonObject& expectedLocal, QString& error, const std::atomic<bool>* cancel)
{
    // The identity is the point and the recording, and for pointResults also the object and the
    // tag.
    QString statement = QStringLiteral("SELECT ") + columns(input.point) + QStringLiteral(" FROM ") +
                        input.table + QStringLiteral(" WHERE pointUUID=? AND recordUUID=?");
    if (input.point)
        statement += QStringLiteral(" AND objectUUID=? AND tag=?");
    // Declared outside the block, so that the query is gone before fingerprint() starts reading
    // the payloads.
    QJsonObject current;
    {
        QSqlQuery query(db);
        if (!prepare(query, statement, error))
            return false;
        query.addBindValue(uuid(metadata.value(QLatin1String("point_uuid"))));
        query.addBindValue(uuid(metadata.value(QLatin1String("record_uuid"))));
        if (input.point) {
            query.addBindValue(uuid(metadata.value(QLatin1String("object_uuid"))));
            query.addBindValue(tagOf(metadata));
        }
        if (!run(query, error))
            return false;
        // No such row means no conflict; only an error of the cursor makes this false.
        if (!query.next())
            return finished(query, error);
        if (!decode(query, input.point, current, error))
            return false;
    }
    // The digests are computed only for a confirmed overwrite; without confirmation an existing
    // row is a conflict at once.
    if (confirmed && fingerprint(db, current, expectedLocal, error, cancel))
        return true;
    // An empty error means that the row differs or was not confirmed. The untranslated prefix lets
    // a caller recognise this case in any language, while other failures keep their own text.
    if (error.isEmpty())
        error = QStringLiteral("LOCAL_RESULT_CONFLICT: ") +
                message(QT_TRANSLATE_NOOP("result_local_store",
                                          "The local result requires a new overwrite confirmation."));
    return false;
}

QString reassembly(const char* kind)
{
    const bool reversed = qstrcmp(kind, "result") == 0 && result_local_store_seams::reassemblyReversed.load();
    // The chunks are joined inside SQLite, so the complete text is not built up in a Qt string. A
    // piece may end in the middle of a multi-byte character; joining the pieces in order restores
    // it. The kind put into the text is one of two constants.
    return QStringLiteral("(SELECT CAST(group_concat(data,'') AS TEXT) FROM (SELECT data FROM "
                          "temp.result_sync_chunks WHERE kind='%1' ORDER BY seq%2))")
        .arg(latin(kind), reversed ? QStringLiteral(" DESC") : QString());
}

bool insertRow(QSqlDatabase& db, const QJsonObject& metadata, const import_input& input, QVariant& id,
               QString& error)
{
    // The order of the placeholders must match the binds below: six values, then three more for
    // pointResults. The payloads are subqueries and take none. A replaced row is deleted and
    // inserted anew, so its resultId can change.
    QString statement =
        QStringLiteral("INSERT OR REPLACE INTO ") + input.table +
        QStringLiteral(" (pointUUID,recordUUID,recordDate,calcDate,pointOptions,recordOptions");
    if (input.point)
        statement += QStringLiteral(",objectUUID,tag,objectOptions");
    statement += QStringLiteral(",resultJSON,debugJSON) VALUES (?,?,?,?,?,?");
    if (input.point)
        statement += QStringLiteral(",?,?,?");
    statement += QStringLiteral(",") + reassembly("result") + QStringLiteral(",") + reassembly("debug") +
                 QStringLiteral(")");

    QSqlQuery query(db);
    if (!prepare(query, statement, error))
        return false;
    query.addBindValue(uuid(metadata.value(QLatin1String("point_uuid"))));
    query.addBindValue(uuid(metadata.value(QLatin1String("record_uuid"))));
    query.addBindValue(input.recordDate.isValid() ? QVariant(input.recordDate) : QVariant());
    query.addBindValue(input.calcDate);
    query.addBindValue(input.pointOptions);
    query.addBindValue(input.recordOptions);
    if (input.point) {
        query.addBindValue(uuid(metadata.value(QLatin1String("object_uuid"))));
        query.addBindValue(tagOf(metadata));
        query.addBindValue(input.objectOptions);
    }
    if (!run(query, error))
        return false;
    // The row is found again by this id, not by the one an overwritten row had.
    id = query.lastInsertId();
    return true;
}

// The stored texts as written, read back in chunks: their lengths and digests
// must be the announced ones. group_concat's order is not guaranteed by SQLite,
// so the staged chunks being right does not prove the row is.
bool readBack(QSqlDatabase& db, const QJsonObject& metadata, const QVariant& id, QString& error,
              const std::atomic<bool>* cancel)
{
    QJsonObject stored;
    // Category and id are enough for byId(), and the record it returns has what payload() needs to
    // address the row.
    if (!byId(db,
              QJsonObject{{QLatin1String("category"), metadata.value(QLatin1String("category"))},
                          {QLatin1String("local_id"), id.toLongLong()}},
              stored, error, nullptr))
        return false;
    for (const char* kind : kinds) {
        const QString size = latin(kind) + QStringLiteral("_size");
        // The lengths are compared first, since they are known without reading the payloads.
        if (stored.value(size).toInteger() != metadata.value(size).toInteger(-1)) {
            error = integrityFailure();
            return false;
        }
        QByteArray digest;
        if (!payload(db, stored, latin(kind), nullptr, digest, error, cancel))
            return false;
        if (QString::fromLatin1(digest) !=
            metadata.value(latin(kind) + QStringLiteral("_sha256")).toString()) {
            error = integrityFailure();
            return false;
        }
    }
    return true;
}

} // namespace

QJsonObject result_local_store::counts(const QString& databasePath, QString& error, std::atomic<bool>* cancel)
{
    error.clear();
    Connection connection(databasePath, error);
    if (!error.isEmpty())
        return {};
    QJsonObject counts;
    // On failure an empty object is returned, and so it is for an empty database; only error tells
    // the two apart.
    if (!countCategory(connection.db, point_category, counts, error, cancel) ||
        !countCategory(connection.db, analizer_category, counts, error, cancel))
        return {};
    return counts;
}

QJsonArray result_local_store::inventory(const QString& databasePath, QString& error,
                                         std::atomic<bool>* cancel)
{
    error.clear();
    Connection connection(databasePath, error);
    if (!error.isEmpty())
        return {};
    // One read transaction spans both tables, so the rows come from a single state of the database
    // even if another connection commits in between.
    Transaction read(connection.db);
    if (!read.begin(error))
        return {};
    QJsonArray rows;
    for (const bool point : {true, false}) {
        if (stopped(cancel, error) || !inventoryCategory(connection.db, point, rows, error, cancel))
            return {};
    }
    if (!read.commit(error))
        return {};
    return rows;
}

QJsonArray result_local_store::list(const QString& databasePath, const QJsonObject& filter, QString& error,
                                    std::atomic<bool>* cancel)
{
    error.clear();
    Connection connection(databasePath, error);
    if (!error.isEmpty())
        return {};
    const QString category = filter.value(QLatin1String("category")).toString();
    const bool tagged = !filter.value(QLatin1String("tag")).toString().isEmpty();
    QJsonArray rows;
    for (const bool point : {true, false}) {
        // An empty category selects both tables. A name that matches neither leaves the list empty
        // without an error.
        if (!category.isEmpty() && category != (point ? point_category : analizer_category))
            continue;
        // Results of this table have no tag, so a tag filter excludes them altogether.
        if (!point && tagged)
            continue;
        if (!listCategory(connection.db, point, filter, rows, error, cancel))
            return {};
    }
    return rows;
}

bool result_local_store::exportResult(const QString& databasePath, const QJsonObject& expected,
                                      const QString& transferDir, QJsonObject& snapshot, QString& error,
                                      std::atomic<bool>* cancel)
{
    error.clear();
    Connection connection(databasePath, error);
    // Needs the size fields of the expected record; without them the cache just keeps its default
    // size.
    if (!error.isEmpty() || !cacheRowPages(connection.db, expected, error))
        return false;
    // Taken before the row is read, so that a commit at any later moment of the export shows in
    // the second reading. No transaction is held, which lets other connections write meanwhile.
    const qint64 before = version(connection.db, error);
    if (before < 0)
        return false;
    QJsonObject row;
    if (!byId(connection.db, expected, row, error, nullptr))
        return false;
    // Compares against what the caller last saw, before any file is written.
    if (!sameMetadata(row, expected)) {
        error = message(
            QT_TRANSLATE_NOOP("result_local_store", "The local result changed. Refresh the result list."));
        return false;
    }
    if (!QDir().mkpath(transferDir)) {
        error =
            message(QT_TRANSLATE_NOOP("result_local_store", "Cannot create the result transfer directory."));
        return false;
    }
    // The files are committed one after the other, so a failure on the second leaves the first in
    // the directory. The snapshot is set only when both are complete and the version is unchanged.
    for (const char* kind : kinds) {
        if (!exportKind(connection.db, row, transferDir, latin(kind), error, cancel))
            return false;
    }
    QString ignored;
    // A failed second reading gives -1, which also differs from `before`, so the export fails in
    // that case too. A commit to any other row counts as a change as well.
    if (version(connection.db, ignored) != before) {
        error = message(QT_TRANSLATE_NOOP("result_local_store",
                                          "The local database changed during export. Retry the operation."));
        return false;
    }
    snapshot = row;
    return true;
}

bool result_local_store::removeResult(const QString& databasePath, const QJsonObject& expected,
                                      QString& error, std::atomic<bool>* cancel)
{
    error.clear();
    Connection connection(databasePath, error);
    if (!error.isEmpty() || !cacheRowPages(connection.db, expected, error))
        return false;
    // The write lock is held from the comparison to the deletion, so the row that is deleted is
    // the row that was compared.
    Transaction write(connection.db);
    if (!write.beginImmediate(error))
        return false;
    QJsonObject row;
    bool missing = false;
    if (!byId(connection.db, expected, row, error, &missing)) {
        // A row that is already gone counts as removed. byId() has left a text in error, which
        // must be cleared because an empty error belongs to success.
        if (!missing)
            return false;
        error.clear();
        return write.commit(error);
    }
    if (!fingerprint(connection.db, row, expected, error, cancel)) {
        if (error.isEmpty())
            error = message(QT_TRANSLATE_NOOP(
                "result_local_store", "The local result changed after upload and has been preserved."));
        return false;
    }
    // The last chance to stop; after the deletion only the commit follows.
    if (stopped(cancel, error))
        return false;
    {
        // In a block of its own, so that the statement is finished before the commit.
        QSqlQuery remove(connection.db);
        if (!prepare(remove,
                     QStringLiteral("DELETE FROM ") + table(row) + QStringLiteral(" WHERE resultId=?"),
                     error))
            return false;
        remove.addBindValue(row.value(QLatin1String("local_id")).toVariant());
        if (!run(remove, error))
            return false;
    }
    return write.commit(error);
}

bool result_local_store::importResult(const QString& databasePath, const QJsonObject& metadata,
                                      const QString& transferDir, bool overwriteConfirmed,
                                      const QJsonObject& expectedLocal, QString& error,
                                      std::atomic<bool>* cancel)
{
    error.clear();
    import_input input;
    if (!checkReferences(metadata, input, error))
        return false;
    Connection connection(databasePath, error);
    if (!error.isEmpty())
        return false;
    // The slow part, done before the write lock is taken.
    if (!checkSizes(connection.db, metadata, transferDir, input, error) ||
        !stage(connection.db, metadata, transferDir, error, cancel))
        return false;

    Transaction write(connection.db);
    // From here to the commit no other connection can write. Any return in between rolls back,
    // which also brings back a row that the insert had replaced.
    if (!write.beginImmediate(error) ||
        !checkConflict(connection.db, metadata, input, overwriteConfirmed, expectedLocal, error, cancel) ||
        stopped(cancel, error))
        return false;
    QVariant id;
    // Reading back comes before the commit, so a row whose texts do not match the announced
    // digests is not kept.
    if (!insertRow(connection.db, metadata, input, id, error) ||
        !readBack(connection.db, metadata, id, error, cancel) || stopped(cancel, error))
        return false;
    return write.commit(error);
}

} // namespace kvrd::data::sync
