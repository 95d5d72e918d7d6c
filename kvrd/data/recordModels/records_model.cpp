/*
 * Keeps the recordings of one point in memory, shows them as a table and stores changes under the
 * point's uuid. Adding, deleting and refreshing go through storage and then rebuild the whole list
 * inside a model reset, so item pointers taken earlier become invalid. The model owns the objects
 * in m_items. Changes to the list, the point or a usage flag give m_revision a new number, which
 * lets a holder of an older number notice them. File removals that were interrupted are settled in
 * the constructor, before the first load.
 */
#include "kvrd/data/recordModels/records_model.h"

#include "kvrd/data/recordModels/records_item.h"
#include "kvrd/data/signalModels/records_signals_item.h"
#include "kvrd/data/signalModels/records_signals_model.h"
#include "kvrd/data/signalModels/tacho_options.h"
#include "kvrd/storage/local_storage.h"
#include "kvrd_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <atomic>

namespace kvrd::data::recordModels {

namespace {

// The order of the entries is the order of the columns on screen. The last entry is the column
// count, 10, so a new column goes before it.
enum column
{
    useColumn,
    timestampColumn,
    typeColumn,
    channelsColumn,
    longColumn,
    fileColumn,
    deviceColumn,
    signalsColumn,
    tachoColumn,
    commentColumn,
    columns
};

// Channels listed in the "Signals" column before "..." stands for the rest.
constexpr int listedChannels = 6;

// One counter serves all models in the process, so two models do not share a revision number. The
// first number is 1, which leaves 0 free to mean no revision seen yet.
quint64 nextRevision()
{
    static std::atomic<quint64> last{0};
    return ++last;
}

} // namespace

records_model::records_model(const QString& path, const QUuid& pointUUID,
                             kvrd::storage::local_storage* storage, QObject* parent)
    : QAbstractTableModel(parent), m_revision(nextRevision()), pointUUID(pointUUID), path(path),
      storage(storage)
{
    // Runs before the load so that files belonging to listed recordings are back under their own
    // names, where that succeeds, when the rows are read.
    _recoverRemovals();
    _loadModelDB();
}

records_model::~records_model()
{
    _clearModel();
}

// Changes only the key and the revision. Items already loaded stay in the list until the next
// reload, for example through refreshFromDB().
void records_model::setPointUUID(const QUuid& uuid)
{
    pointUUID = uuid;
    m_revision = nextRevision();
}

// For code that edits an item directly: the revision moves on, but no signal is emitted and
// nothing is stored.
void records_model::markChanged()
{
    m_revision = nextRevision();
}

int records_model::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

int records_model::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns;
}

Qt::ItemFlags records_model::flags(const QModelIndex& index) const
{
    // The root of a table has no flags.
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

QVariant records_model::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // Rows are numbered from 1 for the user, so row 0 shows 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    switch (section) {
    case useColumn:
        return tr("Use");
    case timestampColumn:
        return tr("Timestamp");
    case typeColumn:
        return tr("Type");
    case channelsColumn:
        return tr("Channels");
    case longColumn:
        return tr("Long");
    case fileColumn:
        return tr("File");
    case deviceColumn:
        return tr("Device");
    case signalsColumn:
        return tr("Signals");
    case tachoColumn:
        return tr("Tacho");
    case commentColumn:
        return tr("Comment");
    default:
        return QVariant();
    }
}

QVariant records_model::data(const QModelIndex& index, int role) const
{
    // An index from another model, such as a proxy, is refused because its row may stand for a
    // different record here.
    if (!index.isValid() || index.model() != this)
        return QVariant();
    const int column = index.column();
    if (role == Qt::TextAlignmentRole) {
        switch (column) {
        case timestampColumn:
        case typeColumn:
        case channelsColumn:
        case longColumn:
        case tachoColumn:
            return uint(Qt::AlignCenter);
        default:
            return uint(Qt::AlignVCenter);
        }
    }
    // The row check covers an index kept from before a reload that left fewer rows.
    if (role != Qt::DisplayRole || index.row() >= m_items.size())
        return QVariant();
    return display(m_items.at(index.row()), column);
}

// The use column has no text here and falls to the default branch. The caller has already checked
// the row, so item is expected to be valid.
QVariant records_model::display(const records_item* item, int column) const
{
    switch (column) {
    case timestampColumn:
        return _formatedTime(item->timestamp);
    case typeColumn:
        return records_item::getRecordTypeName(kvrd::customTypes::recordType(item->recordType));
    case channelsColumn:
        return QString::number(item->playerChannelsCount) + u' ' + tr("pcs");
    case longColumn:
        return QString::number(item->playerTime) + u' ' + tr("secs");
    case fileColumn:
        return item->recordFileName + u'\n' + item->getRecordFileSizeHR();
    case deviceColumn:
        return item->playerDevice + u'\n' + QString::number(item->playerRate) + u' ' + tr("Hz");
    case signalsColumn:
        return signalsText(item);
    case tachoColumn:
        return tachoText(item);
    case commentColumn:
        return item->playerComment;
    default:
        return QVariant();
    }
}

// Each line shows the position and name, then the port number in brackets, such as "0) A [ 3 ]".
// With 8 channels, positions 0 to 5 are listed and a seventh line holds the dots.
QString records_model::signalsText(const records_item* item) const
{
    const auto& channels = item->signalsModel->items();
    QStringList lines;
    for (int i = 0; i < channels.size() && i < listedChannels; ++i) {
        lines.append(QString::number(i) + QStringLiteral(") ") + channels.at(i)->name +
                     QStringLiteral(" [ ") + QString::number(channels.at(i)->portNumber) +
                     QStringLiteral(" ]"));
    }
    if (channels.size() > listedChannels)
        lines.append(QStringLiteral("..."));
    return lines.join(u'\n');
}

// The disabled flag wins over the state. A state outside the three cases gives an empty text.
QString records_model::tachoText(const records_item* item) const
{
    const kvrd::data::signalModels::tacho_options* tacho = item->tachoOptions;
    if (!tacho->isTachoEnabled)
        return tr("DISABLED");
    switch (tacho->tachoState) {
    case kvrd::customTypes::fromSignal:
        return tacho->tachoChannelName + QStringLiteral(" [ ") + QString::number(tacho->tachoChannel) +
               QStringLiteral(" ]");
    case kvrd::customTypes::manual:
        // Six significant digits are kept, so 24.98765 is shown as 24.9877.
        return tr("MANUAL = ") + QString::number(tacho->tachoValue, 'g', 6) + u' ' + tr("Hz");
    case kvrd::customTypes::fromInfo:
        return tr("INFO = ") + QString::number(item->getTachoFromExtended(), 'g', 6) + u' ' + tr("Hz");
    }
    return QString();
}

// Day, month and clock parts are padded to two digits: 5 March 2024, 7:08:09 becomes "05/03/2024"
// and, on a second line, "07:08:09".
QString records_model::_formatedTime(const QDateTime& time)
{
    const QDate date = time.date();
    const QTime clock = time.time();
    const auto twoDigits = [](int value) {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    };
    return twoDigits(date.day()) + u'/' + twoDigits(date.month()) + u'/' + QString::number(date.year()) +
           u'\n' + twoDigits(clock.hour()) + u':' + twoDigits(clock.minute()) + u':' +
           twoDigits(clock.second());
}

// The list receives a new object read back from storage, not item itself, so the caller keeps
// item. With no storage the reload leaves the list empty.
void records_model::addItem(records_item* item)
{
    if (!item)
        return;
    beginResetModel();
    _insertRecordDB(item);
    _loadModelDB();
    endResetModel();
    emit recordsChanged();
}

// Returns 2 for an invalid record or destination; otherwise the result is the one storage gave.
// Results 0 and 1 both refresh the list. An error text can accompany them, because it then reports
// that reading the list back failed, not that the insert did.
int records_model::addItemChecked(records_item* item, QString& error)
{
    error.clear();
    if (!item || !storage || pointUUID.isNull()) {
        error = tr("The record or its destination point is invalid.");
        return 2;
    }
    const int result = storage->insertRecordChecked(pointText(), item->uuid.toString(), item->optionsText(),
                                                    item->timestamp, error);
    if (result != 0 && result != 1)
        return result;

    QJsonArray rows;
    QString readError;
    // The rows are read before anything is cleared, so a failed read leaves the current items in
    // place.
    if (storage->loadRecordsChecked(pointText(), rows, readError)) {
        beginResetModel();
        _clearModel();
        for (const QJsonValue& row : std::as_const(rows))
            _appendRecord(new records_item(row.toObject()));
        endResetModel();
    } else {
        // The row is stored; keep it visible although the list could not be read.
        error = readError;
        // A record already in the list is not added a second time. The new entry is a copy made
        // through JSON, so item stays with the caller.
        if (!getRecordByUUID(item->uuid)) {
            beginResetModel();
            _appendRecord(new records_item(item->getOptions()));
            endResetModel();
        }
    }
    emit recordsChanged();
    return result;
}

// The index only decides whether anything is written. Storage receives the item's own uuid, so the
// row number does not choose which stored record is affected.
void records_model::replaceItem(const QModelIndex& index, records_item* item)
{
    if (!item)
        return;
    if (index.isValid() && index.row() < m_items.size()) {
        beginResetModel();
        _insertRecordDB(item);
        _loadModelDB();
        endResetModel();
        emit recordsChanged();
    }
    _linkRecord(item);
}

// Makes the list's objects the model's content and takes ownership of them; entries must not be
// null. Returns how many had a uuid not held before, and only those are written to storage.
// Holding A and B and receiving B and C stores C, deletes A and returns 1.
int records_model::replaceRecords(QList<records_item*>* list)
{
    if (!list)
        return 0;
    beginResetModel();
    QList<QUuid> kept;
    kept.reserve(list->size());
    int added = 0;
    for (const records_item* item : std::as_const(*list)) {
        kept.append(item->uuid);
        // These lookups go through m_items, so they must run before the held objects are deleted
        // below.
        if (!getRecordByUUID(item->uuid)) {
            _insertRecordDB(item);
            ++added;
        }
    }
    for (const records_item* held : std::as_const(m_items)) {
        if (!kept.contains(held->uuid))
            _deleteItemDB(held->uuid);
    }
    // A listed object handed back in the list stays alive: it is taken again below.
    for (records_item* held : std::as_const(m_items)) {
        if (!list->contains(held))
            delete held;
    }
    m_items.clear();
    // Also when nothing is appended below (an empty list): the list changed.
    m_revision = nextRevision();
    for (records_item* item : std::as_const(*list)) {
        // An object listed twice is taken once; a second entry would be deleted twice when the
        // model is cleared.
        if (m_items.contains(item))
            continue;
        // The model deletes its items itself, so a QObject parent must not delete them as well.
        item->setParent(nullptr);
        _appendRecord(item);
    }
    endResetModel();
    return added;
}

bool records_model::deleteItem(int row)
{
    if (row < 0 || row >= m_items.size())
        return false;
    // Copied now because the reload deletes the item it comes from.
    const QUuid uuid = m_items.at(row)->uuid;
    beginResetModel();
    _deleteItemDB(uuid);
    _loadModelDB();
    endResetModel();
    emit recordsChanged();
    // Success is judged by the reloaded list: the deletion counts only if the uuid no longer
    // appears there.
    return !getRecordByUUID(uuid);
}

// Finds the item by pointer, not by uuid, so a null pointer or an equal record held elsewhere
// gives false.
bool records_model::deleteItem(records_item* item)
{
    const qsizetype row = item ? m_items.indexOf(item) : -1;
    return row >= 0 && deleteItem(int(row));
}

bool records_model::deleteItem(const QModelIndex& index)
{
    // An invalid index has row -1, which the row overload refuses.
    return deleteItem(index.row());
}

// Empties storage for this point as well as the list. The recording files themselves are not
// touched here.
void records_model::clear()
{
    kvrd::log::debug(u"records_model", QStringLiteral("records_model::clear()"));
    beginResetModel();
    _clearModel();
    if (storage)
        storage->deleteAllRecords(pointText());
    endResetModel();
    emit recordsChanged();
}

void records_model::refreshFromDB()
{
    beginResetModel();
    _loadModelDB();
    endResetModel();
    emit recordsChanged();
}

// When several records share a file name, the first in list order is returned.
records_item* records_model::getRecordByFilename(const QString& name) const
{
    for (records_item* item : m_items) {
        if (item->recordFileName == name)
            return item;
    }
    return nullptr;
}

records_item* records_model::getRecordByUUID(const QUuid& uuid) const
{
    for (records_item* item : m_items) {
        if (item->uuid == uuid)
            return item;
    }
    return nullptr;
}

// Newest first, in a copy of the list, so the table keeps its row order. The pointers still belong
// to the model and last only until its next reload. Records with equal timestamps may come out in
// either order.
QList<records_item*> records_model::getSortedRecords() const
{
    QList<records_item*> sorted = m_items;
    std::sort(sorted.begin(), sorted.end(),
              [](const records_item* a, const records_item* b) { return a->timestamp > b->timestamp; });
    return sorted;
}

QJsonArray records_model::modelToJson() const
{
    QJsonArray array;
    for (const records_item* item : m_items)
        array.append(item->itemToJson());
    return array;
}

// Rows already stored for the point are not cleared first, so the imported records join them.
// Values that are not objects are skipped.
void records_model::jsonToModel(const QJsonArray& array)
{
    if (storage) {
        for (const QJsonValue& value : array) {
            if (!value.isObject())
                continue;
            const QJsonObject record = value.toObject();
            // The JSON object is stored as received, without passing through a records_item, so
            // keys that class does not know are kept.
            storage->insertRecord(pointText(), record.value(QLatin1String("uuid")).toString(),
                                  records_item::optionsText(record), files_props::timestampOf(record));
        }
    }
    _loadModelDB();
}

// Deletes all held items before reading, so pointers handed out earlier must not be used after
// this call.
void records_model::_loadModelDB()
{
    _clearModel();
    if (!storage)
        return;
    const QJsonArray rows = storage->loadRecords(pointText());
    m_items.reserve(rows.size());
    for (const QJsonValue& row : rows)
        _appendRecord(new records_item(row.toObject()));
}

// Settles files that still carry the removal suffix. The stored rows decide: if the name without
// the suffix belongs to a listed recording, the file gets that name back; if not, the file is
// deleted.
void records_model::_recoverRemovals()
{
    if (!storage || pointUUID.isNull())
        return;
    const QDir folder(localFolder());
    // The extra filters are needed because QDir leaves out hidden and system entries by default.
    const QFileInfoList aside =
        folder.entryInfoList({QLatin1Char('*') + removalSuffix()}, QDir::Files | QDir::Hidden | QDir::System);
    if (aside.isEmpty())
        return;
    QJsonArray rows;
    QString error;
    // The checked load tells a failed read from an empty list. Taking a failure for an empty list
    // would delete every file waiting here.
    if (!storage->loadRecordsChecked(pointText(), rows, error)) {
        kvrd::log::warning(u"records_model",
                           QStringLiteral("Interrupted removals left as they are: ") + error);
        return;
    }
    // The names of every listed recording's files (of any type: a name that
    // a row still holds is never deleted).
    QSet<QString> listed;
    for (const QJsonValue& value : std::as_const(rows)) {
        const records_item record(value.toObject());
        if (record.recordFileName.isEmpty())
            continue;
        listed.insert(record.recordFileName);
        // The companion file is listed under its recording's name, so both are restored or removed
        // by the same rule.
        listed.insert(record.recordFileName + QStringLiteral(".info"));
    }
    for (const QFileInfo& file : aside) {
        const QString name = file.fileName();
        const QString target = name.chopped(removalSuffix().size());
        // A link is never followed, and a recording of this very name is kept.
        if (file.isSymLink() || target.isEmpty() || listed.contains(name))
            continue;
        if (!listed.contains(target)) {
            // Its row is gone: the removal was committed.
            if (!QFile::remove(file.filePath()))
                kvrd::log::warning(u"records_model",
                                   QStringLiteral("Could not finish removing ") + file.filePath());
            continue;
        }
        // Its recording is still listed: the removal did not happen. QFile::rename
        // never replaces a file that took the name meanwhile.
        if (!QFile::rename(file.filePath(), folder.filePath(target)))
            kvrd::log::warning(u"records_model",
                               QStringLiteral("Could not restore ") + folder.filePath(target));
    }
}

// Frees the items without announcing it to views, so callers with attached views wrap it in a
// model reset.
void records_model::_clearModel()
{
    m_revision = nextRevision();
    qDeleteAll(m_items);
    m_items.clear();
}

void records_model::_appendRecord(records_item* item)
{
    // For local files the folder is worked out again from path and point, replacing what the JSON
    // held. Links keep their own path.
    if (item->recordType == kvrd::customTypes::localFile)
        item->recordPath = localFolder();
    m_revision = nextRevision();
    m_items.append(item);
    _linkRecord(item);
}

// The unique flag makes it harmless to link the same item again, as one change still arrives once.
// The direct call means the revision has already moved on when the item's emit returns.
void records_model::_linkRecord(records_item* item)
{
    connect(item, &records_item::useForDiagnChanged, this, &records_model::relayUseForDiagn,
            Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
}

// The revision changes before the signals go out, so a listener that reads it sees the new number.
// The whole use column is reported because the sender is not looked up.
void records_model::relayUseForDiagn()
{
    m_revision = nextRevision();
    emit useForDiagnChanged();
    // With no rows the last row would be -1, which gives no valid index to report.
    if (!m_items.isEmpty())
        emit dataChanged(index(0, useColumn), index(int(m_items.size()) - 1, useColumn), {Qt::DisplayRole});
}

void records_model::_insertRecordDB(const records_item* item)
{
    if (!storage)
        return;
    storage->insertRecord(pointText(), item->uuid.toString(), item->optionsText(), item->timestamp);
}

void records_model::_deleteItemDB(const QUuid& uuid)
{
    if (storage)
        storage->deleteRecord(pointText(), uuid.toString());
}

// QUuid writes its text with braces, and this form is both the storage key and the folder name.
QString records_model::pointText() const
{
    return pointUUID.toString();
}

// The result ends with a slash because file names are appended to it directly, and path must end
// with one too: "/data/" gives "/data/records/{uuid}/".
QString records_model::localFolder() const
{
    return path + QStringLiteral("records/") + pointText() + u'/';
}

} // namespace kvrd::data::recordModels
