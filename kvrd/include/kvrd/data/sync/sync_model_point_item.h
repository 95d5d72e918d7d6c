#pragma once

#include "kvrd/data/sync/sync_model_base_item.h"

#include <QJsonArray>
#include <QString>

namespace kvrd::data::sync {
class r_point;
}

namespace kvrd::data::sync::tree {

// A point row: named by its "label" by the naming rule, with its state icon,
// and holding the point's subtree: its recordings, its diagnostic and
// analyser result counts and its debug sessions.
class KVRD_EXPORT sync_model_point_item : public sync_model_base_item
{
public:
    // The roles a debug-session row keeps: the session object, the caller's
    // context and the point's name.
    static constexpr int SessionRole = Qt::UserRole + 41;
    static constexpr int ContextRole = Qt::UserRole + 42;
    static constexpr int PointNameRole = Qt::UserRole + 43;

    explicit sync_model_point_item(kvrd::data::sync::r_point* point);

    QVariant data(int role = Qt::UserRole + 1) const override;

    // Replaces the session rows: the sessions of this point (matched by UUID
    // value) below "Connected daemons" or, when "offline", below
    // "Disconnected daemons", and their counts beside the three groups; when
    // not available, "Unavailable" in the three cells and no sessions.
    void setDebugSessions(const QString& context, const QJsonArray& sessions, bool available);

    kvrd::data::sync::r_point* point;
    sync_model_base_item* debugOutput = nullptr;
    sync_model_base_item* connectedDaemons = nullptr;
    sync_model_base_item* disconnectedDaemons = nullptr;
};

} // namespace kvrd::data::sync::tree
