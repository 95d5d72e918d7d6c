// Project media and the 3D model preparation of ProjectSession: media URLs
// and sizes, and the models converted by Qt's balsam into the cache.

#include "vovezero/session/project_session.h"

#include "vovezero/session/project_maintenance.h"
#include "vovezero/session/project_media_locator.h"
#include "vovezero/startup/quick3d_presence.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <utility>

// Resolves project media and converts 3D models with balsam into a cache folder derived from the
// source file. prepareModel answers from the cache when it can, and otherwise starts a process
// whose end leads to completeModelPreparation, which marks the folder as ready and reports by
// signal. One conversion runs at a time: a different request cancels the running one and waits in
// the queue fields until that process has ended. The request id, the file name and the cancelled
// and completion flags travel as properties of the process.
QUrl ProjectSession::projectMediaUrl(const QString& fileName) const
{
    return ProjectMediaLocator::url(m_filePath, fileName);
}

qint64 ProjectSession::projectMediaFileSize(const QString& fileName) const
{
    return ProjectMediaLocator::fileSize(m_filePath, fileName);
}

namespace {

// Written only after balsam has succeeded. A folder without it counts as not prepared, which
// covers the partial output of a conversion that was killed.
const QString readyMarker = QStringLiteral(".ready");
const QString modelMissingText = QStringLiteral("Файл 3D-модели не найден.");
const QString balsamMissingText = QStringLiteral("Не найдена утилита Qt Balsam для подготовки 3D-модели.");
const QString cacheFailedText = QStringLiteral("Не удалось создать кэш 3D-модели.");
const QString preparationFailedText = QStringLiteral("Не удалось подготовить 3D-модель.");

// The clean local path of a media URL, empty when it is not local.
QString localModelPath(const QUrl& url)
{
    return url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : QString();
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isExecutable();
}

} // namespace

bool ProjectSession::quick3DAvailable() const
{
    return Quick3DPresence::available();
}

QString ProjectSession::modelCacheDirectory(const QString& localFile)
{
    const QFileInfo info(localFile);
    // A missing file has no key, so callers have to test for an empty string before they append a
    // file name to the folder.
    if (localFile.isEmpty() || !info.exists())
        return {};
    // Path, size and modification time form the key, so an edited model gets a new folder: the
    // same path with 2048 bytes instead of 1024 hashes differently. The balsam arguments are not
    // part of it; changing them alone would leave earlier conversions in use, while changing this
    // leading text makes them all miss.
    QByteArray key = QByteArrayLiteral("unmerged-picking-v2|");
    key += QDir::cleanPath(info.absoluteFilePath()).toUtf8();
    key += '|' + QByteArray::number(info.size());
    key += '|' + QByteArray::number(info.lastModified().toMSecsSinceEpoch());
    return ProjectMaintenance::cacheRoot() + u'/' +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex());
}

QString ProjectSession::preparedModelPath(const QString& localFile)
{
    const QString folder = modelCacheDirectory(localFile);
    m_maintenance->protectCacheDirectory(folder);
    if (folder.isEmpty() || !QFileInfo(folder + u'/' + readyMarker).isFile())
        return {};
    // The marker alone is not enough: a scene must exist as well. If there are several, the first
    // by name is used.
    const QFileInfoList scenes =
        QDir(folder).entryInfoList({QStringLiteral("*.qml")}, QDir::Files | QDir::Hidden, QDir::Name);
    return scenes.isEmpty() ? QString() : scenes.first().absoluteFilePath();
}

// Only looks the model up and never starts a conversion; an empty URL means that the file is not
// local or not prepared yet.
QUrl ProjectSession::preparedModelUrl(const QString& fileName)
{
    const QString local = localModelPath(projectMediaUrl(fileName));
    if (local.isEmpty())
        return {};
    const QString path = preparedModelPath(local);
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

void ProjectSession::invalidatePreparedModel(const QString& fileName)
{
    const QString folder = modelCacheDirectory(localModelPath(projectMediaUrl(fileName)));
    // Only the marker goes. The converted files stay, and the next prepareModel converts into the
    // same folder again.
    if (!folder.isEmpty())
        QFile::remove(folder + u'/' + readyMarker);
}

QString ProjectSession::balsamExecutable()
{
    const QString beside = QCoreApplication::applicationDirPath();
    // Tried in order: the copies shipped with the application, then the Qt installation, then the
    // search path. findExecutable() gives an empty string when it finds nothing, which
    // isExecutableFile refuses.
    const QStringList candidates{beside + QStringLiteral("/tools/balsam/balsam"),
                                 beside + QStringLiteral("/balsam"),
                                 QLibraryInfo::path(QLibraryInfo::BinariesPath) + QStringLiteral("/balsam"),
                                 QStandardPaths::findExecutable(QStringLiteral("balsam"))};
    for (const QString& candidate : candidates) {
        if (isExecutableFile(candidate))
            return candidate;
    }
    return {};
}

// True means that the request was answered from the cache, started, queued or is already running;
// false means that modelPreparationFailed has been emitted. For a cached model the finished signal
// is sent before this call returns.
bool ProjectSession::prepareModel(const QString& fileName, const QString& requestId)
{
    if (!m_modelProcesses.isEmpty()) {
        // A repeat of the request that is already running, with the same file and id, changes
        // nothing. Anything else replaces it.
        const QProcess* running = m_modelProcesses.value(localModelPath(projectMediaUrl(fileName)));
        if (running && !running->property("cancelled").toBool() &&
            running->property("requestId").toString() == requestId)
            return true;
        // Must come before the two assignments: it also empties the queue and reports the request
        // waiting there as cancelled, so in the reverse order it would drop the new request.
        cancelModelPreparation(QString());
        m_queuedModelFileName = fileName;
        m_queuedModelRequestId = requestId;
        emit modelPreparationQueued(fileName, requestId);
        return true;
    }
    // A direct start can come between the end of a cancelled process and the timer that serves the
    // queue. Emptying the queue here leaves that timer nothing to start.
    m_queuedModelFileName.clear();
    m_queuedModelRequestId.clear();
    const QString local = localModelPath(projectMediaUrl(fileName));
    if (local.isEmpty() || !QFileInfo(local).isFile()) {
        emit modelPreparationFailed(fileName, modelMissingText, requestId);
        return false;
    }
    const QString prepared = preparedModelPath(local);
    if (!prepared.isEmpty()) {
        emit modelPreparationFinished(fileName, QUrl::fromLocalFile(prepared), requestId);
        return true;
    }
    const QString tool = balsamExecutable();
    if (tool.isEmpty()) {
        emit modelPreparationFailed(fileName, balsamMissingText, requestId);
        return false;
    }
    const QString folder = modelCacheDirectory(local);
    m_maintenance->protectCacheDirectory(folder);
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        emit modelPreparationFailed(fileName, cacheFailedText, requestId);
        return false;
    }
    auto* process = new QProcess(this);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setProperty("requestId", requestId);
    process->setProperty("fileName", fileName);
    const QString absolute = QFileInfo(local).absoluteFilePath();
    // The key is the clean absolute path. completeModelPreparation gets it back from the process
    // pointer and derives the cache folder from it.
    m_modelProcesses.insert(QDir::cleanPath(absolute), process);
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // QProcess sends no finished() when the program fails to start, so this case has to be
        // completed here. After a crash finished() does follow, and the other handler takes it.
        if (error == QProcess::FailedToStart)
            completeModelPreparation(process, false, process->errorString());
    });
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        const bool ok = status == QProcess::NormalExit && code == 0;
        completeModelPreparation(process, ok,
                                 ok ? QString() : QString::fromLocal8Bit(process->readAllStandardError()));
    });
    // Emitted before start(), so that listeners hear of the beginning before any failure.
    emit modelPreparationStarted(fileName, requestId);
    // An argument list, never a shell line; the model path is absolute, so
    // it cannot be read as an option.
    process->start(
        tool, {QStringLiteral("--outputPath"), folder, QStringLiteral("--disable-optimizeGraph"),
               QStringLiteral("--disable-optimizeMeshes"), QStringLiteral("--disable-preTransformVertices"),
               QStringLiteral("--splitLargeMeshes"), QStringLiteral("--joinIdenticalVertices"),
               QStringLiteral("--improveCacheLocality"), QStringLiteral("--findInstances"), absolute});
    return true;
}

void ProjectSession::completeModelPreparation(QProcess* process, bool success, const QString& failure)
{
    // Only the first call for a process counts; a second one would find its entry gone and report
    // twice.
    if (process->property("preparationComplete").toBool())
        return;
    process->setProperty("preparationComplete", true);
    const QString local = m_modelProcesses.key(process);
    m_modelProcesses.remove(local);
    const QString fileName = process->property("fileName").toString();
    const QString requestId = process->property("requestId").toString();
    process->deleteLater();
    // The cancellation was already announced when the process was killed, so nothing is emitted
    // here. The queued request starts from the event loop, after this process's signal handler has
    // returned.
    if (process->property("cancelled").toBool()) {
        QTimer::singleShot(0, this, [this] {
            if (m_queuedModelFileName.isEmpty())
                return;
            const QString next = std::exchange(m_queuedModelFileName, QString());
            const QString nextId = std::exchange(m_queuedModelRequestId, QString());
            prepareModel(next, nextId);
        });
        return;
    }
    if (success) {
        // The folder is computed again from the file as it is now. If the model was changed while
        // balsam ran, the key differs and the marker does not land beside the outdated output.
        QSaveFile marker(modelCacheDirectory(local) + u'/' + readyMarker);
        if (marker.open(QIODevice::WriteOnly)) {
            marker.write("ready\n");
            marker.commit();
        }
        const QString prepared = preparedModelPath(local);
        // An exit code of 0 is not enough for success: without the marker or a scene file the
        // request ends as a failure with the general text.
        if (!prepared.isEmpty()) {
            emit modelPreparationFinished(fileName, QUrl::fromLocalFile(prepared), requestId);
            return;
        }
    }
    const QString text = success ? QString() : failure.trimmed();
    emit modelPreparationFailed(fileName, text.isEmpty() ? preparationFailedText : text, requestId);
}

void ProjectSession::cancelModelPreparation(const QString& requestId)
{
    // An empty id cancels everything. The queue is emptied before the signal, so a slot does not
    // find the cancelled request still waiting.
    if (!m_queuedModelFileName.isEmpty() && (requestId.isEmpty() || requestId == m_queuedModelRequestId)) {
        const QString name = std::exchange(m_queuedModelFileName, QString());
        const QString id = std::exchange(m_queuedModelRequestId, QString());
        emit modelPreparationCancelled(name, id);
    }
    const QList<QProcess*> running = m_modelProcesses.values();
    for (QProcess* process : running) {
        if (process->property("cancelled").toBool())
            continue;
        if (!requestId.isEmpty() && process->property("requestId").toString() != requestId)
            continue;
        process->setProperty("cancelled", true);
        // kill() does not wait. The process stays in m_modelProcesses until its end is reported,
        // so prepareModel keeps queueing until then.
        process->kill();
        emit modelPreparationCancelled(process->property("fileName").toString(),
                                       process->property("requestId").toString());
    }
}

void ProjectSession::killModelPreparations()
{
    const QList<QProcess*> running = m_modelProcesses.values();
    m_modelProcesses.clear();
    for (QProcess* process : running) {
        // Disconnected first, so that the kill does not reach completeModelPreparation, which
        // would emit signals or start a queued request. Each process then gets up to 1000 ms to
        // end, so three stuck ones could hold the caller for about 3 seconds.
        disconnect(process, nullptr, this, nullptr);
        process->kill();
        process->waitForFinished(1000);
    }
}
