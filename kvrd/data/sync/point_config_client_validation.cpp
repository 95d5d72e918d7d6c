// Publication validation: the head and document rules, the file map a
// publication yields and the check of a revision directory against it.
#include "kvrd/data/sync/point_config_client.h"

#include "point_config_checks.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

namespace kvrd::data::sync {

namespace {

using checks = point_config_checks;

QString text(const char* message)
{
    return point_config_client::tr(message);
}

// Normalises a daemon file reference in place; an empty text when it passes.
QString normalizeReference(QJsonObject& options, QLatin1String key)
{
    QString reference = options.value(key).toString();
    if (reference.isEmpty())
        return {};
    reference.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = reference.split(QLatin1Char('/'));
    if (reference.startsWith(QLatin1Char('/')) || parts.contains(QStringLiteral("..")))
        return text("A daemon file reference leaves the configuration directory.");
    QStringList kept;
    for (const QString& part : parts) {
        if (!part.isEmpty() && part != QLatin1String("."))
            kept.append(part);
    }
    const QString normalized = kept.join(QLatin1Char('/'));
    if (!checks::safePath(normalized))
        return text("A daemon file reference is invalid.");
    options.insert(key, normalized);
    return {};
}

bool validMissing(const QJsonArray& missing)
{
    for (const QJsonValue& value : missing) {
        const QJsonObject item = value.toObject();
        const QString kind = item.value(QLatin1String("kind")).toString();
        if (!(kind == QLatin1String("DEVICE") || kind == QLatin1String("DAEMON_CONFIG") ||
              kind == QLatin1String("SCRIPT")) ||
            !item.value(QLatin1String("name")).isString())
            return false;
    }
    return true;
}

bool isObjectJson(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    return error.error == QJsonParseError::NoError && document.isObject();
}

// The files of the snapshot into the map; an empty text when all pass.
QString collectFiles(const QJsonArray& entries, QMap<QString, QByteArray>& files)
{
    QSet<QString> folded;
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        const QString location = entry.value(QLatin1String("location")).toString();
        const QString name = entry.value(QLatin1String("file_name")).toString();
        const QJsonValue content = entry.value(QLatin1String("file_content"));
        const QString key = location + QLatin1Char('/') + name;
        const bool scripts = location == QLatin1String("scripts");
        const bool configs = location == QLatin1String("daemonConfigs");
        if (!(scripts || configs) || !checks::safePath(name) || !content.isString() ||
            folded.contains(key.toCaseFolded()))
            return text("Publication contains an unsafe or duplicate file path.");
        folded.insert(key.toCaseFolded());

        QByteArray bytes = content.toString().toUtf8();
        if (name.endsWith(QLatin1String(".kvrlib"), Qt::CaseInsensitive)) {
            QByteArray decoded;
            if (!checks::decodeBase64(bytes, decoded) || decoded.toBase64() != bytes)
                return text("Publication contains an invalid Base64 library: %1").arg(key);
            bytes = std::move(decoded);
        }
        if (configs && !isObjectJson(bytes))
            return text("The daemon configuration file is not a JSON object.");
        files.insert(key, bytes);
    }
    return {};
}

bool activeComplete(const QJsonObject& point, const QJsonValue& device,
                    const QMap<QString, QByteArray>& files)
{
    const QString script = point.value(QLatin1String("daemonScriptName")).toString();
    const QString config = point.value(QLatin1String("daemonConfigName")).toString();
    return point.value(QLatin1String("isDeviceSelected")).toBool() && device.isObject() &&
           checks::safePath(script) && files.contains(QStringLiteral("scripts/") + script) &&
           (config.isEmpty() ||
            (checks::safePath(config) && files.contains(QStringLiteral("daemonConfigs/") + config)));
}

QByteArray indented(const QJsonDocument& document)
{
    return document.toJson(QJsonDocument::Indented);
}

} // namespace

QString point_config_client::_revisionDirectory(const QJsonObject& head) const
{
    return _workDir + QStringLiteral("/config/revisions/") +
           head.value(QLatin1String("revision")).toString() + QLatin1Char('-') +
           head.value(QLatin1String("digest")).toString();
}

bool point_config_client::_validate(const QJsonObject& head, const QByteArray& bytes,
                                    QMap<QString, QByteArray>& files, QString& error) const
{
    files.clear();
    const auto fail = [&error](const QString& message) {
        error = message;
        return false;
    };
    if (!checks::validHead(head, _projectUuid, _pointUuid) || bytes.isEmpty() ||
        bytes.size() > maxPublicationBytes)
        return fail(text("Publication identity, size or checksum is invalid."));
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    if (digest != head.value(QLatin1String("digest")).toString())
        return fail(text("Publication identity, size or checksum is invalid."));

    const QString state = head.value(QLatin1String("state")).toString();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    const QJsonObject publication = document.object();
    const QJsonValue format = publication.value(QLatin1String("snapshot_format_version"));
    if (parseError.error != QJsonParseError::NoError || !document.isObject() ||
        publication.value(QLatin1String("state")) != QJsonValue(state) || !format.isDouble() ||
        format.toDouble() != 1.0)
        return fail(text("Publication JSON or format is invalid."));

    const QJsonValue snapshotValue = publication.value(QLatin1String("snapshot_json"));
    if (state == QLatin1String("DELETED")) {
        if (!snapshotValue.isNull()) // absent is undefined, not null
            return fail(text("Deleted publication contains a snapshot."));
        return true;
    }

    const QJsonObject snapshot = snapshotValue.toObject();
    const QJsonValue projectOptions = snapshot.value(QLatin1String("project_options_json"));
    const QJsonValue pointOptions = snapshot.value(QLatin1String("point_options_json"));
    const QJsonValue device = snapshot.value(QLatin1String("device_options_json"));
    const QJsonValue fileList = snapshot.value(QLatin1String("files"));
    const QJsonValue missing = snapshot.value(QLatin1String("missing"));
    const bool consistent =
        snapshot.value(QLatin1String("project_uuid")) == QJsonValue(_projectUuid.toString()) &&
        snapshot.value(QLatin1String("point_uuid")) == QJsonValue(_pointUuid.toString()) &&
        QUuid::fromString(pointOptions.toObject().value(QLatin1String("uuid")).toString()) == _pointUuid &&
        projectOptions.isObject() && pointOptions.isObject() && fileList.isArray() && missing.isArray() &&
        missing.toArray().isEmpty() == (state == QLatin1String("ACTIVE")) &&
        (device.isObject() || device.isNull());
    if (!consistent)
        return fail(text("Publication snapshot is internally inconsistent."));
    if (!validMissing(missing.toArray()))
        return fail(text("Publication missing-dependency list is invalid."));

    QJsonObject point = pointOptions.toObject();
    if (device.isObject()) {
        const QUuid deviceUuid = QUuid::fromString(device.toObject().value(QLatin1String("uuid")).toString());
        if (deviceUuid.isNull() ||
            deviceUuid != QUuid::fromString(point.value(QLatin1String("deviceUuid")).toString()))
            return fail(text("The selected device identity differs from the snapshot."));
    }
    for (const QLatin1String key : {QLatin1String("daemonScriptName"), QLatin1String("daemonConfigName")}) {
        const QString message = normalizeReference(point, key);
        if (!message.isEmpty())
            return fail(message);
    }

    const QString fileError = collectFiles(fileList.toArray(), files);
    if (!fileError.isEmpty()) {
        files.clear();
        return fail(fileError);
    }
    if (state == QLatin1String("ACTIVE") && !activeComplete(point, device, files)) {
        files.clear();
        return fail(
            text("The active publication is missing a required device, script or selected configuration."));
    }

    QJsonObject projectFile = projectOptions.toObject();
    projectFile.insert(QLatin1String("projectUUID"), _projectUuid.toString());
    projectFile.insert(QLatin1String("version"), 1);
    files.insert(QStringLiteral("daemon-project.kvrd"), indented(QJsonDocument(projectFile)));
    files.insert(QStringLiteral("daemon-project_points_model.json"),
                 indented(QJsonDocument(QJsonArray{point})));
    files.insert(QStringLiteral("daemon-project_devices_model.json"),
                 indented(QJsonDocument(device.isObject() ? QJsonArray{device} : QJsonArray{})));
    files.insert(QStringLiteral("daemon-project_model.json"), QByteArrayLiteral("[]"));
    return true;
}

bool point_config_client::_checkFiles(const QJsonObject& head, const QMap<QString, QByteArray>& files,
                                      QString& error) const
{
    if (head.value(QLatin1String("state")).toString() == QLatin1String("DELETED"))
        return true;
    const QString directory = _revisionDirectory(head);
    const QFileInfo root(directory);
    if (root.isSymLink() || !root.isDir() || !checks::noSymlinkPath(directory)) {
        error = text("The configuration directory is missing or unsafe.");
        return false;
    }

    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = directory + QLatin1Char('/') + it.key();
        const QFileInfo info(path);
        QFile file(path);
        const bool same = checks::noSymlinkPath(path) && info.isFile() && file.open(QIODevice::ReadOnly) &&
                          file.size() == it.value().size() && file.readAll() == it.value();
        if (!same) {
            error = text("A cached configuration file is missing or has changed: %1").arg(it.key());
            return false;
        }
    }

    QDirIterator walk(directory, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    const int prefix = int(directory.size()) + 1;
    while (walk.hasNext()) {
        walk.next();
        const QFileInfo entry = walk.fileInfo();
        if (entry.isSymLink() || (!entry.isDir() && !files.contains(walk.filePath().mid(prefix)))) {
            error = text("The cached configuration contains an unexpected file.");
            return false;
        }
    }
    return true;
}

} // namespace kvrd::data::sync
