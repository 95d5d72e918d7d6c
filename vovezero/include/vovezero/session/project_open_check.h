#pragma once

// Verification of a project's file set before it is loaded: the project file
// and its three model files must be well-formed JSON of the expected shape,
// and the results database must exist and answer a read-only query.
//
// Threads. checkProjectOpen() runs on any thread (a pool thread for the
// asynchronous open, the caller's for the synchronous one) and touches only its
// arguments, the files and a database connection of its own, which it adds and
// removes itself. It never writes a file or the database. The cancel flag may
// be raised by any thread; the check reads it only at its cancellation points
// (before every 512 KiB chunk of a file, among others).

#include "vovezero/session/project_file_stamp.h"

#include <QList>
#include <QString>

#include <atomic>
#include <memory>

namespace vovezero {

struct ProjectOpenCheck
{
    // Canonical absolute path of the project file; empty until it was found.
    QString projectFile;
    // User text of the first failure; empty when passed or cancelled.
    QString failureText;
    // Every file reached, in check order, including the one that failed.
    QList<ProjectFileStamp> stamps;
    bool cancelled = false;

    bool passed() const { return failureText.isEmpty() && !cancelled; }
    // True when every stamped file is still a regular file of the same size
    // and modification time; an empty list gives true.
    bool unchanged() const;
};

// How long the read-only probe of the database waits for a lock, in
// milliseconds: far below the project store's own busy timeout, so that a
// database held by another program fails the check at once.
inline constexpr int projectOpenCheckBusyTimeoutMs = 100;

// path: the project file as the user gave it. cancel may be null (never
// cancelled). Every failure is a value in the result; nothing is thrown.
ProjectOpenCheck checkProjectOpen(const QString& path, const std::shared_ptr<std::atomic<bool>>& cancel);

} // namespace vovezero
