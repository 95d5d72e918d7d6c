/*
 * Shows recorded signals as a read-out table whose rows are four properties, while the base table
 * finds the signal for an index. The row constants drive both the cell values and, through the
 * order of the names, the headers. Adding a property means changing the constants, the names and
 * the switch in data together.
 */
#include "kvrd/data/signalModels/records_signals_model.h"

#include <QBrush>

#include <array>

namespace kvrd::data::signalModels {

namespace {

constexpr int nameRow = 0, portRow = 1, scaleRow = 2, unitsRow = 3;

#define ROW_NAME(text) QT_TRANSLATE_NOOP("kvrd::data::signalModels::records_signals_model", text)
// The property rows' names, by row.
constexpr std::array<const char*, 4> rowNames{ROW_NAME("Channel"), ROW_NAME("Port"), ROW_NAME("Scale factor"),
                                              ROW_NAME("Units")};
#undef ROW_NAME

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
    return parent.isValid() ? 0 : int(rowNames.size());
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
        // Only display text depends on the row, so it alone goes on to the second switch.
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
        // Twelve digits show 1234567.5 in full, where the default of six would give 1.23457e+06.
        return QString::number(item->scaleFactor, 'g', 12);
    case unitsRow:
        return item->units;
    default:
        return QVariant();
    }
}

QVariant records_signals_model::headerData(int section, Qt::Orientation orientation, int role) const
{
    return rowHeader(section, orientation, role, rowNames);
}

} // namespace kvrd::data::signalModels
