#pragma once

// The project session's safety service: recovery copies and drafts of a
// project's structure and settings documents, their history, the restore of
// one of them, and the all-or-nothing writer of several documents.
//
// Documents of a project plant.kvrd, in this order, all beside it:
// "plant_model.json", "plant_points_model.json", "plant_devices_model.json",
// "plant.kvrd" (required), "plant.vovezero.json", "plant.markers.json"
// (optional). Recordings, the database and other sidecars are never copied.
//
// Recovery folder of a project: the application's local data folder, then
// "recovery/", then the lower-case hex SHA-256 of the UTF-8 bytes of the
// case-folded project file path. Two projects whose paths differ only in
// letter case share it, so every listing reads a file's owner before its
// retention counts it. In the folder:
// - "copy-<uuid>.json" and "draft-<uuid>.json": one compact JSON object
//   {"created", "documents": [{"data": base64, "name"}], "project", "reason",
//   "version": 1};
// - beside each, "<file>.meta": the same object without "documents".
// The history keeps, per project, the newest draft and the ten newest copies.
//
// A draft of unsaved changes is written every 45 s on the task pool (priority
// -5). The service's generation is bumped when the project is about to change
// and when it was saved; a draft whose generation changed while it was written
// is deleted.
//
// Threads. Everything runs on the GUI thread except the draft job, which works
// on copies only; its completion holds a weak reference to the service.

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>

#include "vovezero/session/model_cache_protection.h"

#include <memory>

class BackgroundTasks;
class DiagnosticRunner;
class KvrdBridge;
class ProjectEditor;
class ProjectHost;
class RecorderController;

namespace kvrd::data {
class project;
}

class ProjectMaintenance : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<QVariant> history READ history NOTIFY changed)
    Q_PROPERTY(bool draftAvailable READ draftAvailable NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)

public:
    using Documents = QMap<QString, QByteArray>;

    // The session that owns the maintenance, as its host, and the controllers
    // it made before it; `parent` owns the maintenance. The session connects
    // its projectAboutToChange() to onProjectAboutToChange() and its
    // projectChanged() to updateHistory().
    ProjectMaintenance(ProjectHost* session, KvrdBridge* bridge, DiagnosticRunner* runner,
                       RecorderController* recorder, BackgroundTasks* tasks, QObject* parent);
    // The project editor, which the session creates after the maintenance.
    void setEditor(ProjectEditor* editor) { m_editor = editor; }

    QList<QVariant> history() const { return m_history; }
    bool draftAvailable() const { return m_draftAvailable; }
    QString message() const { return m_message; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE bool createSnapshot();
    Q_INVOKABLE bool restoreSnapshot(const QString& id);

    // Writes a copy now, from disk when preferDisk and the project file exists,
    // else from memory.
    bool protect(const QString& reason, bool preferDisk);
    // Writes every document whose bytes changed, the project files (".kvrd")
    // last, or none: a failed commit rolls the committed ones back. `error`
    // must not be null and receives the failure text.
    static bool writeDocuments(const Documents& documents, QString* error);
    // Called after a successful save: drafts go.
    void projectSaved();

    // The four required documents serialised from memory (indented JSON),
    // under the paths beside projectFile.
    static Documents memoryDocuments(const kvrd::data::project& project, const QString& projectFile);
    // One of the four required documents of the open project does not exist on disk.
    bool requiredDocumentMissingOnDisk() const;

    QString recoveryDirectory() const;
    // Starts a draft job when the session has unsaved changes and nothing
    // forbids it; the draft timer calls it.
    void saveDraft();
    void updateHistory();
    // A draft job of the project that goes is cancelled.
    void onProjectAboutToChange();

signals:
    void changed();

private:
    Documents documents(bool fromDisk) const;

    ProjectHost* m_session;
    // The session deletes these three before the maintenance.
    QPointer<KvrdBridge> m_bridge;
    QPointer<DiagnosticRunner> m_runner;
    QPointer<RecorderController> m_recorder;
    BackgroundTasks* m_tasks;
    ProjectEditor* m_editor = nullptr;
    QTimer m_draftTimer;
    QList<QVariant> m_history;
    QString m_message;
    QString m_draftTaskId;
    QString m_draftPath;
    bool m_draftAvailable = false;
    quint64 m_generation = 0;

    // ---- Prepared-model cache: size limit, measure and clean jobs, protection ----
    Q_PROPERTY(int cacheLimitMb READ cacheLimitMb WRITE setCacheLimitMb NOTIFY changed)
    Q_PROPERTY(bool cacheBusy READ cacheBusy NOTIFY changed)
    Q_PROPERTY(qint64 cacheBytes READ cacheBytes NOTIFY changed)
    Q_PROPERTY(int cacheEntries READ cacheEntries NOTIFY changed)

public:
    using CacheProtection = ModelCacheProtection;

    static constexpr int minimumCacheLimitMb = 128;
    static constexpr int maximumCacheLimitMb = 16384;
    static constexpr int defaultCacheLimitMb = 1024;

    // The application's cache folder joined with "prepared-models".
    static QString cacheRoot();

    int cacheLimitMb() const { return m_cacheLimitMb; }
    bool cacheBusy() const { return m_cacheBusy; }
    qint64 cacheBytes() const { return m_cacheBytes; }
    int cacheEntries() const { return m_cacheEntries; }
    // Clamped to 128..16384 and kept in "cache/modelLimitMb"; a change runs
    // the automatic limit check.
    void setCacheLimitMb(int value);

    Q_INVOKABLE void inspectCache();
    Q_INVOKABLE void clearUnusedCache();
    Q_INVOKABLE void clearMemoryCache();

    // Marks a prepared-model folder as used by an open view; empty is ignored.
    void protectCacheDirectory(const QString& path);
    // Drops every mark, then runs the automatic limit check.
    void releaseCacheDirectories();
    const std::shared_ptr<CacheProtection>& cacheProtection() const { return m_cacheProtection; }

private:
    // The single entry into a cache job; dropped while one is queued or runs.
    void cacheOperation(bool clearUnused, bool automatic);

    std::shared_ptr<CacheProtection> m_cacheProtection = std::make_shared<CacheProtection>();
    qint64 m_cacheBytes = 0;
    int m_cacheLimitMb = defaultCacheLimitMb;
    int m_cacheEntries = 0;
    bool m_cacheBusy = false;
    // ---- End of the prepared-model cache ----
};
