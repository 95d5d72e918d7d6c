#pragma once

// The library of diagnostic blocks (megablocks) that the builder stores for
// reuse, one JSON file per block, in two scopes:
// - "project": "diagnostic_blocks" beside the open project file (none while
//   no project file is open);
// - "global": "diagnostic_blocks" in the user's writable application data
//   location (userFolder()).
// Only these two names, in lower case, are scopes. Folders are created by the
// first save into them; listing never creates them.
//
// A block file is "<id>.json", the id trimmed and matching exactly
// [A-Za-z0-9_-]+, so no caller text reaches a path otherwise. It holds one
// indented JSON object: `kind` "kvrd-diagnostic-block", `schemaVersion` 1,
// `scope`, the caller's untrimmed `id` and `name`, `model` (object),
// `inputs` and `outputs` (arrays) and every other key of the caller unchanged.
// Files are at most 4194304 bytes, written atomically and read capped
// (CappedFile).
//
// Listing reads both folders afresh: the regular, readable, non-hidden
// "*.json" files (exact suffix; a link to a file counts as its target), not
// entering sub-folders. A file that is too large, unreadable, not a JSON
// object or not a block adds one message naming it and the others are still
// listed; each block's `scope` is set to the folder's scope. Each list is
// sorted by `name` with QCollator over QLocale(). An id present in both
// scopes is listed once in each.
//
// Replies are variant maps: list {success, projectBlocks, globalBlocks, error
// (messages joined by line feeds)}, save {success, path, error} or {success,
// exists, error}, remove {success, error}. Nothing throws; a failed save or
// remove changes no file. Synchronous, in the calling thread.

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class DiagnosticBlockLibrary
{
public:
    static constexpr qint64 maxBytes = 4194304;

    // `projectFile` is the open project file, empty when none.
    explicit DiagnosticBlockLibrary(const QString& projectFile, const QString& globalFolder = userFolder());

    // The per-user folder; empty when the platform has no data location.
    static QString userFolder();

    QVariantMap list() const;
    QVariantMap save(const QVariantMap& block, const QString& scope, bool overwrite) const;
    QVariantMap remove(const QString& id, const QString& scope) const;

private:
    static bool isScope(const QString& scope);
    static bool isValidId(const QString& id);
    // The scope's folder; empty for "project" without a project file.
    QString folder(const QString& scope) const;
    // The block file of a checked id; empty when the scope has no folder.
    QString blockPath(const QString& scope, const QString& id) const;
    QVariantList listScope(const QString& scope, QStringList& errors) const;

    QString m_projectFile;
    QString m_globalFolder;
};
