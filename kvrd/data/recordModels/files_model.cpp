/*
 * Presents the recordings of all points as a table with one row per file. _refreshModel() walks
 * the points and groups their records by path and name into files_item objects that this model
 * owns, then _sortModel() sets the row order. Lookups go through two shared containers:
 * orderedPaths turns a row into a key, and filesByPath turns the key into the item. Changed record
 * lists rebuild the table, while a changed diagnosis flag only refreshes two columns.
 */
#include "kvrd/data/recordModels/files_model.h"

#include "kvrd/data/pointModels/points_item.h"
#include "kvrd/data/pointModels/points_model.h"
#include "kvrd/data/project.h"
#include "kvrd/data/recordModels/files_item.h"
#include "kvrd/data/recordModels/records_item.h"
#include "kvrd/data/recordModels/records_model.h"

#include <QUuid>

#include <algorithm>

namespace kvrd::data::recordModels {

namespace {

constexpr int columns = 7;

} // namespace

files_model::files_model(kvrd::data::project* project, QObject* parent)
    : QAbstractTableModel(parent), m_project(project)
{
    _refreshModel();
    auto* points = project->pointsModel;
    connect(points, &pointModels::points_model::recordsChanged, this, &files_model::_refreshModel);
    connect(points, &pointModels::points_model::useForDiagnChanged, this, [this]() {
        dataChangedColumnMethod(2, rowCount() - 1);
        dataChangedColumnMethod(0, rowCount() - 1);
    });
}

files_model::~files_model()
{
    qDeleteAll(filesByPath);
}

int files_model::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(orderedPaths.size());
}

int files_model::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns;
}

Qt::ItemFlags files_model::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

// Null for a row out of range, which data() turns into an empty value.
files_item* files_model::itemAt(int row) const
{
    if (row < 0 || row >= orderedPaths.size())
        return nullptr;
    return filesByPath.value(orderedPaths.at(row));
}

QVariant files_model::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    switch (section) {
    case 0:
        return tr("Use");
    case 1:
        return tr("Timestamp");
    case 2:
        return tr("Links");
    case 3:
        return tr("Channels");
    case 4:
        return tr("Long");
    case 5:
        return tr("File");
    case 6:
        return tr("Comment");
    default:
        return {};
    }
}

QVariant files_model::data(const QModelIndex& index, int role) const
{
    const files_item* file = index.isValid() ? itemAt(index.row()) : nullptr;
    if (!file || index.column() < 0 || index.column() >= columns)
        return {};
    if (role == Qt::TextAlignmentRole)
        return (index.column() >= 1 && index.column() <= 4) ? int(Qt::AlignCenter) : int(Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    // Parts are not padded with zeros: seven minutes and two seconds past nine show as 9:7:2.
    case 1: {
        const QDate date = file->timestamp.date();
        const QTime time = file->timestamp.time();
        return QStringLiteral("%1/%2/%3\n%4:%5:%6")
            .arg(date.day())
            .arg(date.month())
            .arg(date.year())
            .arg(time.hour())
            .arg(time.minute())
            .arg(time.second());
    }
    case 2: {
        // Records marked for use over all records of the file: two marked out of three show as
        // 2/3.
        const auto used = std::count_if(file->records.cbegin(), file->records.cend(),
                                        [](const records_item* record) { return record->isUseForDiagn; });
        return QStringLiteral("%1/%2").arg(used).arg(file->records.size());
    }
    case 3:
        return QStringLiteral("%1 %2").arg(file->playerChannelsCount).arg(tr("pcs"));
    case 4:
        return QStringLiteral("%1 %2").arg(file->playerTime).arg(tr("secs"));
    case 5:
        // The integer division drops the part below one kilobyte before the conversion: 1536 bytes
        // show as 1, and 1023 as 0.
        return file->recordPath + file->recordFileName + QLatin1Char('\n') +
               QString::number(double(file->recordFileSize / 1024), 'g', 6) + QLatin1Char(' ') + tr("kBytes");
    case 6:
        return file->playerComment;
    default:
        return {};
    }
}

void files_model::dataChangedColumnMethod(int column, int lastRow)
{
    emit dataChanged(index(0, column), index(lastRow, column), {Qt::DisplayRole});
}

void files_model::_refreshModel()
{
    // Views must not use old indexes while the items are deleted and rebuilt; the reset covers the
    // sorting too, so they return to finished rows.
    beginResetModel();
    qDeleteAll(filesByPath);
    filesByPath.clear();
    orderedPaths.clear();

    // The points in the model's UUID order.
    const pointModels::points_model* points = m_project->pointsModel;
    QList<pointModels::points_item*> byUuid;
    for (int row = 0; row < points->rowCount(); ++row)
        byUuid.append(points->getPointByRow(row));
    // The first record met for a file supplies the row's details, so a fixed order of points makes
    // the same record win whatever the row order.
    std::sort(byUuid.begin(), byUuid.end(),
              [](const pointModels::points_item* a, const pointModels::points_item* b) {
                  return a->uuid < b->uuid;
              });
    for (const pointModels::points_item* point : std::as_const(byUuid)) {
        if (!point->recordsModel)
            continue;
        for (records_item* record : point->recordsModel->items()) {
            const QString key = record->recordPath + record->recordFileName;
            // operator[] inserts a null pointer for a new key, and the reference lets the new item
            // be stored without a second lookup. Later records with the same key only join the
            // list: a file used by two points makes one row with two records.
            files_item*& file = filesByPath[key];
            if (!file)
                file = new files_item(record, this);
            file->addRecord(record);
        }
    }
    _sortModel();
    endResetModel();
}

void files_model::_sortModel()
{
    // Newest first; equal times keep their path order.
    orderedPaths = filesByPath.keys();
    // The comparison must be strict: with >= two equal times would each come before the other,
    // which the sort does not allow.
    std::stable_sort(orderedPaths.begin(), orderedPaths.end(), [this](const QString& a, const QString& b) {
        return filesByPath.value(a)->timestamp > filesByPath.value(b)->timestamp;
    });
}

} // namespace kvrd::data::recordModels
