#pragma once
// Path rules of the reference updater. All comparisons are case-sensitive;
// relative paths are taken against the process's current folder.

#include <QString>
#include <QStringList>

#include <functional>

namespace kvrd::data {
class project;
}

namespace kvrd::editing::reference_paths {

using exists_test = std::function<bool(const QString&)>;

// QDir::cleanPath of the absolute path.
QString absolutePath(const QString& path);
// The same with the current folder given (a call that resolves many paths
// asks the process once).
QString absolutePath(const QString& path, const QString& currentFolder);
// `path` relative to `folder`, with "/" separators.
QString relativePath(const QString& folder, const QString& path);
// `path` is `root` or lies below it.
bool containsPath(const QString& root, const QString& path);
// `path` with its `from` prefix replaced by `to`; unchanged outside `from`.
QString mappedPath(const QString& path, const QString& from, const QString& to);
// A string literal of `value` between `quote` characters, escaped so that
// the parser reads `value` back.
QString quoted(const QString& value, QChar quote);
// The folder of a file, cleaned.
QString folderOf(const QString& path);

// The first of `text` itself (against the current folder) and `text` under
// each root that passes `exists`, as an absolute path; empty when none does.
QString resolveImport(const QString& text, const QStringList& roots, const exists_test& exists,
                      const QString& currentFolder);
// What will exist after moving `from` to `to` (both absolute), from what
// exists now: what is inside `to` then comes from `from`, what is inside
// `from` is gone.
exists_test existsAfterMove(const QString& from, const QString& to, const exists_test& now);

// The project's working folder: its configuration folder, else its folder.
QString workingFolder(const kvrd::data::project& project);
// The module search folders of a file: for JavaScript the working folder's
// "scripts/libs/", "modules/" and "scripts/", then the script engine's
// module folders; for QML only the latter.
QStringList searchRoots(const kvrd::data::project& project, bool isQml);

} // namespace kvrd::editing::reference_paths
