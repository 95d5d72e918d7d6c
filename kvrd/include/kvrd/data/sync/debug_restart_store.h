#pragma once

#include <kvrd/kvrd_global.h>

#include <QJsonObject>
#include <QString>
#include <QUuid>

namespace kvrd::data::sync {

// Keeps the restart grant that lets a restarted point runtime resume its debug
// session, in the one-row table daemon_debug_restart of an existing SQLite
// file (singleton = 1, grant_json = the normalised grant as compact JSON, at
// most 16384 bytes).
//
// A grant has exactly nine members: exitCode (75), createdAt and deadline
// (integer milliseconds since the epoch; createdAt not in the future, the
// deadline later than now and at most one hour after createdAt), serviceUrl
// (http or https with a host, no user information, query or fragment; stored
// fully encoded without trailing "/"), projectUuid and pointUuid (non-null,
// stored braced and lower case), serverEpoch and sessionId
// ([A-Za-z0-9_-]{1,128}) and resumeToken (48 lower-case hexadecimal digits).
// Other members are dropped.
//
// Static operations only, callable from any thread: each call opens its own
// connection ("kvrd-debug-restart-" + a new UUID) to the file, which must be
// an absolute path to an existing regular file that is not a symbolic link;
// the file is opened read-write and never created, its permissions left as
// they are. Each call works in one "BEGIN IMMEDIATE" transaction with
// synchronous FULL and secure_delete on, so that a taken or cleared grant
// leaves no copy of its resume token in the file's free pages. Writers wait up
// to 5000 ms for a busy file. No message or error text contains the token.
//
// `error` (may be null) is emptied first and holds one message on failure.
// The first successful open in the process logs, at info level,
// "HH:mm:ss [localStorage] daemon_debug_restart [ CREATED ]" (or OPENED when the
// table existed). Messages are translatable with the context
// "debug_restart_store".
class KVRD_EXPORT debug_restart_store
{
public:
    debug_restart_store() = delete;

    // Stores the grant, replacing any stored one; adds createdAt (now) when the
    // grant has none. The caller adds exitCode 75.
    static bool save(const QString& path, const QJsonObject& grant, QString* error = nullptr);
    // Removes the stored grant and returns it, normalised, when it is valid and
    // belongs to the given service URL, project and point; otherwise an empty
    // object. The row is consumed by the first call whatever its outcome; an
    // empty table is an empty object without a message.
    static QJsonObject take(const QString& path, const QString& serviceUrl, const QUuid& projectUuid,
                            const QUuid& pointUuid, QString* error = nullptr);
    // Removes the stored grant; an empty table succeeds.
    static bool clear(const QString& path, QString* error = nullptr);
};

} // namespace kvrd::data::sync
