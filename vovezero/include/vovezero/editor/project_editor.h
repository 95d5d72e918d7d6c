#pragma once

// The project editor: the one controller through which the UI changes the
// open project's object tree, points, devices and properties, creates
// projects and exchanges routes and recordings with a mobile route
// recorder's folder. Published as `projectSession.editor`; owns the object
// catalogue model.
//
// The editor keeps no pointer to the project: every call reaches the open
// project, the bridge, the runner, the recorder, the task pool and the
// maintenance service through the session at the moment it runs.
//
// Replies. Every operation that changes something answers a map with
// "success" (bool) and "error" (always present, empty on success) over the
// operation's extras. UUIDs in replies are lower case without braces; the
// models' records keep the braced form.
//
// Node keys address tree nodes by row numbers from the top level down,
// joined by "/" ("2/0/4"). They are positions: every insertion, removal or
// move renumbers later siblings, so the UI takes fresh keys from snapshot()
// after each change.
//
// Change protocol. Every model change runs inside one beginChange() /
// endChange() pair, begun only after every check passed: the bridge is
// detached first; at the end the tree re-synchronises its point nodes, the
// bridge gets the project back, the recorder refreshes, the session turns
// dirty (dirtyChanged once) and emits projectChanged. A refused call changes
// nothing. Points and devices are never edited in place: a new object built
// from the merged record takes the old one's place, and the editor alone
// releases the old one, on a later event-loop turn.
//
// Threads. GUI thread only; only the device exchange hands file work to the
// task pool, and its results come back to the GUI thread.

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

class BackgroundTasks;
class DiagnosticRunner;
class KvrdBridge;
class ObjectCatalogModel;
class ProjectHost;
class ProjectMaintenance;
class RecorderController;
namespace vovezero::editor {
struct SnapshotRecords;
}

class ProjectEditor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* catalogModel READ catalogModel CONSTANT)
    Q_PROPERTY(bool exchangeBusy READ exchangeBusy NOTIFY exchangeProgressChanged)
    Q_PROPERTY(int exchangeTotal READ exchangeTotal NOTIFY exchangeProgressChanged)
    Q_PROPERTY(int exchangeProcessed READ exchangeProcessed NOTIFY exchangeProgressChanged)
    Q_PROPERTY(QString exchangeStatus READ exchangeStatus NOTIFY exchangeProgressChanged)
    Q_PROPERTY(double exchangeProgress READ exchangeProgress NOTIFY exchangeProgressChanged)
    // editable(), for the window to show before the user edits. Announced when
    // any state it reads changes: the recorder's, the runner's, a device
    // exchange's, and (through the session, which connects its projectChanged()
    // and openingChanged() to it) a project opened, closed or done opening.
    Q_PROPERTY(QString editLock READ editable NOTIFY editLockChanged)

public:
    // The session that owns the editor, as its host, and the controllers it
    // made before it; `parent` owns the editor.
    ProjectEditor(ProjectHost* session, KvrdBridge* bridge, DiagnosticRunner* runner,
                  RecorderController* recorder, BackgroundTasks* tasks, ProjectMaintenance* maintenance,
                  QObject* parent);
    ~ProjectEditor() override;

    QObject* catalogModel() const;
    bool exchangeBusy() const { return m_exchange.busy; }
    int exchangeTotal() const { return int(m_exchange.queue.size()); }
    int exchangeProcessed() const { return m_exchange.processed; }
    QString exchangeStatus() const { return m_exchange.status; }
    // min(1, (processed + the running job's fraction) / queue length); 0 with an empty queue.
    double exchangeProgress() const;

    Q_INVOKABLE bool startDeviceScan(const QUrl& deviceRoot);
    Q_INVOKABLE bool startDeviceImport(const QUrl& deviceRoot, bool deleteImported);
    // Marks a running exchange cancelled and cancels its job; nothing without one.
    Q_INVOKABLE void cancelDeviceExchange();
    // The editor window's view of the project; empty without one.
    Q_INVOKABLE QVariantMap snapshot() const;
    // Node UUID (no braces) to the node's appearance; empty without a project.
    Q_INVOKABLE QVariantMap nodeAppearances() const;
    Q_INVOKABLE QVariantList deviceTargets() const;
    Q_INVOKABLE QVariantList mobileRoute(const QString& deviceUuid) const;
    Q_INVOKABLE QVariantMap exportMobileRoute(const QString& deviceUuid, const QVariantList& pointUuids,
                                              const QUrl& destination, const QString& routeName,
                                              bool destinationIsDevice);
    Q_INVOKABLE QVariantMap scanDeviceRecords(const QUrl& deviceRoot);
    Q_INVOKABLE QVariantMap importDeviceRecords(const QUrl& deviceRoot, bool deleteImported);
    // The field set a new item of the kind starts from; exact kind, empty when unknown.
    Q_INVOKABLE QVariantMap defaults(const QString& kind) const;
    Q_INVOKABLE QVariantMap createProject(const QUrl& folder, const QString& name, bool w460);
    // Saves an edited item or creates one: "project", "group", "object",
    // "node", "point" or "device".
    Q_INVOKABLE QVariantMap apply(const QString& kind, const QString& key, const QVariantMap& values,
                                  const QString& parentKey = QString());
    Q_INVOKABLE QVariantMap remove(const QString& kind, const QString& key);
    Q_INVOKABLE QVariantMap clone(const QString& kind, const QString& key);
    Q_INVOKABLE QVariantMap pasteNode(const QString& sourceKey, const QString& parentKey);
    Q_INVOKABLE QVariantMap attachPoint(const QString& parentKey, const QString& pointUuid);
    Q_INVOKABLE QVariantMap attachPoints(const QString& parentKey, const QVariantList& pointUuids);
    Q_INVOKABLE QVariantMap assignDevice(const QVariantList& pointUuids, const QString& deviceUuid);
    Q_INVOKABLE QVariantMap moveNode(const QString& key, const QString& parentKey, int row = -1);
    Q_INVOKABLE QVariantMap exportBranch(const QString& key, const QUrl& file);
    Q_INVOKABLE QVariantMap importBranch(const QString& parentKey, const QUrl& file);
    Q_INVOKABLE QVariantMap attachSchemeFile(const QString& nodeKey, const QUrl& source,
                                             bool replaceExisting = false);
    Q_INVOKABLE QVariantMap detachSchemeFile(const QString& nodeKey);

    // Why the project may not be edited now (the first that holds: an
    // exchange, no project, an open running, a diagnostic run, a busy
    // recorder); empty when it may.
    QString editable() const;
    // The change protocol around every model change.
    void beginChange();
    void endChange();

    // Test seam: whether an exchange with a route recorder's folder runs.
    void setTestExchangeBusy(bool busy);
    int cancelCount() const { return m_cancelCount; }
    // --- device exchange ---
    // Test seam: the root paths of the valid, ready mounted volumes in the
    // system's order; an empty function restores the system's list.
    using VolumeRoots = std::function<QStringList()>;
    void setTestVolumeRoots(VolumeRoots roots) { m_volumeRoots = std::move(roots); }
    // --- end device exchange ---

signals:
    void exchangeProgressChanged();
    void editLockChanged();
    void deviceScanFinished(const QVariantMap& result);
    void deviceImportFinished(const QVariantMap& result);

private:
    // The state of the running (or the last) device exchange.
    struct ExchangeState
    {
        bool busy = false;
        bool cancelRequested = false;
        bool deleteImported = false;
        QString jobId;
        QString projectPath;
        QString status;
        QVariantList queue;
        int processed = 0;
        int imported = 0;
        int failed = 0;
        int deleted = 0;
        int duplicates = 0;
        QStringList warnings;
        QSet<QString> touchedPoints;
    };

    QVariantMap applyProject(const QVariantMap& values);
    QVariantMap applyNode(const QString& kind, const QString& key, const QVariantMap& values,
                          const QString& parentKey);
    QVariantMap applyPoint(const QString& key, const QVariantMap& values, const QString& parentKey);
    QVariantMap applyDevice(const QString& key, const QVariantMap& values);

    // --- device exchange ---
    bool startExchange(const QUrl& deviceRoot, bool import, bool deleteImported);
    void finishDeviceScan(const QVariantMap& reply, bool import);
    void importNextDeviceRecord();
    void finishDeviceRecord(const QVariantMap& entry, const QVariantMap& reply);
    void finishDeviceDeletion(const QVariantMap& reply);
    void finishDeviceExchange();
    VolumeRoots m_volumeRoots;
    // --- end device exchange ---

    ProjectHost* m_session;
    // The session deletes these three before the editor.
    QPointer<KvrdBridge> m_bridge;
    QPointer<DiagnosticRunner> m_runner;
    QPointer<RecorderController> m_recorder;
    BackgroundTasks* m_tasks;
    ProjectMaintenance* m_maintenance;
    ObjectCatalogModel* m_catalog;
    ExchangeState m_exchange;
    int m_cancelCount = 0;
    // The records of the last snapshot, handed out again where unchanged.
    std::unique_ptr<vovezero::editor::SnapshotRecords> m_snapshotRecords;
};
