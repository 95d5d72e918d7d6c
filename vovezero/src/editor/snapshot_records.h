#pragma once

// The records of the editor's last snapshot, kept so that the next snapshot
// hands out the same maps (shared, not built again) for the places of its
// lists whose fields did not change.

#include <QUuid>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace vovezero::editor {

// One record: its map and, by slot of its kind, a copy of the value the map
// holds for that slot (invalid when the map has no such key; the map holds
// no invalid value). The copies share their data with the map's values and
// lie side by side, so that comparing a record with the fields it was made
// from reads them in one sweep, not through the map's scattered nodes.
struct SnapshotRecord
{
    QVariantMap map;
    std::vector<QVariant> values;
    // The UUIDs its "uuid" and "deviceUuid" texts were written from, where
    // they were: the same UUID writes the same text again.
    std::optional<QUuid> uuidSource;
    std::optional<QUuid> deviceUuidSource;
};

// The node and point records of the last snapshot, in list order.
struct SnapshotRecords
{
    std::vector<SnapshotRecord> nodes;
    std::vector<SnapshotRecord> points;
};

} // namespace vovezero::editor
