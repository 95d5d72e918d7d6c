#pragma once

#include "kvrd/kvrd_global.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace kvrd::storage {
class local_storage;
}

namespace kvrd::data::masterValue {
class master_value_item;
class master_value_model;
} // namespace kvrd::data::masterValue

namespace kvrd::data::analizerModels {

class analizer_item;

// The stored results of a result browser, one row per analizer_item: nine
// fixed columns ("Record date", "Calc date", "Tag", "Comment", "Object name",
// "Point label", "Record file name", "Result length", "Debug length"), one
// column per master-value key (key order) and a last empty column. A master
// cell shows the number its row's point configuration extracts from the
// result, painted green / cyan / yellow / red by the thresholds ab, bc, cd.
//
// Rows are the positions in the active list: filteredItems while isFiltered,
// else items. setFilter and resetFilter only change the filter; refreshFilter
// rebuilds the shown list. Hiding removes results from the table, never from
// the database.
//
// Export (getCSVBuffer): one header line, then one line per shown row; every
// cell, the last included, is followed by a tab and every line ends in "\n".
// Nothing is quoted or escaped, so a tab or a line break inside a comment or
// a name shifts the columns of its line.
//
// Drag ("analizer/point"): a QDataStream (big-endian) of the item addresses
// of the dragged rows as qint64, each row once, in index order. An address is
// meaningful in this process only: a consumer must check that the drag came
// from this process (QDrag source, or its own marker) before it reads one.
//
// The model owns its items; the storage and the master-value models (and
// thus the items of masterKeys) are borrowed and must outlive the model's use
// of them. GUI thread only.
class KVRD_EXPORT analizer_points_model : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit analizer_points_model(kvrd::storage::local_storage* storage, QObject* parent = nullptr);
    analizer_points_model(kvrd::storage::local_storage* storage, const QJsonArray& results,
                          kvrd::data::masterValue::master_value_model* model, QObject* parent = nullptr);
    ~analizer_points_model() override;

    // A table: no cell has children.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    // The row's item of a valid index of this model inside the table, else null.
    analizer_item* itemFromIndex(const QModelIndex& index) const;
    analizer_item* getItem(const QModelIndex& index) const;
    // The active list itself.
    QList<analizer_item*>* getFilteredItems() const;

    void append(const QJsonArray& results, kvrd::data::masterValue::master_value_model* model);
    // For each item of resultID: a new item from the newest row of its point,
    // object and recording under tag (an empty item when there is none).
    void appendRecalcedResult(int resultID, const QString& tag,
                              kvrd::data::masterValue::master_value_model* model);
    // New debug output for the items of resultID. Point and analyser results
    // are numbered apart: without a tag only an id that names items of one
    // table is written (else nothing, and a warning); with a tag the table is
    // the analyser's for analizer_item::analizerTag() and the point results'
    // for any other.
    void updateItem(int resultID, const QJsonValue& debugJSON);
    void updateItem(int resultID, const QString& tag, const QJsonValue& debugJSON);
    void reloadItem(int resultID);
    bool hasDoubleResults(const QJsonArray& results) const;
    void reset();

    void setFilter(const QList<QString>& pointUUIDs);
    void resetFilter();
    void refreshFilter();
    // Position in items of filteredItems[row], -1 when there is none.
    int _getIndexFromFiltered(int row) const;

    void hideResult(const QModelIndex& index);
    void hideResults(const QList<QModelIndex>& indexes);
    void hideSelectedResults();

    void setMasterValueModel(kvrd::data::masterValue::master_value_model* model, const QModelIndex& index);
    void setMasterValueModelForAll(kvrd::data::masterValue::master_value_model* model);
    void setMasterValueModelForFiltered(kvrd::data::masterValue::master_value_model* model);
    void _updateItems(int resultID, bool analyser, const QJsonValue& debugJSON);
    void _calcMasterValues(analizer_item* item);
    void _mergeMasterKeys(kvrd::data::masterValue::master_value_model* model);
    void _calcBrush(QBrush* brush, kvrd::data::masterValue::master_value_item* masterValue, double x) const;

    QString getCSVBuffer() const;
    QString _packItemToCSV(analizer_item* item) const;
    // "%1 B" ... "%1 EiB" in the default locale, one decimal above bytes.
    QString _dataSizeHR(unsigned long long bytes) const;

    QList<analizer_item*>* items = nullptr;
    QList<analizer_item*>* filteredItems = nullptr;
    bool isFiltered = false;
    QList<QString> filterPointUUIDs;
    QMap<QString, kvrd::data::masterValue::master_value_item*>* masterKeys = nullptr;
    kvrd::storage::local_storage* storage = nullptr;

    static constexpr int fixedColumns = 9;

private:
    const QList<analizer_item*>& active() const { return isFiltered ? *filteredItems : *items; }
    // filteredItems = the items of the filter's points, in items order.
    void rebuildFiltered();
    // Takes the items out of items and deletes them.
    void removeItems(QSet<analizer_item*> doomed);
    // A new item with its master values, appended to items.
    analizer_item* newItem(const QJsonObject& result, kvrd::data::masterValue::master_value_model* model);
    void mergeOnce(QSet<const kvrd::data::masterValue::master_value_model*>& merged,
                   kvrd::data::masterValue::master_value_model* model);
    // The master value of a master column for a row, null when not configured.
    kvrd::data::masterValue::master_value_item* configured(const analizer_item* item,
                                                           const QString& key) const;
    // The stored finite value of key, if any.
    static bool storedValue(const analizer_item* item, const QString& key, double& out);
    QVariant masterData(const analizer_item* item, int column, int role) const;
    // The key of master column 9 + i.
    const QString& keyAt(int i) const;

    // masterKeys' keys in map order, refreshed when the map changes size.
    mutable QStringList m_keys;
};

} // namespace kvrd::data::analizerModels
