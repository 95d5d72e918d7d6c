#pragma once

#include "engine_table_model_header.h"
#include "kvr_script_global.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QJSValue>
#include <QPointer>

#include <memory>
#include <mutex>
#include <utility>

namespace kvr::scr {

namespace detail {
class owner_queue;
} // namespace detail

// The live table of a table engine, "kvr.table" of its scripts: each cell
// shows the current value of a window measure (kvr::math::instant::value) and
// is refreshed whenever the measure delivers a new one. The measures are not
// owned; a cell whose measure is gone shows nothing.
//
// Threads. The model belongs to its engine's thread, where views read it;
// changes a script makes from a delivering thread are applied there, in order.
// A measure announces its values in the delivering thread; the refresh reaches
// the model through a queued connection.
class KVR_SCRIPT_EXPORT engine_table_model : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit engine_table_model(QObject* parent = nullptr);
    ~engine_table_model() override;

    // The counts set by init() for the root; 0 for a valid parent.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // The measure's current value for the display role.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The section's text from the header of that orientation.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    engine_table_model_header* vert_header() const { return m_vert_header; }
    engine_table_model_header* horz_header() const { return m_horz_header; }

    // Forgets the header texts and the cells' measures, silently; the row and
    // column counts stay.
    void clear();

public slots:
    // A model reset to rows x cols (a negative count counts as 0).
    void init(int rows, int cols);
    // Shows the window measure wrapped by value in the cell. Anything else
    // writes a debug line and changes nothing. A cell outside the counts of
    // init() shows nothing.
    void set_cell_value(int row, int col, QJSValue value);

private slots:
    void value_changed();

private:
    void show_measure(int row, int col, QObject* measure);
    bool inside(int row, int col) const;

    engine_table_model_header* m_horz_header = nullptr;
    engine_table_model_header* m_vert_header = nullptr;
    // Guards the counts and the cells; never held while signals go out.
    mutable std::mutex m_mutex;
    int m_rows = 0;
    int m_cols = 0;
    QHash<std::pair<int, int>, QPointer<QObject>> m_cells;
    std::unique_ptr<detail::owner_queue> m_queue;
};

} // namespace kvr::scr
