#pragma once

#include "kvrd/data/sync/sync_node_type.h"
#include "kvrd/kvrd_global.h"

#include <QMetaObject>
#include <QStandardItem>
#include <QString>

namespace kvrd::data::sync {
class r_base;
}

namespace kvrd::data::sync::tree {

// An item of the sync tree: a group node, or a node bound to the sync record
// it shows. A bound item repaints on the record's changed() and removes its
// row from its parent item when the record is destroyed; it forgets the
// record first, so nothing reads a record whose destructor has run, and an
// item without a record answers its stored data. The record is borrowed.
class KVRD_EXPORT sync_model_base_item : public QStandardItem
{
public:
    sync_model_base_item(kvrd::data::sync::r_base* record, syncNodeType kind);
    // A group node with that text and no record.
    sync_model_base_item(const QString& text, syncNodeType kind);
    ~sync_model_base_item() override;

    // Display and edit: the stored text; decoration: the record's state icon.
    QVariant data(int role = Qt::UserRole + 1) const override;

    // The resource of a state's icon, or an empty text for any other value.
    static QString stateIconPath(int state);
    // The name of a device or point: the remote side's in REMOTE; in NOT_EQ
    // the local one, followed by the server's in parentheses when it differs;
    // the local one otherwise.
    static QString sideName(int state, const QString& local, const QString& remote);

    kvrd::data::sync::r_base* record = nullptr;
    syncNodeType nodeType;

private:
    QMetaObject::Connection changedConnection;
    QMetaObject::Connection destroyedConnection;
};

} // namespace kvrd::data::sync::tree
