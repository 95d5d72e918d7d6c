#pragma once

// The project editor's tree addressing and reply helpers. A node key is the
// path of row numbers from the top level down, in decimal, joined by "/";
// the root of every key is the object tree model's invisible root item.

#include <QString>
#include <QUuid>
#include <QVariantMap>

class QStandardItem;

namespace kvrd::data::mainModel {
class main_model_item;
}
namespace kvrd::data::pointModels {
class points_model;
}

namespace vovezero::editor {

// The reply map: a copy of `extras` with "success" and "error" set over it.
QVariantMap response(bool success, const QString& error, const QVariantMap& extras = {});

// The UUID text of every reply: 36 characters, lower case, no braces.
QString uuidText(const QUuid& uuid);

// The tree node of an item, or null (the invisible root, a foreign item).
kvrd::data::mainModel::main_model_item* treeNode(QStandardItem* item);

// The node at a key below `root`. Empty parts are skipped ("3//1/" is
// "3/1"); each part must be a decimal int, at least 0 and below the row
// count. A blank key, or one of separators only, finds no node.
kvrd::data::mainModel::main_model_item* nodeAt(QStandardItem* root, const QString& key);
// The key of an item: its row and each ancestor's up to the invisible root.
QString pathOf(const QStandardItem* item);
// The first tree node below `item` (pre-order) with that UUID; null for a
// null item or UUID.
kvrd::data::mainModel::main_model_item* nodeByUuid(QStandardItem* item, const QUuid& uuid);
// Takes every point node of that UUID out of the subtree and destroys it.
void removePointOccurrences(QStandardItem* item, const QUuid& uuid);

// Whether a point other than `exceptUuid` (null: none excepted) has the
// label, compared without regard to case.
bool labelExists(const kvrd::data::pointModels::points_model* points, const QString& label,
                 const QUuid& exceptUuid);

} // namespace vovezero::editor
