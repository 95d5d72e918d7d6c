/*
 * Shows live measures as table cells: a cell holds a pointer to a measure, and data() reads its
 * current number on demand, so no value is stored here. Changes to the counts and cells go through
 * the owner queue, which applies them in the model's thread in the order they were made, while
 * m_mutex guards them against readers in other threads. A measure's change signal arrives in
 * value_changed(), which looks up the cells holding the sender. Signals are emitted with m_mutex
 * released, because views answer them by calling rowCount() and data(), which lock it.
 */
#include "kvr_script/engine_table_model.h"

#include "owner_queue.h"

#include <kvr_core/logger.h>
#include <kvr_math/instant_value.h>

#include <QList>

#include <algorithm>

namespace kvr::scr {

engine_table_model::engine_table_model(QObject* parent)
    : QAbstractTableModel(parent), m_queue(std::make_unique<detail::owner_queue>(this))
{
    m_horz_header = new engine_table_model_header(this);
    m_vert_header = new engine_table_model_header(this);
}

// Defaulted here, where owner_queue is a complete type, as the unique_ptr needs to delete it.
engine_table_model::~engine_table_model() = default;

bool engine_table_model::inside(int row, int col) const
{
    // Reads the counts without locking, so the caller must hold m_mutex.
    return row >= 0 && col >= 0 && row < m_rows && col < m_cols;
}

void engine_table_model::init(int rows, int cols)
{
    rows = std::max(rows, 0);
    cols = std::max(cols, 0);
    m_queue->apply([this, rows, cols] {
        beginResetModel();
        {
            const std::lock_guard locker(m_mutex);
            // m_cells is left as it is: a cell beyond the new counts is hidden by inside() and
            // shows again if a later init() makes room for it.
            m_rows = rows;
            m_cols = cols;
        }
        endResetModel();
    });
}

void engine_table_model::set_cell_value(int row, int col, QJSValue value)
{
    // Null for anything that is not a QObject; the cast passes null on, so both kinds of wrong
    // argument end in the branch below.
    QObject* object = value.toQObject();
    auto* measure = qobject_cast<kvr::math::instant::value*>(object);
    if (!measure) {
        // Named by class, or by a short text: the value may be a long array.
        const QString what =
            object ? QString::fromLatin1(object->metaObject()->className()) : value.toString().left(80);
        kvr::logger::debug(QStringLiteral("script"),
                           QStringLiteral("table: set_cell_value(%1, %2) needs a window measure, not %3")
                               .arg(row)
                               .arg(col)
                               .arg(what));
        return;
    }
    // Connected at once: a value the measure delivers before the cell is
    // shown is then announced after it.
    connect(measure, &kvr::math::instant::value::changed, this, &engine_table_model::value_changed,
            Qt::UniqueConnection);
    // The measure may be deleted before a queued change runs, hence the guarded pointer. Row and
    // column are checked only then, so a cell set right after a queued init() is tested against
    // the new counts.
    m_queue->apply([this, row, col, measure = QPointer<QObject>(measure)] {
        if (measure)
            show_measure(row, col, measure);
    });
}

void engine_table_model::show_measure(int row, int col, QObject* measure)
{
    // A measure outside the counts stays connected, but no cell holds it.
    {
        const std::lock_guard locker(m_mutex);
        if (!inside(row, col))
            return;
        m_cells.insert({row, col}, measure);
    }
    // index() calls rowCount() and columnCount(), so it has to come after the lock is released.
    const QModelIndex at = index(row, col);
    emit dataChanged(at, at, {Qt::DisplayRole});
}

// The connection is of the automatic kind, so a change emitted in another thread is queued and
// handled here in the model's thread. A measure shown in cells (0, 1) and (2, 1) gives two
// dataChanged signals.
void engine_table_model::value_changed()
{
    const QObject* measure = sender();
    if (!measure)
        return;
    QList<std::pair<int, int>> cells;
    {
        const std::lock_guard locker(m_mutex);
        for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
            if (it.value() == measure && inside(it.key().first, it.key().second))
                cells.append(it.key());
        }
    }
    for (const auto& [row, col] : std::as_const(cells)) {
        const QModelIndex at = index(row, col);
        emit dataChanged(at, at, {Qt::DisplayRole});
    }
}

void engine_table_model::clear()
{
    m_horz_header->clear();
    m_vert_header->clear();
    // Cells still on their way belong to the run that is over.
    if (m_queue->in_owner_thread())
        m_queue->drop();
    // From another thread nothing is dropped: cells queued earlier are applied first and then
    // removed by this change.
    m_queue->apply([this] {
        const std::lock_guard locker(m_mutex);
        m_cells.clear();
    });
}

int engine_table_model::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    const std::lock_guard locker(m_mutex);
    return m_rows;
}

int engine_table_model::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    const std::lock_guard locker(m_mutex);
    return m_cols;
}

QVariant engine_table_model::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.model() != this)
        return QVariant();
    QObject* measure = nullptr;
    {
        const std::lock_guard locker(m_mutex);
        if (!inside(index.row(), index.column()))
            return QVariant();
        // Null both for a cell never set and for one whose measure is gone. Cells are filled only
        // past the qobject_cast in set_cell_value(), which the static_cast below relies on.
        measure = m_cells.value({index.row(), index.column()}).data();
    }
    if (!measure)
        return QVariant();
    // The value is an atomic double: read while the measure may update it.
    return static_cast<const kvr::math::instant::value*>(measure)->get_value();
}

QVariant engine_table_model::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // A section without a text gives an empty string, not the section number that Qt shows by
    // default.
    return (orientation == Qt::Vertical ? m_vert_header : m_horz_header)->text(section);
}

} // namespace kvr::scr
