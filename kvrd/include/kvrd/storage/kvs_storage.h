#pragma once

#include <kvrd/kvrd_global.h>

#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace kvrd::storage {

// The private SQLite database of one measuring point at run time:
//  - `kvs`: free key-value texts of the point's scripts;
//  - `web_settings`: application settings, one JSON value under a key of 1 to
//    128 ASCII letters, digits, ".", "_" or "-", stored as the text the value
//    has inside a compact one-element JSON array (a string keeps its quotes);
//  - `web_event_outbox`: a JSON event per audited change of a setting, kept
//    oldest first until removeWebEvent() takes it out. An audited change and
//    its event are written in one "BEGIN IMMEDIATE" transaction: both or
//    neither, and nothing changes while the outbox is full (4096 events, a
//    payload over 256 KiB or 16 MiB of payloads in all).
//
// File names stay inside the point's folder: a label that is not one plain
// file-name component is never used as a name (pointFilePath falls back to
// the point's UUID, init() opens nothing).
//
// Threads: the store's connection belongs to the thread that opens it; use
// the store only there. Failures are false, empty, null or -1 results and
// debug lines; nothing throws.
class KVRD_EXPORT kvs_storage : public QObject
{
    Q_OBJECT

public:
    explicit kvs_storage(QObject* parent = nullptr);
    ~kvs_storage() override;

    // The point's file: projectDir + "daemonKVS/" + label + "_kvs_storage.sqlite"
    // (the UUID without braces in place of a label that is not a plain name),
    // or projectDir + "state/" + UUID + "_kvs_storage.sqlite" when published.
    static QString pointFilePath(const QString& projectDir, const QString& label, const QUuid& uuid,
                                 bool published);
    // Whether text may name a file inside a folder: not empty, not "." or
    // "..", no "/", "\\", NUL or other control character.
    static bool isPlainFileName(const QString& text);

    // initFile(directory + "daemonKVS/" + point + "_kvs_storage.sqlite"); a
    // point that is not a plain name leaves the store closed.
    void init(const QString& directory, const QString& point);
    // Opens the file (created when missing) and makes the `kvs` table.
    void initFile(const QString& filePath);
    // Makes `web_settings` and `web_event_outbox`; false when closed or failed.
    bool ensureWebSettings();
    // Reopens on filePath and makes the settings tables; closed on failure.
    bool initWebSettings(const QString& filePath);

    void replaceKVS(const QString& name, const QString& value);
    // The stored text as a JSON string; null without a row or on failure.
    QJsonValue getKVS(const QString& name);
    // Rows of `kvs`; -1 when closed or failed.
    qint64 panelKeyCount() const;

    // True with found = false when the key has no row; false on a failure or
    // a stored text that is not exactly one JSON value.
    bool readWebSetting(const QString& key, QJsonValue& value, bool& found) const;
    bool writeWebSetting(const QString& key, const QJsonValue& value);
    bool deleteWebSetting(const QString& key, bool& deleted);
    // source "user" needs a username, "engine" an empty one.
    bool writeWebSettingAudited(const QString& key, const QJsonValue& value, const QString& source,
                                const QString& username);
    bool deleteWebSettingAudited(const QString& key, bool& deleted, const QString& source,
                                 const QString& username);
    // Up to limit (1..1000) events, oldest first; empty on any failure or
    // when a stored event is invalid (the outbox is kept as it is).
    QJsonArray pendingWebEvents(int limit) const;
    // Removes the event of that id (braces optional); true also when no row
    // matched, false for a text that is no UUID.
    bool removeWebEvent(const QString& eventId);
    bool webKeys(QStringList& keys) const;

    static bool isValidKey(const QString& key);

    static constexpr int maxKeyLength = 128;
    static constexpr qsizetype maxValueBytes = 65536;
    static constexpr qint64 maxOutboxEvents = 4096;
    static constexpr qsizetype maxEventBytes = 262144;
    static constexpr qint64 maxOutboxBytes = 16777216;

private:
    bool _changeWebSettingAudited(const QString& key, const QJsonValue& value, bool remove, bool& deleted,
                                  const QString& source, const QString& username);
    static QString eventMessage(const QString& kind);
    bool execute(const QString& sql);
    bool rollback();

    QSqlDatabase db;
};

} // namespace kvrd::storage
