/*
 * Keeps a table of JSON cells in two copies, one for the script and one for the views. Setters
 * write m_script, then pass a show function to m_queue; that function brings m_shown, m_rows and
 * m_cols up to date and emits the model signals. Model reads use m_shown and script reads use
 * m_script, so a script can read back a value before a view displays it. One mutex guards both
 * copies. It is released before model signals go out, because views answer them by calling
 * rowCount() or data(), which lock it again.
 */
#include "kvr_script/table.h"

#include "owner_queue.h"

#include <QColor>
#include <QJSValue>

#include <algorithm>
#include <climits>

namespace kvr::scr {

namespace {

// Used by data() for a non-empty cell that has no "align" member.
constexpr int default_align = Qt::AlignCenter;

// Reads red, green and blue from the low 24 bits and ignores the higher ones: 0x80FF0000 gives
// (255, 0, 0), fully opaque.
QColor opaque(qint64 rgb)
{
    return QColor(int((rgb >> 16) & 0xff), int((rgb >> 8) & 0xff), int(rgb & 0xff));
}

// Sections needed to show both the headers and the cells: 5 headers and a highest index of 2 give
// max(5, 3) = 5. The + 1 cannot overflow, since valid_position() keeps INT_MAX out.
int count_of(const QJsonArray& headers, int max_index)
{
    return std::max(int(headers.size()), max_index + 1);
}

} // namespace

table::table(QObject* parent)
    : QAbstractTableModel(parent), m_queue(std::make_unique<detail::owner_queue>(this))
{
}

// Defaulted here, where owner_queue.h is included, because unique_ptr needs the complete type to
// delete the queue.
table::~table() = default;

// ---------------------------------------------------------------------------
// Script side

bool table::valid_position(int row, int col)
{
    // The count of a cell's row or column is its index + 1.
    return row >= 0 && col >= 0 && row < INT_MAX && col < INT_MAX;
}

// The caller must hold m_mutex. The result is a copy, so it stays usable after the unlock. Lookup
// goes through find() because operator[] would insert empty rows and cells.
QJsonObject table::find(const content& c, int row, int col)
{
    const auto r = c.cells.find(row);
    if (r == c.cells.end())
        return QJsonObject();
    const auto cell = r->second.find(col);
    return cell == r->second.end() ? QJsonObject() : cell->second;
}

QJsonArray table::vheaders() const
{
    const std::lock_guard locker(m_mutex);
    return m_script.vheaders;
}

QJsonArray table::hheaders() const
{
    const std::lock_guard locker(m_mutex);
    return m_script.hheaders;
}

void table::set_vheaders(const QJsonArray& headers)
{
    set_headers(Qt::Vertical, headers);
}

void table::set_hheaders(const QJsonArray& headers)
{
    set_headers(Qt::Horizontal, headers);
}

void table::set_headers(Qt::Orientation orientation, const QJsonArray& headers)
{
    {
        const std::lock_guard locker(m_mutex);
        (orientation == Qt::Vertical ? m_script.vheaders : m_script.hheaders) = headers;
    }
    // The lambda owns a copy of the headers, so it does not depend on the caller's array. The lock
    // is already released here because show_headers() takes it itself.
    m_queue->apply([this, orientation, headers] { show_headers(orientation, headers); });
}

void table::set_cell(int row, int col, QJsonObject cell)
{
    // A position out of range is ignored without an error.
    if (!valid_position(row, col))
        return;
    {
        const std::lock_guard locker(m_mutex);
        m_script.cells[row][col] = cell;
    }
    m_queue->apply([this, row, col, cell = std::move(cell)] { show_cell(row, col, cell); });
}

// Copies the script's cell, changes one member and stores the whole cell again, so the other
// members survive: {"value": 5} becomes {"value": 5, "color": 255} after set_color() with 255.
void table::set_member(int row, int col, const QString& key, const QJsonValue& value)
{
    if (!valid_position(row, col))
        return;
    QJsonObject c = cell(row, col);
    c.insert(key, value);
    set_cell(row, col, std::move(c));
}

void table::set_value(int row, int col, QVariant value)
{
    // Arrays and objects from a script may arrive as a script value.
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    set_member(row, col, QStringLiteral("value"), QJsonValue::fromVariant(value));
}

void table::set_color(int row, int col, int value)
{
    set_member(row, col, QStringLiteral("color"), value);
}

void table::set_bgnd(int row, int col, int value)
{
    set_member(row, col, QStringLiteral("bgnd"), value);
}

void table::set_align(int row, int col, int value)
{
    set_member(row, col, QStringLiteral("align"), value);
}

// Reads the script's copy. A missing cell and an invalid position both give an empty object.
QJsonObject table::cell(int row, int col) const
{
    if (!valid_position(row, col))
        return QJsonObject();
    const std::lock_guard locker(m_mutex);
    return find(m_script, row, col);
}

void table::clear()
{
    {
        const std::lock_guard locker(m_mutex);
        m_script = content();
    }
    // Changes still on their way are void after the reset.
    if (m_queue->in_owner_thread())
        m_queue->drop();
    m_queue->apply([this] { show_cleared(); });
}

// ---------------------------------------------------------------------------
// Model side

void table::show_cell(int row, int col, const QJsonObject& cell)
{
    // The counts before this change decide below between inserting sections and refreshing one
    // cell.
    const int rows = m_rows;
    const int cols = m_cols;
    // The cell lies outside the announced counts until they grow, so it may
    // be stored first: the inserted rows and columns then read complete.
    {
        const std::lock_guard locker(m_mutex);
        m_shown.cells[row][col] = cell;
        m_shown.max_row = std::max(m_shown.max_row, row);
        m_shown.max_col = std::max(m_shown.max_col, col);
    }
    if (row >= rows || col >= cols) {
        if (row >= rows) {
            // With 2 rows, a cell in row 4 inserts rows 2 to 4 and the count becomes 5. The count
            // may change only between the begin and end calls, as Qt's models require.
            beginInsertRows(QModelIndex(), rows, row);
            {
                const std::lock_guard locker(m_mutex);
                m_rows = row + 1;
            }
            endInsertRows();
        }
        // A cell can lie beyond both counts. The rows are then complete before the columns start,
        // so the two insertions do not nest.
        if (col >= cols) {
            beginInsertColumns(QModelIndex(), cols, col);
            {
                const std::lock_guard locker(m_mutex);
                m_cols = col + 1;
            }
            endInsertColumns();
        }
        // The cell lies in an inserted row or column, which views read anew, so dataChanged is not
        // needed.
        return;
    }
    const QModelIndex at = index(row, col);
    emit dataChanged(at, at,
                     {Qt::DisplayRole, Qt::ForegroundRole, Qt::BackgroundRole, Qt::TextAlignmentRole});
}

void table::show_headers(Qt::Orientation orientation, const QJsonArray& headers)
{
    const bool vertical = orientation == Qt::Vertical;
    QJsonArray& shown = vertical ? m_shown.vheaders : m_shown.hheaders;
    // Like every setter of a script object: signals only on a change.
    if (shown == headers)
        return;
    int& count = vertical ? m_rows : m_cols;
    const int before = count;
    // Must be read before store() replaces the array that shown refers to.
    const int old_size = int(shown.size());
    // With cells up to row 2, 5 headers give 5 rows; a later array of 1 header gives 3, because
    // the cells still need them.
    const int after = count_of(headers, vertical ? m_shown.max_row : m_shown.max_col);

    // A header array longer than the cells reach adds rows or columns, a
    // shorter one may take them away again: views hear of both.
    const auto store = [&] {
        const std::lock_guard locker(m_mutex);
        shown = headers;
        count = after;
    };
    if (after > before && vertical) {
        beginInsertRows(QModelIndex(), before, after - 1);
        store();
        endInsertRows();
    } else if (after > before) {
        beginInsertColumns(QModelIndex(), before, after - 1);
        store();
        endInsertColumns();
    } else if (after < before && vertical) {
        // Going from 5 rows to 3 removes rows 3 and 4. No stored cell is lost, since the new count
        // still covers the highest cell index.
        beginRemoveRows(QModelIndex(), after, before - 1);
        store();
        endRemoveRows();
    } else if (after < before) {
        beginRemoveColumns(QModelIndex(), after, before - 1);
        store();
        endRemoveColumns();
    } else {
        store();
    }

    if (vertical)
        emit vheaders_changed();
    else
        emit hheaders_changed();
    // Sections that had an entry or have one now, as far as they exist.
    const int last = std::min(std::max(old_size, int(headers.size())), after) - 1;
    // With 5 old headers, 1 new one and 3 rows left, last is min(5, 3) - 1 = 2. With no sections
    // left it is -1 and nothing is emitted.
    if (last >= 0)
        emit headerDataChanged(orientation, 0, last);
}

void table::show_cleared()
{
    beginResetModel();
    {
        const std::lock_guard locker(m_mutex);
        m_shown = content();
        m_rows = 0;
        m_cols = 0;
    }
    endResetModel();
}

int table::rowCount(const QModelIndex& parent) const
{
    // A table has no child items, so a valid parent has neither rows nor columns.
    if (parent.isValid())
        return 0;
    const std::lock_guard locker(m_mutex);
    return m_rows;
}

int table::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    const std::lock_guard locker(m_mutex);
    return m_cols;
}

QJsonObject table::cell(const QModelIndex& index) const
{
    // An index of another model, such as a proxy's, would address the wrong cell.
    if (!index.isValid() || index.model() != this)
        return QJsonObject();
    const std::lock_guard locker(m_mutex);
    return find(m_shown, index.row(), index.column());
}

QVariant table::data(const QModelIndex& index, int role) const
{
    const QJsonObject c = cell(index);
    // The default colours and alignment below therefore apply only to cells with at least one
    // member; an empty cell leaves these roles to the view.
    if (c.isEmpty())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return c.value(QLatin1String("value")).toVariant();
    case Qt::ForegroundRole: {
        const QJsonValue v = c.value(QLatin1String("color"));
        return v.isUndefined() ? QColor(Qt::black) : opaque(v.toInteger());
    }
    case Qt::BackgroundRole: {
        const QJsonValue v = c.value(QLatin1String("bgnd"));
        return v.isUndefined() ? QColor(Qt::white) : opaque(v.toInteger());
    }
    case Qt::TextAlignmentRole: {
        const QJsonValue v = c.value(QLatin1String("align"));
        return v.isUndefined() ? default_align : int(v.toInteger());
    }
    default:
        return QVariant();
    }
}

QVariant table::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    QJsonValue entry;
    {
        const std::lock_guard locker(m_mutex);
        const QJsonArray& headers = orientation == Qt::Vertical ? m_shown.vheaders : m_shown.hheaders;
        // A section without a header entry shows its zero-based number: with one header, section 3
        // reads 3.
        if (section < 0 || section >= headers.size())
            return section;
        entry = headers.at(section);
    }
    return entry.toVariant();
}

} // namespace kvr::scr
