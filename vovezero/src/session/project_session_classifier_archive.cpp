// The classifier result archive of ProjectSession: the results folders of an
// object, the test history and the load of one archived result.

#include "vovezero/session/project_session.h"

#include "vovezero/classifier/point_options.h"
#include "vovezero/classifier/record_classification.h"
#include "vovezero/classifier/result_archive.h"

#include "common/capped_file.h"
#include "session/classifier_point_settings.h"

#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/project.h>

#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUuid>

#include <algorithm>

using kvrd::data::mainModel::main_model_item;
namespace cls = vovezero::classifier;

namespace {

// Finds the folders that may hold a point's archived classifier results, lists their accepted meta
// files as a history and loads the data file of one result. The owner and its settings give a
// primary folder, and the previous folders named in the settings follow it; the history and the
// load both walk that list in order. Each file is checked against its name, its folder or the
// selected node before its content is returned. Outcomes go back to the caller as a map with a
// success flag, and nothing here writes to the archive.
QVariantMap refusal(const QString& error)
{
    return {{QStringLiteral("success"), false}, {QStringLiteral("error"), error}};
}

// Text that is not JSON, or whose top level is not an object, gives an empty object, so callers
// see missing keys instead of a parse error.
QJsonObject objectOf(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

// A meta file that passes every rule of the history, or an empty object.
QJsonObject acceptedMeta(const QFileInfo& file, const QDir& folder)
{
    // The listed size turns an oversized file away before it is opened; the capped read below
    // applies the same limit to what is really there.
    if (file.size() > cls::archiveMetaSizeLimit)
        return {};
    const CappedFile::Content content = CappedFile::read(file.filePath(), cls::archiveMetaSizeLimit);
    if (content.status != CappedFile::Status::Ok)
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(content.bytes, &error);
    const QJsonObject meta = doc.object();
    const QString id = meta.value(QStringLiteral("result_id")).toString();
    // Name, content and place must agree: id X is accepted only from X.meta.json, in a folder
    // named like its node_uuid, with the data file X.json beside it. A meta file whose data file
    // has gone is therefore rejected too.
    if (!doc.isObject() || !cls::isResultId(id) || file.fileName() != id + QStringLiteral(".meta.json") ||
        meta.value(QStringLiteral("schema_version")).toInt(0) != cls::archiveSchemaVersion ||
        meta.value(QStringLiteral("node_uuid")).toString() != folder.dirName() ||
        !QFileInfo(folder.filePath(id + QStringLiteral(".json"))).isFile())
        return {};
    return meta;
}

// True when the entry names a point other than `point`.
bool otherPoint(const QJsonObject& entry, const main_model_item* point)
{
    // With no point to compare against, no entry is filtered out.
    if (!point)
        return false;
    // A missing or unreadable point_uuid parses to a null uuid. Such an entry does not count as
    // another point's, so it stays visible whichever point of the object is selected.
    const QUuid uuid = QUuid::fromString(entry.value(QStringLiteral("point_uuid")).toString());
    return !uuid.isNull() && uuid != point->uuid;
}

} // namespace

// --- classifier CSV test and result archive ---

QJsonObject ProjectSession::classifierFolderSettings(QObject* targetNode) const
{
    kvrd::data::project* project = m_project.get();
    // A target that resolves to a point uses that point's settings. Otherwise the owner's option
    // text is parsed as it stands, and without an owner the result is an empty object.
    if (main_model_item* point = cls::classifierPoint(project, targetNode)) {
        QJsonObject settings;
        cls::classifierSettingsObject(project, point, settings);
        return settings;
    }
    const main_model_item* owner = cls::classifierOwner(project, targetNode);
    return owner ? objectOf(owner->customOptionsString.toUtf8()) : QJsonObject();
}

// Empty while the project has no file path or the target has no owner. With no folder chosen in
// the settings, a project at /data/plant.v2.prj gives /data/plant.v2.classifier-results/<owner
// key>, since completeBaseName() cuts only the last suffix.
QString ProjectSession::classifierResultsDirectory(QObject* targetNode) const
{
    const main_model_item* owner = cls::classifierOwner(m_project.get(), targetNode);
    if (m_filePath.isEmpty() || !owner)
        return {};
    const QFileInfo projectFile(m_filePath);
    const QString projectFolder = projectFile.absolutePath();
    const QString chosen =
        classifierFolderSettings(targetNode).value(QStringLiteral("classifier_results_directory")).toString();
    const QString base =
        chosen.isEmpty()
            ? QDir(projectFolder)
                  .filePath(projectFile.completeBaseName() + QStringLiteral(".classifier-results"))
            : cls::resolvePath(projectFolder, chosen);
    // The last path component must stay the owner's key: acceptedMeta and loadClassifierTestResult
    // compare it, through dirName(), with the node_uuid stored in the files.
    return QDir(base).filePath(cls::classifierPointKey(owner));
}

QStringList ProjectSession::classifierResultsDirectories(QObject* targetNode) const
{
    const QString primary = classifierResultsDirectory(targetNode);
    if (primary.isEmpty())
        return {};
    // The primary folder stays at index 0, because loadClassifierTestResult takes the expected
    // node key from the first entry.
    QStringList folders{primary};
    const QString projectFolder = QFileInfo(m_filePath).absolutePath();
    // Previous folders are used as given, with no owner key appended, so an entry has to name the
    // node's own folder for its meta files to pass acceptedMeta.
    const QJsonArray previous = classifierFolderSettings(targetNode)
                                    .value(QStringLiteral("classifier_previous_result_directories"))
                                    .toArray();
    for (const QJsonValue& entry : previous) {
        // An empty text names no folder (it would resolve to nothing).
        const QString folder =
            entry.isString() ? cls::resolvePath(projectFolder, entry.toString()) : QString();
        if (!folder.isEmpty() && !folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

QVariantMap ProjectSession::classifierTestHistory(QObject* targetNode)
{
    const main_model_item* point = cls::classifierPoint(m_project.get(), targetNode);
    const QStringList folders = classifierResultsDirectories(targetNode);
    if (folders.isEmpty())
        return refusal(QStringLiteral("Выберите объект проекта."));
    QList<QJsonObject> entries;
    QSet<QString> taken;
    int rejected = 0;
    for (const QString& path : folders) {
        const QDir folder(path);
        // Regular files only: neither symbolic links nor folders named like meta files.
        const QFileInfoList files = folder.entryInfoList({QStringLiteral("*.meta.json")},
                                                         QDir::Files | QDir::NoSymLinks | QDir::Hidden,
                                                         QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& file : files) {
            const QJsonObject meta = acceptedMeta(file, folder);
            if (meta.isEmpty()) {
                // Only files that fail acceptedMeta count towards the warning. Entries of another
                // point and repeated ids are valid and are skipped silently.
                ++rejected;
                continue;
            }
            const QString id = meta.value(QStringLiteral("result_id")).toString();
            if (otherPoint(meta, point) || taken.contains(id))
                continue;
            // The id is marked after the point check, so the first entry shown for an id comes
            // from the earliest folder, and one skipped for its point does not block a later one.
            taken.insert(id);
            entries.append(meta);
        }
    }
    // Newest first. The times are compared as text, which matches time order only while all
    // entries use the same ISO format; an entry without a time sorts last, and the stable sort
    // keeps folder and name order for equal times.
    std::stable_sort(entries.begin(), entries.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value(QStringLiteral("created_utc")).toString() >
               b.value(QStringLiteral("created_utc")).toString();
    });
    QVariantList list;
    for (const QJsonObject& entry : entries)
        list.append(entry.toVariantMap());
    return {{QStringLiteral("success"), true},
            {QStringLiteral("entries"), list},
            {QStringLiteral("warning"),
             rejected > 0 ? QStringLiteral("Недоступных или повреждённых записей истории: %1").arg(rejected)
                          : QString()}};
}

QVariantMap ProjectSession::loadClassifierTestResult(QObject* targetNode, const QString& resultId)
{
    const QStringList folders = classifierResultsDirectories(targetNode);
    // The id becomes part of a file name below, so its form is checked before any path is built
    // from it.
    if (folders.isEmpty() || !cls::isResultId(resultId))
        return refusal(QStringLiteral("Некорректный идентификатор результата."));
    QString path;
    // The first folder that has the file decides. If that file turns out to be damaged, later
    // folders are not tried.
    for (const QString& folder : folders) {
        const QString candidate = QDir(folder).filePath(resultId + QStringLiteral(".json"));
        if (QFileInfo::exists(candidate)) {
            path = candidate;
            break;
        }
    }
    const CappedFile::Content content = CappedFile::read(path, cls::archiveDataSizeLimit);
    if (content.status != CappedFile::Status::Ok)
        return refusal(QStringLiteral("Не удалось открыть сохранённый расчёт: %1")
                           .arg(content.status == CappedFile::Status::TooLarge
                                    ? QStringLiteral("файл больше 256 МиБ")
                                    : content.error));

    const QJsonObject document = objectOf(content.bytes);
    const QJsonObject result = document.value(QStringLiteral("result")).toObject();
    // The node is compared with the name of the primary folder even when the file came from a
    // previous one, so the result must belong to the selected object. A missing sample_count reads
    // as 0 and is refused.
    if (document.value(QStringLiteral("schema_version")).toInt(0) != cls::archiveSchemaVersion ||
        result.value(QStringLiteral("result_id")).toString() != resultId ||
        result.value(QStringLiteral("node_uuid")).toString() != QDir(folders.constFirst()).dirName() ||
        !(result.value(QStringLiteral("sample_count")).toDouble() > 0) ||
        !result.value(QStringLiteral("parameters")).isArray())
        return refusal(QStringLiteral("Сохранённый расчёт повреждён или имеет неподдерживаемый формат."));
    // Tested after the format, so a damaged file is reported as damaged and not as another
    // point's.
    if (otherPoint(result, cls::classifierPoint(m_project.get(), targetNode)))
        return refusal(
            QStringLiteral("Сохранённый расчёт относится к другой точке. Выберите её для просмотра архива."));

    QVariantMap loaded = result.toVariantMap();
    // Plots stored in the archive are kept as they are; they are derived from the loaded values
    // only when the key is absent.
    if (!loaded.contains(QStringLiteral("plots")))
        loaded.insert(QStringLiteral("plots"), cls::resultPlots(loaded));
    return {{QStringLiteral("success"), true}, {QStringLiteral("result"), loaded}};
}

QObject* ProjectSession::classifierResultPoint(QObject* targetNode, const QString& pointUuid)
{
    kvrd::data::project* project = m_project.get();
    // The search starts from the owner of the target, so the target may be the object itself or
    // one of its points.
    main_model_item* point =
        cls::classifierPoint(project, cls::classifierOwner(project, targetNode), pointUuid);
    // The tree owns its nodes: a parentless object returned to QML would
    // otherwise be the script engine's to delete.
    if (point)
        QJSEngine::setObjectOwnership(point, QJSEngine::CppOwnership);
    return point;
}

// --- end classifier CSV test and result archive ---
