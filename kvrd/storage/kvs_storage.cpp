/*
 * Keeps named values in one SQLite file, through a connection of its own for each object. One
 * table holds the plain text pairs of a point; two more hold JSON settings and an outbox of events
 * that describe their changes. An audited change writes the setting and its event in one
 * transaction, and the event then waits in the outbox until removeWebEvent() deletes it. One of
 * the init methods must open a file first, and the settings tables have to be ensured before
 * settings are used.
 */
#include "kvrd/storage/kvs_storage.h"

#include "kvrd_log.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace kvrd::storage {

namespace {

constexpr auto tag = u"kvs_storage";
// The brackets inside the text pair up with those added by the log line, which gives
// "[kvs_storage][EVENTS]".
constexpr auto eventsTag = u"kvs_storage][EVENTS";

QString joinFolder(const QString& folder, const QString& child)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder + child;
    return folder + QLatin1Char('/') + child;
}

// The stored text of a value: its compact JSON inside a one-element array,
// without the brackets.
QByteArray encodeValue(const QJsonValue& value)
{
    // A QJsonDocument holds only an array or an object at its top level, hence the wrapping: true
    // becomes [true], and cutting the first and last byte leaves true.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

bool decodeValue(const QString& stored, QJsonValue& value)
{
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray("[") + stored.toUtf8() + QByteArray("]"), &error);
    // The size test refuses text that parses only because of the added brackets: an empty text
    // gives no element, and "1,2" gives two.
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return false;
    value = document.array().first();
    return true;
}

// A change by "user" must name the user, one by "engine" must not, and any other source is
// refused.
bool sourceAllowed(const QString& source, const QString& username)
{
    if (source == QLatin1String("user"))
        return !username.isEmpty();
    if (source == QLatin1String("engine"))
        return username.isEmpty();
    return false;
}

} // namespace

kvs_storage::kvs_storage(QObject* parent) : QObject(parent)
{
    // Qt keeps connections in a list shared by the whole process, and adding a name twice replaces
    // the first connection. The random part lets several stores exist side by side.
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                   QStringLiteral("connKVS_") +
                                       QUuid::createUuid().toString(QUuid::WithoutBraces));
}

kvs_storage::~kvs_storage()
{
    kvrd::log::debug(tag, QStringLiteral("kvs_storage::~kvs_storage()"));
    const QString name = db.connectionName();
    db.close();
    // removeDatabase() needs every handle of the connection gone, and the member is one. The name
    // is read earlier because an empty handle no longer has it.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

// Accepts text that stays a single path component when joined to a folder. "a..b" and names with
// spaces pass; "..", "a/b" and names with control characters do not.
bool kvs_storage::isPlainFileName(const QString& text)
{
    if (text.isEmpty() || text == QLatin1String(".") || text == QLatin1String(".."))
        return false;
    for (const QChar c : text) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f ||
            c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// A published point is filed by its uuid alone, and its label plays no part. Otherwise the label
// names the file, with the uuid standing in when the label is no plain file name: "Pump 1" gives
// "daemonKVS/Pump 1_kvs_storage.sqlite", while "a/b" falls back to the uuid.
QString kvs_storage::pointFilePath(const QString& projectDir, const QString& label, const QUuid& uuid,
                                   bool published)
{
    const QString plainUuid = uuid.toString(QUuid::WithoutBraces);
    if (published)
        return joinFolder(projectDir,
                          QStringLiteral("state/") + plainUuid + QStringLiteral("_kvs_storage.sqlite"));
    const QString name = isPlainFileName(label) ? label : plainUuid;
    return joinFolder(projectDir,
                      QStringLiteral("daemonKVS/") + name + QStringLiteral("_kvs_storage.sqlite"));
}

void kvs_storage::init(const QString& directory, const QString& point)
{
    if (!isPlainFileName(point)) {
        kvrd::log::debug(tag,
                         QStringLiteral("The point name is not a plain file name; the store stays closed."));
        return;
    }
    // No separator is added here, unlike in pointFilePath(), so directory has to end with a slash.
    initFile(directory + QStringLiteral("daemonKVS/") + point + QStringLiteral("_kvs_storage.sqlite"));
}

// Switches the store to another file, creating the kvs table when it is absent. There is no
// result: if the open fails the connection stays closed, which panelKeyCount() reports as -1.
void kvs_storage::initFile(const QString& filePath)
{
    db.close();
    db.setDatabaseName(filePath);
    if (!db.open())
        return;
    QSqlQuery lookup(db);
    if (lookup.exec(QStringLiteral("SELECT type FROM sqlite_master where name='kvs';")) && lookup.next()) {
        kvrd::log::debug(tag, QStringLiteral("[ OPENED ]"));
        return;
    }
    // Ends the read of the schema before the same connection changes it.
    lookup.finish();
    QSqlQuery create(db);
    create.exec(
        QStringLiteral("CREATE TABLE kvs (variableName TEXT NOT NULL, variableValue TEXT NOT NULL);"));
    // replaceKVS() depends on this index: REPLACE overwrites a row only when a unique key
    // collides, and would otherwise add a second row for the same name.
    create.exec(QStringLiteral("CREATE UNIQUE INDEX kvs_key_IDX ON kvs (variableName)"));
    kvrd::log::debug(tag, QStringLiteral("[ CREATED ]"));
}

// Can be repeated, and works on whatever file is open, so the settings may share a file with the
// kvs table. The methods for settings and events fail until both tables exist.
bool kvs_storage::ensureWebSettings()
{
    if (!db.isOpen())
        return false;
    return execute(
               QStringLiteral("CREATE TABLE IF NOT EXISTS web_settings (key TEXT PRIMARY KEY NOT NULL, value "
                              "TEXT NOT NULL)")) &&
           execute(QStringLiteral("CREATE TABLE IF NOT EXISTS web_event_outbox (id TEXT PRIMARY KEY NOT "
                                  "NULL, payload TEXT NOT NULL)"));
}

// Opens a file for settings only; the kvs table is not created here. When the tables cannot be
// made the connection is closed again, so later calls stop at their isOpen() test.
bool kvs_storage::initWebSettings(const QString& filePath)
{
    db.close();
    db.setDatabaseName(filePath);
    if (!db.open())
        return false;
    if (!ensureWebSettings()) {
        db.close();
        return false;
    }
    return true;
}

void kvs_storage::replaceKVS(const QString& name, const QString& value)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "REPLACE INTO kvs (variableName, variableValue) VALUES (:variableName, :variableValue)"));
    query.bindValue(QStringLiteral(":variableName"), name);
    query.bindValue(QStringLiteral(":variableValue"), value);
    query.exec();
}

// A stored value comes back as a JSON string: "5" stays text and is not turned into a number. Null
// stands for a missing name and for a failed query alike.
QJsonValue kvs_storage::getKVS(const QString& name)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT variableValue from kvs where variableName=:variableName"));
    query.bindValue(QStringLiteral(":variableName"), name);
    if (!query.exec() || !query.next())
        return QJsonValue(QJsonValue::Null);
    return QJsonValue(query.value(0).toString());
}

// -1 means that the count could not be taken, which keeps it apart from 0 for an empty table.
qint64 kvs_storage::panelKeyCount() const
{
    if (!db.isOpen())
        return -1;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM kvs")) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

bool kvs_storage::isValidKey(const QString& key)
{
    // Between 1 and 128 ASCII characters. The \z anchor also refuses a trailing line break, which
    // "$" would let through.
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9._-]{1,128}\\z"));
    return pattern.match(key).hasMatch();
}

// True with found false means that the key is absent; false means that the store could not be
// read. value is assigned only when found becomes true.
bool kvs_storage::readWebSetting(const QString& key, QJsonValue& value, bool& found) const
{
    found = false;
    if (!db.isOpen())
        return false;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT value FROM web_settings WHERE key = ?"));
    query.addBindValue(key);
    if (!query.exec())
        return false;
    // next() is false both at the end of the rows and on an error, and only lastError() tells them
    // apart.
    if (!query.next())
        return !query.lastError().isValid();
    QJsonValue decoded;
    // Text that cannot be decoded is a failure and not an absent key; an audited change then rolls
    // back instead of recording a wrong old value.
    if (!decodeValue(query.value(0).toString(), decoded))
        return false;
    value = decoded;
    found = true;
    return true;
}

// Writes the setting without an event; writeWebSettingAudited() is the variant that leaves one.
bool kvs_storage::writeWebSetting(const QString& key, const QJsonValue& value)
{
    if (!db.isOpen() || !isValidKey(key) || value.isUndefined())
        return false;
    const QByteArray stored = encodeValue(value);
    // The limit applies to the encoded UTF-8 bytes, so the string abc counts as 5 with its quotes.
    if (stored.size() > maxValueBytes)
        return false;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO web_settings (key, value) VALUES (?, ?)"));
    query.addBindValue(key);
    query.addBindValue(QString::fromUtf8(stored));
    return query.exec();
}

// Deleting an absent key succeeds with deleted false.
bool kvs_storage::deleteWebSetting(const QString& key, bool& deleted)
{
    deleted = false;
    if (!db.isOpen())
        return false;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("DELETE FROM web_settings WHERE key = ?"));
    query.addBindValue(key);
    if (!query.exec())
        return false;
    deleted = query.numRowsAffected() > 0;
    return true;
}

bool kvs_storage::writeWebSettingAudited(const QString& key, const QJsonValue& value, const QString& source,
                                         const QString& username)
{
    // A write never sets the flag, but the shared routine needs somewhere to put it.
    bool scratch = false;
    return _changeWebSettingAudited(key, value, false, scratch, source, username);
}

bool kvs_storage::deleteWebSettingAudited(const QString& key, bool& deleted, const QString& source,
                                          const QString& username)
{
    // Null serves as a placeholder that passes the test for undefined values; a deletion does not
    // store it.
    return _changeWebSettingAudited(key, QJsonValue(QJsonValue::Null), true, deleted, source, username);
}

bool kvs_storage::execute(const QString& sql)
{
    QSqlQuery query(db);
    return query.exec(sql);
}

// Returns false in every case, so that a failing step can end with "return rollback()".
bool kvs_storage::rollback()
{
    execute(QStringLiteral("ROLLBACK"));
    return false;
}

// The %1 stays in the returned text for the caller to fill with the key. Any kind other than the
// two tested gets the deletion text.
QString kvs_storage::eventMessage(const QString& kind)
{
    if (kind == QLatin1String("created"))
        return tr("Application setting %1 was created.");
    if (kind == QLatin1String("changed"))
        return tr("Application setting %1 was changed.");
    return tr("Application setting %1 was deleted.");
}

// Runs as one transaction: read the old value, decide what kind of change it is, check the room in
// the outbox, then store the event and the change. Once the transaction has begun, each failure
// goes through rollback(), so a setting never changes without its event and no event is left for a
// change that did not happen.
bool kvs_storage::_changeWebSettingAudited(const QString& key, const QJsonValue& value, bool remove,
                                           bool& deleted, const QString& source, const QString& username)
{
    deleted = false;
    if (!db.isOpen() || !isValidKey(key) || value.isUndefined())
        return false;
    if (!sourceAllowed(source, username))
        return false;
    const QByteArray stored = encodeValue(value);
    if (!remove && stored.size() > maxValueBytes)
        return false;
    // Takes the write lock before the old value is read, so no other connection can alter the
    // setting between that read and the commit.
    if (!execute(QStringLiteral("BEGIN IMMEDIATE")))
        return false;

    QJsonValue previous;
    bool existed = false;
    if (!readWebSetting(key, previous, existed))
        return rollback();
    QString kind;
    // Deletion is tested first, because its placeholder Null would otherwise make an existing 7
    // look changed. Writing 5 over 5, or deleting an absent key, leaves kind empty.
    if (existed && remove)
        kind = QStringLiteral("deleted");
    else if (existed && previous != value)
        kind = QStringLiteral("changed");
    else if (!existed && !remove)
        kind = QStringLiteral("created");
    if (kind.isEmpty()) {
        // Nothing to record still counts as success, but the open transaction has to be ended.
        if (execute(QStringLiteral("COMMIT")))
            return true;
        return rollback();
    }

    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A deletion reports null as the new value; newExists tells it apart from a setting that was
    // really set to null.
    const QJsonValue newValue = remove ? QJsonValue(QJsonValue::Null) : value;
    const QJsonObject event{
        {QStringLiteral("id"), id},
        {QStringLiteral("timestampMs"), QDateTime::currentMSecsSinceEpoch()},
        {QStringLiteral("code"), QStringLiteral("application_setting.") + kind},
        {QStringLiteral("message"), eventMessage(kind).arg(key)},
        {QStringLiteral("severity"), QStringLiteral("INFO")},
        {QStringLiteral("source"), source},
        {QStringLiteral("username"), source == QLatin1String("user") ? username : QString()},
        {QStringLiteral("parameterName"), key},
        {QStringLiteral("parameterValue"), newValue},
        {QStringLiteral("comment"), QString()},
        {QStringLiteral("requiresAck"), false},
        {QStringLiteral("oldValue"), existed ? previous : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("newValue"), newValue},
        {QStringLiteral("oldExists"), existed},
        {QStringLiteral("newExists"), !remove},
    };
    const QByteArray payload = QJsonDocument(event).toJson(QJsonDocument::Compact);

    {
        // The cast makes length() count bytes instead of characters, to match payload.size().
        // sum() over an empty table is NULL, which COALESCE turns into 0.
        QSqlQuery size(db);
        if (!size.exec(QStringLiteral(
                "SELECT count(*),COALESCE(sum(length(CAST(payload AS BLOB))),0) FROM web_event_outbox")) ||
            !size.next())
            return rollback();
        const qint64 count = size.value(0).toLongLong();
        const qint64 bytes = size.value(1).toLongLong();
        size.finish();
        // The new event comes on top of those counted, so a count equal to the maximum is already
        // full. A full outbox refuses the change; older events are not dropped to make room.
        if (count >= maxOutboxEvents || payload.size() > maxEventBytes ||
            bytes + payload.size() > maxOutboxBytes) {
            kvrd::log::debug(
                eventsTag, tr("The event delivery queue is full; the application setting was not changed."));
            return rollback();
        }
    }

    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO web_event_outbox(id,payload) VALUES(?,?)"));
    insert.addBindValue(id);
    insert.addBindValue(QString::fromUtf8(payload));
    if (!insert.exec())
        return rollback();

    QSqlQuery change(db);
    if (remove) {
        change.prepare(QStringLiteral("DELETE FROM web_settings WHERE key=?"));
        change.addBindValue(key);
    } else {
        change.prepare(QStringLiteral("INSERT OR REPLACE INTO web_settings(key,value) VALUES(?,?)"));
        change.addBindValue(key);
        change.addBindValue(QString::fromUtf8(stored));
    }
    if (!change.exec())
        return rollback();
    if (!execute(QStringLiteral("COMMIT")))
        return rollback();
    // Set only after the commit, so the caller is not told of a deletion that was rolled back.
    deleted = remove;
    return true;
}

// Returns up to limit events in the order they were queued and leaves them in the table, so the
// same events come back until removeWebEvent() is called for them. An empty array means nothing
// pending, a limit outside 1 to 1000, or a failure.
QJsonArray kvs_storage::pendingWebEvents(int limit) const
{
    if (!db.isOpen() || limit < 1 || limit > 1000)
        return {};
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("SELECT id,payload FROM web_event_outbox ORDER BY rowid LIMIT ?")))
        return {};
    query.addBindValue(limit);
    const QString unreadable = tr("Pending application setting events could not be read.");
    if (!query.exec()) {
        kvrd::log::debug(eventsTag, unreadable);
        return {};
    }
    QJsonArray events;
    while (query.next()) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(query.value(1).toString().toUtf8(), &error);
        // The id inside the payload must equal the column, since removeWebEvent() deletes by the
        // column. One bad event empties the whole result, so later events do not overtake it.
        if (error.error != QJsonParseError::NoError || !document.isObject() ||
            document.object().value(QStringLiteral("id")).toString() != query.value(0).toString()) {
            kvrd::log::debug(eventsTag,
                             tr("A pending application setting event is invalid; the queue was preserved."));
            return {};
        }
        events.append(document.object());
    }
    // An error can also end the loop early; the partial list is then discarded.
    if (query.lastError().isValid()) {
        kvrd::log::debug(eventsTag, unreadable);
        return {};
    }
    return events;
}

bool kvs_storage::removeWebEvent(const QString& eventId)
{
    if (!db.isOpen())
        return false;
    const QUuid id = QUuid::fromString(eventId);
    // Text that is no uuid parses to the null one. An unknown but well-formed id still returns
    // true, so removing an event twice does no harm.
    if (id.isNull())
        return false;
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("DELETE FROM web_event_outbox WHERE id=?")))
        return false;
    // Ids are stored lower case without braces: bind that form, whatever was given.
    query.addBindValue(id.toString(QUuid::WithoutBraces));
    return query.exec();
}

bool kvs_storage::webKeys(QStringList& keys) const
{
    keys.clear();
    if (!db.isOpen())
        return false;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT key FROM web_settings ORDER BY key")))
        return false;
    while (query.next())
        keys.append(query.value(0).toString());
    // keys is complete only when this is true; an error midway leaves the names read so far.
    return !query.lastError().isValid();
}

} // namespace kvrd::storage
