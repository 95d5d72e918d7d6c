/*
 * Presents analyser and point results as a table: fixed columns, then one column per master value
 * key, then a blank last column. The items list owns the rows, filteredItems points at a subset of
 * them, and isFiltered decides which of the two is shown. Each row has its own master value model;
 * the keys of those models are merged into masterKeys, which defines the extra columns. Values are
 * computed into the item when its JSON or model changes, so painting only looks them up.
 * Structural changes are wrapped in a model reset. Filter setters only record the filter, and
 * refreshFilter() applies it.
 */
#include "kvrd/data/analizerModels/analizer_points_model.h"

#include "kvrd/data/analizerModels/analizer_item.h"
#include "kvrd/data/masterValue/master_value.h"
#include "kvrd/data/masterValue/master_value_item.h"
#include "kvrd/data/masterValue/master_value_model.h"
#include "kvrd/storage/local_storage.h"
#include "kvrd_log.h"

#include <QDataStream>
#include <QFile>
#include <QIODevice>
#include <QIcon>
#include <QLocale>
#include <QMimeData>
#include <QSet>

#include <array>
#include <charconv>
#include <cmath>

namespace kvrd::data::analizerModels {

using kvrd::data::masterValue::master_value;
using kvrd::data::masterValue::master_value_item;
using kvrd::data::masterValue::master_value_model;

namespace {

const QString mimeType = QStringLiteral("analizer/point");

// QDateTime::toString("h:mm:ss" + separator + "dd.MM.yyyy") without parsing
// the format for every cell; years outside 0..9999 take Qt's own path.
QString dateText(const QDateTime& time, char16_t separator)
{
    if (!time.isValid())
        return QString();
    const QDate date = time.date();
    // The digit writer below handles exactly four year digits, as two pairs: 2024 is written as 20
    // and 24.
    if (date.year() < 0 || date.year() > 9999)
        return time.toString(QStringLiteral("h:mm:ss") + QChar(separator) + QStringLiteral("dd.MM.yyyy"));
    const QTime clock = time.time();
    // The longest text takes 19 units: 8 for the time, 1 for the separator and 10 for the date.
    std::array<char16_t, 20> text{};
    std::size_t n = 0;
    const auto two = [&text, &n](int value) {
        text[n++] = char16_t(u'0' + value / 10);
        text[n++] = char16_t(u'0' + value % 10);
    };
    // The hour has no leading zero, unlike the minutes and seconds: 9:05:07, but 14:05:07.
    if (clock.hour() >= 10)
        text[n++] = char16_t(u'0' + clock.hour() / 10);
    text[n++] = char16_t(u'0' + clock.hour() % 10);
    text[n++] = u':';
    two(clock.minute());
    text[n++] = u':';
    two(clock.second());
    text[n++] = separator;
    two(date.day());
    text[n++] = u'.';
    two(date.month());
    text[n++] = u'.';
    two(date.year() / 100);
    two(date.year() % 100);
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(n));
}

// The order must match the headers array below: headerData() uses the section as an index into it,
// while data() picks its case by these values.
enum column
{
    recordDateColumn,
    calcDateColumn,
    tagColumn,
    commentColumn,
    objectColumn,
    pointColumn,
    fileColumn,
    resultLengthColumn,
    debugLengthColumn
};

// The strings are only marked for translation here; headerData() passes them to tr() on each call.
// The context must stay the full class name, or tr() would not find the translations.
const std::array<const char*, analizer_points_model::fixedColumns> headers = {
    QT_TRANSLATE_NOOP("kvrd::data::analizerModels::analizer_points_model", "Record date"),
    QT_TRANSLATE_NOOP("kvrd::data::analizerModels::analizer_points_model", "Calc date"),
    QT_TRANSLATE_NOOP("kvrd::data::analizerModels::analizer_points_model", "Tag"),
    QT_TRANSLATE_NOOP("kvrd::data::analizerModels::analizer_points_model", "Comment"),
    QT_TRANSLATE_NOOP("kvrd::data::analizerModels::analizer_points_model", "Object name"),
    QT_TRANSLATE_NOOP("kvrd::data::analizerModels::analizer_points_model", "Point label"),
    QT_TRANSLATE_NOOP("kvrd::data::analizerModels::analizer_points_model", "Record file name"),
    QT_TRANSLATE_NOOP("kvrd::data::analizerModels::analizer_points_model", "Result length"),
    QT_TRANSLATE_NOOP("kvrd::data::analizerModels::analizer_points_model", "Debug length")};

// printf's %g with precision 6 in the C locale, whatever the process locale
// (std::to_chars follows printf's rules and ignores the locale).
QString shortG(double value)
{
    // Six significant digits need at most 13 characters, as in -1.23457e-308, so the buffer cannot
    // run out.
    std::array<char, 32> buffer{};
    const auto end =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, 6);
    QString text = QString::fromLatin1(buffer.data(), end.ptr - buffer.data());
    // The decimal sign is a comma in every locale: 1234.5678 becomes 1234,57.
    text.replace(u'.', u',');
    return text;
}

// The hosting tool's resource, or a null icon where it provides none.
QIcon reportIcon()
{
    static const QString path = QStringLiteral(":/icons/has_report");
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

} // namespace

analizer_points_model::analizer_points_model(kvrd::storage::local_storage* storage, QObject* parent)
    : QAbstractTableModel(parent), items(new QList<analizer_item*>), filteredItems(new QList<analizer_item*>),
      masterKeys(new QMap<QString, master_value_item*>), storage(storage)
{
}

analizer_points_model::analizer_points_model(kvrd::storage::local_storage* storage, const QJsonArray& results,
                                             master_value_model* model, QObject* parent)
    : analizer_points_model(storage, parent)
{
    append(results, model);
}

analizer_points_model::~analizer_points_model()
{
    // Items are created without a parent, so this list is what frees them. filteredItems points at
    // the same objects and masterKeys at entries of the master value models, so only the
    // containers are deleted for those two.
    qDeleteAll(*items);
    delete items;
    delete filteredItems;
    delete masterKeys;
    kvrd::log::debug(u"analizer_points_model",
                     QStringLiteral("analizer_points_model::~analizer_points_model()"));
}

int analizer_points_model::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(active().size());
}

int analizer_points_model::columnCount(const QModelIndex& parent) const
{
    // With two keys the master columns are fixedColumns and fixedColumns + 1, and the blank column
    // is fixedColumns + 2.
    return parent.isValid() ? 0 : fixedColumns + int(masterKeys->size()) + 1;
}

const QString& analizer_points_model::keyAt(int i) const
{
    // Only the sizes are compared, so replacing one key by another would go unnoticed. Code that
    // clears masterKeys must therefore clear m_keys too. The returned reference is good until the
    // cache is next rebuilt.
    if (m_keys.size() != masterKeys->size())
        m_keys = masterKeys->keys();
    return m_keys.at(i);
}

analizer_item* analizer_points_model::itemFromIndex(const QModelIndex& index) const
{
    // Views may still hold an index from before a reset, so the column is checked here and the row
    // below; an index of another model is refused as well.
    if (!index.isValid() || index.model() != this || index.column() >= columnCount())
        return nullptr;
    const QList<analizer_item*>& list = active();
    return index.row() < list.size() ? list.at(index.row()) : nullptr;
}

analizer_item* analizer_points_model::getItem(const QModelIndex& index) const
{
    return itemFromIndex(index);
}

// Hands out the live list, not a copy. The model keeps ownership, and the pointers in it die when
// their rows are hidden or the model is reset.
QList<analizer_item*>* analizer_points_model::getFilteredItems() const
{
    return isFiltered ? filteredItems : items;
}

// Asks the row's own model, not masterKeys: the columns are the union over all rows, so a column
// may exist that this row's model does not define.
master_value_item* analizer_points_model::configured(const analizer_item* item, const QString& key) const
{
    return item->masterValueModel ? item->masterValueModel->getItem(key) : nullptr;
}

// The number is kept in y of the point. On false, out is left as it was.
bool analizer_points_model::storedValue(const analizer_item* item, const QString& key, double& out)
{
    const auto found = item->masterValues->constFind(key);
    if (found == item->masterValues->constEnd() || !std::isfinite(found->y()))
        return false;
    out = found->y();
    return true;
}

// Tells three cases apart: a key not configured for this row gives an empty cell, a configured key
// without a usable number gives "N/A", and a stored number is returned as a double, not as text.
// The column must lie in the master range, which data() checks before calling.
QVariant analizer_points_model::masterData(const analizer_item* item, int column, int role) const
{
    const QString& key = keyAt(column - fixedColumns);
    master_value_item* masterValue = configured(item, key);
    double value = 0.0;
    const bool stored = masterValue && storedValue(item, key, value);
    switch (role) {
    case Qt::DisplayRole:
        if (!masterValue)
            return QString();
        return stored ? QVariant(value) : QVariant(tr("N/A"));
    case Qt::ToolTipRole:
        if (!masterValue)
            return tr("This master value is not configured for this point.");
        if (stored)
            return masterValue->getSerializedAddress();
        return tr("The master value path %1 is missing or does not contain a finite number or numeric "
                  "string.")
            .arg(masterValue->getSerializedAddress());
    case Qt::BackgroundRole: {
        QBrush brush;
        // Without a stored number the brush stays default, so the cell is not coloured.
        if (stored)
            _calcBrush(&brush, masterValue, value);
        return brush;
    }
    default:
        return {};
    }
}

QVariant analizer_points_model::data(const QModelIndex& index, int role) const
{
    const analizer_item* item = itemFromIndex(index);
    if (!item)
        return {};
    const int column = index.column();
    // The upper bound leaves out the blank last column, which falls through to the empty default
    // case below.
    const bool master = column >= fixedColumns && column < fixedColumns + int(masterKeys->size());
    switch (role) {
    case Qt::TextAlignmentRole:
        return int(Qt::AlignHCenter | Qt::AlignVCenter);
    case Qt::DecorationRole:
        if (column == resultLengthColumn && item->hasReport)
            return reportIcon();
        return {};
    case Qt::ToolTipRole:
        return master ? masterData(item, column, role) : QVariant();
    case Qt::BackgroundRole:
        return master ? masterData(item, column, role) : QVariant(QBrush());
    case Qt::DisplayRole:
        break;
    default:
        return {};
    }
    if (master)
        return masterData(item, column, role);
    switch (column) {
    case recordDateColumn:
        return dateText(item->recordDate, u'\n');
    case calcDateColumn:
        return dateText(item->calcDate, u'\n');
    case tagColumn:
        return item->tag;
    case commentColumn:
        return item->playerComment;
    case objectColumn:
        return item->objectName;
    case pointColumn:
        return item->pointLabel;
    case fileColumn:
        return item->recordFileName;
    case resultLengthColumn:
        return _dataSizeHR((unsigned long long)(qint64(item->resultLength)));
    case debugLengthColumn:
        return _dataSizeHR((unsigned long long)(qint64(item->debugLength)));
    default:
        return {};
    }
}

QVariant analizer_points_model::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        if (role == Qt::DisplayRole && section >= 0 && section < rowCount())
            return section + 1;
        return {};
    }
    if (section < 0 || section >= columnCount())
        return {};
    const int keys = int(masterKeys->size());
    const bool master = section >= fixedColumns && section < fixedColumns + keys;
    if (role == Qt::DisplayRole) {
        if (section < fixedColumns)
            return tr(headers[std::size_t(section)]);
        return master ? QVariant(keyAt(section - fixedColumns)) : QVariant();
    }
    if (role == Qt::ForegroundRole) {
        if (!master)
            return QBrush(Qt::black);
        // When several models define the same key, the colour comes from the entry that was merged
        // first.
        const master_value_item* masterValue = masterKeys->value(keyAt(section - fixedColumns));
        return masterValue ? QBrush(masterValue->color) : QBrush(Qt::black);
    }
    return {};
}

Qt::ItemFlags analizer_points_model::flags(const QModelIndex& index) const
{
    const Qt::ItemFlags base = QAbstractTableModel::flags(index);
    return index.isValid() ? base | Qt::ItemIsDragEnabled : base;
}

QStringList analizer_points_model::mimeTypes() const
{
    return {mimeType};
}

QMimeData* analizer_points_model::mimeData(const QModelIndexList& indexes) const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    const QList<analizer_item*>& list = active();
    // A selection holds one index per cell, so a row can come up many times; it is written once,
    // at its first appearance.
    QSet<int> rows;
    for (const QModelIndex& index : indexes) {
        const int row = index.row();
        // A stale index of a view may name a row that no longer exists.
        if (row < 0 || row >= list.size() || rows.contains(row))
            continue;
        rows.insert(row);
        // The payload is one 64-bit address per row: indexes in rows 2, 2 and 5 give 16 bytes. An
        // address has meaning only inside this process and only while the item exists, and the
        // model still owns the item.
        stream << qint64(reinterpret_cast<quintptr>(list.at(row)));
    }
    auto* mime = new QMimeData;
    mime->setData(mimeType, bytes);
    return mime;
}

// Neither signals the views nor merges keys, so callers wrap it in a model reset and call
// _mergeMasterKeys() themselves. A null model is allowed and leaves the item without master
// values.
analizer_item* analizer_points_model::newItem(const QJsonObject& result, master_value_model* model)
{
    auto* item = new analizer_item(storage, result, model);
    _calcMasterValues(item);
    items->append(item);
    return item;
}

void analizer_points_model::mergeOnce(QSet<const master_value_model*>& merged, master_value_model* model)
{
    // A model merged again adds no key: the first registration wins anyway.
    if (model && !merged.contains(model)) {
        merged.insert(model);
        _mergeMasterKeys(model);
    }
}

// filteredItems is not rebuilt here: while a filter is on, the new rows show up only after
// refreshFilter().
void analizer_points_model::append(const QJsonArray& results, master_value_model* model)
{
    beginResetModel();
    for (const QJsonValue& result : results)
        newItem(result.toObject(), model);
    // An empty array adds no rows, so it must not add columns either.
    if (!results.isEmpty())
        _mergeMasterKeys(model);
    endResetModel();
}

void analizer_points_model::appendRecalcedResult(int resultID, const QString& tag, master_value_model* model)
{
    beginResetModel();
    // The count is fixed before the loop because newItem() appends to the same list. Testing
    // against the live size would visit the new rows too, and one with the same id would be loaded
    // again and again. Indexes are used because appending can invalidate iterators.
    const qsizetype present = items->size();
    bool appended = false;
    for (qsizetype i = 0; i < present; ++i) {
        const analizer_item* item = items->at(i);
        if (item->resultID != resultID)
            continue;
        const QJsonObject row =
            storage ? storage->loadPointLastResult(item->pointUUID, item->objectUUID, item->recordUUID, tag)
                    : QJsonObject();
        newItem(row, model);
        appended = true;
    }
    if (appended)
        _mergeMasterKeys(model);
    rebuildFiltered();
    endResetModel();
}

void analizer_points_model::updateItem(int resultID, const QJsonValue& debugJSON)
{
    // Point and analyser results are numbered apart: an id shown by both
    // tables does not say which row is meant.
    bool analyser = false;
    // If id 7 belongs to both a point row and an analyser row, both flags end up true and nothing
    // is changed. If only one kind has it, the analyser flag alone names that kind.
    bool point = false;
    for (const analizer_item* item : std::as_const(*items)) {
        if (item->resultID == resultID)
            (item->tag == analizer_item::analizerTag() ? analyser : point) = true;
    }
    if (analyser && point) {
        kvrd::log::warning(u"analizer_points_model",
                           QStringLiteral("updateItem: result %1 is both a point and an analyser result; "
                                          "nothing was written")
                               .arg(resultID));
        return;
    }
    _updateItems(resultID, analyser, debugJSON);
}

// The caller settles here which kind is meant. The tag only separates analyser from point results:
// two different point tags select the same rows.
void analizer_points_model::updateItem(int resultID, const QString& tag, const QJsonValue& debugJSON)
{
    _updateItems(resultID, tag == analizer_item::analizerTag(), debugJSON);
}

// Every row with this id and kind is updated, and each one writes itself to storage. Master values
// need no new calculation, since they are read from resultJSON, which does not change here.
void analizer_points_model::_updateItems(int resultID, bool analyser, const QJsonValue& debugJSON)
{
    beginResetModel();
    for (analizer_item* item : std::as_const(*items)) {
        if (item->resultID == resultID && (item->tag == analizer_item::analizerTag()) == analyser)
            item->updateDebugJSON(debugJSON);
    }
    endResetModel();
}

void analizer_points_model::reloadItem(int resultID)
{
    beginResetModel();
    for (analizer_item* item : std::as_const(*items)) {
        if (item->resultID == resultID) {
            item->reloadItem();
            // The reload replaced resultJSON, so the values taken from the old one must be
            // computed again. The row's model is unchanged, so the columns stay as they are.
            _calcMasterValues(item);
        }
    }
    endResetModel();
}

// Compares the incoming rows with those already held, not with each other. A row without an
// integer id counts as 0, the same value _parse gives it, so it matches a held row whose id is 0.
bool analizer_points_model::hasDoubleResults(const QJsonArray& results) const
{
    QSet<int> present;
    for (const analizer_item* item : std::as_const(*items))
        present.insert(item->resultID);
    for (const QJsonValue& result : results) {
        if (present.contains(result.toObject().value(QLatin1String("resultID")).toInt(0)))
            return true;
    }
    return false;
}

void analizer_points_model::reset()
{
    beginResetModel();
    qDeleteAll(*items);
    items->clear();
    filteredItems->clear();
    isFiltered = false;
    masterKeys->clear();
    // The key cache is emptied together with masterKeys, because keyAt() would miss a later key
    // set of the same size.
    m_keys.clear();
    endResetModel();
}

// Takes effect for the views only with refreshFilter(); until then filteredItems holds the
// previous selection. An empty list is still a filter and shows no rows; resetFilter() is what
// brings all rows back.
void analizer_points_model::setFilter(const QList<QString>& pointUUIDs)
{
    filterPointUUIDs = pointUUIDs;
    isFiltered = true;
}

void analizer_points_model::resetFilter()
{
    filterPointUUIDs.clear();
    isFiltered = false;
}

// Keeps the order of items. It sends no signals, so the callers run it inside a model reset.
void analizer_points_model::rebuildFiltered()
{
    filteredItems->clear();
    const QSet<QString> points(filterPointUUIDs.cbegin(), filterPointUUIDs.cend());
    for (analizer_item* item : std::as_const(*items)) {
        if (points.contains(item->pointUUID))
            filteredItems->append(item);
    }
}

void analizer_points_model::refreshFilter()
{
    beginResetModel();
    rebuildFiltered();
    endResetModel();
}

// Translates a shown row into its position in items. The result is -1 for a row out of range and
// also for an item no longer in the list.
int analizer_points_model::_getIndexFromFiltered(int row) const
{
    if (row < 0 || row >= filteredItems->size())
        return -1;
    return int(items->indexOf(filteredItems->at(row)));
}

void analizer_points_model::hideResult(const QModelIndex& index)
{
    hideResults({index});
}

// Hiding removes the rows from the model and deletes their items; storage is not touched. The
// indexes are first turned into item pointers, because row numbers shift once a row is gone: after
// removing row 1, the old row 3 is row 2.
void analizer_points_model::hideResults(const QList<QModelIndex>& indexes)
{
    QSet<analizer_item*> seen;
    // Filtered rows map into items; a shown item that is no longer there is skipped.
    QSet<analizer_item*> present;
    if (isFiltered)
        present = QSet<analizer_item*>(items->cbegin(), items->cend());
    for (const QModelIndex& index : indexes) {
        const int row = index.row();
        if (row < 0 || index.column() < 0 || index.model() != this)
            continue;
        if (isFiltered) {
            if (row < filteredItems->size() && present.contains(filteredItems->at(row)))
                seen.insert(filteredItems->at(row));
        } else if (row < items->size()) {
            seen.insert(items->at(row));
        }
    }
    // With nothing to remove no reset is sent, so views keep their selection and scroll position.
    if (seen.isEmpty())
        return;

    beginResetModel();
    // Emptied before the items are deleted, so that the list does not hold pointers to freed
    // objects; it is then refilled from the survivors.
    filteredItems->clear();
    removeItems(seen);
    rebuildFiltered();
    endResetModel();
}

// The set is taken by value because it shrinks during the pass, while the caller's set stays
// whole.
void analizer_points_model::removeItems(QSet<analizer_item*> doomed)
{
    // One pass: each doomed item leaves at its first occurrence and is deleted.
    QList<analizer_item*> kept;
    kept.reserve(items->size());
    for (analizer_item* item : std::as_const(*items)) {
        if (doomed.remove(item))
            delete item;
        else
            kept.append(item);
    }
    *items = std::move(kept);
}

// Acts on every row currently shown; no selection is consulted. With a filter on, the rows outside
// it survive.
void analizer_points_model::hideSelectedResults()
{
    // A copy, not a reference: the lists are cleared below while these pointers are still needed.
    const QList<analizer_item*> shown = active();
    if (shown.isEmpty())
        return;
    beginResetModel();
    filteredItems->clear();
    if (isFiltered) {
        removeItems(QSet<analizer_item*>(shown.cbegin(), shown.cend()));
    } else {
        items->clear();
        qDeleteAll(shown);
    }
    endResetModel();
}

// The index only names a point: the model is given to every row with the same pointUUID, including
// rows hidden by the filter.
void analizer_points_model::setMasterValueModel(master_value_model* model, const QModelIndex& index)
{
    const analizer_item* indexed = itemFromIndex(index);
    if (!model || !indexed)
        return;
    const QString point = indexed->pointUUID;
    beginResetModel();
    // The columns are rebuilt from nothing, since keys of the replaced model may no longer be used
    // by any row, and an old entry would otherwise win over a new one with the same key.
    masterKeys->clear();
    m_keys.clear();
    QSet<const master_value_model*> merged;
    for (analizer_item* item : std::as_const(*items)) {
        if (item->pointUUID == point) {
            item->masterValueModel = model;
            _calcMasterValues(item);
        }
        // Runs for the untouched rows as well: their models still need their columns after the
        // clearing above.
        mergeOnce(merged, item->masterValueModel);
    }
    endResetModel();
}

void analizer_points_model::setMasterValueModelForAll(master_value_model* model)
{
    if (!model)
        return;
    beginResetModel();
    masterKeys->clear();
    m_keys.clear();
    for (analizer_item* item : std::as_const(*items)) {
        item->masterValueModel = model;
        _calcMasterValues(item);
    }
    // One model serves all rows here, so a single merge is enough; without rows there are no
    // master columns.
    if (!items->isEmpty())
        _mergeMasterKeys(model);
    endResetModel();
}

void analizer_points_model::setMasterValueModelForFiltered(master_value_model* model)
{
    if (!model)
        return;
    beginResetModel();
    masterKeys->clear();
    m_keys.clear();
    // The recorded filter is used instead of filteredItems, so the choice is right even before
    // refreshFilter() has run. With no filter set, every row gets the model.
    const QSet<QString> points(filterPointUUIDs.cbegin(), filterPointUUIDs.cend());
    QSet<const master_value_model*> merged;
    for (analizer_item* item : std::as_const(*items)) {
        if (!isFiltered || points.contains(item->pointUUID)) {
            item->masterValueModel = model;
            _calcMasterValues(item);
        }
        mergeOnce(merged, item->masterValueModel);
    }
    endResetModel();
}

// Must run again whenever resultJSON or the row's model changes. The hash is emptied first, so
// with a null model the row ends up without values.
void analizer_points_model::_calcMasterValues(analizer_item* item)
{
    if (!item)
        return;
    item->masterValues->clear();
    const master_value_model* model = item->masterValueModel;
    if (!model)
        return;
    for (const master_value_item* masterValue : model->getItems()) {
        const QJsonValue value = master_value::getMasterValue(&item->resultJSON, masterValue->address);
        double x = 0.0;
        // A value that is not a number gets no entry, and this absence is what later shows as
        // "N/A". The x of the point is unused and set to 0.
        if (master_value::toNumber(value, x))
            item->masterValues->insert(masterValue->key, QPointF(0.0, x));
    }
}

// The map borrows the model's entries without owning them, so it must be cleared or rebuilt before
// those entries are deleted.
void analizer_points_model::_mergeMasterKeys(master_value_model* model)
{
    if (!model)
        return;
    for (master_value_item* masterValue : model->getItems()) {
        if (!masterKeys->contains(masterValue->key))
            masterKeys->insert(masterValue->key, masterValue);
    }
    // Merging only adds keys, so a changed size is enough to tell that the cache is out of date.
    if (m_keys.size() != masterKeys->size())
        m_keys = masterKeys->keys();
}

// Thresholds in rising order split the range into green, cyan, yellow and red, each limit
// belonging to the lower band. With ab 10, bc 20 and cd 30, the value 10 is green, 15 cyan, 30
// yellow and 31 red.
void analizer_points_model::_calcBrush(QBrush* brush, master_value_item* masterValue, double x) const
{
    if (!brush || !masterValue)
        return;
    const double ab = masterValue->ab;
    const double bc = masterValue->bc;
    const double cd = masterValue->cd;
    if (x <= ab) {
        brush->setColor(Qt::green);
        // A green value above bc is still judged by cd: thresholds that are
        // out of order give red or yellow.
        if (x > bc)
            brush->setColor(x <= cd ? Qt::yellow : Qt::red);
        else if (x > cd)
            brush->setColor(Qt::red);
    } else if (x <= bc) {
        // cd is checked even inside the cyan band: with ab 10, bc 30 and cd 20, the value 25 is
        // red.
        brush->setColor(x > cd ? Qt::red : Qt::cyan);
    } else {
        brush->setColor(x <= cd ? Qt::yellow : Qt::red);
    }
    // A default brush has no fill pattern, so the colour would not be painted without this.
    brush->setStyle(Qt::SolidPattern);
}

// Exports the shown rows as tab-separated text, each line ending in a tab. The header names must
// keep the order in which _packItemToCSV() writes its cells, which differs from the column order
// on screen. Both loop over masterKeys in its sorted order, so the value columns line up.
QString analizer_points_model::getCSVBuffer() const
{
    QString text;
    for (const char* header : {"#", "calcDate", "recordDate", "resultLength", "tag", "comment",
                               "recordFileName", "objectName", "pointLabel"}) {
        text += QLatin1String(header);
        text += u'\t';
    }
    for (auto it = masterKeys->cbegin(); it != masterKeys->cend(); ++it) {
        text += it.key();
        text += u'\t';
    }
    text += u'\n';
    const QList<analizer_item*>& list = active();
    for (qsizetype i = 0; i < list.size(); ++i) {
        text += QString::number(i + 1);
        text += u'\t';
        text += _packItemToCSV(list.at(i));
        text += u'\n';
    }
    return text;
}

QString analizer_points_model::_packItemToCSV(analizer_item* item) const
{
    QString line;
    if (!item)
        return line;
    const auto cell = [&line](const QString& value) {
        line += value;
        line += u'\t';
    };
    // A space separates time and date here, since the line break used on screen would split the
    // row.
    cell(dateText(item->calcDate, u' '));
    cell(dateText(item->recordDate, u' '));
    cell(QString::number(item->resultLength));
    cell(item->tag);
    cell(item->playerComment);
    cell(item->recordFileName);
    cell(item->objectName);
    cell(item->pointLabel);
    for (auto it = masterKeys->cbegin(); it != masterKeys->cend(); ++it) {
        const auto found = item->masterValues->constFind(it.key());
        if (configured(item, it.key()) && found != item->masterValues->constEnd())
            line += shortG(found->y());
        // The tab is written even for an empty cell, so that later values stay under their own
        // keys.
        line += u'\t';
    }
    return line;
}

// Divides by 1024 until the value drops below it: 1536 becomes 1.5 with the unit KiB. Six
// divisions at most reach EiB, the last entry, which is enough for any 64-bit size.
QString analizer_points_model::_dataSizeHR(unsigned long long bytes) const
{
    static const std::array<const char*, 7> units = {"%1 B",   "%1 KiB", "%1 MiB", "%1 GiB",
                                                     "%1 TiB", "%1 PiB", "%1 EiB"};
    double value = double(bytes);
    std::size_t unit = 0;
    // The unit is chosen before rounding: 1048575 bytes are 1024.0 KiB.
    while (value >= 1024.0 && unit < 6) {
        value /= 1024.0;
        ++unit;
    }
    // Bytes are shown without decimals, larger units with one. The number follows the default
    // locale, unlike the CSV values from shortG().
    return QString::fromLatin1(units[unit]).arg(QLocale().toString(value, 'f', unit == 0 ? 0 : 1));
}

} // namespace kvrd::data::analizerModels
