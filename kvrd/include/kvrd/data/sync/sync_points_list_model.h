#pragma once

#include "kvrd/kvrd_global.h"

#include <QAbstractListModel>
#include <QList>

namespace kvrd::data::sync {
class r_point;
}

namespace kvrd::data::sync::table {

// A flat list of point records shown by their labels. The list is fixed at
// construction; the records are borrowed and must outlive the model.
class KVRD_EXPORT sync_points_list_model : public QAbstractListModel
{
public:
    sync_points_list_model(QList<kvrd::data::sync::r_point*> points, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display role only: the local "label", and for a NOT_EQ point whose
    // server label differs, "local / remote".
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The first row holding the point, or -1.
    int getIndexByPoint(kvrd::data::sync::r_point* point) const;
    // The point of a row, or null outside the list.
    kvrd::data::sync::r_point* getPointByIndex(int row) const;

private:
    QList<kvrd::data::sync::r_point*> pointList;
};

} // namespace kvrd::data::sync::table
