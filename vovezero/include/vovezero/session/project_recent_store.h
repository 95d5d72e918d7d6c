#pragma once

// The recently opened projects and the last opened project, kept in the
// application settings under "projects/recent" (a list of maps with at least
// "path" and "title", newest first) and "projects/lastOpened" (a cleaned
// absolute path). Stateless: every operation opens the settings itself.
// GUI thread.

#include <QString>
#include <QVariantList>

namespace vovezero {

class ProjectRecentStore
{
public:
    static constexpr int maxEntries = 8;

    // The stored entries with absolute, cleaned ".kvrd" paths, each path once
    // (letter case counts), titles filled in; at most maxEntries. Other keys of
    // an entry are carried along.
    static QVariantList load();
    // Writes the list; true when the settings report no error.
    static bool save(const QVariantList& entries);
    // {"path": path, "title": title} first, then the entries of `list` with
    // another path, cut at `limit` entries.
    static QVariantList prepend(const QVariantList& list, const QString& path, const QString& title,
                                int limit);
    // "projects/lastOpened" when present (even empty), else the first recent path.
    static QString lastProjectPath();
    // Stores the cleaned path; false for a path that is not an absolute ".kvrd"
    // path, and when the settings report an error.
    static bool rememberLastProject(const QString& path);
    // True when no regular file is at the path (an empty path included): the
    // project was moved or deleted. The list keeps such entries.
    static bool isMissing(const QString& path);
};

} // namespace vovezero
