#pragma once

#include <kvrd/editing/update_plan.h>
#include <kvrd/kvrd_global.h>

#include <QMap>
#include <QString>

namespace kvrd::data {
class project;
}

namespace kvrd::editing {

// Keeps the quoted file references of a project's QML and JavaScript files
// intact when a file or folder of its script area moves or gets a new name.
//
// prepare(), before the move, reads every ".qml" and ".js" file under the
// project's "scripts/" and "daemonConfigs/" folders (regular files only, no
// symbolic links, hidden files included) and answers the new texts of the
// files whose references must change, with every reason the move would
// break something it cannot repair. updateModels(), after the move, rewrites
// the script and configuration names held by the object tree and the points.
// Neither touches the disk: writing the texts and moving the files is the
// caller's business, for example
//   1. write each change's `text` to its `path` (after comparing `oldText`),
//   2. move the files, 3. call updateModels().
//
// Paths are compared case-sensitively, after QDir::cleanPath of the absolute
// path; relative paths are taken against the process's current folder.
// Messages name files by absolute cleaned paths.
//
// Threads: the thread that owns the project; no locks, blocking file reads.
class KVRD_EXPORT reference_updater
{
public:
    // `pending` maps file paths to texts that take the place of their content
    // on disk; a listed file inside the inspected folders is inspected even
    // when it does not exist.
    static update_plan prepare(kvrd::data::project* project, const QString& from, const QString& to,
                               const QMap<QString, QString>& pending);
    // Remaps the names relative to "scripts/", "scripts/qml/" and
    // "daemonConfigs/" that lie inside `from`; marks the project modified and
    // refreshes the tree only when a name changed. Nothing is saved.
    static void updateModels(kvrd::data::project* project, const QString& from, const QString& to);
};

} // namespace kvrd::editing
