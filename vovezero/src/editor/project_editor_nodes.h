#pragma once

// The project editor's tree addressing and reply helpers. A node key is the
// path of row numbers from the top level down, in decimal, joined by "/";
// the root of every key is the object tree model's invisible root item.

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <QVariantMap>

#include <functional>

class QStandardItem;

namespace kvrd::data::mainModel {
class main_model_item;
}
namespace kvrd::data::pointModels {
class points_item;
class points_model;
} // namespace kvrd::data::pointModels
namespace kvrd::data {
class project;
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

// --- structure copies ---
// The suffix of every copy's label, alias or node name: a blank, an en dash
// (U+2013), a blank and the word.
QString copySuffix();

// `label` when no point has it (case-insensitive, as labelExists), else the
// first of "label (2)", "label (3)", ... that no point has. One pass over the
// points whatever the number of copies already there.
QString uniquePointLabel(const kvrd::data::pointModels::points_model* points, const QString& label);

// The record of a copy of `source`: its settings and device selection, a new
// braced UUID and the unique label of its label with the copy suffix.
QJsonObject pointCopyRecord(const kvrd::data::pointModels::points_model* points,
                            const kvrd::data::pointModels::points_item* source);
// Builds a point from its record in the open project and adds it to the point
// model, which makes its recordings folder. Call inside the change protocol.
kvrd::data::pointModels::points_item* addPoint(kvrd::data::project* project, const QJsonObject& record);

// Walks a node record and all its descendants, parents first: each point node
// is handed to `renewPoint`, every other node gets a new braced UUID. Every
// other key is kept. The one walk of copies and branch imports.
void renewNodeIdentities(QJsonObject& record, const std::function<void(QJsonObject& point)>& renewPoint);

// Gives a copied node record and all its descendants fresh identities: groups
// and objects new UUIDs; each distinct point of the branch one copy in the
// point model (pointCopyRecord, addPoint), which every point node of it then
// names. `uuidMap` (source point to copy) spans one copy operation. A point
// node whose point is gone keeps its UUID, so the node builder leaves it out.
// Every other key is kept. Adds points: call inside the change protocol.
void renewCopyIdentities(kvrd::data::project* project, QJsonObject& record, QHash<QUuid, QUuid>& uuidMap);
// --- end structure copies ---

} // namespace vovezero::editor
