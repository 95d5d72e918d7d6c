#pragma once

#include "kvrd/data/sync/r_base.h"

#include <QByteArray>
#include <QString>

namespace kvrd::data {
class project;
}

namespace kvrd::data::sync {

// The sync record of one file below a synchronised folder of the project:
// "scripts" or "daemonConfigs". Both sides are the file's exact bytes.
//
// Files whose name ends in ".kvrlib" (any letter case) are binary script
// modules, exchanged as canonical standard Base64 (RFC 4648 alphabet, "="
// padding, no line breaks: anything else is refused). Every other file is
// text: valid UTF-8 that survives decoding and encoding again unchanged (so
// no byte-order mark) and holds no zero byte.
//
// saveToLocal() writes the remote side to `directory` joined with the
// cleaned `fileName`. `directory` comes from the container, never from the
// server; a name that is absolute, is ".." or begins with "../" once cleaned
// is refused, since names come from the server. A symbolic link that the
// user placed inside the folder is followed as it stands. The file is
// replaced through a temporary file that is renamed over it only once all
// bytes are written and synced, so a failed or interrupted save leaves the
// old file whole. Missing parent folders are created.
//
// Every failure sets lastError (read by the sync controller) and writes the
// warning "[SYNC][r_file] " + lastError.
class KVRD_EXPORT r_file : public r_base
{
    Q_OBJECT

public:
    // A file found on disk: LOCAL, read at once.
    r_file(kvrd::data::project* project, const QString& directory, const QString& fileName,
           const QString& location);
    // An element of the server's file list ("file_name", "location",
    // "file_content"): REMOTE, nothing on disk.
    r_file(kvrd::data::project* project, const QString& directory, const QJsonValue& element);
    ~r_file() override;

    // Reads the file; a failure empties the local side and turns BOTH into
    // NOT_EQ. Returns localValid.
    bool refreshLocal();
    void setRemoteData(const QJsonValue& element) override;
    QByteArray localData() const override;
    QByteArray remoteData() const override;
    void saveToLocal() override;

    // Whether the name ends in ".kvrlib", in any letter case.
    bool isModule() const;

    // Relative to the location folder, "/" between folder names; the key of
    // the record in the container.
    QString fileName;
    // "scripts" or "daemonConfigs".
    QString location;
    // The location folder: the project root followed by "scripts/" or "daemonConfigs/".
    QString directory;
    QByteArray localContent;
    QByteArray remoteContent;
    bool localValid = false;
    bool remoteValid = false;
    // The last failure; cleared by refreshLocal(), setRemoteData() and
    // saveToLocal() (except in LOCAL).
    QString lastError;
    kvrd::data::project* project;

private:
    // Sets lastError, turns BOTH into NOT_EQ when the local side was lost,
    // and writes the warning.
    void fail(const QString& error, bool invalidatesBoth = false);
};

} // namespace kvrd::data::sync
