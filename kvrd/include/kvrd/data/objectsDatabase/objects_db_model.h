#pragma once

#include "kvrd/data/objectsDatabase/filterItem.h"
#include "kvrd/kvrd_global.h"

#include <QAbstractTableModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QModelIndex>
#include <QString>
#include <QVariant>

class QJsonDocument;

namespace kvrd::data::objectsDatabase {

// A catalogue of rolling bearings (a JSON array of objects with "name",
// "vendor", "outerD", "internalD", "rollerD", "rollcount" and "angle") as a
// seven-column table: "Vendor" (text, "not defined" when missing or no
// string), then "Name", "Outer D", "Internal D", "Roller D", "Rollers count"
// and "Angle", each the entry's QJsonValue itself (undefined when missing).
// Display role only. Entries that are not objects read as empty objects.
//
// setFilter keeps the entries that pass every condition, in stored order,
// and shows them until resetFilter; the catalogue itself never changes.
// GUI thread only.
class KVRD_EXPORT objects_db_model : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The document's array; an empty catalogue when it holds an object (or is null).
    explicit objects_db_model(QJsonDocument* document, QObject* parent = nullptr);

    // A table: no cell has children.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Each condition takes the entry's value of its key as a QVariant: a set
    // text must be a substring of its text form (an empty text always
    // matches, a missing key gives ""), a set range must hold its number
    // (minimum <= value <= maximum, a missing key gives 0). One model reset.
    void setFilter(const QList<kvrd::customTypes::filterItem>& filter);
    // Shows the whole catalogue again. One model reset.
    void resetFilter();
    // The entry of row index.row() of the rows shown; empty outside them.
    QJsonObject getItem(const QModelIndex& index) const;

    // Bounds of a key over the whole catalogue (a missing value counts as 0),
    // for presetting range conditions: the minimum starts at 1000 and the
    // maximum at 0, so they never pass those.
    double getMinimum(const QString& key) const;
    double getMaximum(const QString& key) const;

    static constexpr int columns = 7;

private:
    const QJsonArray& shown() const { return m_filtered ? m_filteredRows : m_catalogue; }
    static bool passes(const QJsonObject& entry, const QList<kvrd::customTypes::filterItem>& filter);

    QJsonArray m_catalogue;
    QJsonArray m_filteredRows;
    bool m_filtered = false;
};

} // namespace kvrd::data::objectsDatabase
