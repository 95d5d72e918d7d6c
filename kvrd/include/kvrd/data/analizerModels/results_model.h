#pragma once

#include "kvrd/kvrd_global.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QStandardItemModel>
#include <QVariant>

#include <vector>

namespace kvr::scr {
class spec;
}

namespace kvrd::data::mainModel {
class main_model_item;
}

namespace kvrd::data::pointModels {
class points_model;
}

namespace kvrd::data::analizerModels {

// One column of check-box rows through which a tool picks the debug spectra
// (and their harmonic sets) a chart shows. Built either from the object tree
// (set_root: node rows, under a point node its debug records, under each
// record its spectra) or from result objects (add_spec_items: one record row
// per result, its spectra rebuilt from the result's debug "specs").
//
// Rows: every row is checkable. A spectrum row holds its spectrum's address
// under spectrumRole (quint64); its children are harmonic-set rows, row i
// standing for the spectrum's set i (checked = the set is visible). Checking
// a row propagates down (not below a spectrum row) and tallies up (tri-state
// parents); each spectrum row reached emits show_spec (checked) or hide_spec
// (unchecked).
//
// Ownership and lifetime:
// - A spectrum made by add_spec_item belongs to its standalone channel; the
//   model releases the channel (deferred) in clear_specs, clear and its
//   destructor, and the channel releases the spectrum.
// - The spectra of a point node's debug table belong to the node; the model
//   never deletes them (clear_specs only hides them).
// - Whenever a spectrum is destroyed (a node replacing its debug info, the
//   object tree cleared, clear_specs), every row holding it gets 0 under
//   spectrumRole: spec_at answers null and no signal carries it again. A row
//   that held a spectrum stays a spectrum row (its harmonic-set rows change
//   nothing then).
//
// The record and point-options tables are keyed by persistent indexes of the
// result record rows. GUI thread only.
class KVRD_EXPORT results_model : public QStandardItemModel
{
    Q_OBJECT

public:
    static constexpr int spectrumRole = Qt::UserRole + 1;

    explicit results_model(kvrd::data::pointModels::points_model* model, QObject* parent = nullptr);
    ~results_model() override;

    void set_root(kvrd::data::mainModel::main_model_item* root);
    void add_item(QStandardItem* parent, kvrd::data::mainModel::main_model_item* node);
    void add_spec_items(QStandardItem* parent, kvrd::data::mainModel::main_model_item* point);
    // Every row made, in creation order: per result its record row, then per
    // spectrum its row followed by its harmonic-set rows.
    QList<QModelIndex> add_spec_items(const QJsonArray& results);
    void add_records(const QJsonArray& records);

    kvr::scr::spec* spec_at(const QModelIndex& index) const;
    QJsonObject record_at(const QModelIndex& index) const;
    QJsonObject pointOptions_at(const QModelIndex& index) const;

    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    void set_checked_children(const QModelIndex& index, Qt::CheckState state);
    void set_checked_parent(const QModelIndex& index);

    void clear();
    // Hides the checked spectra of the subtree; deletes those the model made.
    void clear_specs(QStandardItem* item);

    kvrd::data::pointModels::points_model* points = nullptr;

public slots:
    // A spectrum of stored state over a channel of its own at rate, inserted
    // as child row idx of parent (a top-level row for a null parent; idx is
    // clamped to the rows there).
    QStandardItem* add_spec_item(QStandardItem* parent, int idx, const QJsonObject& spec_object, double rate);

signals:
    void show_spec(kvr::scr::spec* spec);
    void hide_spec(kvr::scr::spec* spec);

private:
    // Rows that were made for a spectrum (living or not).
    static bool isSpectrumRow(const QStandardItem* item);
    static kvr::scr::spec* spectrumOf(const QStandardItem* item);
    void emitFor(kvr::scr::spec* spectrum, int state);
    // Puts the spectrum under the row and follows its lifetime.
    void holdSpectrum(QStandardItem* row, kvr::scr::spec* spectrum);
    void appendHarmonicRows(QStandardItem* row, kvr::scr::spec* spectrum);
    void rowsAttached(const QModelIndex& parent, int first, int last);
    void track(QStandardItem* item);
    void spectrumDestroyed(QObject* spectrum);
    void releaseOwn(kvr::scr::spec* spectrum);
    void forget();
    QJsonObject lookUp(const QMap<QPersistentModelIndex, QJsonObject>& table, const QModelIndex& index) const;

    std::vector<kvr::scr::spec*> m_specs;
    QMap<QPersistentModelIndex, QJsonObject> m_records;
    QMap<QPersistentModelIndex, QJsonObject> m_pointOptions;
    // The rows holding each followed spectrum, and the destruction watch.
    QHash<QObject*, QList<QPersistentModelIndex>> m_rows;
    QHash<QObject*, QMetaObject::Connection> m_watch;
};

} // namespace kvrd::data::analizerModels
