#pragma once

#include "kvrd/kvrd_global.h"

#include <QModelIndex>
#include <QModelIndexList>
#include <QString>

#include <optional>

class QMimeData;

namespace kvrd::data::signalModels {

// The drag format and the column drop of the transposed channel tables: a
// channel is one column, a drag carries its column under "signals/index" as
// one big-endian 32-bit integer (QDataStream), and a drop onto a cell moves the
// dragged channel before the channel of that column; onto the last channel, or
// onto the spare column behind it, to the end.
//
// With four channels A B C D:  A onto C gives B A C D (new column 1), D onto A
// gives D A B C (0), B onto D gives A C D B (3), B onto the spare column gives
// A C D B (3). A channel other than the last dropped onto its own column moves
// one place left (ownColumnDrop::shiftLeft: C onto C gives A C B D, A onto A
// stays) or is refused (ownColumnDrop::refuse).
class KVRD_EXPORT channel_columns
{
public:
    enum class ownColumnDrop
    {
        shiftLeft,
        refuse
    };

    // One channel taken out of column `from` and put back at position `to`.
    struct move
    {
        int from = 0;
        int to = 0;
    };

    static QString mimeType();
    // The column of the first index; no payload for an empty list.
    static QMimeData* mimeData(const QModelIndexList& indexes);
    // The column a payload names, when it holds a whole 32-bit integer.
    static std::optional<int> sourceColumn(const QMimeData* data);
    // A payload naming one of `count` channels, dropped onto a cell of the
    // table (columns 0 to count, the spare one included).
    static bool canDrop(const QMimeData* data, const QModelIndex& parent, int count);
    // The move a drop makes; none for a drop that canDrop refuses or that the
    // rule refuses. Both positions always lie inside the list.
    static std::optional<move> planDrop(const QMimeData* data, const QModelIndex& parent, int count,
                                        ownColumnDrop rule);
};

} // namespace kvrd::data::signalModels
