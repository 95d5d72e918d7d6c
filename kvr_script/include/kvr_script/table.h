#pragma once

#include "kvr_script_global.h"

#include <QAbstractTableModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>

#include <map>
#include <memory>
#include <mutex>

namespace kvr::scr {

namespace detail {
class owner_queue;
} // namespace detail

// The result table of an engine, "kvr.table"; emptied before every run. A
// sparse table of cells, each a JSON object with the optional members "value"
// (any JSON value), "color" and "bgnd" (0xRRGGBB) and "align" (Qt alignment
// flags), with row and column header arrays; at the same time a table model
// that a view shows directly. Rows and columns are 0-based: a negative one
// leaves the table alone and reads as an empty cell.
//
// Threads. The table belongs to its engine's thread, where views read it.
// Scripts change it from that thread or, inside data callbacks, from the
// delivering thread, one call at a time under the engine's script lock. What
// the script reads back (cell(), the header arrays) is always its latest
// write; the model a view sees changes, with its signals, only in the table's
// thread: changes from another thread are applied there in order.
class KVR_SCRIPT_EXPORT table : public QAbstractTableModel
{
    Q_OBJECT
    Q_PROPERTY(QJsonArray vheaders READ vheaders WRITE set_vheaders NOTIFY vheaders_changed)
    Q_PROPERTY(QJsonArray hheaders READ hheaders WRITE set_hheaders NOTIFY hheaders_changed)

public:
    explicit table(QObject* parent = nullptr);
    ~table() override;

    QJsonArray vheaders() const;
    void set_vheaders(const QJsonArray& headers);
    QJsonArray hheaders() const;
    void set_hheaders(const QJsonArray& headers);

    // The larger of the header count and the highest cell index + 1; 0 for a
    // valid parent (a table has no children).
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The header entry as the display text, else the 0-based section number.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The cell at a model index as the model shows it; empty when none.
    QJsonObject cell(const QModelIndex& index) const;

public slots:
    // Replaces the whole cell.
    void set_cell(int row, int col, QJsonObject cell);
    // Write one member of the cell, creating the cell when needed.
    void set_value(int row, int col, QVariant value);
    void set_color(int row, int col, int value);
    void set_bgnd(int row, int col, int value);
    void set_align(int row, int col, int value);
    // A copy of the cell; an empty object when it does not exist.
    QJsonObject cell(int row, int col) const;
    // Empties headers and cells in one model reset; no header signals.
    void clear();

signals:
    void vheaders_changed();
    void hheaders_changed();

private:
    using cell_map = std::map<int, std::map<int, QJsonObject>>;

    struct content
    {
        QJsonArray vheaders;
        QJsonArray hheaders;
        cell_map cells;
        int max_row = -1;
        int max_col = -1;
    };

    static bool valid_position(int row, int col);
    static QJsonObject find(const content& c, int row, int col);
    void set_member(int row, int col, const QString& key, const QJsonValue& value);
    void set_headers(Qt::Orientation orientation, const QJsonArray& headers);
    // The model side, in the table's thread.
    void show_cell(int row, int col, const QJsonObject& cell);
    void show_headers(Qt::Orientation orientation, const QJsonArray& headers);
    void show_cleared();

    // Guards both contents and the counts; never held while signals go out.
    mutable std::mutex m_mutex;
    // What scripts wrote, up to their latest call.
    content m_script;
    // What the model shows; changed in the table's thread only.
    content m_shown;
    // The row and column counts announced to views.
    int m_rows = 0;
    int m_cols = 0;
    std::unique_ptr<detail::owner_queue> m_queue;
};

} // namespace kvr::scr
