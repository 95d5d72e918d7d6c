#pragma once

#include "kvrd/kvrd_global.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariant>

namespace kvrd::data::masterValue {

class master_value_item;

// The master values of a point, one row each: "Key", "A/B", "B/C", "C/D"
// (two decimals), "Color" (painted, no text) and "Address". The items are the
// model's children; every change of the list is a model reset. The point
// stores modelToJson() under "masterValueModel" and rebuilds the model from it.
//
// The operations ignore arguments that fail their conditions without a
// report; a caller that wants to tell the user why asks isKeyDuplikate or
// isAddressDuplikate first.
class KVRD_EXPORT master_value_model : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit master_value_model(QObject* parent = nullptr);
    // One item per element, in order, without duplicate checks.
    explicit master_value_model(const QJsonArray& json, QObject* parent = nullptr);
    ~master_value_model() override;

    // Adds a master value with the key's text as it stands, a copy of the
    // address and the colour getNextColor(), when the address is not empty,
    // the key is not blank, and neither the key nor the address is taken.
    void addItem(const QVariant& key, const QList<QVariant>* address);
    // Puts the item, which the model then owns, in place of the item at the
    // index's row and deletes the old one; nothing for a null item, one the
    // model holds already, or an index that names no row of this model.
    void replaceItem(master_value_item* item, const QModelIndex& index);
    void deleteItem(const QModelIndex& index);

    // Exact, case-sensitive comparison.
    bool isKeyDuplikate(const QVariant& key) const;
    // Same length and equal steps (numbers by value; a text never equals a number).
    bool isAddressDuplikate(const QList<QVariant>* address) const;
    master_value_item* getItem(const QString& key) const;
    // The master values in row order.
    const QList<master_value_item*>& getItems() const { return m_items; }
    QStringList getKeys() const;
    // Palette entry rowCount() % 9: "#0074ff", "green", "red", "blueviolet",
    // "brown", "burlywood", "cadetblue", "chartreuse", "cornflowerblue".
    QColor getNextColor() const;

    QJsonArray modelToJson() const;
    // Each item's value in the result under its key, in row order: a later
    // item of the same key wins, and a key whose address leads nowhere is absent.
    QJsonObject getMasterObject(const QJsonValue& result) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    bool holdsRow(const QModelIndex& index) const;

    QList<master_value_item*> m_items;
};

} // namespace kvrd::data::masterValue
