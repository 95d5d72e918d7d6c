#pragma once

#include "kvrd/kvrd_global.h"

#include <QMetaObject>
#include <QStandardItem>

namespace kvrd::data::sync {
class r_base;
}

namespace kvrd::data::sync::tree {

// The second cell of a record's row: the record's state as text. Bound to
// the record like sync_model_base_item: repaints on changed(), removes its
// row when the record is destroyed, and forgets the record first.
class KVRD_EXPORT sync_model_state_item : public QStandardItem
{
public:
    explicit sync_model_state_item(kvrd::data::sync::r_base* record);
    ~sync_model_state_item() override;

    // Display and edit: "LOCAL", "REMOTE", "BOTH" or "NOT_EQ", invalid for
    // any other state.
    QVariant data(int role = Qt::UserRole + 1) const override;

    kvrd::data::sync::r_base* record;

private:
    QMetaObject::Connection changedConnection;
    QMetaObject::Connection destroyedConnection;
};

} // namespace kvrd::data::sync::tree
