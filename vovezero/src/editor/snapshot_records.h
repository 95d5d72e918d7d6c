#pragma once

// The records of the editor's last snapshot, kept so that the next snapshot
// hands out the same maps (shared, not built again) for the places of its
// lists whose fields did not change.

#include <QVariant>
#include <QVariantMap>

#include <vector>

namespace vovezero::editor {

// One record: its map and, by slot of its kind, the value the map holds for
// that slot (null when the map has no such key). The values stay where they
// are for as long as the map lives, since a kept map is never changed.
struct SnapshotRecord
{
    QVariantMap map;
    std::vector<const QVariant*> values;
};

// The node and point records of the last snapshot, in list order.
struct SnapshotRecords
{
    std::vector<SnapshotRecord> nodes;
    std::vector<SnapshotRecord> points;
};

} // namespace vovezero::editor
