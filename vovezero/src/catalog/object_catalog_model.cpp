/*
 * Serves a merged catalogue as a flat table. Merging takes the shipped JSON entries and the change
 * set of added and removed records and fills three parallel lists (entries, ids, sort rows); the
 * visible rows are indexes into those lists, so filtering and sorting rearrange indexes and leave
 * the entries alone. Edits build a complete new change set, write it to disk and then merge again.
 * The revision, a hash of the shipped data and the change file, travels with each entry handed
 * out, so that a removal can tell whether its entry is still current.
 */
#include "vovezero/catalog/object_catalog_model.h"

#include "catalog/catalog_change_file.h"
#include "catalog/catalog_change_set.h"
#include "catalog/catalog_entries.h"
#include "catalog/catalog_filter.h"
#include "catalog/catalog_row.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

#include <algorithm>
#include <numeric>

using namespace vovezero::catalog;

namespace {

const QString rollingKind = QStringLiteral("rolling");
const QString ballscrewKind = QStringLiteral("ballscrew");
const QString addedKey = QStringLiteral("added");
const QString removedKey = QStringLiteral("removed");

QVariantMap failure(const QString& error)
{
    return QVariantMap{{QStringLiteral("success"), false}, {QStringLiteral("error"), error}};
}

QVariantMap success()
{
    return QVariantMap{{QStringLiteral("success"), true}};
}

QVariantMap successWithRow(int row)
{
    return QVariantMap{{QStringLiteral("success"), true}, {QStringLiteral("row"), row}};
}

// The position is counted from 1: readShipped passes index + 1, so a bad first element is reported
// as 1.
QString elementFailure(qsizetype position)
{
    return QStringLiteral("Некорректный формат записи каталога в строке %1.").arg(position);
}

// Callers check canRestoreRemoved() first, so the array has a last element here.
QJsonObject lastRemovedRecord(const QJsonObject& changes)
{
    return changes.value(removedKey).toArray().last().toObject();
}

} // namespace

ObjectCatalogModel::ObjectCatalogModel(QObject* parent, const QString& storageDirectory)
    : QAbstractTableModel(parent), storageDirectory_(storageDirectory),
      catalogFolder_(QStringLiteral(":/qt/qml/Kvrd/Vovezero/objectsDatabase")), changes_(defaultChangeSet())
{
    // Gives the model a defined revision before the first load: the hash of "[]" with no change
    // bytes after it.
    updateRevision();
}

ObjectCatalogModel::~ObjectCatalogModel() = default;

int ObjectCatalogModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent answers 0.
    return parent.isValid() ? 0 : int(visibleRows_.size());
}

int ObjectCatalogModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : vovezero::catalog::columnCount;
}

QVariant ObjectCatalogModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return QVariant();
    // Two steps from the display row: visibleRows_ gives the index of the merged entry, and the
    // column gives the JSON key.
    const QJsonValue value = entries_[visibleRows_[index.row()]].value(columnKeys()[index.column()]);
    if (index.column() < textColumnCount)
        return value.toString();
    // Numbers keep their JSON form, so an absent one gives an invalid variant here, while
    // CatalogRow counts it as 0 for sorting and filtering.
    return value.toVariant();
}

QVariant ObjectCatalogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= vovezero::catalog::columnCount)
        return QVariant();
    return headerText(section);
}

void ObjectCatalogModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= vovezero::catalog::columnCount)
        return;
    if (order != Qt::AscendingOrder && order != Qt::DescendingOrder)
        return;
    // The order is fully determined by column and direction, so repeating it would reset the views
    // for nothing.
    if (column == sortColumn_ && order == sortOrder_)
        return;
    beginResetModel();
    sortColumn_ = column;
    sortOrder_ = order;
    // Permutes the rows now visible; a filter in force stays in force.
    sortRows(visibleRows_);
    endResetModel();
    emit sortChanged();
}

QHash<int, QByteArray> ObjectCatalogModel::roleNames() const
{
    return {{Qt::DisplayRole, QByteArrayLiteral("display")}};
}

// A load error, including a damaged change file, makes this false. The add, remove and restore
// methods all test it before writing, which is what keeps a rejected change file from being
// overwritten.
bool ObjectCatalogModel::editable() const
{
    return kind_ == rollingKind && errorString_.isEmpty();
}

bool ObjectCatalogModel::canRestoreRemoved() const
{
    return editable() && !changes_.value(removedKey).toArray().isEmpty();
}

QString ObjectCatalogModel::lastRemovedName() const
{
    if (!canRestoreRemoved())
        return QString();
    const QJsonObject entry = lastRemovedRecord(changes_).value(QStringLiteral("entry")).toObject();
    return entry.value(QStringLiteral("vendor")).toString() + u' ' +
           entry.value(QStringLiteral("name")).toString();
}

// Replaces the whole state, also on failure: an unknown kind or an unreadable shipped file leaves
// an empty table with errorString_ set. A rejected change file leaves the shipped entries visible
// but not editable. The signal comes after the reset has ended, when the new state is complete.
void ObjectCatalogModel::loadCatalog(const QString& kind)
{
    beginResetModel();
    kind_ = kind;
    shippedEntries_ = QJsonArray();
    shippedIds_.clear();
    shippedCompact_.clear();
    changes_ = defaultChangeSet();
    changesBytes_.clear();
    errorString_.clear();
    if (kind != rollingKind && kind != ballscrewKind)
        errorString_ = QStringLiteral("Неизвестный каталог.");
    else
        errorString_ = loadShipped(kind);
    // The change file is checked against the shipped entries and ids, so it can be read only after
    // these have loaded. The ballscrew catalogue has no change file.
    if (errorString_.isEmpty() && kind == rollingKind)
        readChangeFile();
    // The order matters: showAllRows sizes the visible rows by the merged entries.
    rebuildEntries();
    showAllRows();
    updateRevision();
    endResetModel();
    emit catalogChanged();
}

// Reads the filter completely before touching the model, so a bad filter leaves the present rows
// as they are. It tests all merged entries and not just the visible ones: a second filter replaces
// the first instead of narrowing it.
QVariantMap ObjectCatalogModel::applyFilters(const QVariantMap& filters)
{
    if (!errorString_.isEmpty())
        return failure(errorString_);
    CatalogFilter filter;
    const QString error = filter.read(filters);
    if (!error.isEmpty())
        return failure(error);
    beginResetModel();
    visibleRows_.clear();
    for (int i = 0; i < int(rows_.size()); ++i) {
        if (filter.accepts(rows_[i]))
            visibleRows_.append(i);
    }
    // The accepted indexes were collected in entry order; this brings back the chosen sort.
    sortRows(visibleRows_);
    endResetModel();
    emit catalogChanged();
    return success();
}

void ObjectCatalogModel::resetFilters()
{
    beginResetModel();
    showAllRows();
    endResetModel();
    emit catalogChanged();
}

// The fields of a display row plus the id, kind and revision that removeEntry compares later. A
// row out of range gives an empty map.
QVariantMap ObjectCatalogModel::entry(int row) const
{
    if (row < 0 || row >= visibleRows_.size())
        return QVariantMap();
    const int index = visibleRows_[row];
    QVariantMap map = entries_[index].toVariantMap();
    map.insert(QStringLiteral("catalogId"), catalogIds_[index]);
    map.insert(QStringLiteral("catalogKind"), kind_);
    map.insert(QStringLiteral("catalogRevision"), revision());
    return map;
}

// The same column alternates and a new one starts ascending: toggling 2, 2, 2, 3 gives ascending,
// descending, ascending, ascending.
void ObjectCatalogModel::toggleSort(int column)
{
    const bool descending = column == sortColumn_ && sortOrder_ == Qt::AscendingOrder;
    sort(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

QVariantMap ObjectCatalogModel::addEntry(const QVariantMap& values)
{
    if (!editable())
        return failure(QStringLiteral("Добавление доступно только в исправном каталоге подшипников."));
    QJsonObject normalised;
    const QString error = validateEntry(values, normalised);
    if (!error.isEmpty())
        return failure(error);
    const auto same = [&](const QJsonObject& entry) {
        return sameEntry(entry, normalised);
    };
    // Searches the merged entries, so a duplicate hidden by a filter is found too.
    if (std::any_of(entries_.cbegin(), entries_.cend(), same))
        return failure(
            QStringLiteral("Подшипник с таким производителем, моделью и параметрами уже есть в каталоге."));
    // Removed entries are absent from the merged list and need a search of their own; the user is
    // sent to restoring instead of getting a second copy.
    for (const QJsonValue& record : changes_.value(removedKey).toArray()) {
        if (same(record.toObject().value(QStringLiteral("entry")).toObject()))
            return failure(
                QStringLiteral("Такая запись была удалена. Используйте «Восстановить удалённое»."));
    }
    const QString id = newUserId();
    return persistAnswer(withRecord(changes_, addedKey, id, normalised), id);
}

// Takes a map as entry() gives it and refuses it unless kind, revision, id and fields all still
// match the model. The removed record keeps a full copy of the entry beside its id, which is what
// a restore works from.
QVariantMap ObjectCatalogModel::removeEntry(const QVariantMap& entry, const QString& confirmation)
{
    if (!editable())
        return failure(QStringLiteral("Удаление доступно только в исправном каталоге подшипников."));
    const QString id = entry.value(QStringLiteral("catalogId")).toString();
    const qsizetype index = catalogIds_.indexOf(id);
    // The test for index < 0 stands before the comparison that reads entries_[index]; swapping
    // them would index with -1 for an unknown id.
    const bool stale = entry.value(QStringLiteral("catalogKind")).toString() != kind_ ||
                       entry.value(QStringLiteral("catalogRevision")).toString() != revision() || index < 0 ||
                       !sameEntry(entries_[index], QJsonObject::fromVariantMap(entry));
    if (stale)
        return failure(
            QStringLiteral("Выбранная запись изменилась. Выберите её заново и повторите удаление."));
    // The comparison is exact, including case and spaces.
    if (confirmation != entries_[index].value(QStringLiteral("name")).toString())
        return failure(QStringLiteral("Для удаления введите точное обозначение модели."));
    const QString error = persistChanges(withRecord(changes_, removedKey, id, entries_[index]));
    return error.isEmpty() ? success() : failure(error);
}

// Undoes the latest removal. Normally dropping the removed record is enough, since the next merge
// then lets the entry with that id through again. Repeated calls go back through the removals from
// last to first.
QVariantMap ObjectCatalogModel::restoreLastRemoved()
{
    if (!canRestoreRemoved())
        return failure(QStringLiteral("Нет удалённых записей для восстановления."));
    const QJsonObject record = lastRemovedRecord(changes_);
    QString id = record.value(QStringLiteral("id")).toString();
    QJsonObject next = changes_;
    // The shipped catalogue no longer has this id, so dropping the record would bring nothing
    // back. The saved copy is validated and added under a new user id instead.
    if (id.startsWith(QStringLiteral("bundled:")) && !shippedIds_.contains(id)) {
        QJsonObject normalised;
        const QString error =
            validateEntry(record.value(QStringLiteral("entry")).toObject().toVariantMap(), normalised);
        if (!error.isEmpty())
            return failure(
                QStringLiteral("Исходная запись отсутствует в новой версии каталога, а сохранённые "
                               "параметры требуют проверки: %1")
                    .arg(error));
        id = newUserId();
        next = withRecord(next, addedKey, id, normalised);
    }
    // Taken from next and not from changes_, so that a record added just above is kept in the same
    // write.
    QJsonArray removed = next.value(removedKey).toArray();
    removed.removeLast();
    next.insert(removedKey, removed);
    return persistAnswer(next, id);
}

// Drops the cached catalogues of the former folder; the entries already shown stay until the next
// loadCatalog.
void ObjectCatalogModel::setCatalogFolder(const QString& folder)
{
    catalogFolder_ = folder;
    catalogCache_.clear();
}

QString ObjectCatalogModel::storagePath() const
{
    if (!storageDirectory_.isEmpty())
        return QDir(storageDirectory_).filePath(QStringLiteral("rolling-changes.json"));
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return QDir(data).filePath(QStringLiteral("catalogs/rolling-changes.json"));
}

// Fills the shipped state from the cache, reading the kind's file the first
// time; the failure text, or empty.
QString ObjectCatalogModel::loadShipped(const QString& kind)
{
    auto cached = catalogCache_.constFind(kind);
    if (cached == catalogCache_.cend()) {
        ShippedCatalog catalog;
        const QString error = readShipped(kind, catalog.entries);
        // A failure is not cached, so the next load tries the file again.
        if (!error.isEmpty())
            return error;
        catalog.ids = shippedIds(catalog.entries, &catalog.compact);
        cached = catalogCache_.insert(kind, catalog);
    }
    shippedEntries_ = cached->entries;
    shippedIds_ = cached->ids;
    shippedCompact_ = cached->compact;
    return QString();
}

// Gives the failure text, or an empty string. One malformed element rejects the whole catalogue;
// the array may already be filled by then, and loadShipped discards it on any error.
QString ObjectCatalogModel::readShipped(const QString& kind, QJsonArray& array) const
{
    QFile file(QDir(catalogFolder_).filePath(kind + QStringLiteral(".json")));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Не удалось открыть каталог: %1").arg(file.errorString());
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it could read, so a read that broke off shows only in the file's
    // error state.
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("Не удалось прочитать каталог: %1").arg(file.errorString());
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError)
        return QStringLiteral("Ошибка JSON каталога: %1").arg(parse.errorString());
    if (!document.isArray())
        return QStringLiteral("Каталог должен содержать массив записей.");
    array = document.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!isShippedElement(array[i]))
            return elementFailure(i + 1);
    }
    return QString();
}

void ObjectCatalogModel::readChangeFile()
{
    const QString path = storagePath();
    // No file means that nothing has been changed yet, which is not an error.
    if (!QFileInfo::exists(path))
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        errorString_ = QStringLiteral("Не удалось прочитать изменения каталога: %1").arg(file.errorString());
        return;
    }
    // The bytes are kept even when the content is rejected below, so the revision covers the file
    // as it was read.
    changesBytes_ = file.readAll();
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(changesBytes_, &parse);
    const bool readable = file.error() == QFileDevice::NoError && parse.error == QJsonParseError::NoError;
    if (readable && document.isObject() &&
        isAcceptableChangeSet(document.object(), shippedEntries_, shippedIds_)) {
        changes_ = document.object();
        return;
    }
    errorString_ =
        QStringLiteral("Файл пользовательского каталога повреждён или имеет неподдерживаемый формат. "
                       "Изменения заблокированы; файл не перезаписан: %1")
            .arg(path);
}

void ObjectCatalogModel::rebuildEntries()
{
    entries_.clear();
    catalogIds_.clear();
    rows_.clear();
    // sortKeys recognises stale keys by their count alone. Without this, a merge that yields as
    // many entries as before would sort by the old values.
    for (std::vector<double>& keys : sortKeys_)
        keys.clear();
    const QSet<QString> removed = removedIds(changes_);
    // Skips removed ids for shipped and added entries alike, and appends to all three lists
    // together so that one index serves them all.
    const auto append = [&](const QJsonObject& entry, const QString& id) {
        if (removed.contains(id))
            return;
        entries_.append(entry);
        catalogIds_.append(id);
        rows_.push_back(CatalogRow::from(entry));
    };
    // Shipped entries come first, then the added ones in record order; this is the order that
    // breaks ties in sorting.
    for (qsizetype i = 0; i < shippedEntries_.size(); ++i)
        append(shippedEntries_[i].toObject(), shippedIds_[i]);
    for (const QJsonValue& value : changes_.value(addedKey).toArray()) {
        const QJsonObject record = value.toObject();
        append(record.value(QStringLiteral("entry")).toObject(),
               record.value(QStringLiteral("id")).toString());
    }
}

void ObjectCatalogModel::showAllRows()
{
    visibleRows_.resize(entries_.size());
    std::iota(visibleRows_.begin(), visibleRows_.end(), 0);
    sortRows(visibleRows_);
}

// Equal fields keep entry order in both directions, so a sort is stable
// whatever the comparison sort does.
void ObjectCatalogModel::sortRows(QList<int>& rows) const
{
    // No column chosen yet: the rows stay in entry order.
    if (sortColumn_ < 0)
        return;
    const std::vector<double>& keys = sortKeys(sortColumn_);
    const bool descending = sortOrder_ == Qt::DescendingOrder;
    std::sort(rows.begin(), rows.end(), [&](int a, int b) {
        // With keys 1, 0, 1 the ascending order is 1, 0, 2 and the descending one 0, 2, 1: entry 0
        // stays before entry 2 in both.
        if (keys[a] == keys[b])
            return a < b;
        return descending ? keys[a] > keys[b] : keys[a] < keys[b];
    });
}

// One key per merged entry: the number of a numeric column, the text's rank
// in a text column (kept until the next merge).
const std::vector<double>& ObjectCatalogModel::sortKeys(int column) const
{
    std::vector<double>& keys = sortKeys_[column];
    if (keys.size() == rows_.size())
        return keys;
    if (column < textColumnCount) {
        // Texts "b", "A", "B" get the ranks 1, 0, 1, so the sort compares numbers and treats "b"
        // and "B" as equal.
        keys = textRanks(rows_, column);
        return keys;
    }
    keys.resize(rows_.size());
    std::transform(rows_.cbegin(), rows_.cend(), keys.begin(),
                   [column](const CatalogRow& row) { return row.number(column); });
    return keys;
}

// SHA-256 of the shipped array's compact JSON followed by the change file's bytes.
void ObjectCatalogModel::updateRevision()
{
    // An empty compact text, as before a load or after a failed one, is hashed as an empty array.
    const QByteArray shipped = shippedCompact_.isEmpty() ? QByteArrayLiteral("[]") : shippedCompact_;
    revision_ = QString::fromLatin1(sha256Hex(shipped + changesBytes_));
}

// Answers -1 for an unknown id and also for an entry that is not among the visible rows.
int ObjectCatalogModel::displayRowOf(const QString& id) const
{
    const qsizetype index = catalogIds_.indexOf(id);
    return index < 0 ? -1 : int(visibleRows_.indexOf(int(index)));
}

// Writes the complete new change set and shows all rows of the merged result;
// empty on success, else the failure text with nothing changed.
QString ObjectCatalogModel::persistChanges(const QJsonObject& newChanges)
{
    const QByteArray text = QJsonDocument(newChanges).toJson(QJsonDocument::Indented);
    // The file is written before the model changes, so a failed write leaves memory and the table
    // as they were.
    const QString error = writeChangeFile(storagePath(), changesBytes_, text);
    if (!error.isEmpty())
        return error;
    beginResetModel();
    changes_ = newChanges;
    // Remembered as the file's current content, for the next write and for the revision.
    changesBytes_ = text;
    rebuildEntries();
    showAllRows();
    updateRevision();
    endResetModel();
    emit catalogChanged();
    return QString();
}

QVariantMap ObjectCatalogModel::persistAnswer(const QJsonObject& newChanges, const QString& shownId)
{
    // The display row can be looked up only after the merge and sort that persistChanges does.
    const QString error = persistChanges(newChanges);
    return error.isEmpty() ? successWithRow(displayRowOf(shownId)) : failure(error);
}
