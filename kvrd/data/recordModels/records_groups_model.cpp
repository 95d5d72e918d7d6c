/*
 * Groups recordings whose channel descriptions match and shows each group as one table row.
 * append() derives a key from a record's channel info and adds the record to the group held under
 * that key in m_groups. Rows follow the iteration order of m_groups, and at() turns a row number
 * into a group for both data() and itemFromIndex(). The model owns the groups and deletes them
 * when it is destroyed.
 */
#include "kvrd/data/recordModels/records_groups_model.h"

#include "kvrd/data/recordModels/records_groups_item.h"
#include "kvrd/data/recordModels/records_item.h"

#include <QCryptographicHash>
#include <QJsonDocument>

#include <iterator>

namespace kvrd::data::recordModels {

namespace {

// Numbering starts at 0, so the final entry equals the number of real columns, here 5, and must
// stay last.
enum column
{
    selectColumn,
    linkColumn,
    fileColumn,
    countColumn,
    ruleColumn,
    columns
};

} // namespace

records_groups_model::records_groups_model(QObject* parent) : QAbstractTableModel(parent) {}

records_groups_model::~records_groups_model()
{
    qDeleteAll(m_groups);
}

// The key is the MD5 of the channel array written as JSON text. Records with the same channels in
// a different order therefore land in different groups.
QString records_groups_model::fingerprint(const records_item* record)
{
    const QByteArray text = QJsonDocument(record->getChannelsInfoToArray()).toJson(QJsonDocument::Indented);
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
}

void records_groups_model::append(records_item* record)
{
    if (!record)
        return;
    // operator[] adds a null entry for a new key, and the reference lets the new group be stored
    // in that same slot without a second lookup.
    records_groups_item*& group = m_groups[fingerprint(record)];
    if (!group)
        group = new records_groups_item;
    group->records.append(record);
}

int records_groups_model::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_groups.size());
}

int records_groups_model::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns;
}

Qt::ItemFlags records_groups_model::flags(const QModelIndex& index) const
{
    // The root of a table has no flags.
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

QVariant records_groups_model::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QVariant();
    switch (section) {
    case selectColumn:
        return tr("Select");
    case linkColumn:
        return tr("Import as link?");
    case fileColumn:
        return tr("First file name");
    case countColumn:
        return tr("Cou\nnt");
    case ruleColumn:
        return QString();
    default:
        return QVariant();
    }
}

QVariant records_groups_model::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::TextAlignmentRole) {
        switch (index.column()) {
        case selectColumn:
        case linkColumn:
        case countColumn:
            return uint(Qt::AlignCenter);
        case fileColumn:
        case ruleColumn:
            return uint(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return QVariant();
        }
    }
    if (role != Qt::DisplayRole)
        return QVariant();
    const records_groups_item* group = at(index.row());
    if (!group)
        return QVariant();
    switch (index.column()) {
    case fileColumn:
        // first() needs a non-empty list; append() provides for that by adding a record in the
        // same call that creates the group.
        return group->records.first()->recordFileName;
    case countColumn:
        return int(group->records.size());
    case ruleColumn:
        return group->ruleDefined ? QString() : tr("Rule is not defined");
    default:
        return QVariant();
    }
}

records_groups_item* records_groups_model::at(int row) const
{
    if (row < 0 || row >= m_groups.size())
        return nullptr;
    // Walks from the start of the map, so the cost grows with the row number; row 2 is the third
    // key.
    return *std::next(m_groups.cbegin(), row);
}

records_groups_item* records_groups_model::itemFromIndex(const QModelIndex* index) const
{
    if (!index || !index->isValid())
        return nullptr;
    return at(index->row());
}

} // namespace kvrd::data::recordModels
