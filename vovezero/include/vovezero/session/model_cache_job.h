#pragma once

// One measure-and-clean pass over the prepared-model cache, run on a pool
// thread. Folders directly inside the root that take part: model folders
// (exactly 64 lower-case hex characters) and retired folders ("retired-" and a
// UUID, whose deletion was started). Every other entry is ignored.
//
// Folders are visited oldest first. A candidate for deletion holds no link and
// either every unused folder goes or the running total exceeds the limit. An
// unprotected candidate is renamed to "retired-<uuid>" under the protection
// lock, then deleted recursively after the lock is released; links are never
// followed and a folder holding one is never deleted.
//
// Answers {"success": true, "bytes", "count", "removed", "failures"},
// {"success": false, "error"} when the root is a symbolic link, or
// {"cancelled": true}.

#include "vovezero/common/background_tasks.h"

#include <QString>

#include <memory>

class ModelCacheProtection;

class ModelCacheJob
{
public:
    struct Options
    {
        QString root;
        std::shared_ptr<ModelCacheProtection> protection;
        bool clearUnused = false;
        bool automatic = false;
        qint64 limitBytes = 0;
    };

    static bool isModelFolderName(const QString& name);
    static bool isRetiredFolderName(const QString& name);
    // The path is a symbolic link, or anything found below it is one.
    static bool containsLink(const QString& path);

    static BackgroundTasks::Result run(const Options& options, const BackgroundTasks::CancelFlag& cancel,
                                       const BackgroundTasks::Progress& progress);
};
