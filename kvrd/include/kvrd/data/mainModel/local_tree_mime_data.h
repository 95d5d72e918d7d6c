#pragma once

#include "kvrd/kvrd_global.h"

#include <QAbstractItemModel>
#include <QList>
#include <QMimeData>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QUuid>

namespace kvrd::data::mainModel {

// Dragged tree nodes ("configurator/index") or measuring points
// ("point/index") inside one process: the format's bytes are only the marker
// "kvrd-local-v1", the content travels in this object. indexes and uuids
// run in step, one UUID per dragged row.
class KVRD_EXPORT local_tree_mime_data : public QMimeData
{
    Q_OBJECT

public:
    local_tree_mime_data() = default;

    QPointer<QAbstractItemModel> sourceModel;
    QList<QPersistentModelIndex> indexes;
    QList<QUuid> uuids;
};

} // namespace kvrd::data::mainModel
