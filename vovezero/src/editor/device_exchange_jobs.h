#pragma once

// The file work of an exchange with a recorder's device folder, as plain
// functions that run on a task pool thread with the job's cancel flag and
// progress callback (tests call them with their own). They touch only the
// file system and their arguments.

#include "vovezero/common/background_tasks.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

class QFile;

namespace vovezero::exchange {

// Chunk of the verified copy and compare.
inline constexpr qint64 verifiedCopyChunk = 262144;

// The new recordings of the device folder `root` for the point entries
// ({"uuid" braced, "label", "names"}): the scan reply with "files", "count",
// "duplicates", "missingInfo" and "target". Symbolic links ("records", point
// folders, WAV files) are never followed. The files of one folder come in
// directory order, or sorted by name.
BackgroundTasks::Result scanDeviceFolder(const QString& root, const QVariantList& points,
                                         const BackgroundTasks::CancelFlag& cancel,
                                         const BackgroundTasks::Progress& progress,
                                         bool sortedByName = false);

// Copies one found recording (its map from the scan) into targetDir, checks
// that the device file did not change while it was copied and reads the copy
// as a recording: {success, error, record, targetPath, sourceModified,
// infoModified}, or a failure with "cancelled".
BackgroundTasks::Result importDeviceRecord(const QVariantMap& entry, const QString& targetDir,
                                           const BackgroundTasks::CancelFlag& cancel,
                                           const BackgroundTasks::Progress& progress);

// Removes an imported recording and its sidecar from the device unless it is
// the project's file itself or changed since it was copied: {success, error,
// deleted} or a cancelled failure.
BackgroundTasks::Result deleteDeviceRecord(const QString& sourcePath, const QString& targetPath,
                                           qint64 sourceModified, qint64 infoModified,
                                           const BackgroundTasks::CancelFlag& cancel);

// Copies the open source into target through an atomic save file, or, when
// target exists, compares the two; in 256 KiB chunks. True for a complete
// copy, an identical target or target being the source file itself; an
// existing different target, a link as target, a short read or write, a
// source that grew or shrank, and a cancel all give false, and a cancelled
// or failed copy leaves no target behind. `progress` may be null.
bool verifiedCopy(QFile& source, const QString& target, const BackgroundTasks::CancelFlag& cancel,
                  const BackgroundTasks::Progress* progress);

// The synchronous import's copy in 1 MiB chunks: true when target is the
// source file itself, is an identical file, or was written completely; an
// existing different target fails with "Файл назначения уже существует и
// отличается.", other failures with the file's error text.
bool copyFileAtomically(const QString& source, const QString& target, QString* error);

// Whether the two paths name one existing file (device and inode).
bool sameFile(const QString& first, const QString& second);

} // namespace vovezero::exchange
