#pragma once

#include "kvrd/kvrd_global.h"

#include <QAbstractTableModel>
#include <QMap>
#include <QString>

namespace kvrd::data::recordModels {

class records_groups_item;
class records_item;

// Recordings sorted into groups of identical channel description, one row per
// group in ascending order of the groups' fingerprints: "Select", "Import as
// link?" (both without values), the first file's name, the number of files and
// whether a rule is defined. A fingerprint is the MD5 of the recording's
// channel descriptions written as indented JSON, in lower-case hexadecimal, so
// byte-identical descriptions share a group. The model owns its groups; the
// recordings stay their caller's and must outlive the model.
class KVRD_EXPORT records_groups_model : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit records_groups_model(QObject* parent = nullptr);
    ~records_groups_model() override;

    // Into the group of its fingerprint, a new one when none has it. No model
    // notification is sent.
    void append(records_item* record);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The group of the row; null for a row outside the groups.
    records_groups_item* at(int row) const;
    // The group of the index's row; null for a null or invalid index and for
    // a row outside the groups.
    records_groups_item* itemFromIndex(const QModelIndex* index) const;

private:
    static QString fingerprint(const records_item* record);

    QMap<QString, records_groups_item*> m_groups;
};

} // namespace kvrd::data::recordModels
