#pragma once

// The project editor's flattened, read-only views of the open project: the
// node records, point and device maps and device model names of the
// snapshot, and the node appearances of the route tree.

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <vector>

class QStandardItem;

namespace kvrd::data::mainModel {
class main_model_item;
}
namespace kvrd::data::pointModels {
class points_item;
class points_model;
} // namespace kvrd::data::pointModels
namespace kvrd::data::signalModels {
class devices_item;
}

namespace vovezero::editor {

struct SnapshotRecord;

// A node's JSON record without its "items" (built without walking the
// children, equal to itemToJson() less "items").
QJsonObject nodeRecord(const kvrd::data::mainModel::main_model_item* node);

// Appends the node records of every descendant of `parent` in pre-order:
// the node's JSON without "items", "key", "parentKey", "depth", "uuid"
// without braces and, for a point node whose point exists, the point's
// label as "name", "comment" and its device binding.
void appendNodes(QStandardItem* parent, const QString& prefix, int depth,
                 const kvrd::data::pointModels::points_model* points, QVariantList& list);
// The same, handing out the record kept at a place when every field of the
// node there equals it; `kept` (the last snapshot's node records) becomes
// this one's.
void appendNodes(QStandardItem* parent, const QString& prefix, int depth,
                 const kvrd::data::pointModels::points_model* points, QVariantList& list,
                 std::vector<SnapshotRecord>& kept);

// The point's record with "uuid" unbraced, its device binding and "recordCount".
QVariantMap pointMap(const kvrd::data::pointModels::points_item* point);
// The map of every point in row order, reusing the kept records as
// appendNodes does.
QVariantList pointMaps(const kvrd::data::pointModels::points_model* points,
                       std::vector<SnapshotRecord>& kept);
// The device's record with "uuid" unbraced.
QVariantMap deviceMap(const kvrd::data::signalModels::devices_item* device);
// The supported models, then each device's trimmed model name not yet
// listed (letter case ignored), sorted without regard to case.
QStringList deviceModelNames(QStringList supported,
                             const QList<kvrd::data::signalModels::devices_item*>& devices);

// Inserts the appearance of every descendant of `parent` under its UUID
// text; a later occurrence of a UUID replaces an earlier one.
void appendNodeAppearances(QStandardItem* parent, const kvrd::data::pointModels::points_model* points,
                           QVariantMap& map);

} // namespace vovezero::editor
