/*
 * Shows device signals as a table whose rows are properties, with the signal taken from the index
 * by the base table's itemFromIndex. The row number picks the property in data, and the same
 * numbering indexes the header names, so both have to stay in step. The model also proposes a port
 * number and a colour for the next signal, the colour following from the port.
 */
#include "kvrd/data/signalModels/devices_signals_model.h"

#include <QBrush>

#include <algorithm>
#include <array>
#include <climits>

namespace kvrd::data::signalModels {

namespace {

constexpr int nameRow = 0, portRow = 1, sensitivityRow = 2, unitsRow = 3, offsetRow = 4, gainRow = 5,
              referenceRow = 6, inverseRow = 7, modeRow = 8, colorRow = 9;

// The macro only marks the text for translation and leaves the literal as it is, so the array can
// be constexpr.
#define ROW_NAME(text) QT_TRANSLATE_NOOP("kvrd::data::signalModels::devices_signals_model", text)
// The property rows' names, by row.
constexpr std::array<const char*, 10> rowNames{
    ROW_NAME("Channel name"), ROW_NAME("Port number"), ROW_NAME("Sensitivity"), ROW_NAME("Units"),
    ROW_NAME("Offset"),       ROW_NAME("Gain"),        ROW_NAME("Reference"),   ROW_NAME("Inverse"),
    ROW_NAME("MODE"),         ROW_NAME("Color")};
#undef ROW_NAME

constexpr std::array<const char*, 9> palette{"#0074ff",   "green",     "red",        "blueviolet",    "brown",
                                             "burlywood", "cadetblue", "chartreuse", "cornflowerblue"};

QString number(double value)
{
    // Twelve significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3.
    return QString::number(value, 'g', 12);
}

} // namespace

devices_signals_model::devices_signals_model(QObject* parent)
    : channel_table(channel_columns::ownColumnDrop::shiftLeft, parent)
{
}

devices_signals_model::devices_signals_model(const QJsonArray& array, QObject* parent)
    : devices_signals_model(parent)
{
    jsonToModel(array);
}

int devices_signals_model::getNextChannel() const
{
    // Starting from -1 gives port 0 for an empty table. Gaps aren't filled: ports 0 and 5 lead to
    // 6. At INT_MAX the result stays there, as adding 1 would overflow.
    int largest = -1;
    for (const devices_signals_item* item : items())
        largest = std::max(largest, item->portNumber);
    return largest == INT_MAX ? INT_MAX : largest + 1;
}

QColor devices_signals_model::getNextColor() const
{
    // getNextChannel is never negative, so the cast is exact. The nine colours repeat: port 8 gets
    // the last one and port 9 the first again.
    return QColor::fromString(QLatin1String(palette[size_t(getNextChannel()) % palette.size()]));
}

int devices_signals_model::rowCount(const QModelIndex& parent) const
{
    // One row more than there are names; display has nothing for that last row, number 10.
    return parent.isValid() ? 0 : int(rowNames.size()) + 1;
}

QVariant devices_signals_model::data(const QModelIndex& index, int role) const
{
    const devices_signals_item* item = itemFromIndex(index);
    if (!item)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return display(item, index.row());
    case Qt::BackgroundRole:
        // The colour row has no text in display, so its background is what shows the value.
        if (index.row() == colorRow)
            return QBrush(item->color);
        // Each signal on a shared port turns red, not just the later one.
        if (index.row() == portRow && sharesPort(item))
            return QBrush(Qt::red);
        return QBrush();
    case Qt::TextAlignmentRole:
        return centred();
    default:
        return QVariant();
    }
}

QVariant devices_signals_model::display(const devices_signals_item* item, int row) const
{
    switch (row) {
    case nameRow:
        return item->name;
    case portRow:
        return item->portNumber;
    case sensitivityRow:
        return number(item->sensitivity);
    case unitsRow:
        return item->units;
    case offsetRow:
        return number(item->offset);
    case gainRow:
        return number(item->gain);
    case referenceRow:
        return number(item->reference);
    case inverseRow:
        return item->inverse;
    case modeRow:
        // iepe takes precedence; coupling only matters when it is off.
        return item->iepe       ? QStringLiteral("IEPE")
               : item->coupling ? QStringLiteral("AC")
                                : QStringLiteral("AC/DC");
    default:
        return QVariant();
    }
}

bool devices_signals_model::sharesPort(const devices_signals_item* item) const
{
    return std::any_of(items().begin(), items().end(), [item](const devices_signals_item* other) {
        // The signal itself is left out by its address, as it would otherwise match its own port.
        return other != item && other->portNumber == item->portNumber;
    });
}

QVariant devices_signals_model::headerData(int section, Qt::Orientation orientation, int role) const
{
    return rowHeader(section, orientation, role, rowNames);
}

} // namespace kvrd::data::signalModels
