#pragma once

// What the records browser reads and edits of one recording: resolving a
// record reference to its point and recording, the 16-key metadata map, the
// record values map applied to a recording, and the objects of the object
// tree that hold a point (whose results of a recording go with it).

#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariantMap>

class QStandardItem;

namespace kvrd::data {
class project;
}
namespace kvrd::data::pointModels {
class points_item;
}
namespace kvrd::data::recordModels {
class records_item;
}

class RecordMetadata
{
public:
    // The point named by "pointUUID"; null without a project or a UUID.
    static kvrd::data::pointModels::points_item* pointForReference(kvrd::data::project* project,
                                                                   const QVariantMap& reference);
    // By "recordUUID", else by the exact "recordOptions" / "recordFileName".
    static kvrd::data::recordModels::records_item*
    recordForReference(kvrd::data::pointModels::points_item* point, const QVariantMap& reference);

    // Empty when either is null.
    static QVariantMap metadataMap(const kvrd::data::pointModels::points_item* point,
                                   const kvrd::data::recordModels::records_item* record);
    // Applies "comment", "useForDiagn", "channels" and a non-empty "tacho", in
    // this order, with the tacho values clamped.
    static void applyValues(kvrd::data::recordModels::records_item* record, const QVariantMap& values);

    // Adds the braced UUID of every node that holds a point node of `point`
    // below `item`; top-level point nodes add nothing.
    static void collectPointObjectUuids(const QStandardItem* item, const QUuid& point, QSet<QString>& out);

    // Without braces.
    static QString bare(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces); }
};
