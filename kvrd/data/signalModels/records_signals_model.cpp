#include "kvrd/data/signalModels/records_signals_model.h"

#include <QBrush>

namespace kvrd::data::signalModels {

namespace {

constexpr int propertyRows = 4;
constexpr int nameRow = 0, portRow = 1, scaleRow = 2, unitsRow = 3;

} // namespace

records_signals_model::records_signals_model(QObject* parent)
    : channel_table(channel_columns::ownColumnDrop::refuse, parent)
{
}

records_signals_model::records_signals_model(const QJsonArray& array, QObject* parent)
    : records_signals_model(parent)
{
    jsonToModel(array);
}

int records_signals_model::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : propertyRows;
}

QVariant records_signals_model::data(const QModelIndex& index, int role) const
{
    const records_signals_item* item = itemFromIndex(index);
    if (!item)
        return QVariant();
    switch (role) {
    case Qt::BackgroundRole:
        return QBrush();
    case Qt::TextAlignmentRole:
        return centred();
    case Qt::DisplayRole:
        break;
    default:
        return QVariant();
    }
    switch (index.row()) {
    case nameRow:
        return item->name;
    case portRow:
        return item->portNumber;
    case scaleRow:
        return QString::number(item->scaleFactor, 'g', 12);
    case unitsRow:
        return item->units;
    default:
        return QVariant();
    }
}

QVariant records_signals_model::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal)
        return channelHeader(section, orientation, role);
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case nameRow:
        return tr("Channel");
    case portRow:
        return tr("Port");
    case scaleRow:
        return tr("Scale factor");
    case unitsRow:
        return tr("Units");
    default:
        return QVariant();
    }
}

void records_signals_model::emitModelChanged()
{
    emit modelChanged();
}

void records_signals_model::emitColMoved(int column)
{
    emit colMoved(column);
}

} // namespace kvrd::data::signalModels
