/*
 * Owns the open project and the controllers that work on it, and carries out opening, saving and
 * closing. An asynchronous open checks the files on a pool thread, comes back through
 * checkFinished, loads in loadStep on the session's own thread and ends in finishOpening; openPath
 * checks and loads in one blocking call. Both routes meet in loadCheckedProject and
 * installProject, which detaches the controllers from the old project before replacing it. A
 * generation number lets the late result of a cancelled open be ignored.
 */
#include "vovezero/session/project_session.h"

#include "vovezero/bridge/kvrd_bridge.h"
#include "vovezero/common/background_tasks.h"
#include "vovezero/diagnostics/diagnostic_runner.h"
#include "vovezero/editor/project_editor.h"
#include "vovezero/recorder/recorder_controller.h"
#include "vovezero/session/classifier_capture.h"
#include "vovezero/session/marker_state_store.h"
#include "vovezero/session/project_maintenance.h"
#include "vovezero/session/project_recent_store.h"

#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProcess>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

using vovezero::ProjectOpenCheck;

namespace {

const QString notLocalFileText = QStringLiteral("Выберите локальный файл проекта .kvrd.");
const QString exchangeBusyText = QStringLiteral("Сначала завершите или отмените получение данных.");
const QString recordingText = QStringLiteral("Сначала остановите запись.");
const QString dirtyText =
    QStringLiteral("Сначала сохраните изменения проекта или закройте его без сохранения.");
const QString captureDeviceLostText = QStringLiteral("Прибор отключён. Записанные векторы сохранены.");

// Pause between announcing the SDK load and starting it. The load blocks this thread, so the event
// loop needs a turn in which the new message can be shown.
constexpr int loadDelayMs = 80;

// Gives an empty string for a file that doesn't exist as well as for an empty path.
QString canonical(const QString& path)
{
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

// The pool side of an asynchronous open: the same project is not checked again.
ProjectOpenCheck runOpenCheck(const QString& path, const std::shared_ptr<std::atomic<bool>>& cancel,
                              const QString& currentFile)
{
    if (!currentFile.isEmpty()) {
        const QString requested = canonical(path);
        if (requested == currentFile) {
            // No stamps are taken here; checkFinished recognises the path and ends the opening
            // before loadStep. Unlike checkProjectOpen, this branch reads the flag without a null
            // test, so it needs one, and requestOpenPath supplies it.
            ProjectOpenCheck same;
            same.projectFile = requested;
            same.cancelled = cancel->load();
            return same;
        }
    }
    return vovezero::checkProjectOpen(path, cancel);
}

} // namespace

ProjectSession::ProjectSession(QObject* parent) : QObject(parent)
{
    // Creation order matters: the recorder is given the runner, the maintenance object the bridge,
    // runner, recorder and tasks, and the editor all of these. The setEditor calls below close the
    // circle for the two objects that had to exist before the editor.
    m_bridge = new KvrdBridge(this);
    m_runner = new DiagnosticRunner(this);
    m_recorder = new RecorderController(this, m_runner, this);
    // The project interaction lock sees every event of the process.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);

    // The lock is computed on demand from the runner and the classifier's build and test, so the
    // change signal of each source has to announce it.
    connect(this, &ProjectSession::classifierBuildRunningChanged, this,
            &ProjectSession::projectInteractionLockedChanged);
    connect(this, &ProjectSession::classifierTestRunningChanged, this,
            &ProjectSession::projectInteractionLockedChanged);
    connect(m_runner, &DiagnosticRunner::stateChanged, this,
            &ProjectSession::projectInteractionLockedChanged);

    m_tasks = new BackgroundTasks(this);
    m_bridge->setTaskQueue(m_tasks);
    m_maintenance = new ProjectMaintenance(this, m_bridge, m_runner, m_recorder, m_tasks, this);
    connect(this, &ProjectSession::projectAboutToChange, m_maintenance,
            &ProjectMaintenance::onProjectAboutToChange);
    connect(this, &ProjectSession::projectChanged, m_maintenance, &ProjectMaintenance::updateHistory);
    m_editor = new ProjectEditor(this, m_bridge, m_runner, m_recorder, m_tasks, m_maintenance, this);
    // The editor's lock reads whether a project is open and whether one is
    // opening: a project is installed while its opening still runs, so the
    // end of the opening must announce the lock too.
    connect(this, &ProjectSession::projectChanged, m_editor, &ProjectEditor::editLockChanged);
    connect(this, &ProjectSession::openingChanged, m_editor, &ProjectEditor::editLockChanged);
    m_recorder->setEditor(m_editor);
    m_maintenance->setEditor(m_editor);
    m_capture = new ClassifierCapture(this);

    connect(m_recorder, &RecorderController::liveChanged, this,
            [this] { m_capture->ingest(m_recorder->liveChannels(), m_recorder->receiving()); });
    connect(m_recorder, &RecorderController::stateChanged, this, &ProjectSession::onRecorderStateChanged);
    // Direct slots run in the order they were connected: on projectAboutToChange the maintenance
    // object is called first, then the capture, then the session's own handler.
    connect(this, &ProjectSession::projectAboutToChange, m_capture, &ClassifierCapture::stop);
    connect(this, &ProjectSession::projectAboutToChange, this, &ProjectSession::onProjectAboutToChange);
    connect(m_bridge, &KvrdBridge::item_changed, this, &ProjectSession::selectionChanged);
    m_markers = new vovezero::MarkerStateStore(this);
    connect(m_markers, &vovezero::MarkerStateStore::saveEnabledChanged, this,
            &ProjectSession::saveMarkersEnabledChanged);
    connect(m_markers, &vovezero::MarkerStateStore::storageErrorChanged, this,
            &ProjectSession::markerStorageErrorChanged);
    connect(m_markers, &vovezero::MarkerStateStore::stateChanged, this, &ProjectSession::markerStateChanged);
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &ProjectSession::flushMarkers);
    m_recentProjects = vovezero::ProjectRecentStore::load();
    classifierMonitorTimer();
}

ProjectSession::~ProjectSession()
{
    closeTrendDatabase();
    // No process event may reach the filter while the members it could use are being torn down.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    if (m_openCancelFlag)
        m_openCancelFlag->store(true);
    m_editor->cancelDeviceExchange();
    cancelClassifierModelBuild();
    if (classifierTestRunning())
        cancelClassifierTest(m_classifier.testRequestId);
    // Every listed job sees its cancel flag; the wait ends at the open check's
    // next cancellation point.
    m_tasks->shutdown();
    // Waiting for the classifier's build and test comes with its owner.
    killModelPreparations();
    flushMarkers();

    // Child objects would otherwise be destroyed by the QObject base, after this class's members
    // are gone. These three were handed a raw pointer to the project, so they go first, in reverse
    // order of creation, and m_project last.
    delete m_recorder;
    m_recorder = nullptr;
    delete m_runner;
    m_runner = nullptr;
    delete m_bridge;
    m_bridge = nullptr;
    m_project.reset();
}

QObject* ProjectSession::editorObject() const
{
    return m_editor;
}
QObject* ProjectSession::diagnosticRunnerObject() const
{
    return m_runner;
}
QObject* ProjectSession::recorderObject() const
{
    return m_recorder;
}
QObject* ProjectSession::classifierCaptureObject() const
{
    return m_capture;
}
QObject* ProjectSession::backgroundTasksObject() const
{
    return m_tasks;
}
QObject* ProjectSession::maintenanceObject() const
{
    return m_maintenance;
}

bool ProjectSession::projectInteractionLocked() const
{
    // The destructor sets m_runner to null, so the pointer is tested before use.
    return (m_runner && m_runner->running()) || classifierBuildRunning() ||
           classifierTestInteractiveRunning();
}

// Returns false so that a bool method can report and leave in one statement. The refused methods,
// where true means no, use !fail(text).
bool ProjectSession::fail(const QString& text)
{
    m_errorMessage = text;
    emit errorChanged();
    return false;
}

void ProjectSession::clearError()
{
    if (m_errorMessage.isEmpty())
        return;
    m_errorMessage.clear();
    emit errorChanged();
}

// dirtyChanged is sent only on the step from clean to dirty, projectChanged on each call. Since
// installing and closing send projectChanged too, a listener can't take it as the sign of a new
// project.
void ProjectSession::markProjectChanged()
{
    if (!m_dirty) {
        m_dirty = true;
        emit dirtyChanged();
    }
    emit projectChanged();
}

// The rows of the busy-check table that opening and closing share.
bool ProjectSession::refusedBusy()
{
    // True means refuse. Only the exchange case sets an error text; the other two refuse silently.
    // The last test asks classifierTestRunning, whereas the lock asks
    // classifierTestInteractiveRunning.
    if (projectInteractionLocked())
        return true;
    if (m_editor->exchangeBusy())
        return !fail(exchangeBusyText);
    return classifierTestRunning();
}

bool ProjectSession::refusedToOpen(const QString& path)
{
    if (refusedBusy() || m_opening)
        return true;
    if (m_recorder->recording())
        return !fail(recordingText);
    // Asking again for the project that is already open is allowed despite unsaved edits, because
    // both opening routes then keep the loaded data instead of reading the files anew.
    if (loaded() && m_dirty && canonical(path) != canonical(m_filePath))
        return !fail(dirtyText);
    return false;
}

bool ProjectSession::requestOpenPath(const QString& path)
{
    if (refusedToOpen(path))
        return false;
    clearError();
    m_opening = true;
    m_openingCancellable = true;
    m_openingMessage = QStringLiteral("Проверка файлов проекта…");
    // Each opening gets its own flag, shared with the pool job, so cancelling one can't touch the
    // next.
    m_openCancelFlag = std::make_shared<std::atomic<bool>>(false);
    const quint64 generation = ++m_openGeneration;
    emit openingChanged();
    // A listener may have cancelled this opening, or even started another, before emit returned.
    // The number or m_opening then differs and the check isn't started.
    if (generation != m_openGeneration || !m_opening)
        return false;

    auto* watcher = new QFutureWatcher<ProjectOpenCheck>(this);
    // Connected before setFuture, so a check that ends at once is still heard.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        const ProjectOpenCheck result = watcher->result();
        watcher->deleteLater();
        checkFinished(result, generation);
    });
    // A separate copy is needed: finishOpening resets the member while the job may still be
    // running. The path and m_filePath are copied into the job as well, so the pool thread reads
    // no session member.
    const std::shared_ptr<std::atomic<bool>> cancel = m_openCancelFlag;
    m_tasks->trackFuture(QStringLiteral("Открытие проекта"), watcher, [cancel] { cancel->store(true); });
    watcher->setFuture(QtConcurrent::run(m_tasks->threadPool(), runOpenCheck, path, cancel, m_filePath));
    return true;
}

void ProjectSession::checkFinished(const ProjectOpenCheck& result, quint64 generation)
{
    if (generation != m_openGeneration || !m_opening)
        return;
    // Tested before the text, because a cancelled check can have an empty failureText and would
    // otherwise pass for a successful one.
    if (result.cancelled) {
        finishOpening(false);
        return;
    }
    if (!result.failureText.isEmpty()) {
        fail(result.failureText);
        finishOpening(false);
        return;
    }
    // The loaded project, with any unsaved edits, stays as it is; only the last path and the
    // recent list are renewed.
    if (loaded() && result.projectFile == m_filePath) {
        rememberCurrentProject();
        finishOpening(true);
        return;
    }
    // From here on cancelOpening does nothing and closeProject refuses, until finishOpening.
    m_openingCancellable = false;
    m_openingMessage = QStringLiteral("Открытие проекта через SDK…");
    emit openingChanged();
    QTimer::singleShot(loadDelayMs, Qt::PreciseTimer, this,
                       [this, result, generation] { loadStep(result, generation); });
}

void ProjectSession::loadStep(const ProjectOpenCheck& result, quint64 generation)
{
    if (generation != m_openGeneration || !m_opening)
        return;
    bool ok = false;
    // Time has passed since the check, so the stamps are compared once more. This also covers the
    // database, which the check stamped after its own comparison.
    if (result.unchanged())
        ok = loadCheckedProject(result.projectFile);
    else
        fail(QStringLiteral("Файлы проекта изменились после проверки. Повторите открытие."));
    finishOpening(ok);
}

// All members are reset before the first signal, so a listener finds m_opening false and may start
// another opening.
void ProjectSession::finishOpening(bool ok)
{
    m_opening = false;
    m_openingCancellable = false;
    m_openingMessage.clear();
    m_openCancelFlag.reset();
    emit openingChanged();
    emit openingFinished(ok);
}

// Doesn't wait for the pool job. The flag asks it to stop, the raised generation makes
// checkFinished drop its result, and the end is reported at once with openingFinished(false).
void ProjectSession::cancelOpening()
{
    if (!m_opening || !m_openingCancellable)
        return;
    if (m_openCancelFlag)
        m_openCancelFlag->store(true);
    ++m_openGeneration;
    finishOpening(false);
}

bool ProjectSession::requestOpenProject(const QUrl& url)
{
    if (!url.isLocalFile())
        return fail(notLocalFileText);
    return requestOpenPath(url.toLocalFile());
}

bool ProjectSession::openProject(const QUrl& url)
{
    if (!url.isLocalFile())
        return fail(notLocalFileText);
    return openPath(url.toLocalFile());
}

bool ProjectSession::openRecentProject(const QString& path)
{
    return openPath(path);
}

bool ProjectSession::openPath(const QString& path)
{
    if (refusedToOpen(path))
        return false;
    if (loaded() && canonical(path) == m_filePath) {
        clearError();
        rememberCurrentProject();
        return true;
    }
    // Blocks the calling thread. Without a flag the check can't be cancelled, so failureText alone
    // decides. This route sends neither openingChanged nor openingFinished.
    const ProjectOpenCheck check = vovezero::checkProjectOpen(path, nullptr);
    if (!check.failureText.isEmpty())
        return fail(check.failureText);
    return loadCheckedProject(check.projectFile);
}

// Repeats the runner and recorder tests because loadStep arrives here after turns of the event
// loop, in which either could have started since refusedToOpen. The old project's markers are
// written first, and a failure there keeps it open.
bool ProjectSession::loadCheckedProject(const QString& path)
{
    if (m_runner->running())
        return fail(QStringLiteral("Сначала завершите или остановите диагностику."));
    if (m_recorder->recording())
        return fail(recordingText);
    if (!flushMarkers())
        return false;

    const QFileInfo info(path);
    // Loaded beside the current project, which stays installed if loadProject fails. For
    // /p/plant.kvrd the arguments are /p/ and plant.
    auto next = std::make_unique<kvrd::data::project>(info.absolutePath() + u'/', info.completeBaseName());
    if (!next->loadProject())
        return fail(QStringLiteral("SDK не смог загрузить проект или открыть его базу: %1").arg(path));
    connect(next->pointsModel, &kvrd::data::pointModels::points_model::modelChanged, next->mainModel,
            &kvrd::data::mainModel::main_model::refreshModel);
    return installProject(std::move(next), path);
}

// The bridge receives the project first and gives it up last. The null call has to come before
// m_project is replaced or reset, or the controllers would keep a pointer to a destroyed project.
void ProjectSession::handToControllers(kvrd::data::project* project)
{
    if (project) {
        m_bridge->setProject(project);
        m_runner->setProject(project);
        m_recorder->setProject(project);
    } else {
        m_recorder->setProject(nullptr);
        m_runner->setProject(nullptr);
        m_bridge->setProject(nullptr);
    }
}

// Replaces the project and takes ownership of next; a null next changes nothing and returns false.
// With created true the project starts dirty and isn't put on the recent list.
bool ProjectSession::installProject(std::unique_ptr<kvrd::data::project> next, const QString& path,
                                    bool created)
{
    if (!next)
        return false;
    // Sent while m_project and m_filePath still describe the old project, so listeners can finish
    // their work on it. The assignment to m_project below destroys it.
    emit projectAboutToChange();
    cancelModelPreparation(QString());
    handToControllers(nullptr);
    m_project = std::move(next);
    // Edits made in the tree itself (a node dropped in, pins placed on a
    // scheme) report only the tree model's modified(); they are unsaved
    // changes like any other.
    if (m_project->mainModel)
        connect(m_project->mainModel, &kvrd::data::mainModel::main_model::modified, this,
                &ProjectSession::markDirty);
    closeTrendDatabase();
    // Must be set before rememberCurrentProject, which reads it and does nothing when it is empty.
    m_filePath = path;
    loadVovezeroSettings();
    loadMarkers();
    handToControllers(m_project.get());
    clearError();
    if (!created)
        rememberCurrentProject();
    // Assigned after the settings, markers and controllers are in place, so a modified signal
    // raised along the way doesn't count as a user's edit.
    m_dirty = created;
    emit dirtyChanged();
    emit projectChanged();
    return true;
}

void ProjectSession::closeProject()
{
    if (refusedBusy())
        return;
    // Once the SDK load is due the opening can't be cancelled, so closing is refused. During the
    // file check, cancelOpening below ends it instead.
    if (m_opening && !m_openingCancellable)
        return;
    if (m_recorder->recording()) {
        fail(recordingText);
        return;
    }
    cancelOpening();
    if (!flushMarkers())
        return;
    // Unsaved edits may be discarded only after a copy was taken; false asks for one from memory,
    // as in saveProject. If that fails the project stays open, still dirty.
    if (m_dirty && !m_maintenance->protect(QStringLiteral("Перед закрытием без сохранения"), false)) {
        fail(m_maintenance->message());
        return;
    }
    // Same order as in installProject: listeners first, then the controllers let go, and only then
    // is the project destroyed.
    emit projectAboutToChange();
    cancelModelPreparation(QString());
    m_maintenance->releaseCacheDirectories();
    handToControllers(nullptr);
    m_project.reset();
    m_dirty = false;
    emit dirtyChanged();
    closeTrendDatabase();
    m_filePath.clear();
    resetVovezeroSettings();
    loadMarkers();
    clearError();
    emit projectChanged();
}

bool ProjectSession::saveProject()
{
    if (m_editor->exchangeBusy())
        return fail(exchangeBusyText);
    if (!m_project || m_filePath.isEmpty())
        return fail(QStringLiteral("Нет открытого проекта для сохранения."));

    const QString reason = QStringLiteral("Перед сохранением");
    // A required document missing on disk makes a copy from disk impossible;
    // the copy is then taken from memory, or the project could never be saved.
    if (!m_maintenance->protect(reason, true) &&
        (!m_maintenance->requiredDocumentMissingOnDisk() || !m_maintenance->protect(reason, false)))
        return fail(m_maintenance->message());

    QString error;
    if (!ProjectMaintenance::writeDocuments(ProjectMaintenance::memoryDocuments(*m_project, m_filePath),
                                            &error))
        return fail(error);
    // The documents are already on disk at this point. If the markers fail, the text says so and
    // m_dirty stays true, so the save can be repeated.
    if (!flushMarkers())
        return fail(
            QStringLiteral("Файлы проекта сохранены, но маркеры не сохранены: %1").arg(markerStorageError()));
    clearError();
    m_dirty = false;
    m_maintenance->projectSaved();
    emit dirtyChanged();
    return true;
}

// Success means that the new process started, not that it opened the project. The process is
// detached and outlives this one; it gets an absolute path, which doesn't depend on its working
// directory.
bool ProjectSession::openProjectInNewWindow(const QUrl& url)
{
    if (!url.isLocalFile())
        return fail(notLocalFileText);
    const QFileInfo info(url.toLocalFile());
    if (!info.isFile() || !info.isReadable() ||
        info.suffix().compare(QLatin1String("kvrd"), Qt::CaseInsensitive) != 0)
        return fail(
            QStringLiteral("Не удалось прочитать файл проекта .kvrd: %1").arg(info.absoluteFilePath()));
    QProcess process;
    process.setProgram(m_instanceProgram.isEmpty() ? QCoreApplication::applicationFilePath()
                                                   : m_instanceProgram);
    process.setArguments({QStringLiteral("--project"), info.absoluteFilePath()});
    if (!process.startDetached())
        return fail(
            QStringLiteral("Не удалось открыть новое окно анализатора: %1").arg(process.errorString()));
    clearError();
    return true;
}

void ProjectSession::rememberCurrentProject()
{
    if (!m_project || m_filePath.isEmpty())
        return;
    // A failed write is only logged, since the project itself is already open.
    if (!vovezero::ProjectRecentStore::rememberLastProject(m_filePath))
        qWarning("Unable to persist the last opened project");
    const QVariantList next = vovezero::ProjectRecentStore::prepend(
        m_recentProjects, m_filePath, recentTitle(), vovezero::ProjectRecentStore::maxEntries);
    // Reopening the project at the head under the same title gives an equal list, and the write is
    // skipped.
    if (next == m_recentProjects)
        return;
    m_recentProjects = next;
    storeRecentProjects();
}

// True means only that an asynchronous opening has begun; its outcome comes with openingFinished.
bool ProjectSession::restoreLastProject()
{
    if (loaded() || m_opening)
        return false;
    const QString path = vovezero::ProjectRecentStore::lastProjectPath();
    return !path.isEmpty() && requestOpenPath(path);
}

void ProjectSession::onRecorderStateChanged()
{
    // A recorder that is still connecting doesn't count as lost, so the capture goes on through a
    // reconnect.
    if (m_capture->recording() && !m_recorder->connected() && !m_recorder->connecting())
        m_capture->fail(captureDeviceLostText);
}

// Runs before the project is swapped or closed, so the old monitor status doesn't carry over to
// the next project.
void ProjectSession::onProjectAboutToChange()
{
    stopClassifierMonitoring();
    m_classifier.monitorStatus.clear();
    emit classifierMonitorChanged();
}
