/*
 * Presents points as a flat table with their recording counts and turns the checked rows into
 * diagnosis tasks. The tree constructor gathers the point nodes, skips those that cannot form a
 * row and builds one item per remaining node; the other constructor makes a table of one given
 * recording. Counts, object sets and tasks all work on checked rows and take the same switches:
 * newOnly picks the list, filtered decides whether untagged and tag matter. The public overloads
 * just fix these switches, and toggleChecked() changes which rows take part.
 */
#include "kvrd/data/mainModel/main_diagn_model.h"

#include "kvrd/data/mainModel/main_diagn_item.h"
#include "kvrd/data/mainModel/main_diagn_task_item.h"
#include "kvrd/data/mainModel/main_model_item.h"
#include "kvrd/data/pointModels/points_model.h"
#include "kvrd/data/recordModels/records_item.h"
#include "kvrd/storage/local_storage.h"
#include "kvrd_log.h"

#include <QBrush>

#include <array>

namespace kvrd::data::mainModel {

using kvrd::data::pointModels::points_item;
using kvrd::data::pointModels::points_model;
using kvrd::data::recordModels::records_item;

namespace {

// The values serve both as column numbers in data() and as positions in headers, so a new column
// needs its place in both, and columns has to grow with it.
enum column
{
    checkColumn,
    objectColumn,
    pointColumn,
    recordsColumn,
    newRecordsColumn,
    scriptColumn
};

// The texts are only marked for translation here and translated in headerData(), so they follow
// the language in force when a header is asked for. The null entry stands for the check column,
// which has no title.
const std::array<const char*, main_diagn_model::columns> headers = {
    nullptr,
    QT_TRANSLATE_NOOP("kvrd::data::mainModel::main_diagn_model", "Object"),
    QT_TRANSLATE_NOOP("kvrd::data::mainModel::main_diagn_model", "Point"),
    QT_TRANSLATE_NOOP("kvrd::data::mainModel::main_diagn_model", "Records"),
    QT_TRANSLATE_NOOP("kvrd::data::mainModel::main_diagn_model", "New\nrecords"),
    QT_TRANSLATE_NOOP("kvrd::data::mainModel::main_diagn_model", "Script")};

constexpr int leftAlignment = Qt::AlignVCenter;
constexpr int centreAlignment = Qt::AlignHCenter | Qt::AlignVCenter;

const QString logTag = QStringLiteral("main_diagn_model");

// Why a point node cannot form a row; empty when it can.
QString unusable(const main_model_item* node, const points_model* model)
{
    if (!node->parentNode())
        return QStringLiteral("point node %1 has no parent node: skipped").arg(node->uuid.toString());
    // A null points model makes every node unusable, so the table then comes out empty.
    if (!model || !model->getPointByUuid(node->uuid))
        return QStringLiteral("point node %1 has no point: skipped").arg(node->uuid.toString());
    return QString();
}

} // namespace

main_diagn_model::main_diagn_model(main_model_item* root, points_model* model,
                                   kvrd::storage::local_storage* storage, QObject* parent)
    : QAbstractTableModel(parent)
{
    QList<main_model_item*> nodes;
    if (root)
        root->getAllPoints(&nodes);
    // Fetched once for all rows instead of once per row. The rows read the set only while they are
    // being constructed, so a local variable lives long enough.
    QSet<QString> keys = storage ? storage->getAllPointsResultsKeys() : QSet<QString>();
    m_rows.reserve(nodes.size());
    for (main_model_item* node : std::as_const(nodes)) {
        const QString reason = unusable(node, model);
        if (!reason.isEmpty()) {
            kvrd::log::debug(logTag, reason);
            continue;
        }
        m_rows.append(new main_diagn_item(node, model, &keys, this));
    }
}

// Only the row's records list receives the recording, so every query with newOnly set comes back
// empty or zero. The recording itself then belongs to the row.
main_diagn_model::main_diagn_model(main_model_item* point, main_model_item* object, points_item* pointItem,
                                   records_item* record, QObject* parent)
    : QAbstractTableModel(parent)
{
    // The one row is the model's child, freed with it.
    m_rows.append(new main_diagn_item(point, object, pointItem, record, this));
}

int main_diagn_model::rowCount(const QModelIndex& parent) const
{
    // A table has no children below its cells, so a valid parent must report zero rows; otherwise
    // a view could take the table for a tree.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int main_diagn_model::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns;
}

// The common guard of data() and flags(): an invalid index, one of another model or one outside
// the table gives null, so callers need just one check before reading the row.
const main_diagn_item* main_diagn_model::rowOf(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.column() < 0 ||
        index.row() >= m_rows.size() || index.column() >= columns)
        return nullptr;
    return m_rows.at(index.row());
}

QVariant main_diagn_model::data(const QModelIndex& index, int role) const
{
    const main_diagn_item* row = rowOf(index);
    if (!row)
        return QVariant();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case objectColumn:
            return row->object ? row->object->text() : QString();
        case pointColumn:
            return row->point ? row->point->text() : QString();
        case recordsColumn:
            return int(row->records.size());
        case newRecordsColumn:
            return int(row->newRecords.size());
        case scriptColumn:
            return row->point ? row->point->scriptName : QString();
        // The check column yields no display value; its state is kept in the checked field of the
        // row.
        default:
            return QVariant();
        }
    case Qt::TextAlignmentRole:
        return column == recordsColumn || column == newRecordsColumn ? centreAlignment : leftAlignment;
    case Qt::BackgroundRole: {
        // Only the two count columns are highlighted, each judged by its own list: a row with 4
        // recordings that all have results is coloured under new records but not under records.
        const bool empty = (column == recordsColumn && row->records.isEmpty()) ||
                           (column == newRecordsColumn && row->newRecords.isEmpty());
        return empty ? QVariant(QBrush(Qt::magenta)) : QVariant();
    }
    default:
        return QVariant();
    }
}

QVariant main_diagn_model::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || section < 0)
        return QVariant();
    // Rows are numbered from 1 for the reader, so section 0 shows 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section >= columns || !headers[section])
        return QVariant();
    return tr(headers[section]);
}

Qt::ItemFlags main_diagn_model::flags(const QModelIndex& index) const
{
    return rowOf(index) ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

// Without filtered, untagged and tag have no effect. The returned list holds the row's own
// pointers, not copies of the recordings.
QList<records_item*> main_diagn_model::chosen(const main_diagn_item* row, bool newOnly, bool filtered,
                                              bool untagged, const QString& tag)
{
    const QList<records_item*>& list = newOnly ? row->newRecords : row->records;
    if (!filtered)
        return list;
    return newOnly ? row->getNewRecords(untagged, tag) : row->getRecords(untagged, tag);
}

// Makes one task per chosen recording of each checked row, in table order. The tasks point to
// recordings owned by the rows, so they must not be used after the model is gone.
QList<main_diagn_task_item*> main_diagn_model::tasks(bool newOnly, bool filtered, bool untagged,
                                                     const QString& tag) const
{
    QList<main_diagn_task_item*> list;
    for (const main_diagn_item* row : m_rows) {
        if (!row->checked)
            continue;
        for (records_item* record : chosen(row, newOnly, filtered, untagged, tag))
            list.append(new main_diagn_task_item(row->object, row->point, row->pointItem, record));
    }
    return list;
}

QList<main_diagn_task_item*> main_diagn_model::getTask(bool newOnly) const
{
    return tasks(newOnly, false, false, QString());
}

QList<main_diagn_task_item*> main_diagn_model::getTask(bool newOnly, bool untagged, const QString& tag) const
{
    return tasks(newOnly, true, untagged, tag);
}

// Equals the number of tasks that tasks() would create for the same arguments, but creates none.
int main_diagn_model::recordsCount(bool newOnly, bool filtered, bool untagged, const QString& tag) const
{
    int total = 0;
    for (const main_diagn_item* row : m_rows) {
        if (row->checked)
            total += chosenCount(row, newOnly, filtered, untagged, tag);
    }
    return total;
}

// Has to make the same choices as chosen(); if the two drift apart, the announced counts no longer
// fit the tasks that are run.
int main_diagn_model::chosenCount(const main_diagn_item* row, bool newOnly, bool filtered, bool untagged,
                                  const QString& tag)
{
    if (!filtered)
        return int((newOnly ? row->newRecords : row->records).size());
    return newOnly ? row->getNewRecordsCount(untagged, tag) : row->getRecordsCount(untagged, tag);
}

// Checked rows with nothing to run are left out: three checked rows with 4, 0 and 2 chosen
// recordings give 2.
int main_diagn_model::pointsCount(bool newOnly, bool filtered, bool untagged, const QString& tag) const
{
    int count = 0;
    for (const main_diagn_item* row : m_rows) {
        if (row->checked && chosenCount(row, newOnly, filtered, untagged, tag) > 0)
            ++count;
    }
    return count;
}

// Being a set, it holds an object once even if several of its points take part; an object whose
// points have no chosen recording is absent.
QSet<main_model_item*> main_diagn_model::objects(bool newOnly, bool filtered, bool untagged,
                                                 const QString& tag) const
{
    QSet<main_model_item*> set;
    for (const main_diagn_item* row : m_rows) {
        if (row->checked && chosenCount(row, newOnly, filtered, untagged, tag) > 0)
            set.insert(row->object);
    }
    return set;
}

int main_diagn_model::getPointsCount(bool newOnly) const
{
    return pointsCount(newOnly, false, false, QString());
}

int main_diagn_model::getPointsCount(bool newOnly, bool untagged, const QString& tag) const
{
    return pointsCount(newOnly, true, untagged, tag);
}

int main_diagn_model::getRecordsCount(bool newOnly) const
{
    return recordsCount(newOnly, false, false, QString());
}

int main_diagn_model::getRecordsCount(bool newOnly, bool untagged, const QString& tag) const
{
    return recordsCount(newOnly, true, untagged, tag);
}

QSet<main_model_item*> main_diagn_model::_getObjects(bool newOnly) const
{
    return objects(newOnly, false, false, QString());
}

QSet<main_model_item*> main_diagn_model::_getObjects(bool newOnly, bool untagged, const QString& tag) const
{
    return objects(newOnly, true, untagged, tag);
}

// Only the row number of the index counts, so a click in any column flips the row. An invalid
// index has row -1 and is ignored.
void main_diagn_model::toggleChecked(const QModelIndex& index)
{
    const int row = index.row();
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row]->checked = !m_rows[row]->checked;
    // The signal spans the first column of all rows, although a single row has changed.
    emit dataChanged(this->index(0, 0), this->index(int(m_rows.size()) - 1, 0), {Qt::DisplayRole});
    // Tells listeners that the selection differs, since all counts and tasks depend on it.
    emit modelChanged();
}

// Lists each non-empty comment once, in order of first appearance: comments a, empty, b, a give a,
// b. The set answers the lookup, while the list keeps the order, which a set would lose.
QStringList main_diagn_model::getCommentsList(bool newOnly) const
{
    QSet<QString> seen;
    QStringList comments;
    for (const main_diagn_item* row : m_rows) {
        if (!row->checked)
            continue;
        for (const records_item* record : newOnly ? row->newRecords : row->records) {
            const QString& comment = record->playerComment;
            if (!comment.isEmpty() && !seen.contains(comment)) {
                seen.insert(comment);
                comments.append(comment);
            }
        }
    }
    return comments;
}

} // namespace kvrd::data::mainModel
