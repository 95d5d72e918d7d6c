/*
 * Guards a project against lost work and keeps the prepared-model cache within its limit. Recovery
 * files are JSON copies of the project's documents in a folder derived from the project path:
 * "copy-" files come from protect(), "draft-" files from the timer through a background job.
 * updateHistory() lists and prunes them, and restoreSnapshot() accepts just the ids it listed.
 * m_generation ties a draft job to the project state it began with: a project change or a save
 * raises it, and the late draft is then deleted. Cache work goes through cacheOperation(), one job
 * at a time.
 */
#include "vovezero/session/project_maintenance.h"

#include "vovezero/bridge/kvrd_bridge.h"
#include "vovezero/common/background_tasks.h"
#include "vovezero/diagnostics/diagnostic_runner.h"
#include "vovezero/editor/project_editor.h"
#include "vovezero/recorder/recorder_controller.h"
#include "vovezero/session/model_cache_job.h"
#include "vovezero/session/project_host.h"

#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/signalModels/devices_model.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int draftIntervalMs = 45000;
constexpr int draftPriority = -5;
// Counts "copy-" files per project; drafts are limited to one separately in updateHistory().
constexpr int keptCopies = 10;
// The first four entries of documentNames() must exist in a copy, while the remaining two are
// optional. The order of that table therefore matters wherever this number is used.
constexpr int requiredDocuments = 4;

const QString cacheLimitKey = QStringLiteral("cache/modelLimitMb");
constexpr int cachePriority = -10;

const QString refusedRestoreText =
    QStringLiteral("Завершите текущие операции и отключите рекордер перед восстановлением.");
const QString unreadableCopyText =
    QStringLiteral("Не удалось прочитать копию. Она повреждена или относится к другому проекту.");

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The six document names of a project file, in table order.
QStringList documentNames(const QString& projectPath)
{
    // For "plant.v2.kvrd" the base is "plant.v2", as just the last suffix is cut, and the first
    // name is "plant.v2_model.json".
    const QFileInfo info(projectPath);
    const QString base = info.completeBaseName();
    return {base + QStringLiteral("_model.json"),         base + QStringLiteral("_points_model.json"),
            base + QStringLiteral("_devices_model.json"), info.fileName(),
            base + QStringLiteral(".vovezero.json"),      base + QStringLiteral(".markers.json")};
}

// A JSON string literal, escaped as the JSON writer does it.
QByteArray jsonString(const QString& text)
{
    // The JSON writer takes no bare string, so the text is wrapped in an array and the brackets
    // are cut off: ["a"] becomes "a" with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

bool saveWhole(const QString& path, const QByteArray& bytes, QString* error)
{
    // Unbuffered, so that a short write shows in the count: Qt 6.4's buffered
    // save file commits a cut file when its last flush fails.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size()) {
        *error = file.errorString();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

void removeSnapshot(const QString& path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".meta"));
}

// The copy is written by hand: keys in ascending order, compact, the
// documents' Base64 straight into the output without an intermediate text.
bool writeSnapshot(const QString& path, const QString& projectPath, const QString& reason,
                   const ProjectMaintenance::Documents& documents, QString* error)
{
    // documents() answers an empty set when it cannot read one of its files, so this also stops an
    // incomplete copy from being written.
    if (documents.isEmpty()) {
        *error = QStringLiteral("Нет данных для резервной копии.");
        return false;
    }
    const QString created = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    const QJsonObject meta{{QStringLiteral("created"), created},
                           {QStringLiteral("project"), projectPath},
                           {QStringLiteral("reason"), reason},
                           {QStringLiteral("version"), 1}};

    // An upper estimate that spares reallocations. A character takes at most six bytes when
    // escaped, and Base64 needs four bytes for each three begun: 10 bytes give 12 / 3 * 4 = 16.
    qsizetype size = 256 + projectPath.size() * 6 + reason.size() * 6;
    for (auto it = documents.cbegin(); it != documents.cend(); ++it)
        size += (it.value().size() + 2) / 3 * 4 + it.key().size() * 6 + 32;
    QByteArray out;
    out.reserve(size);
    out += "{\"created\":" + jsonString(created) + ",\"documents\":[";
    for (auto it = documents.cbegin(); it != documents.cend(); ++it) {
        if (it != documents.cbegin())
            out += ',';
        out += "{\"data\":\"";
        out += it.value().toBase64();
        // Just the file name is stored; restoreSnapshot() joins it to the folder of the open
        // project.
        out += "\",\"name\":" + jsonString(QFileInfo(it.key()).fileName()) + '}';
    }
    out +=
        "],\"project\":" + jsonString(projectPath) + ",\"reason\":" + jsonString(reason) + ",\"version\":1}";

    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("Не удалось создать папку восстановления.");
        return false;
    }
    if (!saveWhole(path, out, error))
        return false;
    QString ignored;
    // The companion lets the history read the owner and reason without parsing the large copy. Its
    // failure is ignored because readOwner() falls back to the copy, which holds the same members.
    saveWhole(path + QStringLiteral(".meta"), QJsonDocument(meta).toJson(QJsonDocument::Compact), &ignored);
    return true;
}

// The object of a copy's ".meta" companion, or of the copy itself without
// one; false when neither can be read.
bool readOwner(const QFileInfo& file, QJsonObject* object)
{
    const QFileInfo meta(file.absoluteFilePath() + QStringLiteral(".meta"));
    QFile source(meta.isFile() ? meta.absoluteFilePath() : file.absoluteFilePath());
    if (!source.open(QIODevice::ReadOnly))
        return false;
    *object = QJsonDocument::fromJson(source.readAll()).object();
    // True means the file could be opened. Unreadable JSON gives an empty object, whose project is
    // empty and so matches no open project.
    return true;
}

bool ownedBy(const QFileInfo& file, const QString& projectPath)
{
    QJsonObject object;
    return readOwner(file, &object) && object.value(QStringLiteral("project")).toString() == projectPath;
}

QFileInfoList recoveryFiles(const QString& folder, const QStringList& patterns)
{
    // Newest first, which the pruning in updateHistory() relies on. The patterns must match the
    // whole name, so ".json.meta" companions are not listed.
    return QDir(folder).entryInfoList(patterns, QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Time);
}

} // namespace

ProjectMaintenance::ProjectMaintenance(ProjectHost* session, KvrdBridge* bridge, DiagnosticRunner* runner,
                                       RecorderController* recorder, BackgroundTasks* tasks, QObject* parent)
    : QObject(parent), m_session(session), m_bridge(bridge), m_runner(runner), m_recorder(recorder),
      m_tasks(tasks)
{
    // A stored value that is not a number reads as 0 and is raised to the minimum.
    m_cacheLimitMb = std::clamp(QSettings().value(cacheLimitKey, defaultCacheLimitMb).toInt(),
                                minimumCacheLimitMb, maximumCacheLimitMb);
    // Delayed until the event loop runs, so the first cache pass does not start inside the
    // constructor.
    QTimer::singleShot(0, this, [this] { cacheOperation(false, true); });
    m_draftTimer.setInterval(draftIntervalMs);
    m_draftTimer.setSingleShot(false);
    connect(&m_draftTimer, &QTimer::timeout, this, &ProjectMaintenance::saveDraft);
    m_draftTimer.start();
}

void ProjectMaintenance::onProjectAboutToChange()
{
    // Cancelling alone is not enough: the job may have finished writing already while its
    // completion is still to come. The changed generation makes that completion delete the draft.
    ++m_generation;
    if (!m_draftTaskId.isEmpty())
        m_tasks->cancel(m_draftTaskId);
}

QString ProjectMaintenance::recoveryDirectory() const
{
    const QString projectPath = m_session->filePath();
    if (projectPath.isEmpty())
        return {};
    // Hashing gives a folder name of fixed length without path characters. Letter case is folded
    // first, so spellings that differ in case alone lead to one folder, and the stored project
    // path has to tell their files apart.
    const QByteArray digest =
        QCryptographicHash::hash(projectPath.toCaseFolded().toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/recovery/") + QString::fromLatin1(digest);
}

// Serializes the live models, unsaved edits included. The keys must match the first four names of
// documentNames() joined to the project folder, because a restore demands exactly those.
ProjectMaintenance::Documents ProjectMaintenance::memoryDocuments(const kvrd::data::project& project,
                                                                  const QString& projectFile)
{
    const QFileInfo info(projectFile);
    const QString base = info.absolutePath() + u'/' + info.completeBaseName();
    return {{base + QStringLiteral("_model.json"), project.mainModel->modelToJson().toJson()},
            {base + QStringLiteral("_points_model.json"), project.pointsModel->modelToJson().toJson()},
            {base + QStringLiteral("_devices_model.json"), project.devicesModel->modelToJson().toJson()},
            {info.absoluteFilePath(), project.projectPropsToJson().toJson()}};
}

bool ProjectMaintenance::requiredDocumentMissingOnDisk() const
{
    const QString projectPath = m_session->filePath();
    if (!m_session->project() || projectPath.isEmpty())
        return false;
    const QString folder = QFileInfo(projectPath).absolutePath() + u'/';
    const QStringList names = documentNames(projectPath);
    // Checks just the required files; an absent settings or marker file is normal.
    for (int i = 0; i < requiredDocuments; ++i) {
        if (!QFileInfo::exists(folder + names[i]))
            return true;
    }
    return false;
}

// All or nothing: one file that cannot be read empties the whole set. From memory, the four
// required documents come from the models and the loop starts at index 4, so that the two optional
// files are still read from disk.
ProjectMaintenance::Documents ProjectMaintenance::documents(bool fromDisk) const
{
    const kvrd::data::project* project = m_session->project();
    const QString projectPath = m_session->filePath();
    if (!project || projectPath.isEmpty())
        return {};
    Documents out;
    int first = 0;
    if (!fromDisk) {
        out = memoryDocuments(*project, projectPath);
        first = requiredDocuments;
    }
    const QString folder = QFileInfo(projectPath).absolutePath() + u'/';
    const QStringList names = documentNames(projectPath);
    for (int i = first; i < names.size(); ++i) {
        const QString path = folder + names[i];
        // An absent optional file is left out of the copy, and a later restore then leaves that
        // path alone. A missing required file is not skipped and fails at open().
        if (i >= requiredDocuments && !QFileInfo::exists(path))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return {};
        out.insert(path, std::move(bytes));
    }
    return out;
}

bool ProjectMaintenance::protect(const QString& reason, bool preferDisk)
{
    const QString folder = recoveryDirectory();
    if (folder.isEmpty())
        return false;
    const QString target = folder + QStringLiteral("/copy-") + newUuid() + QStringLiteral(".json");
    const QString projectPath = m_session->filePath();
    // Falls back to memory when the project file is not on disk, even if the caller prefers the
    // disk.
    const bool fromDisk = preferDisk && QFileInfo(projectPath).isFile();
    QString error;
    const bool ok = writeSnapshot(target, projectPath, reason, documents(fromDisk), &error);
    m_message = ok ? QStringLiteral("Резервная копия создана.")
                   : QStringLiteral("Не удалось создать резервную копию: %1").arg(error);
    // Prunes as well: the new copy is the newest, so with ten already kept the oldest one goes. It
    // also emits changed(), which covers the message set above.
    updateHistory();
    return ok;
}

bool ProjectMaintenance::createSnapshot()
{
    // An exchange still running could leave the models half updated, and the copy is taken from
    // memory.
    if (!m_session->loaded() || m_session->opening() || m_editor->exchangeBusy()) {
        m_message = QStringLiteral("Откройте проект и дождитесь завершения получения данных.");
        emit changed();
        return false;
    }
    return protect(QStringLiteral("Ручная копия"), false);
}

void ProjectMaintenance::refresh()
{
    updateHistory();
    inspectCache();
}

void ProjectMaintenance::updateHistory()
{
    m_history.clear();
    m_draftAvailable = false;
    const QString folder = recoveryDirectory();
    if (folder.isEmpty()) {
        emit changed();
        return;
    }
    const QString projectPath = m_session->filePath();
    bool draftSeen = false;
    int copiesSeen = 0;
    const QFileInfoList files =
        recoveryFiles(folder, {QStringLiteral("copy-*.json"), QStringLiteral("draft-*.json")});
    for (const QFileInfo& file : files) {
        // The background job may still be writing this file, so it is neither listed nor pruned
        // until its completion clears m_draftPath.
        if (file.absoluteFilePath() == m_draftPath)
            continue;
        const bool draft = file.fileName().startsWith(QLatin1String("draft-"));
        // The owner first: another project sharing the folder keeps its files.
        QJsonObject object;
        if (!readOwner(file, &object) || object.value(QStringLiteral("project")).toString() != projectPath)
            continue;
        // Files arrive newest first, so the first draft and the first ten copies survive. With
        // twelve copies the eleventh and twelfth are deleted together with their companions.
        if (draft ? draftSeen : copiesSeen >= keptCopies) {
            removeSnapshot(file.absoluteFilePath());
            continue;
        }
        if (draft) {
            draftSeen = true;
            m_draftAvailable = true;
        } else {
            ++copiesSeen;
        }
        m_history.append(QVariantMap{
            {QStringLiteral("id"), file.fileName()},
            {QStringLiteral("reason"), object.value(QStringLiteral("reason")).toString()},
            {QStringLiteral("created"),
             file.lastModified().toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))},
            {QStringLiteral("draft"), draft},
        });
    }
    emit changed();
}

void ProjectMaintenance::saveDraft()
{
    // One draft at a time, and none while data is coming in or a diagnostic or recording runs. A
    // skipped tick is not made up; the repeating timer asks again.
    if (!m_session->dirty() || m_session->opening() || !m_draftTaskId.isEmpty() || m_editor->exchangeBusy() ||
        m_runner->running() || m_recorder->recording())
        return;
    // Serialized here, before the job is submitted. The job receives finished bytes and never
    // touches the project, which may change or close meanwhile.
    const Documents docs = documents(false);
    const QString folder = recoveryDirectory();
    if (docs.isEmpty() || folder.isEmpty())
        return;
    const QString path = folder + QStringLiteral("/draft-") + newUuid() + QStringLiteral(".json");
    const QString projectPath = m_session->filePath();
    const quint64 generation = m_generation;

    auto work = [path, projectPath, docs](const BackgroundTasks::CancelFlag& cancel,
                                          const BackgroundTasks::Progress&) -> BackgroundTasks::Result {
        const BackgroundTasks::Result cancelled{{QStringLiteral("cancelled"), true}};
        if (cancel->load())
            return cancelled;
        QString error;
        const bool ok = writeSnapshot(path, projectPath, QStringLiteral("Черновик"), docs, &error);
        // Checked again because the project may have been saved or changed during the write; the
        // file just made would then be outdated.
        if (cancel->load()) {
            removeSnapshot(path);
            return cancelled;
        }
        return {{QStringLiteral("success"), ok}, {QStringLiteral("error"), error}};
    };
    auto completion = [self = QPointer<ProjectMaintenance>(this), path,
                       generation](const BackgroundTasks::Result& result) {
        // If this object is gone, the file stays on disk and the next updateHistory() for the
        // project can list it.
        if (!self)
            return;
        // Cleared before updateHistory() below, which would otherwise skip the finished draft as
        // still being written.
        self->m_draftTaskId.clear();
        self->m_draftPath.clear();
        // The generation catches a job that succeeded before the cancel reached it.
        if (self->m_generation != generation || result.value(QStringLiteral("cancelled")).toBool()) {
            removeSnapshot(path);
        } else if (result.value(QStringLiteral("success")).toBool()) {
            self->m_message = QStringLiteral("Черновик сохранён в %1")
                                  .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
        } else {
            self->m_message = QStringLiteral("Черновик не сохранён: %1")
                                  .arg(result.value(QStringLiteral("error")).toString());
        }
        self->updateHistory();
    };
    m_draftPath = path;
    // The id is stored after submit() returns, so the completion must not run inside submit(). It
    // would clear the id too early, and the stale id would then block further drafts.
    m_draftTaskId = m_tasks->submit(QStringLiteral("Автосохранение черновика"), std::move(work),
                                    std::move(completion), draftPriority);
    // An empty id means the job was not accepted. With both members empty the next timer tick
    // tries again.
    if (m_draftTaskId.isEmpty())
        m_draftPath.clear();
}

// Call after a successful save: the files on disk then hold what the drafts were kept for, so the
// drafts are deleted. Copies stay.
void ProjectMaintenance::projectSaved()
{
    ++m_generation;
    if (!m_draftTaskId.isEmpty())
        m_tasks->cancel(m_draftTaskId);
    const QString folder = recoveryDirectory();
    if (!folder.isEmpty()) {
        // Only this project's drafts: a project whose path differs in letter
        // case shares the folder.
        const QString projectPath = m_session->filePath();
        for (const QFileInfo& file : recoveryFiles(folder, {QStringLiteral("draft-*.json")})) {
            // The draft in progress belongs to this project by its path, so its owner need not be
            // read; the file may not be complete yet.
            if (file.absoluteFilePath() == m_draftPath || ownedBy(file, projectPath))
                removeSnapshot(file.absoluteFilePath());
        }
    }
    updateHistory();
}

// Works in three stages: check the copy completely, back up the present state and close the
// project, then replace the files and ask for a reopen. Until the last stage no project file is
// touched, and refusals leave the project open with a message.
bool ProjectMaintenance::restoreSnapshot(const QString& id)
{
    const RecorderController* recorder = m_recorder;
    if (!m_session->loaded() || m_session->opening() || m_editor->exchangeBusy() || m_runner->running() ||
        recorder->hasDevice() || recorder->connecting() || recorder->recording() ||
        recorder->diagnosticRunning() || m_session->classifierBuildRunning() ||
        m_session->classifierTestRunning()) {
        m_message = refusedRestoreText;
        emit changed();
        return false;
    }
    const auto refuse = [this] {
        m_message = unreadableCopyText;
        emit changed();
        return false;
    };
    const bool listed = std::any_of(m_history.cbegin(), m_history.cend(), [&id](const QVariant& entry) {
        return entry.toMap().value(QStringLiteral("id")).toString() == id;
    });
    // The id must be in the current history and be a bare file name, so the path built from it
    // stays in the recovery folder.
    if (!listed || id.isEmpty() || QFileInfo(id).fileName() != id)
        return refuse();
    QFile file(recoveryDirectory() + u'/' + id);
    if (!file.open(QIODevice::ReadOnly))
        return refuse();
    QJsonParseError parseError;
    const QJsonDocument copy = QJsonDocument::fromJson(file.readAll(), &parseError);
    file.close();
    const QJsonObject object = copy.object();
    const QJsonValue version = object.value(QStringLiteral("version"));
    const QString projectPath = m_session->filePath();
    // The version must be the number 1; the text "1" is refused. The project path is compared
    // exactly, so a copy from a path with other letter case does not pass.
    if (parseError.error != QJsonParseError::NoError || !copy.isObject() || !version.isDouble() ||
        version.toDouble() != 1.0 || object.value(QStringLiteral("project")).toString() != projectPath)
        return refuse();

    const QStringList names = documentNames(projectPath);
    const QString folder = QFileInfo(projectPath).absolutePath() + u'/';
    Documents restore;
    for (const QJsonValue element : object.value(QStringLiteral("documents")).toArray()) {
        const QString name = element.toObject().value(QStringLiteral("name")).toString();
        // A name outside the six known ones rejects the whole copy, so a restore writes to no
        // other path.
        if (!element.isObject() || !names.contains(name))
            return refuse();
        const auto decoded = QByteArray::fromBase64Encoding(
            element.toObject().value(QStringLiteral("data")).toString().toLatin1(),
            QByteArray::AbortOnBase64DecodingErrors);
        QJsonParseError documentError;
        QJsonDocument::fromJson(decoded.decoded, &documentError);
        // Both the Base64 and the JSON inside must be intact. Empty data fails as well, since an
        // empty text is not JSON.
        if (!decoded || documentError.error != QJsonParseError::NoError)
            return refuse();
        restore.insert(folder + name, decoded.decoded);
    }
    for (int i = 0; i < requiredDocuments; ++i) {
        if (!restore.contains(folder + names[i]))
            return refuse();
    }

    // The copy has been read completely by now, and that order matters: this backup may push the
    // chosen copy out as the eleventh and delete it. If the backup fails, the restore stops with
    // the message set by protect().
    if (!protect(QStringLiteral("Перед восстановлением"), false))
        return false;
    m_session->closeProject();
    // Still loaded means that closing did not happen; writing under an open project would let its
    // next save overwrite the restored files.
    if (m_session->loaded())
        return false;
    QString error;
    const bool ok = writeDocuments(restore, &error);
    m_message = ok ? QStringLiteral("Структура и настройки восстановлены. Открытие проекта…") : error;
    emit changed();
    // Reopened after a failure too, because writeDocuments() tries to put the old files back and
    // the user had this project open.
    m_session->requestOpenPath(projectPath);
    return ok;
}

// Replaces several files as nearly at once as single commits allow. The first loop writes each new
// content to a temporary file and remembers the old one; the second commits them in turn and rolls
// back when a commit fails. An error in the first loop changes no target.
bool ProjectMaintenance::writeDocuments(const Documents& documents, QString* error)
{
    struct Pending
    {
        QString path;
        bool existed = false;
        QByteArray previous;
        // Held by pointer because a QSaveFile can be neither copied nor moved, while the vector
        // and the partition below move the entries.
        std::unique_ptr<QSaveFile> file;
    };
    std::vector<Pending> pending;
    pending.reserve(std::size_t(documents.size()));
    for (auto it = documents.cbegin(); it != documents.cend(); ++it) {
        Pending next;
        next.path = it.key();
        if (QFileInfo::exists(next.path)) {
            QFile current(next.path);
            if (!current.open(QIODevice::ReadOnly)) {
                *error = current.errorString();
                return false;
            }
            next.previous = current.readAll();
            if (current.error() != QFileDevice::NoError) {
                *error = current.errorString();
                return false;
            }
            // Equal content needs no write and no rollback. When all documents are equal, nothing
            // is pending and the result is success.
            if (next.previous == it.value())
                continue;
            next.existed = true;
        }
        next.file = std::make_unique<QSaveFile>(next.path);
        if (!next.file->open(QIODevice::WriteOnly) || next.file->write(it.value()) != it.value().size()) {
            *error = next.file->errorString();
            return false;
        }
        pending.push_back(std::move(next));
    }
    // The project file last: a project file is never newer than its models.
    std::stable_partition(pending.begin(), pending.end(), [](const Pending& item) {
        // True for everything but the project file, which therefore moves to the end; the others
        // keep their order.
        return QFileInfo(item.path).suffix().compare(QLatin1String("kvrd"), Qt::CaseInsensitive) != 0;
    });

    std::size_t committed = 0;
    for (; committed < pending.size(); ++committed) {
        QSaveFile& file = *pending[committed].file;
        if (file.commit())
            continue;
        *error = QStringLiteral("Ошибка сохранения %1: %2").arg(file.fileName(), file.errorString());
        // If the third commit fails, committed is 2 and entries 0 and 1 are undone. A file that
        // existed gets its previous bytes back, and one that was new is removed. A failed undo
        // adds a line to the error and does not stop the others.
        for (std::size_t i = 0; i < committed; ++i) {
            const Pending& done = pending[i];
            QString ignored;
            const bool restored =
                done.existed ? saveWhole(done.path, done.previous, &ignored) : QFile::remove(done.path);
            if (!restored)
                *error +=
                    u'\n' +
                    QStringLiteral("Не удалось откатить %1. Используйте резервную копию.").arg(done.path);
        }
        // The rest are discarded by their destructors; their targets stay untouched.
        return false;
    }
    return true;
}

// ---- Prepared-model cache ----

QString ProjectMaintenance::cacheRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/prepared-models");
}

void ProjectMaintenance::setCacheLimitMb(int value)
{
    // Clamped before the comparison, so a value beyond a bound that is already set counts as no
    // change. A real change starts an automatic pass, and a lower limit takes effect without
    // waiting for a restart.
    value = std::clamp(value, minimumCacheLimitMb, maximumCacheLimitMb);
    if (value == m_cacheLimitMb)
        return;
    m_cacheLimitMb = value;
    QSettings().setValue(cacheLimitKey, value);
    emit changed();
    cacheOperation(false, true);
}

void ProjectMaintenance::inspectCache()
{
    cacheOperation(false, false);
}

void ProjectMaintenance::clearUnusedCache()
{
    cacheOperation(true, false);
}

void ProjectMaintenance::clearMemoryCache()
{
    // Touches memory only; the folders on disk belong to clearUnusedCache(). The session is told
    // after the caches are empty.
    m_bridge->clearMemoryCaches();
    m_session->notifyMemoryCachesCleared();
    m_message = QStringLiteral("Кэш результатов и предварительных графиков в памяти очищен.");
    emit changed();
}

void ProjectMaintenance::protectCacheDirectory(const QString& path)
{
    m_cacheProtection->protect(path);
}

void ProjectMaintenance::releaseCacheDirectories()
{
    m_cacheProtection->releaseAll();
    // Folders protected until now may be removed from here on, so the limit is applied again at
    // once.
    cacheOperation(false, true);
}

// The two flags select the work: (true, false) removes every unprotected folder without links,
// (false, true) removes the oldest ones while the total exceeds the limit, and (false, false) only
// measures.
void ProjectMaintenance::cacheOperation(bool clearUnused, bool automatic)
{
    // A request during a running job is dropped, not queued. m_cacheBusy is cleared in the
    // completion or, if the job was refused, at the end of this method.
    if (m_cacheBusy)
        return;
    m_cacheBusy = true;
    emit changed();
    ModelCacheJob::Options options;
    options.root = cacheRoot();
    options.protection = m_cacheProtection;
    options.clearUnused = clearUnused;
    options.automatic = automatic;
    // Widened before multiplying: a limit of 2048 MB is 2147483648 bytes, one more than a 32-bit
    // int can hold.
    options.limitBytes = qint64(m_cacheLimitMb) * 1048576;
    const QString title =
        clearUnused ? QStringLiteral("Очистка кэша моделей") : QStringLiteral("Проверка кэша моделей");
    // A mere measurement must not replace the current message with a removal report; a cancelled
    // or failed one still sets it.
    const bool reportRemovals = clearUnused || automatic;
    QPointer<ProjectMaintenance> self(this);
    const QString id = m_tasks->submit(
        title,
        [options](const BackgroundTasks::CancelFlag& cancel, const BackgroundTasks::Progress& progress) {
            return ModelCacheJob::run(options, cancel, progress);
        },
        [self, reportRemovals](const BackgroundTasks::Result& result) {
            if (!self)
                return;
            self->m_cacheBusy = false;
            if (result.value(QStringLiteral("success")).toBool()) {
                // The figures describe the cache after the removals. A cancelled or failed job
                // returns none, so the previous ones stay.
                self->m_cacheBytes = result.value(QStringLiteral("bytes")).toLongLong();
                self->m_cacheEntries = result.value(QStringLiteral("count")).toInt();
                if (reportRemovals)
                    self->m_message =
                        QStringLiteral("Кэш: удалено папок %1. Занятые модели сохранены. Ошибок: %2.")
                            .arg(result.value(QStringLiteral("removed")).toInt())
                            .arg(result.value(QStringLiteral("failures")).toInt());
            } else if (result.value(QStringLiteral("cancelled")).toBool()) {
                self->m_message = QStringLiteral("Операция с кэшем отменена.");
            } else {
                self->m_message = result.value(QStringLiteral("error")).toString();
            }
            emit self->changed();
        },
        cachePriority);
    if (id.isEmpty()) {
        // The pool was shut down: no job will answer.
        m_cacheBusy = false;
        // Without this reset the busy flag would stay set and turn away later cache requests.
        emit changed();
    }
}
