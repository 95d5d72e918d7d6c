/*
 * Offers a list of points as a flat model of labels and maps between points and row numbers. The
 * list is taken at construction and no method here changes it.
 */
#include "kvrd/data/sync/sync_points_list_model.h"

#include "kvrd/data/sync/r_point.h"

namespace kvrd::data::sync::table {

sync_points_list_model::sync_points_list_model(QList<r_point*> points, QObject* parent)
    : QAbstractListModel(parent), pointList(std::move(points))
{
}

int sync_points_list_model::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : int(pointList.size());
}

QVariant sync_points_list_model::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= pointList.size())
        return QVariant();
    const r_point* point = pointList.at(index.row());
    if (!point)
        return QVariant();
    const QString local = point->localJson.value(QLatin1String("label")).toString();
    // Labels are compared only when the two copies differ: "A" and "B" give "A / B", while equal
    // labels are shown once.
    if (point->state == NOT_EQ) {
        const QString remote = point->remoteJson.value(QLatin1String("label")).toString();
        if (local != remote)
            return QString(local + QLatin1String(" / ") + remote);
    }
    return local;
}

int sync_points_list_model::getIndexByPoint(r_point* point) const
{
    // Gives -1 for a point outside the list, which getPointByIndex() answers with null.
    return int(pointList.indexOf(point));
}

r_point* sync_points_list_model::getPointByIndex(int row) const
{
    return row >= 0 && row < pointList.size() ? pointList.at(row) : nullptr;
}

} // namespace kvrd::data::sync::table
