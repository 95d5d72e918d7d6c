/*
 * Keeps a JSON object in a file beside the project, at the path sidecarPath() gives for a suffix.
 * load() turns that file into a map and reports trouble inside the map, under the key "error".
 * save() writes a map back and reports trouble by its return value and an optional text.
 */
#include "vovezero/session/workspace_state_store.h"

#include "vovezero/session/sidecar_path.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace vovezero {

QVariantMap WorkspaceStateStore::load(const QString& projectPath, const QString& suffix, qint64 maxBytes,
                                      const QString& invalidText, const QString& tooLargeText)
{
    if (projectPath.isEmpty())
        return {};
    QFile file(sidecarPath(projectPath, suffix));
    // A missing file is no error: the caller gets an empty map, as with no project path.
    if (!file.exists())
        return {};
    const auto error = [](const QString& text) {
        return QVariantMap{{QStringLiteral("error"), text}};
    };
    if (!file.open(QIODevice::ReadOnly))
        return error(file.errorString());
    // Checked before readAll(), so an oversized file is not read into memory. A file of exactly
    // maxBytes passes, and a limit of zero or less turns the check off.
    if (maxBytes > 0 && file.size() > maxBytes)
        return error(tooLargeText.isEmpty() ? invalidText : tooLargeText);
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject())
        return error(invalidText);
    return document.object().toVariantMap();
}

bool WorkspaceStateStore::save(const QString& projectPath, const QString& suffix, const QVariantMap& document,
                               QString* error)
{
    if (projectPath.isEmpty()) {
        if (error)
            *error = QStringLiteral("No project is open");
        return false;
    }
    const QByteArray bytes =
        QJsonDocument(QJsonObject::fromVariantMap(document)).toJson(QJsonDocument::Compact);
    // Unbuffered, so that a short write shows in the count: a buffered save file
    // commits whatever its last flush managed to write.
    QSaveFile file(sidecarPath(projectPath, suffix));
    // The && chain stops at the first failure. Without a successful commit() the old file stays as
    // it was, and QSaveFile drops its temporary one.
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(bytes) == bytes.size() &&
        file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

} // namespace vovezero
