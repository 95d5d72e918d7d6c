#pragma once

// The program's root controller: it owns the open project and every other
// controller, checks, opens, closes and saves projects and keeps the
// unsaved-changes flag. Published to the UI as "projectSession"; its result
// bridge as "kvrd".
//
// Children, created in this order with the session as parent: the result
// bridge, the diagnostic runner, the recorder controller, the task pool, the
// project maintenance, the project editor, the classifier capture. The
// recorder, the maintenance and the editor see the session only as their
// ProjectHost and are handed the children made before them; the editor goes
// to the recorder and the maintenance right after it is made.
//
// The open project belongs to the session alone. The bridge, the runner and
// the recorder borrow it through setProject(); before it is replaced or
// destroyed they are handed null (recorder, runner, bridge), and afterwards
// the new project (bridge, runner, recorder).
//
// Unsaved changes: a controller that changes the project in memory calls
// markProjectChanged(), which sets `dirty`, emits dirtyChanged() only when it
// was clear, then projectChanged(). Only a successful load, save or close
// clears the flag, and they always emit dirtyChanged().
//
// An asynchronous open runs in two stages: the file check as a listed job of
// the task pool (cancellable), then, 80 ms after a passed check and only when
// the checked files are unchanged, the load on the GUI thread. Every new open
// and every cancel bumps the open generation; a completion or a delayed load
// that carries an older one is dropped. A started open ends with exactly one
// openingFinished(), except when the session is destroyed first.
//
// Threads. The session and its children live on the GUI thread and all its
// members run there; only the open check runs on the task pool, on its own
// copies and the shared cancel flag.
//
// Lifecycle failures are reported through fail(), which sets `errorMessage`,
// always emits errorChanged() and returns false. The session never saves the
// project on its own, also not when it is destroyed.

#include "vovezero/classifier/result_archive.h"
#include "vovezero/recorder/live_trend_database.h"
#include "vovezero/session/project_host.h"
#include "vovezero/session/project_open_check.h"
#include "vovezero/startup/vovezero_settings.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>

class BackgroundTasks;
class QJsonObject;
template <typename T>
class QFutureWatcher;
class QProcess;
class QTimer;
class ClassifierCapture;
class DiagnosticRunner;
class KvrdBridge;
class ProjectEditor;
class ProjectMaintenance;
class RecorderController;

namespace vovezero {
class MarkerStateStore;
}

namespace kvrd::data {
class project;
}

class ProjectSession : public QObject, public ProjectHost
{
    Q_OBJECT
    Q_PROPERTY(bool loaded READ loaded NOTIFY projectChanged)
    Q_PROPERTY(QString filePath READ filePath NOTIFY projectChanged)
    Q_PROPERTY(bool dirty READ dirty NOTIFY dirtyChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorChanged)
    Q_PROPERTY(QObject* editor READ editorObject CONSTANT)
    Q_PROPERTY(QObject* diagnosticRunner READ diagnosticRunnerObject CONSTANT)
    Q_PROPERTY(QObject* recorder READ recorderObject CONSTANT)
    Q_PROPERTY(QObject* classifierCapture READ classifierCaptureObject CONSTANT)
    Q_PROPERTY(QObject* backgroundTasks READ backgroundTasksObject CONSTANT)
    Q_PROPERTY(QObject* maintenance READ maintenanceObject CONSTANT)

    Q_PROPERTY(bool opening READ opening NOTIFY openingChanged)
    Q_PROPERTY(bool openingCancellable READ openingCancellable NOTIFY openingChanged)
    Q_PROPERTY(QString openingMessage READ openingMessage NOTIFY openingChanged)

    Q_PROPERTY(
        bool projectInteractionLocked READ projectInteractionLocked NOTIFY projectInteractionLockedChanged)

    Q_PROPERTY(bool classifierBuildRunning READ classifierBuildRunning NOTIFY classifierBuildRunningChanged)
    Q_PROPERTY(bool classifierTestRunning READ classifierTestRunning NOTIFY classifierTestRunningChanged)
    Q_PROPERTY(bool classifierTestInteractiveRunning READ classifierTestInteractiveRunning NOTIFY
                   classifierTestRunningChanged)
    Q_PROPERTY(QString classifierMonitorStatus READ classifierMonitorStatus NOTIFY classifierMonitorChanged)

public:
    explicit ProjectSession(QObject* parent = nullptr);
    ~ProjectSession() override;

    KvrdBridge* qmlBridge() const { return m_bridge; }
    DiagnosticRunner* diagnosticRunner() const { return m_runner; }
    RecorderController* recorder() const { return m_recorder; }
    BackgroundTasks* backgroundTasks() const { return m_tasks; }
    ProjectMaintenance* maintenance() const { return m_maintenance; }
    ProjectEditor* editor() const { return m_editor; }
    ClassifierCapture* classifierCapture() const { return m_capture; }

    // The open project, borrowed; null when none.
    kvrd::data::project* project() const override { return m_project.get(); }

    bool loaded() const override { return m_project != nullptr; }
    QString filePath() const override { return m_filePath; }
    bool dirty() const override { return m_dirty; }
    QString errorMessage() const override { return m_errorMessage; }
    bool opening() const override { return m_opening; }
    bool openingCancellable() const { return m_opening && m_openingCancellable; }
    QString openingMessage() const { return m_openingMessage; }

    // A diagnostic run, a classifier build or a foreground classifier test.
    bool projectInteractionLocked() const;

    bool classifierBuildRunning() const override { return m_classifier.buildRunning; }
    bool classifierTestRunning() const override { return !m_classifier.testRequestId.isEmpty(); }
    bool classifierTestInteractiveRunning() const
    {
        return classifierTestRunning() && !m_classifier.testBackground;
    }
    QString classifierMonitorStatus() const { return m_classifier.monitorStatus; }

    // Stores the text, emits errorChanged() and answers false.
    bool fail(const QString& text);
    void clearError();
    // The unsaved-changes convention for every controller that edits the project.
    void markProjectChanged() override;

    // Opening.
    Q_INVOKABLE bool requestOpenPath(const QString& path) override;
    Q_INVOKABLE bool requestOpenProject(const QUrl& url);
    Q_INVOKABLE void cancelOpening();
    Q_INVOKABLE bool openProject(const QUrl& url);
    Q_INVOKABLE bool openRecentProject(const QString& path);
    // Synchronous check and load in the calling thread (the self-check).
    bool openPath(const QString& path);
    // The load stage; `path` is the checked canonical project file.
    bool loadCheckedProject(const QString& path);
    // Makes `next` (loaded) the open project under `path`: the announcement,
    // the controllers handed null, the old project destroyed, the new state,
    // the controllers handed the new project, the flag cleared and the change
    // announced. The load stage and the editor's creation of a project share it;
    // a created project (`created`) stays dirty and out of the recent list
    // until its first save.
    bool installProject(std::unique_ptr<kvrd::data::project> next, const QString& path,
                        bool created = false) override;
    void finishOpening(bool ok);

    // Closing and saving.
    Q_INVOKABLE void closeProject() override;
    Q_INVOKABLE bool saveProject() override;
    Q_INVOKABLE bool openProjectInNewWindow(const QUrl& url);

    // The recent list: the open project becomes the last opened project and
    // the head of `recentProjects`; at start the last project is reopened.
    void rememberCurrentProject() override;
    bool restoreLastProject();

    // Classifier jobs.
    Q_INVOKABLE void cancelClassifierModelBuild();
    Q_INVOKABLE void cancelClassifierTest(const QString& requestId);
    Q_INVOKABLE void stopClassifierMonitoring();

    // The executable started as a second instance; the program's own by default.
    void setInstanceProgram(const QString& program) { m_instanceProgram = program; }

    // Test seam of the classifier jobs: a build runs; a test runs under a
    // request id (empty: none), in the background or in the foreground.
    void setTestClassifierJobs(bool buildRunning, const QString& testRequestId, bool testBackground);

signals:
    void dirtyChanged();
    void projectAboutToChange();
    void projectChanged();
    void errorChanged();
    void openingChanged();
    void openingFinished(bool success);
    void projectInteractionLockedChanged();
    void selectionChanged();
    void classifierBuildRunningChanged();
    void classifierTestRunningChanged();
    void classifierMonitorChanged();
    // Progress and ends of the classifier's model build and test; the build
    // and test jobs emit them, the execution window and the classifier page
    // follow them.
    void classifierBuildProgress(int percent);
    void classifierBuildFinished(const QVariantMap& response);
    void classifierTestHistoryChanged();
    void classifierTestEstimate(const QString& requestId, int remainingSeconds);
    void classifierTestProgress(const QString& requestId, int percent);
    void classifierTestFinished(const QString& requestId, const QVariantMap& response);

private:
    struct ClassifierJobs
    {
        bool buildRunning = false;
        QString testRequestId;
        bool testBackground = false;
        bool monitoring = false;
        QString monitorStatus;
    };

    QObject* editorObject() const;
    QObject* diagnosticRunnerObject() const;
    QObject* recorderObject() const;
    QObject* classifierCaptureObject() const;
    QObject* backgroundTasksObject() const;
    QObject* maintenanceObject() const;

    // The busy checks shared by opening and closing; true when refused.
    bool refusedBusy();
    bool refusedToOpen(const QString& path);
    void checkFinished(const vovezero::ProjectOpenCheck& result, quint64 generation);
    void loadStep(const vovezero::ProjectOpenCheck& result, quint64 generation);
    void handToControllers(kvrd::data::project* project);
    void onRecorderStateChanged();
    void onProjectAboutToChange();

    KvrdBridge* m_bridge = nullptr;
    DiagnosticRunner* m_runner = nullptr;
    RecorderController* m_recorder = nullptr;
    BackgroundTasks* m_tasks = nullptr;
    ProjectMaintenance* m_maintenance = nullptr;
    ProjectEditor* m_editor = nullptr;
    ClassifierCapture* m_capture = nullptr;

    std::unique_ptr<kvrd::data::project> m_project;
    QString m_filePath;
    bool m_dirty = false;
    QString m_errorMessage;
    bool m_opening = false;
    bool m_openingCancellable = false;
    // quitApplication() is asking the application to quit.
    bool m_quitting = false;
    QString m_openingMessage;
    quint64 m_openGeneration = 0;
    std::shared_ptr<std::atomic<bool>> m_openCancelFlag;
    ClassifierJobs m_classifier;
    QString m_instanceProgram;

    // ---- Recordings of a point: metadata, re-read, rescan, deletion, import and inspection ----
public:
    // A record reference is a map with "pointUUID", "recordUUID", "recordOptions"
    // ("recordFileName" as the fallback) and, for deleteRecord, "objectUUID".
    // Map answers are {"success": false, "error": text} on failure.
    Q_INVOKABLE QVariantMap recordMetadata(const QVariantMap& reference);
    Q_INVOKABLE QVariantMap updateRecordMetadata(const QVariantMap& reference, const QVariantMap& values);
    Q_INVOKABLE QVariantMap refreshRecordMetadata(const QVariantMap& reference);
    Q_INVOKABLE QVariantMap refreshPointRecords(const QString& pointUuid);
    Q_INVOKABLE QVariantMap deleteRecord(const QVariantMap& reference);
    Q_INVOKABLE QVariantMap deletePointRecords(const QString& pointUuid);
    Q_INVOKABLE bool showRecordDirectory(const QVariantMap& reference);
    Q_INVOKABLE QVariantMap inspectRecordFile(const QUrl& file);
    Q_INVOKABLE QVariantMap importRecordFiles(const QString& pointUuid, const QVariantList& files,
                                              bool copyIntoProject, const QVariantMap& values = {});
    Q_INVOKABLE QVariantMap importRecordFolder(const QString& pointUuid, const QUrl& folder,
                                               bool copyIntoProject, bool recursive = false);
    // After recordings of a point changed: the unsaved-changes flag, then
    // recordCollectionChanged (UUID without braces) and projectChanged.
    void announceRecordChange(const QString& pointUuid) override;
    void notifyRecordCollectionChanged(const QString& pointUuid) override;
    void notifyMemoryCachesCleared() override;

signals:
    void recordCollectionChanged(const QString& pointUuid);

private:
    // Session stores and project sidecars.
    Q_PROPERTY(QVariantList recentProjects READ recentProjects NOTIFY recentProjectsChanged)
    Q_PROPERTY(QVariantMap trafficLightRules READ trafficLightRules NOTIFY trafficLightRulesChanged)
    Q_PROPERTY(bool trafficLightKvrdFallbackEnabled READ trafficLightKvrdFallbackEnabled NOTIFY
                   trafficLightRulesChanged)
    Q_PROPERTY(QVariantMap pointThresholds READ pointThresholds NOTIFY pointThresholdsChanged)
    Q_PROPERTY(
        QVariantMap visibleMnemonicMetrics READ visibleMnemonicMetrics NOTIFY visibleMnemonicMetricsChanged)
    Q_PROPERTY(bool saveMarkersEnabled READ saveMarkersEnabled WRITE setSaveMarkersEnabled NOTIFY
                   saveMarkersEnabledChanged)
    Q_PROPERTY(QString markerStorageError READ markerStorageError NOTIFY markerStorageErrorChanged)

public:
    // The recent list (newest first, at most 8) and the last opened project,
    // kept in the application settings. A settings failure is logged; the
    // list in memory stays.
    QVariantList recentProjects() const { return m_recentProjects; }
    Q_INVOKABLE void storeRecentProjects();
    Q_INVOKABLE void clearRecentProjects();
    // True when an entry's project file is gone (moved or deleted), so that
    // the history says so before the user picks it; asked when it opens.
    Q_INVOKABLE bool recentProjectMissing(const QString& path) const;

    // The panel layout (".layout.json") and the spectrum comparisons
    // (".spectra.json") beside the project file, and the workspace context in
    // the application settings under a key made from the case-folded path.
    // A sidecar that read as bad is not overwritten while its project is open.
    Q_INVOKABLE QVariantMap panelWorkspaceState() const;
    Q_INVOKABLE bool savePanelWorkspaceState(const QVariantMap& state);
    Q_INVOKABLE QVariantMap spectrumWorkspaceState() const;
    Q_INVOKABLE bool saveSpectrumWorkspaceState(const QVariantMap& state);
    Q_INVOKABLE QVariantMap workspaceContext() const;
    Q_INVOKABLE bool saveWorkspaceContext(const QVariantMap& state);
    // "workspace/context/" and the SHA-256 of the case-folded UTF-8 path.
    static QString workspaceContextKey(const QString& projectPath);

    // The vovezero settings of the open project (".vovezero.json"). The four
    // rule operations answer {"success", "error"} and never set errorMessage.
    QVariantMap trafficLightRules() const { return m_vovezero.trafficLightRules(); }
    bool trafficLightKvrdFallbackEnabled() const { return m_vovezero.fallbackEnabled(); }
    QVariantMap pointThresholds() const { return m_vovezero.pointThresholds(); }
    QVariantMap visibleMnemonicMetrics() const { return m_vovezero.visibleMnemonicMetrics(); }
    Q_INVOKABLE QVariantMap saveTrafficLightRule(const QString& tag, const QVariantMap& rule);
    Q_INVOKABLE QVariantMap deleteTrafficLightMetric(const QString& tag, const QString& metricKey,
                                                     const QVariantList& address);
    Q_INVOKABLE QVariantMap removeTrafficLightRule(const QString& tag);
    Q_INVOKABLE QVariantMap clearTrafficLightRule(const QString& tag);
    Q_INVOKABLE bool setPointThresholds(const QString& pointKey, const QString& metric,
                                        const QVariantMap& limits);
    Q_INVOKABLE bool setMnemonicMetricVisible(const QString& pointKey, const QString& metric, bool visible);
    void loadVovezeroSettings();
    bool writeVovezeroSettings(const QVariantMap& document, QString* error) override;
    bool writeTrafficLightRules(const QVariantMap& rules, bool fallbackEnabled, QString* error);
    QString vovezeroSettingsPath() const;
    // The whole document as last read or written; changed only through writeVovezeroSettings.
    const QVariantMap& vovezeroSettings() const override { return m_vovezero.document(); }

    // The marker states of the open project (".markers.json"), flushed 750 ms
    // after the last change, on quit, before another open, on close, after a
    // save and when the session goes.
    Q_INVOKABLE QVariantMap markerStates(const QString& group) const;
    Q_INVOKABLE void setMarkerState(const QString& group, const QString& key, const QVariantMap& state);
    Q_INVOKABLE bool flushMarkers();
    bool saveMarkersEnabled() const;
    void setSaveMarkersEnabled(bool enabled);
    QString markerStorageError() const;
    void loadMarkers();
    QString markerStoragePath() const;
    vovezero::MarkerStateStore* markerStore() const { return m_markers; }

    // The live trends of the open project (".trends.sqlite"), opened on first
    // use and closed whenever the project changes and when the session goes.
    Q_INVOKABLE bool appendTrendSamples(const QVariantList& samples, qlonglong timeMs);
    Q_INVOKABLE QVariantList liveTrendHistory(const QString& series, qlonglong fromMs);
    bool openTrendDatabase();
    void closeTrendDatabase();

signals:
    void recentProjectsChanged();
    void trafficLightRulesChanged();
    void pointThresholdsChanged();
    void visibleMnemonicMetricsChanged();
    void saveMarkersEnabledChanged();
    void markerStorageErrorChanged();
    void markerStateChanged(const QString& group, const QString& key, const QVariantMap& state);

private:
    // The open project's title, trimmed, or the file's base name.
    QString recentTitle() const;
    QVariantMap ruleReply(const QVariantMap& rules, QString error);
    void resetVovezeroSettings();
    QVariantMap loadWorkspace(const QString& suffix, qint64 maxBytes, const QString& invalidText,
                              const QString& tooLargeText) const;
    bool saveWorkspace(const QString& suffix, const QVariantMap& state, const QString& failureText);

    QVariantList m_recentProjects;
    // Workspace sidecars of the open project that read as bad: suffix to the reason.
    mutable QHash<QString, QString> m_refusedWorkspace;
    vovezero::VovezeroSettings m_vovezero;
    vovezero::MarkerStateStore* m_markers = nullptr;
    vovezero::LiveTrendDatabase m_trends;
    // End of the session stores and project sidecars.

    // ---- Project media, 3D model preparation and the memory caches ----
public:
    // URL of a project media file, empty when the name is refused.
    Q_INVOKABLE QUrl projectMediaUrl(const QString& fileName) const;
    // Size in bytes, -1 when there is no such file.
    Q_INVOKABLE qint64 projectMediaFileSize(const QString& fileName) const;

    // A 3D model is converted once by Qt's balsam into the cache folder of its
    // version (path, size, time); one preparation runs at a time and one
    // request can wait behind it. Every folder looked up or prepared is
    // protected from cache cleanup until the project closes.
    Q_PROPERTY(bool quick3DAvailable READ quick3DAvailable CONSTANT)
    bool quick3DAvailable() const;
    Q_INVOKABLE QUrl preparedModelUrl(const QString& fileName);
    // True when started, queued, already running or answered at once.
    Q_INVOKABLE bool prepareModel(const QString& fileName, const QString& requestId = QString());
    // One request, or every one when the id is empty.
    Q_INVOKABLE void cancelModelPreparation(const QString& requestId = QString());
    Q_INVOKABLE void invalidatePreparedModel(const QString& fileName);

    // Empty when the file does not exist.
    static QString modelCacheDirectory(const QString& localFile);
    // The prepared scene file of the model's current version, or empty.
    QString preparedModelPath(const QString& localFile);
    static QString balsamExecutable();

signals:
    void memoryCachesCleared();
    void modelPreparationStarted(const QString& fileName, const QString& requestId);
    void modelPreparationQueued(const QString& fileName, const QString& requestId);
    void modelPreparationFinished(const QString& fileName, const QUrl& source, const QString& requestId);
    void modelPreparationFailed(const QString& fileName, const QString& message, const QString& requestId);
    void modelPreparationCancelled(const QString& fileName, const QString& requestId);

private:
    void completeModelPreparation(QProcess* process, bool success, const QString& failure);
    void killModelPreparations();

    // Running preparations by the model file's clean absolute path.
    QHash<QString, QProcess*> m_modelProcesses;
    QString m_queuedModelFileName;
    QString m_queuedModelRequestId;
    // End of project media and 3D model preparation.

private:
    // Session UI services: the project interaction lock's event filter,
    // stopping and quitting, clipboard, the project folder, JSON documents
    // chosen by the UI, the window-geometry forwarders and the title.
    Q_PROPERTY(QString title READ title NOTIFY projectChanged)
    Q_PROPERTY(QVariantList hierarchy READ hierarchy NOTIFY projectChanged)
    Q_PROPERTY(int rootCount READ rootCount NOTIFY projectChanged)
    Q_PROPERTY(int pointCount READ pointCount NOTIFY projectChanged)
    Q_PROPERTY(int deviceCount READ deviceCount NOTIFY projectChanged)
    Q_PROPERTY(QString selectedNodeUuid READ selectedNodeUuid NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedNodeName READ selectedNodeName NOTIFY selectionChanged)

public:
    // The lock on the events of every window (installed on the application).
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Stops each thing that locks the project: the classifier build, the
    // foreground classifier test, the diagnostic run.
    Q_INVOKABLE void cancelProjectExecution();
    // Quits the event loop unless the lock is on or a classifier test runs,
    // whatever tool windows were shown (see eventFilter).
    Q_INVOKABLE void quitApplication();

    Q_INVOKABLE bool copyNotificationText(const QString& text);
    Q_INVOKABLE QString clipboardText() const;
    // Hands the project's folder to the desktop.
    Q_INVOKABLE bool showProjectDirectory();
    // Writes `value` (a QML value, a JSON scalar included) to a local ".json"
    // file atomically: {"success", "path"} or {"success": false, "error"}.
    Q_INVOKABLE QVariantMap saveJsonDocument(const QUrl& file, const QVariant& value);

    Q_INVOKABLE QVariantMap availableWindowGeometry(QObject* object, bool preferOwner = false,
                                                    const QString& screenName = QString());
    Q_INVOKABLE void ensurePanelWindowVisible(QObject* object);

    // Empty without a project; else the trimmed title or the file's base name.
    QString title() const;

    // The flattened object tree in pre-order: name, uuid, depth, nodeType, scriptName.
    QVariantList hierarchy() const;
    int rootCount() const;
    int pointCount() const;
    int deviceCount() const;

    // The selection is the bridge's active node.
    QString selectedNodeUuid() const;
    QString selectedNodeName() const;
    // Makes the tree node with that UUID (braced or not) the active node;
    // false while locked, while a classifier test runs, without a project or
    // when no node has it.
    Q_INVOKABLE bool selectNode(const QString& uuid);

    // Drags the route node `nodeKey` from `sourceItem` (a Quick item in a
    // window) modally; true when it was dropped as a copy.
    Q_INVOKABLE bool startRoutePointDrag(QObject* sourceItem, const QString& nodeKey);
    // End of the session UI services.

    // --- diagnostic script files and block library ---
public:
    // Builder scripts in the open project's "scripts" folder or a chosen
    // local folder, and the builder model read back from a script
    // (DiagnosticScriptFiles); the megablock library of the project and of
    // the user (DiagnosticBlockLibrary). Each answers a reply map and never
    // throws; a successful script save refreshes the runner's script list
    // (into a chosen folder only while a project is open).
    Q_INVOKABLE QVariantMap saveDiagnosticScript(const QString& fileName, const QString& source,
                                                 bool overwrite = false);
    Q_INVOKABLE QVariantMap loadDiagnosticScriptModel(const QString& fileName) const;
    Q_INVOKABLE QVariantMap loadDiagnosticScriptModelFile(const QUrl& file) const;
    Q_INVOKABLE QVariantMap saveDiagnosticScriptToFolder(const QUrl& folder, const QString& fileName,
                                                         const QString& source, bool overwrite = false);
    Q_INVOKABLE QVariantMap diagnosticBlockLibrary() const;
    Q_INVOKABLE QVariantMap saveDiagnosticBlock(const QVariantMap& block, const QString& scope,
                                                bool overwrite = false);
    Q_INVOKABLE QVariantMap removeDiagnosticBlock(const QString& id, const QString& scope);
    QVariantMap loadDiagnosticScriptModelPath(const QString& path, const QString& fileName) const;
    // --- end diagnostic script files and block library ---
    // --- classifier CSV ---
public:
    // What a classifier CSV file (path or local file URL) holds: structure,
    // column statistics and preview (previewOnly: the first 32 data rows).
    Q_INVOKABLE QVariantMap inspectClassifierCsv(const QString& file, bool previewOnly = false) const;
    // A chart of the chosen columns over the whole file, at most
    // min(maxPoints, 5000) samples per list (never below 100 or one bucket).
    Q_INVOKABLE QVariantMap classifierCsvChart(const QString& file, const QVariantList& columnIndexes,
                                               int maxPoints = 1200) const;
    // --- end classifier CSV ---
    // --- classifier settings and monitoring ---
public:
    Q_PROPERTY(bool classifierMonitoringAvailable READ classifierMonitoringAvailable CONSTANT)
    Q_PROPERTY(
        QString classifierMonitoringUnavailableReason READ classifierMonitoringUnavailableReason CONSTANT)

    // A point's classifier settings, for the object node or one of its point
    // nodes. Replies are maps; a failure is {success: false, error: text}.
    Q_INVOKABLE QVariantMap classifierSettings(QObject* targetNode);
    // The parameter table; drops the model and switches classification off.
    Q_INVOKABLE QVariantMap saveClassifierSettings(QObject* targetNode, const QVariantMap& settings);
    // The training CSV (copied into the project), its columns and row ranges;
    // drops the model and switches classification off.
    Q_INVOKABLE QVariantMap saveClassifierTrainingSource(QObject* targetNode, const QVariantMap& settings);
    // Classification of records on or off, the result paths and the script.
    Q_INVOKABLE QVariantMap saveClassifierApplication(QObject* targetNode, const QVariantMap& settings);

    // Automatic CSV monitoring is switched off: these answer so and store nothing.
    bool classifierMonitoringAvailable() const { return false; }
    QString classifierMonitoringUnavailableReason() const;
    Q_INVOKABLE QVariantMap saveClassifierMonitoring(QObject* targetNode, const QVariantMap& settings);
    Q_INVOKABLE QVariantMap runClassifierMonitoring(QObject* targetNode);

    // The model build of a point on the task pool: {success: true} when
    // started; the outcome comes with classifierBuildFinished.
    Q_INVOKABLE QVariantMap startClassifierModelBuild(QObject* targetNode);
    // The same computation on the calling thread, stored as by the build.
    Q_INVOKABLE QVariantMap buildClassifierModel(QObject* targetNode);
    // Stores a successful build reply in the point's settings when they still
    // equal `expectedSettings`, and saves the project; answers the final reply.
    QVariantMap saveBuiltClassifierModel(QObject* point, const QString& expectedSettings,
                                         const QVariantMap& reply);

public slots:
    void pollClassifierMonitoring();

private:
    // The common store of the parameter and training source saves: the entry
    // rewritten, the project marked changed and saved, rolled back on failure.
    QVariantMap storeClassifierSettings(QObject* targetNode, const QJsonObject& base);
    QTimer* classifierMonitorTimer();
    QTimer* m_classifierMonitorTimer = nullptr;
    // The running build's watcher; null when none runs.
    QFutureWatcher<QVariantMap>* classifierBuildWatcher = nullptr;
    // --- end classifier settings and monitoring ---
    // --- device exchange ---
public:
    // Sets the unsaved-changes flag, emitting dirtyChanged() only when it was
    // clear; no projectChanged() (the device import emits it once at its end).
    void markDirty() override;
    void notifyProjectChanged() override;
    // --- end device exchange ---
    // --- classifier CSV test and result archive ---
public:
    // Accepts a foreground CSV test of the point's model over a snapshot copy
    // of `file` (path or file URL): {success: true, requestId} at once, the
    // outcome through classifierTestFinished; a refusal is {success: false,
    // error}. `columnIndexes` are CSV field indexes (>= 1), one per parameter;
    // `ranges` the test row ranges (empty: the whole file).
    Q_INVOKABLE QVariantMap testClassifierModel(QObject* targetNode, const QString& file,
                                                const QVariantList& columnIndexes, const QString& tag,
                                                const QString& delimiter, bool background = false,
                                                const QVariantList& ranges = {});

    // The results folder of the node's object: <base>/<object UUID>, with the
    // settings' "classifier_results_directory" as base, else the folder
    // "<project base name>.classifier-results" beside the project file. Empty
    // without a project file or an owning object.
    QString classifierResultsDirectory(QObject* targetNode) const;
    // That folder first, then the settings' "classifier_previous_result_directories".
    QStringList classifierResultsDirectories(QObject* targetNode) const;
    // The archived tests of the node's object (of its point, when it resolves
    // to one), newest first: {success, entries, warning}.
    Q_INVOKABLE QVariantMap classifierTestHistory(QObject* targetNode);
    // One archived result with its plots: {success, result} or {success: false, error}.
    Q_INVOKABLE QVariantMap loadClassifierTestResult(QObject* targetNode, const QString& resultId);
    // The owner's point with that UUID, or its only point for an empty or
    // non-UUID text; null otherwise.
    Q_INVOKABLE QObject* classifierResultPoint(QObject* targetNode, const QString& pointUuid);

    // Test seams: afterSnapshotCopy runs on the GUI thread between the copy of
    // the test file and the second look at it; afterArchiveWritten on the
    // worker right after the data file was written; archiveDataLimit is the
    // largest data file the test writes.
    struct ClassifierTestHooks
    {
        std::function<void()> afterSnapshotCopy;
        std::function<void()> afterArchiveWritten;
        qint64 archiveDataLimit = vovezero::classifier::archiveDataSizeLimit;
    };
    void setClassifierTestHooks(const ClassifierTestHooks& hooks) { m_classifierTestHooks = hooks; }

private:
    struct ClassifierTestRequest;
    // Accepting checks 7 to 9: the file's size and time and the snapshot copy.
    QString snapshotClassifierTestFile(const QString& path, ClassifierTestRequest& request);
    // Check 12: the test source stored in the point's settings and saved.
    QString storeClassifierTestSource(QObject* point, const ClassifierTestRequest& request);
    void startClassifierTest(ClassifierTestRequest& request);
    void finishClassifierTest(QFutureWatcher<QVariantMap>* watcher, const ClassifierTestRequest& request);
    // The settings that place the folders: the point's, else the object's whole options.
    QJsonObject classifierFolderSettings(QObject* targetNode) const;

    // The running test's watcher; null when none runs.
    QFutureWatcher<QVariantMap>* classifierTestWatcher = nullptr;
    ClassifierTestHooks m_classifierTestHooks;
    // --- end classifier CSV test and result archive ---
};
