/*
 * Carries a channel's column number through drag and drop and works out where the channel should
 * go. mimeData() writes the number, sourceColumn() reads it back, and planDrop() uses it once
 * canDrop() has accepted the drop.
 */
#include "kvrd/data/signalModels/channel_columns.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

#include <algorithm>

namespace kvrd::data::signalModels {

QString channel_columns::mimeType()
{
    return QStringLiteral("signals/index");
}

QMimeData* channel_columns::mimeData(const QModelIndexList& indexes)
{
    auto* data = new QMimeData;
    // An object without a payload is returned, and sourceColumn() later reads it as no column.
    if (indexes.isEmpty())
        return data;
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The fixed 32-bit type must match the one sourceColumn() reads.
    stream << qint32(indexes.first().column());
    data->setData(mimeType(), bytes);
    return data;
}

std::optional<int> channel_columns::sourceColumn(const QMimeData* data)
{
    if (!data)
        return std::nullopt;
    const QByteArray bytes = data->data(mimeType());
    if (bytes.isEmpty())
        return std::nullopt;
    QDataStream stream(bytes);
    qint32 column = -1;
    stream >> column;
    if (stream.status() != QDataStream::Ok)
        return std::nullopt;
    return int(column);
}

bool channel_columns::canDrop(const QMimeData* data, const QModelIndex& parent, int count)
{
    const std::optional<int> source = sourceColumn(data);
    const int target = parent.column();
    // The target may equal count, the spare column after the last channel: 4 channels allow
    // sources 0 to 3 and targets 0 to 4.
    return source && *source >= 0 && *source < count && target >= 0 && target <= count;
}

std::optional<channel_columns::move>
channel_columns::planDrop(const QMimeData* data, const QModelIndex& parent, int count, ownColumnDrop rule)
{
    if (!canDrop(data, parent, count))
        return std::nullopt;
    const int source = *sourceColumn(data);
    const int target = parent.column();
    // Dropping on the last channel moves to the very end; the general rule below would stop one
    // place short.
    if (target == count - 1)
        return move{source, count - 1};
    // Taking out the source does not shift columns to its left, so the target needs no correction.
    if (target < source)
        return move{source, target};
    // If not refused, a drop on its own column moves one place left: 2 on 2 gives 1.
    if (target == source && rule == ownColumnDrop::refuse)
        return std::nullopt;
    // Before the channel of the target column, which moved one place left when
    // the source was taken out; from the spare column that is the end.
    return move{source, std::max(target - 1, 0)};
}

} // namespace kvrd::data::signalModels
