#include "vovezero/session/project_session.h"

#include "vovezero/bridge/kvrd_bridge.h"
#include "vovezero/classifier/csv_inspection.h"
#include "vovezero/common/background_tasks.h"
#include "vovezero/diagnostics/diagnostic_runner.h"
#include "vovezero/editor/project_editor.h"
#include "vovezero/recorder/recorder_controller.h"
#include "vovezero/session/classifier_capture.h"
#include "vovezero/session/marker_state_store.h"
#include "vovezero/session/project_maintenance.h"
#include "vovezero/session/project_media_locator.h"
#include "vovezero/session/project_recent_store.h"
#include "vovezero/session/sidecar_path.h"
#include "vovezero/session/workspace_state_store.h"
#include "vovezero/startup/project_interaction_lock_filter.h"
#include "vovezero/startup/quick3d_presence.h"
#include "vovezero/startup/route_node_drag.h"
#include "vovezero/startup/window_geometry_service.h"

#include "bridge/point_records.h"
#include "bridge/record_import.h"

#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/signalModels/devices_model.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>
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

constexpr int loadDelayMs = 80;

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
    m_bridge = new KvrdBridge(this);
    m_runner = new DiagnosticRunner(this);
    m_recorder = new RecorderController(this, m_runner, this);
    // The project interaction lock sees every event of the process.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);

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
    m_recorder->setEditor(m_editor);
    m_maintenance->setEditor(m_editor);
    m_capture = new ClassifierCapture(this);

    connect(m_recorder, &RecorderController::liveChanged, this,
            [this] { m_capture->ingest(m_recorder->liveChannels(), m_recorder->receiving()); });
    connect(m_recorder, &RecorderController::stateChanged, this, &ProjectSession::onRecorderStateChanged);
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
    return (m_runner && m_runner->running()) || classifierBuildRunning() ||
           classifierTestInteractiveRunning();
}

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
    m_openCancelFlag = std::make_shared<std::atomic<bool>>(false);
    const quint64 generation = ++m_openGeneration;
    emit openingChanged();
    if (generation != m_openGeneration || !m_opening)
        return false;

    auto* watcher = new QFutureWatcher<ProjectOpenCheck>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        const ProjectOpenCheck result = watcher->result();
        watcher->deleteLater();
        checkFinished(result, generation);
    });
    const std::shared_ptr<std::atomic<bool>> cancel = m_openCancelFlag;
    m_tasks->trackFuture(QStringLiteral("Открытие проекта"), watcher, [cancel] { cancel->store(true); });
    watcher->setFuture(QtConcurrent::run(m_tasks->threadPool(), runOpenCheck, path, cancel, m_filePath));
    return true;
}

void ProjectSession::checkFinished(const ProjectOpenCheck& result, quint64 generation)
{
    if (generation != m_openGeneration || !m_opening)
        return;
    if (result.cancelled) {
        finishOpening(false);
        return;
    }
    if (!result.failureText.isEmpty()) {
        fail(result.failureText);
        finishOpening(false);
        return;
    }
    if (loaded() && result.projectFile == m_filePath) {
        rememberCurrentProject();
        finishOpening(true);
        return;
    }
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
    if (result.unchanged())
        ok = loadCheckedProject(result.projectFile);
    else
        fail(QStringLiteral("Файлы проекта изменились после проверки. Повторите открытие."));
    finishOpening(ok);
}

void ProjectSession::finishOpening(bool ok)
{
    m_opening = false;
    m_openingCancellable = false;
    m_openingMessage.clear();
    m_openCancelFlag.reset();
    emit openingChanged();
    emit openingFinished(ok);
}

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
    const ProjectOpenCheck check = vovezero::checkProjectOpen(path, nullptr);
    if (!check.failureText.isEmpty())
        return fail(check.failureText);
    return loadCheckedProject(check.projectFile);
}

bool ProjectSession::loadCheckedProject(const QString& path)
{
    if (m_runner->running())
        return fail(QStringLiteral("Сначала завершите или остановите диагностику."));
    if (m_recorder->recording())
        return fail(recordingText);
    if (!flushMarkers())
        return false;

    const QFileInfo info(path);
    auto next = std::make_unique<kvrd::data::project>(info.absolutePath() + u'/', info.completeBaseName());
    if (!next->loadProject())
        return fail(QStringLiteral("SDK не смог загрузить проект или открыть его базу: %1").arg(path));
    connect(next->pointsModel, &kvrd::data::pointModels::points_model::modelChanged, next->mainModel,
            &kvrd::data::mainModel::main_model::refreshModel);
    return installProject(std::move(next), path);
}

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

bool ProjectSession::installProject(std::unique_ptr<kvrd::data::project> next, const QString& path,
                                    bool created)
{
    if (!next)
        return false;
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
    m_filePath = path;
    loadVovezeroSettings();
    loadMarkers();
    handToControllers(m_project.get());
    clearError();
    if (!created)
        rememberCurrentProject();
    m_dirty = created;
    emit dirtyChanged();
    emit projectChanged();
    return true;
}

void ProjectSession::closeProject()
{
    if (refusedBusy())
        return;
    if (m_opening && !m_openingCancellable)
        return;
    if (m_recorder->recording()) {
        fail(recordingText);
        return;
    }
    cancelOpening();
    if (!flushMarkers())
        return;
    if (m_dirty && !m_maintenance->protect(QStringLiteral("Перед закрытием без сохранения"), false)) {
        fail(m_maintenance->message());
        return;
    }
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
    if (!flushMarkers())
        return fail(
            QStringLiteral("Файлы проекта сохранены, но маркеры не сохранены: %1").arg(markerStorageError()));
    clearError();
    m_dirty = false;
    m_maintenance->projectSaved();
    emit dirtyChanged();
    return true;
}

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
    if (!vovezero::ProjectRecentStore::rememberLastProject(m_filePath))
        qWarning("Unable to persist the last opened project");
    const QVariantList next = vovezero::ProjectRecentStore::prepend(
        m_recentProjects, m_filePath, recentTitle(), vovezero::ProjectRecentStore::maxEntries);
    if (next == m_recentProjects)
        return;
    m_recentProjects = next;
    storeRecentProjects();
}

bool ProjectSession::restoreLastProject()
{
    if (loaded() || m_opening)
        return false;
    const QString path = vovezero::ProjectRecentStore::lastProjectPath();
    return !path.isEmpty() && requestOpenPath(path);
}

void ProjectSession::cancelClassifierModelBuild()
{
    if (classifierBuildWatcher)
        classifierBuildWatcher->cancel();
}

void ProjectSession::stopClassifierMonitoring()
{
    classifierMonitorTimer()->stop();
    m_classifier.monitoring = false;
    m_classifier.monitorStatus = QStringLiteral("Мониторинг приостановлен.");
    emit classifierMonitorChanged();
}

void ProjectSession::setTestClassifierJobs(bool buildRunning, const QString& testRequestId,
                                           bool testBackground)
{
    if (buildRunning != m_classifier.buildRunning) {
        m_classifier.buildRunning = buildRunning;
        emit classifierBuildRunningChanged();
    }
    if (testRequestId != m_classifier.testRequestId || testBackground != m_classifier.testBackground) {
        m_classifier.testRequestId = testRequestId;
        m_classifier.testBackground = testBackground;
        emit classifierTestRunningChanged();
    }
}

void ProjectSession::onRecorderStateChanged()
{
    if (m_capture->recording() && !m_recorder->connected() && !m_recorder->connecting())
        m_capture->fail(captureDeviceLostText);
}

void ProjectSession::onProjectAboutToChange()
{
    stopClassifierMonitoring();
    m_classifier.monitorStatus.clear();
    emit classifierMonitorChanged();
}

// ---- Recordings of a point: metadata, re-read, rescan, deletion, import and inspection ----

QVariantMap ProjectSession::recordMetadata(const QVariantMap& reference)
{
    return PointRecords(*this, m_editor, m_recorder).metadata(reference);
}

QVariantMap ProjectSession::updateRecordMetadata(const QVariantMap& reference, const QVariantMap& values)
{
    return PointRecords(*this, m_editor, m_recorder).update(reference, values);
}

QVariantMap ProjectSession::refreshRecordMetadata(const QVariantMap& reference)
{
    return PointRecords(*this, m_editor, m_recorder).reread(reference);
}

QVariantMap ProjectSession::refreshPointRecords(const QString& pointUuid)
{
    return PointRecords(*this, m_editor, m_recorder).rescan(pointUuid);
}

QVariantMap ProjectSession::deleteRecord(const QVariantMap& reference)
{
    return PointRecords(*this, m_editor, m_recorder).remove(reference);
}

QVariantMap ProjectSession::deletePointRecords(const QString& pointUuid)
{
    return PointRecords(*this, m_editor, m_recorder).removeAll(pointUuid);
}

bool ProjectSession::showRecordDirectory(const QVariantMap& reference)
{
    return PointRecords(*this, m_editor, m_recorder).showDirectory(reference);
}

QVariantMap ProjectSession::inspectRecordFile(const QUrl& file)
{
    return RecordImport::inspect(file);
}

QVariantMap ProjectSession::importRecordFiles(const QString& pointUuid, const QVariantList& files,
                                              bool copyIntoProject, const QVariantMap& values)
{
    return RecordImport(*this, m_editor, m_recorder).importFiles(pointUuid, files, copyIntoProject, values);
}

QVariantMap ProjectSession::importRecordFolder(const QString& pointUuid, const QUrl& folder,
                                               bool copyIntoProject, bool recursive)
{
    return RecordImport(*this, m_editor, m_recorder)
        .importFolder(pointUuid, folder, copyIntoProject, recursive);
}

void ProjectSession::announceRecordChange(const QString& pointUuid)
{
    if (!m_dirty) {
        m_dirty = true;
        emit dirtyChanged();
    }
    emit recordCollectionChanged(pointUuid);
    emit projectChanged();
}

void ProjectSession::notifyRecordCollectionChanged(const QString& pointUuid)
{
    emit recordCollectionChanged(pointUuid);
}

void ProjectSession::notifyMemoryCachesCleared()
{
    emit memoryCachesCleared();
}

// Session stores and project sidecars.

namespace {

const QString layoutSuffix = QStringLiteral(".layout.json");
const QString spectraSuffix = QStringLiteral(".spectra.json");
constexpr qint64 layoutMaxBytes = 1048576;
constexpr qsizetype workspaceContextMaxBytes = 262144;

} // namespace

QString ProjectSession::recentTitle() const
{
    const QString title = m_project ? m_project->projectTitle.trimmed() : QString();
    return title.isEmpty() ? QFileInfo(m_filePath).completeBaseName() : title;
}

void ProjectSession::storeRecentProjects()
{
    if (!vovezero::ProjectRecentStore::save(m_recentProjects))
        qWarning("Unable to persist recent project history");
    emit recentProjectsChanged();
}

void ProjectSession::clearRecentProjects()
{
    if (m_recentProjects.isEmpty())
        return;
    m_recentProjects.clear();
    storeRecentProjects();
}

QVariantMap ProjectSession::loadWorkspace(const QString& suffix, qint64 maxBytes, const QString& invalidText,
                                          const QString& tooLargeText) const
{
    QVariantMap state =
        vovezero::WorkspaceStateStore::load(m_filePath, suffix, maxBytes, invalidText, tooLargeText);
    if (state.size() == 1 && state.contains(QStringLiteral("error")))
        m_refusedWorkspace.insert(suffix, state.value(QStringLiteral("error")).toString());
    return state;
}

bool ProjectSession::saveWorkspace(const QString& suffix, const QVariantMap& state,
                                   const QString& failureText)
{
    if (m_filePath.isEmpty())
        return false;
    QString error = m_refusedWorkspace.value(suffix);
    if (error.isEmpty() && vovezero::WorkspaceStateStore::save(m_filePath, suffix, state, &error))
        return true;
    return fail(failureText.arg(error));
}

QVariantMap ProjectSession::panelWorkspaceState() const
{
    return loadWorkspace(layoutSuffix, layoutMaxBytes,
                         QStringLiteral("Не удалось прочитать раскладку окон проекта."),
                         QStringLiteral("Файл раскладки окон слишком велик."));
}

bool ProjectSession::savePanelWorkspaceState(const QVariantMap& state)
{
    return saveWorkspace(layoutSuffix, state,
                         QStringLiteral("Не удалось сохранить раскладку окон проекта: %1"));
}

QVariantMap ProjectSession::spectrumWorkspaceState() const
{
    const QString text = QStringLiteral("Не удалось прочитать сравнения спектров.");
    return loadWorkspace(spectraSuffix, 0, text, text);
}

bool ProjectSession::saveSpectrumWorkspaceState(const QVariantMap& state)
{
    return saveWorkspace(spectraSuffix, state, QStringLiteral("Не удалось сохранить сравнения спектров: %1"));
}

QString ProjectSession::workspaceContextKey(const QString& projectPath)
{
    const QByteArray digest =
        QCryptographicHash::hash(projectPath.toCaseFolded().toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("workspace/context/") + QString::fromLatin1(digest.toHex());
}

QVariantMap ProjectSession::workspaceContext() const
{
    if (m_filePath.isEmpty())
        return {};
    const QSettings settings;
    const QByteArray bytes = settings.value(workspaceContextKey(m_filePath)).toByteArray();
    if (bytes.size() > workspaceContextMaxBytes)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    return document.isObject() ? document.object().toVariantMap() : QVariantMap();
}

bool ProjectSession::saveWorkspaceContext(const QVariantMap& state)
{
    if (m_filePath.isEmpty())
        return false;
    const QByteArray bytes = QJsonDocument(QJsonObject::fromVariantMap(state)).toJson(QJsonDocument::Compact);
    if (bytes.size() > workspaceContextMaxBytes)
        return false;
    QSettings settings;
    settings.setValue(workspaceContextKey(m_filePath), bytes);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString ProjectSession::vovezeroSettingsPath() const
{
    return m_filePath.isEmpty() ? QString()
                                : vovezero::sidecarPath(m_filePath, QStringLiteral(".vovezero.json"));
}

void ProjectSession::loadVovezeroSettings()
{
    // The project changes here; its workspace sidecars start unread.
    m_refusedWorkspace.clear();
    const bool rulesChanged = m_vovezero.load(vovezeroSettingsPath());
    emit visibleMnemonicMetricsChanged();
    emit pointThresholdsChanged();
    if (rulesChanged)
        emit trafficLightRulesChanged();
}

void ProjectSession::resetVovezeroSettings()
{
    m_refusedWorkspace.clear();
    const bool rulesChanged = m_vovezero.reset();
    emit visibleMnemonicMetricsChanged();
    emit pointThresholdsChanged();
    if (rulesChanged)
        emit trafficLightRulesChanged();
}

bool ProjectSession::writeVovezeroSettings(const QVariantMap& document, QString* error)
{
    return m_vovezero.write(vovezeroSettingsPath(), document, error);
}

bool ProjectSession::writeTrafficLightRules(const QVariantMap& rules, bool fallbackEnabled, QString* error)
{
    if (!m_vovezero.writeRules(vovezeroSettingsPath(), rules, fallbackEnabled, error))
        return false;
    emit trafficLightRulesChanged();
    return true;
}

// Writes the edited rules unless the edit was refused; the reply of the four rule operations.
QVariantMap ProjectSession::ruleReply(const QVariantMap& rules, QString error)
{
    if (error.isEmpty())
        writeTrafficLightRules(rules, m_vovezero.fallbackEnabled(), &error);
    return {{QStringLiteral("success"), error.isEmpty()}, {QStringLiteral("error"), error}};
}

QVariantMap ProjectSession::saveTrafficLightRule(const QString& tag, const QVariantMap& rule)
{
    QVariantMap rules = m_vovezero.trafficLightRules();
    const QString error = vovezero::VovezeroSettings::withRuleSaved(rules, tag, rule);
    return ruleReply(rules, error);
}

QVariantMap ProjectSession::deleteTrafficLightMetric(const QString& tag, const QString& metricKey,
                                                     const QVariantList& address)
{
    QVariantMap rules = m_vovezero.trafficLightRules();
    const QString error = vovezero::VovezeroSettings::withMetricDeleted(rules, tag, metricKey, address);
    return ruleReply(rules, error);
}

QVariantMap ProjectSession::removeTrafficLightRule(const QString& tag)
{
    QVariantMap rules = m_vovezero.trafficLightRules();
    const QString error =
        vovezero::VovezeroSettings::withRuleRemoved(rules, tag, m_vovezero.fallbackEnabled());
    return ruleReply(rules, error);
}

QVariantMap ProjectSession::clearTrafficLightRule(const QString& tag)
{
    QVariantMap rules = m_vovezero.trafficLightRules();
    const QString error = vovezero::VovezeroSettings::withRuleCleared(rules, tag);
    return ruleReply(rules, error);
}

bool ProjectSession::setPointThresholds(const QString& pointKey, const QString& metric,
                                        const QVariantMap& limits)
{
    const QUuid uuid = QUuid::fromString(pointKey);
    if (!m_project || uuid.isNull() || !m_project->pointsModel ||
        !m_project->pointsModel->getPointByUuid(uuid) ||
        !RecorderController::mnemonicMetricNames().contains(metric))
        return fail(QStringLiteral("Выберите точку и показатель."));
    QVariantMap thresholds = m_vovezero.pointThresholds();
    const QString key = uuid.toString(QUuid::WithoutBraces);
    if (const QString error = vovezero::VovezeroSettings::withPointThreshold(thresholds, key, metric, limits);
        !error.isEmpty())
        return fail(error);
    QVariantMap document = m_vovezero.document();
    document.insert(QStringLiteral("pointThresholds"), thresholds);
    QString error;
    if (!writeVovezeroSettings(document, &error))
        return fail(error);
    emit pointThresholdsChanged();
    return true;
}

bool ProjectSession::setMnemonicMetricVisible(const QString& pointKey, const QString& metric, bool visible)
{
    const QUuid uuid = QUuid::fromString(pointKey);
    if (uuid.isNull() || !RecorderController::mnemonicMetricNames().contains(metric))
        return fail(QStringLiteral("Не удалось определить точку или показатель."));
    QVariantMap shown = m_vovezero.visibleMnemonicMetrics();
    if (!vovezero::VovezeroSettings::withMetricVisible(shown, uuid.toString(QUuid::WithoutBraces), metric,
                                                       visible))
        return true;
    QVariantMap document = m_vovezero.document();
    document.remove(QStringLiteral("hiddenMnemonicMetrics"));
    document.insert(QStringLiteral("visibleMnemonicMetrics"), shown);
    QString error;
    if (!writeVovezeroSettings(document, &error))
        return fail(error);
    emit visibleMnemonicMetricsChanged();
    return true;
}

QVariantMap ProjectSession::markerStates(const QString& group) const
{
    return m_markers->states(group);
}

void ProjectSession::setMarkerState(const QString& group, const QString& key, const QVariantMap& state)
{
    m_markers->setState(group, key, state);
}

bool ProjectSession::flushMarkers()
{
    return m_markers->flush();
}

bool ProjectSession::saveMarkersEnabled() const
{
    return m_markers->saveEnabled();
}

void ProjectSession::setSaveMarkersEnabled(bool enabled)
{
    m_markers->setSaveEnabled(enabled);
}

QString ProjectSession::markerStorageError() const
{
    return m_markers->storageError();
}

void ProjectSession::loadMarkers()
{
    m_markers->load(m_filePath);
}

QString ProjectSession::markerStoragePath() const
{
    return m_markers->path();
}

bool ProjectSession::openTrendDatabase()
{
    if (!m_project || m_filePath.isEmpty())
        return false;
    QString error;
    if (m_trends.open(vovezero::sidecarPath(m_filePath, QStringLiteral(".trends.sqlite")), &error))
        return true;
    return fail(QStringLiteral("Не удалось открыть историю трендов: %1").arg(error));
}

void ProjectSession::closeTrendDatabase()
{
    m_trends.close();
}

bool ProjectSession::appendTrendSamples(const QVariantList& samples, qlonglong timeMs)
{
    if (samples.isEmpty())
        return true;
    if (!openTrendDatabase())
        return false;
    QString error;
    return m_trends.append(samples, timeMs, &error) || fail(error);
}

QVariantList ProjectSession::liveTrendHistory(const QString& series, qlonglong fromMs)
{
    if (!openTrendDatabase())
        return {};
    bool ok = false;
    QString error;
    QVariantList points = m_trends.history(series, fromMs, &ok, &error);
    if (!ok)
        fail(error);
    return points;
}

// ---- Project media, 3D model preparation and the memory caches ----

QUrl ProjectSession::projectMediaUrl(const QString& fileName) const
{
    return ProjectMediaLocator::url(m_filePath, fileName);
}

qint64 ProjectSession::projectMediaFileSize(const QString& fileName) const
{
    return ProjectMediaLocator::fileSize(m_filePath, fileName);
}

namespace {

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
    if (localFile.isEmpty() || !info.exists())
        return {};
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
    const QFileInfoList scenes =
        QDir(folder).entryInfoList({QStringLiteral("*.qml")}, QDir::Files | QDir::Hidden, QDir::Name);
    return scenes.isEmpty() ? QString() : scenes.first().absoluteFilePath();
}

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
    if (!folder.isEmpty())
        QFile::remove(folder + u'/' + readyMarker);
}

QString ProjectSession::balsamExecutable()
{
    const QString beside = QCoreApplication::applicationDirPath();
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

bool ProjectSession::prepareModel(const QString& fileName, const QString& requestId)
{
    if (!m_modelProcesses.isEmpty()) {
        const QProcess* running = m_modelProcesses.value(localModelPath(projectMediaUrl(fileName)));
        if (running && !running->property("cancelled").toBool() &&
            running->property("requestId").toString() == requestId)
            return true;
        cancelModelPreparation(QString());
        m_queuedModelFileName = fileName;
        m_queuedModelRequestId = requestId;
        emit modelPreparationQueued(fileName, requestId);
        return true;
    }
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
    m_modelProcesses.insert(QDir::cleanPath(absolute), process);
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            completeModelPreparation(process, false, process->errorString());
    });
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        const bool ok = status == QProcess::NormalExit && code == 0;
        completeModelPreparation(process, ok,
                                 ok ? QString() : QString::fromLocal8Bit(process->readAllStandardError()));
    });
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
    if (process->property("preparationComplete").toBool())
        return;
    process->setProperty("preparationComplete", true);
    const QString local = m_modelProcesses.key(process);
    m_modelProcesses.remove(local);
    const QString fileName = process->property("fileName").toString();
    const QString requestId = process->property("requestId").toString();
    process->deleteLater();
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
        QSaveFile marker(modelCacheDirectory(local) + u'/' + readyMarker);
        if (marker.open(QIODevice::WriteOnly)) {
            marker.write("ready\n");
            marker.commit();
        }
        const QString prepared = preparedModelPath(local);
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
        disconnect(process, nullptr, this, nullptr);
        process->kill();
        process->waitForFinished(1000);
    }
}

// ---------------------------------------------------------------------------
// Session UI services

bool ProjectSession::eventFilter(QObject* watched, QEvent* event)
{
    // Every event of the process passes here: the lock is tested first.
    if (!projectInteractionLocked()) {
        // Qt's quit asks every window that was ever shown to close, and a
        // single refusal cancels it: the tool windows refuse (they only hide),
        // so the quit of quitApplication ends the event loop itself.
        if (m_quitting && event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
            QCoreApplication::exit(0);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
    return vovezero::ProjectInteractionLockFilter::filterLocked(watched, event);
}

void ProjectSession::cancelProjectExecution()
{
    if (classifierBuildRunning())
        cancelClassifierModelBuild();
    if (classifierTestInteractiveRunning())
        cancelClassifierTest(m_classifier.testRequestId);
    if (m_runner && m_runner->running())
        m_runner->stop();
}

void ProjectSession::quitApplication()
{
    if (projectInteractionLocked() || classifierTestRunning())
        return;
    // Qt sends the quit event at once, and only while the application's own
    // event loop runs.
    m_quitting = true;
    QCoreApplication::quit();
    m_quitting = false;
}

bool ProjectSession::copyNotificationText(const QString& text)
{
    QClipboard* clipboard =
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard)
        return false;
    clipboard->setText(text, QClipboard::Clipboard);
    return true;
}

QString ProjectSession::clipboardText() const
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QString();
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text(QClipboard::Clipboard) : QString();
}

bool ProjectSession::showProjectDirectory()
{
    if (m_filePath.isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(m_filePath).absolutePath()));
}

QVariantMap ProjectSession::saveJsonDocument(const QUrl& file, const QVariant& value)
{
    const auto failure = [](const QString& text) {
        return QVariantMap{{QStringLiteral("success"), false}, {QStringLiteral("error"), text}};
    };
    if (!file.isLocalFile())
        return failure(QStringLiteral("Выберите локальный файл JSON."));
    QString path = file.toLocalFile();
    if (!path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
        path += QLatin1String(".json");

    // QML hands JS objects and arrays over as script values.
    const QVariant plain =
        value.metaType() == QMetaType::fromType<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
    const QJsonValue json = QJsonValue::fromVariant(plain);
    QByteArray bytes;
    if (json.isObject()) {
        bytes = QJsonDocument(json.toObject()).toJson(QJsonDocument::Indented);
    } else if (json.isArray()) {
        bytes = QJsonDocument(json.toArray()).toJson(QJsonDocument::Indented);
    } else {
        // A scalar alone: its JSON literal, taken out of a one-element array.
        const QByteArray wrapped = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Indented);
        const qsizetype first = wrapped.indexOf('[');
        const qsizetype last = wrapped.lastIndexOf(']');
        bytes = wrapped.mid(first + 1, last - first - 1).trimmed() + '\n';
    }

    // Unbuffered, so that a short write shows in the count: Qt 6.4's buffered
    // save file commits a cut file when its last flush fails.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failure(QStringLiteral("Не удалось открыть файл для записи: %1").arg(path));
    if (out.write(bytes) != bytes.size() || !out.commit())
        return failure(QStringLiteral("Не удалось сохранить JSON: %1").arg(path));
    return {{QStringLiteral("success"), true}, {QStringLiteral("path"), path}};
}

QVariantMap ProjectSession::availableWindowGeometry(QObject* object, bool preferOwner,
                                                    const QString& screenName)
{
    return vovezero::WindowGeometryService::available(object, preferOwner, screenName);
}

void ProjectSession::ensurePanelWindowVisible(QObject* object)
{
    vovezero::WindowGeometryService::ensureVisible(object);
}

QString ProjectSession::title() const
{
    return m_project ? recentTitle() : QString();
}

namespace {

using kvrd::data::mainModel::main_model_item;

QString nodeTypeText(const main_model_item* node)
{
    switch (node->nodeType) {
    case kvrd::customTypes::group:
        return QStringLiteral("Группа");
    case kvrd::customTypes::object:
        return QStringLiteral("Объект");
    case kvrd::customTypes::point:
        return QStringLiteral("Точка");
    }
    return QStringLiteral("Узел");
}

void appendHierarchy(main_model_item* node, int depth, QVariantList& out)
{
    const bool point = node->nodeType == kvrd::customTypes::point;
    out.append(QVariantMap{{QStringLiteral("name"), node->text()},
                           {QStringLiteral("uuid"), node->uuid.toString(QUuid::WithoutBraces)},
                           {QStringLiteral("depth"), depth},
                           {QStringLiteral("nodeType"), nodeTypeText(node)},
                           {QStringLiteral("scriptName"), point ? node->scriptName : QString()}});
    for (int row = 0; row < node->rowCount(); ++row) {
        if (main_model_item* child = node->childNode(row))
            appendHierarchy(child, depth + 1, out);
    }
}

main_model_item* findNode(main_model_item* node, const QUuid& uuid)
{
    if (node->uuid == uuid)
        return node;
    for (int row = 0; row < node->rowCount(); ++row) {
        if (main_model_item* child = node->childNode(row)) {
            if (main_model_item* found = findNode(child, uuid))
                return found;
        }
    }
    return nullptr;
}

main_model_item* topNode(const kvrd::data::mainModel::main_model* model, int row)
{
    return dynamic_cast<main_model_item*>(model->item(row, 0));
}

} // namespace

QVariantList ProjectSession::hierarchy() const
{
    QVariantList out;
    if (!m_project || !m_project->mainModel)
        return out;
    for (int row = 0; row < m_project->mainModel->rowCount(); ++row) {
        if (main_model_item* node = topNode(m_project->mainModel, row))
            appendHierarchy(node, 0, out);
    }
    return out;
}

int ProjectSession::rootCount() const
{
    return m_project && m_project->mainModel ? m_project->mainModel->rowCount() : 0;
}

int ProjectSession::pointCount() const
{
    return m_project && m_project->pointsModel ? m_project->pointsModel->rowCount() : 0;
}

int ProjectSession::deviceCount() const
{
    return m_project && m_project->devicesModel ? m_project->devicesModel->rowCount() : 0;
}

QString ProjectSession::selectedNodeUuid() const
{
    const main_model_item* node = m_bridge ? m_bridge->node() : nullptr;
    return node ? node->uuid.toString(QUuid::WithoutBraces) : QString();
}

QString ProjectSession::selectedNodeName() const
{
    const main_model_item* node = m_bridge ? m_bridge->node() : nullptr;
    return node ? node->text() : QString();
}

bool ProjectSession::selectNode(const QString& uuid)
{
    if (projectInteractionLocked() || classifierTestRunning() || !m_project || !m_project->mainModel)
        return false;
    const QUuid wanted = QUuid::fromString(uuid);
    if (wanted.isNull())
        return false;
    for (int row = 0; row < m_project->mainModel->rowCount(); ++row) {
        main_model_item* top = topNode(m_project->mainModel, row);
        if (main_model_item* found = top ? findNode(top, wanted) : nullptr)
            return m_bridge->activateNode(found);
    }
    return false;
}

bool ProjectSession::startRoutePointDrag(QObject* sourceItem, const QString& nodeKey)
{
    auto* item = qobject_cast<QQuickItem*>(sourceItem);
    QQuickWindow* window = item ? item->window() : nullptr;
    if (!window || !m_project || nodeKey.isEmpty())
        return false;
    QPointer<QDrag> drag = new QDrag(window);
    drag->setMimeData(vovezero::RouteNodeDrag::mimeData(m_filePath, nodeKey));
    const QPixmap cursor = vovezero::RouteNodeDrag::cursor();
    drag->setDragCursor(cursor, Qt::CopyAction);
    drag->setDragCursor(cursor, Qt::IgnoreAction);
    // The drag runs a nested event loop until the drop ends.
    const Qt::DropAction action = drag->exec(Qt::CopyAction, Qt::CopyAction);
    if (drag)
        drag->deleteLater();
    return action == Qt::CopyAction;
}

// --- diagnostic script files and block library ---
#include "diagnostics/diagnostic_block_library.h"
#include "diagnostics/diagnostic_script_files.h"

QVariantMap ProjectSession::saveDiagnosticScript(const QString& fileName, const QString& source,
                                                 bool overwrite)
{
    const QVariantMap reply =
        DiagnosticScriptFiles::saveToProject(m_project ? m_filePath : QString(), fileName, source, overwrite);
    if (reply.value(QStringLiteral("success")).toBool())
        m_runner->refreshScripts();
    return reply;
}

QVariantMap ProjectSession::saveDiagnosticScriptToFolder(const QUrl& folder, const QString& fileName,
                                                         const QString& source, bool overwrite)
{
    const QVariantMap reply = DiagnosticScriptFiles::saveToFolder(folder, fileName, source, overwrite);
    if (m_project && reply.value(QStringLiteral("success")).toBool())
        m_runner->refreshScripts();
    return reply;
}

QVariantMap ProjectSession::loadDiagnosticScriptModel(const QString& fileName) const
{
    const bool open = m_project && !m_filePath.isEmpty();
    return DiagnosticScriptFiles::loadByName(open ? m_project->getScriptsPath() : QString(), fileName);
}

QVariantMap ProjectSession::loadDiagnosticScriptModelFile(const QUrl& file) const
{
    return DiagnosticScriptFiles::loadFile(file);
}

QVariantMap ProjectSession::loadDiagnosticScriptModelPath(const QString& path, const QString& fileName) const
{
    return DiagnosticScriptFiles::loadModel(path, fileName);
}

QVariantMap ProjectSession::diagnosticBlockLibrary() const
{
    return DiagnosticBlockLibrary(m_filePath).list();
}

QVariantMap ProjectSession::saveDiagnosticBlock(const QVariantMap& block, const QString& scope,
                                                bool overwrite)
{
    return DiagnosticBlockLibrary(m_filePath).save(block, scope, overwrite);
}

QVariantMap ProjectSession::removeDiagnosticBlock(const QString& id, const QString& scope)
{
    return DiagnosticBlockLibrary(m_filePath).remove(id, scope);
}
// --- end diagnostic script files and block library ---
// --- classifier CSV ---
QVariantMap ProjectSession::inspectClassifierCsv(const QString& file, bool previewOnly) const
{
    return vovezero::classifier::inspectClassifierCsv(file, previewOnly);
}

QVariantMap ProjectSession::classifierCsvChart(const QString& file, const QVariantList& columnIndexes,
                                               int maxPoints) const
{
    return vovezero::classifier::classifierCsvChart(file, columnIndexes, maxPoints);
}
// --- end classifier CSV ---
// --- device exchange ---
void ProjectSession::markDirty()
{
    if (!m_dirty) {
        m_dirty = true;
        emit dirtyChanged();
    }
}

void ProjectSession::notifyProjectChanged()
{
    emit projectChanged();
}
// --- end device exchange ---
