#pragma once
// Value checks and file helpers of the result sync service; not public
// interface.

#include <QJsonValue>
#include <QString>
#include <QUrl>

namespace kvrd::data::sync::result_sync_paths {

// The project's sync URL parsed tolerantly, one trailing slash stripped.
QUrl serverUrl(const QString& text);
// A job id as the queue writes it: a UUID that is not null, lower case
// without braces, and nothing else. Only such ids name job directories.
bool validJobId(const QJsonValue& id);
// Removes a job directory with its content. A symbolic link in its place is
// removed itself, never followed; a missing path counts as removed.
bool removeTree(const QString& path);

} // namespace kvrd::data::sync::result_sync_paths
