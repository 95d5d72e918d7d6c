#pragma once

// What the controllers that the session owns ask of the session itself.
// ProjectSession implements it; a controller holds it in place of the whole
// session and is handed the other controllers it uses as objects of their own,
// so that the includes run one way, from the session to its controllers.
//
// Threads: GUI thread only, like the session.

#include <QString>
#include <QVariantMap>

namespace kvrd::data {
class project;
}

class ProjectHost
{
public:
    // The open project, borrowed; null when none.
    virtual kvrd::data::project* project() const = 0;
    virtual QString errorMessage() const = 0;
    virtual bool saveProject() = 0;
    // Sets the unsaved-changes flag and announces the change.
    virtual void markProjectChanged() = 0;

    // After recordings of a point changed: the unsaved-changes flag, then
    // recordCollectionChanged(pointUuid) and projectChanged().
    virtual void announceRecordChange(const QString& pointUuid) = 0;
    // recordCollectionChanged(pointUuid) alone.
    virtual void notifyRecordCollectionChanged(const QString& pointUuid) = 0;

    // The whole ".vovezero.json" document as last read or written, and its write.
    virtual const QVariantMap& vovezeroSettings() const = 0;
    virtual bool writeVovezeroSettings(const QVariantMap& document, QString* error) = 0;

protected:
    ~ProjectHost() = default;
};
