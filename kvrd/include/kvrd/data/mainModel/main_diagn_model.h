#pragma once

#include "kvrd/kvrd_global.h"

#include <QAbstractTableModel>
#include <QList>
#include <QModelIndex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace kvrd::storage {
class local_storage;
}

namespace kvrd::data::pointModels {
class points_item;
class points_model;
} // namespace kvrd::data::pointModels

namespace kvrd::data::recordModels {
class records_item;
}

namespace kvrd::data::mainModel {

class main_diagn_item;
class main_diagn_task_item;
class main_model_item;

// The batch-diagnostics table of an object tree: one main_diagn_item row per
// point node under a root node (depth first, children in row order), with six
// columns: (empty), "Object", "Point", "Records" and "New\nrecords" (numbers,
// magenta when 0), "Script" (the point node's scriptName). Every row starts
// included; toggleChecked flips that, and only included rows count in the
// task lists, counts, object sets and tag lists.
//
// The rows and their recording copies are made once, at construction, from
// the tree, the points and the stored point results; later changes are not
// followed. A point node without a parent node, or whose UUID the points
// model does not know, gets no row (a debug line says so).
//
// Ownership: the model owns its rows (its child objects), the rows own the
// recordings that tasks point to. Task objects and returned lists are the
// caller's; a task is valid only while the model lives. GUI thread only.
class KVRD_EXPORT main_diagn_model : public QAbstractTableModel
{
    Q_OBJECT

public:
    // One row per point under root; a null storage counts every marked
    // recording as new.
    main_diagn_model(main_model_item* root, kvrd::data::pointModels::points_model* model,
                     kvrd::storage::local_storage* storage, QObject* parent = nullptr);
    // One row of exactly this recording, which the row takes over.
    main_diagn_model(main_model_item* point, main_model_item* object,
                     kvrd::data::pointModels::points_item* pointItem,
                     kvrd::data::recordModels::records_item* record, QObject* parent = nullptr);

    // A table: no cell has children.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // One task per recording of the included rows, in row and list order:
    // of the new recordings when newOnly, else of all. The caller owns them.
    QList<main_diagn_task_item*> getTask(bool newOnly) const;
    QList<main_diagn_task_item*> getTask(bool newOnly, bool untagged, const QString& tag) const;

    int getPointsCount(bool newOnly) const;
    int getPointsCount(bool newOnly, bool untagged, const QString& tag) const;
    int getRecordsCount(bool newOnly) const;
    int getRecordsCount(bool newOnly, bool untagged, const QString& tag) const;
    // The object nodes of the included rows that have tasks.
    QSet<main_model_item*> _getObjects(bool newOnly) const;
    QSet<main_model_item*> _getObjects(bool newOnly, bool untagged, const QString& tag) const;

    // Flips the included flag of index.row(); a row outside the table does nothing.
    void toggleChecked(const QModelIndex& index);
    // The distinct non-empty comments of the chosen lists of the included
    // rows, each once, in order of first appearance.
    QStringList getCommentsList(bool newOnly) const;

    const QList<main_diagn_item*>& rows() const { return m_rows; }

    static constexpr int columns = 6;

signals:
    void modelChanged();

private:
    // The row of an index of this model inside the table, else null.
    const main_diagn_item* rowOf(const QModelIndex& index) const;
    // The matching recordings of a row's chosen list; all of them when filtered is false.
    static QList<kvrd::data::recordModels::records_item*>
    chosen(const main_diagn_item* row, bool newOnly, bool filtered, bool untagged, const QString& tag);
    static int chosenCount(const main_diagn_item* row, bool newOnly, bool filtered, bool untagged,
                           const QString& tag);
    QList<main_diagn_task_item*> tasks(bool newOnly, bool filtered, bool untagged, const QString& tag) const;
    int pointsCount(bool newOnly, bool filtered, bool untagged, const QString& tag) const;
    int recordsCount(bool newOnly, bool filtered, bool untagged, const QString& tag) const;
    QSet<main_model_item*> objects(bool newOnly, bool filtered, bool untagged, const QString& tag) const;

    QList<main_diagn_item*> m_rows;
};

} // namespace kvrd::data::mainModel
