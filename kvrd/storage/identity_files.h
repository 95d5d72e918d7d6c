#pragma once

#include <QJsonObject>
#include <QString>

namespace kvrd::storage {

// Checks a queue entry's "relative_file" (a WAV directly in the point's folder
// under "records/", reached through no symbolic link) and yields the absolute
// path of the file inside the project folder.
bool identityRecordPath(const QString& projectDir, const QString& pointFolder, const QJsonObject& entry,
                        QString& path);

// Whether the WAV file at path is a finished recording of the point recorder
// whose ".info" sidecar still holds the queued metadata. When sha256 is given
// and the file is complete, it receives the lower-case hexadecimal SHA-256 of
// the very file that was checked (empty when it could not be read whole).
bool identityCompleteWav(const QString& path, const QJsonObject& payload, QString* sha256 = nullptr);

} // namespace kvrd::storage
