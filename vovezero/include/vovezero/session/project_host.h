#pragma once

// What the controllers that the session owns ask of the session itself.
// ProjectSession implements it; a controller holds it in place of the whole
// session and is handed the other controllers it uses as objects of their own,
// so that the includes run one way, from the session to its controllers.
//
// Threads: GUI thread only, like the session.

#include <QString>
#include <QVariantMap>

#include <memory>

namespace kvrd::data {
class project;
}

class ProjectHost
{
public:
    // The open project, borrowed; null when none.
    virtual kvrd::data::project* project() const = 0;
    virtual bool loaded() const = 0;
    virtual QString filePath() const = 0;
    virtual bool opening() const = 0;
    virtual bool dirty() const = 0;
    // The classifier's model build and test, which lock the project.
    virtual bool classifierBuildRunning() const = 0;
    virtual bool classifierTestRunning() const = 0;
    virtual QString errorMessage() const = 0;
    virtual bool saveProject() = 0;
    virtual void closeProject() = 0;
    // The asynchronous open of a project file (ProjectSession::requestOpenPath).
    virtual bool requestOpenPath(const QString& path) = 0;
    // Makes `next` the open project under `path` (ProjectSession::installProject).
    virtual bool installProject(std::unique_ptr<kvrd::data::project> next, const QString& path,
                                bool created = false) = 0;
    // The open project becomes the last opened one and heads the recent list.
    virtual void rememberCurrentProject() = 0;
    // Sets the unsaved-changes flag and announces the change.
    virtual void markProjectChanged() = 0;
    // The flag alone, without projectChanged().
    virtual void markDirty() = 0;
    // projectChanged() alone.
    virtual void notifyProjectChanged() = 0;

    // After recordings of a point changed: the unsaved-changes flag, then
    // recordCollectionChanged(pointUuid) and projectChanged().
    virtual void announceRecordChange(const QString& pointUuid) = 0;
    // recordCollectionChanged(pointUuid) alone.
    virtual void notifyRecordCollectionChanged(const QString& pointUuid) = 0;
    // memoryCachesCleared().
    virtual void notifyMemoryCachesCleared() = 0;

    // The whole ".vovezero.json" document as last read or written, and its write.
    virtual const QVariantMap& vovezeroSettings() const = 0;
    virtual bool writeVovezeroSettings(const QVariantMap& document, QString* error) = 0;

protected:
    ~ProjectHost() = default;
};
