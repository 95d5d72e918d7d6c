/*
 * Serves a flat list of script objects to views as model rows, reading each role from the object's
 * property of the same name on demand. The rows hold references to the script objects, so a script
 * can change an element without the model noticing; statesChanged then sends the signals. Apart
 * from the rows there are two stores by key: elements set aside by keepRemoved until they are
 * taken back or forgotten, and the keys recorded by noteKeys. Changes to the rows leave both
 * stores as they are.
 */
#include "route_row_list.h"

#include "vovezero/results/script_json.h"

#include <QJSEngine>

#include <algorithm>
#include <array>

namespace {

// The row fields, in role order from Qt::UserRole + 1.
constexpr std::array<const char*, 14> roleFields{
    "key",         "nodeId", "parentKey",  "name",          "nodeType",      "depth",           "expanded",
    "hasChildren", "state",  "stateColor", "statePriority", "hasExceedance", "exceedanceKnown", "sourceNode"};

// The names are converted once, at the first call, so that reading a cell builds no string. The
// index is not checked here: callers pass 0 to 13.
const QString& fieldName(int field)
{
    static const auto names = [] {
        std::array<QString, roleFields.size()> made;
        for (std::size_t i = 0; i < roleFields.size(); ++i)
            made[i] = QString::fromLatin1(roleFields[i]);
        return made;
    }();
    return names[std::size_t(field)];
}

// Accepts one object or an array of them. Array entries that are not objects are dropped, so the
// answer can be shorter than the array.
QList<QJSValue> elementsOf(const QJSValue& value)
{
    QList<QJSValue> elements;
    if (value.isArray()) {
        const int length = value.property(QStringLiteral("length")).toInt();
        elements.reserve(length);
        for (int i = 0; i < length; ++i) {
            const QJSValue element = value.property(quint32(i));
            if (element.isObject())
                elements.append(element);
        }
    } else if (value.isObject()) {
        elements.append(value);
    }
    return elements;
}

} // namespace

namespace vovezero {

RouteRowList::RouteRowList(QObject* parent) : QAbstractListModel(parent) {}

int RouteRowList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(elements_.size());
}

QVariant RouteRowList::data(const QModelIndex& index, int role) const
{
    // Undoes the numbering of roleNames: Qt::UserRole + 1 gives field 0 (key), Qt::UserRole + 9
    // gives field 8 (state).
    const int field = role - Qt::UserRole - 1;
    if (!index.isValid() || index.row() >= elements_.size() || field < 0 || field >= int(roleFields.size()))
        return {};
    const QJSValue value = elements_.at(index.row()).property(fieldName(field));
    if (value.isUndefined() || value.isNull())
        return {};
    // Must come before the isObject test, which a wrapped QObject passes too.
    if (value.isQObject())
        return QVariant::fromValue(value.toQObject());
    // Script objects (a node that is not a QObject) keep their identity.
    if (value.isObject())
        return QVariant::fromValue(value);
    return value.toVariant();
}

QHash<int, QByteArray> RouteRowList::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < int(roleFields.size()); ++i)
        names.insert(Qt::UserRole + 1 + i, QByteArray(roleFields[i]));
    return names;
}

int RouteRowList::count() const
{
    return int(elements_.size());
}

// The answer refers to the row's own object, not a copy: a script that writes to it changes the
// row without any signal.
QJSValue RouteRowList::get(int index) const
{
    if (index < 0 || index >= elements_.size())
        return QJSValue(QJSValue::UndefinedValue);
    return elements_.at(index);
}

void RouteRowList::append(const QJSValue& elements)
{
    insert(count(), elements);
}

void RouteRowList::insert(int index, const QJSValue& elements)
{
    if (index < 0 || index > elements_.size())
        return;
    // Collected before the insertion is announced, because beginInsertRows needs the final number
    // of rows: three entries with one number among them make two rows.
    const QList<QJSValue> taken = elementsOf(elements);
    if (taken.isEmpty())
        return;
    beginInsertRows({}, index, index + int(taken.size()) - 1);
    // Opens the whole gap at once and then fills it, so the rows behind it move only once.
    elements_.insert(index, taken.size(), QJSValue());
    for (int i = 0; i < taken.size(); ++i)
        elements_[index + i] = taken.at(i);
    endInsertRows();
    emit countChanged();
}

void RouteRowList::remove(int index, int count)
{
    // Subtracting keeps index + count from overflowing. With 5 rows and a count of 2, index 3 is
    // the last one accepted.
    if (index < 0 || count <= 0 || index > elements_.size() - count)
        return;
    beginRemoveRows({}, index, index + count - 1);
    elements_.remove(index, count);
    endRemoveRows();
    emit countChanged();
}

void RouteRowList::set(int index, const QJSValue& element)
{
    if (index < 0 || index >= elements_.size() || !element.isObject())
        return;
    elements_[index] = element;
    const QModelIndex changed = this->index(index);
    emit dataChanged(changed, changed);
}

void RouteRowList::setProperty(int index, const QString& role, const QJSValue& value)
{
    if (index < 0 || index >= elements_.size())
        return;
    elements_[index].setProperty(role, value);
    int changedRole = -1;
    for (int i = 0; i < int(roleFields.size()); ++i) {
        if (role == fieldName(i))
            changedRole = Qt::UserRole + 1 + i;
    }
    // A property that is no role is still written to the object; the signal then names no role,
    // which tells views to read the whole row again.
    const QModelIndex changed = this->index(index);
    if (changedRole >= 0)
        emit dataChanged(changed, changed, {changedRole});
    else
        emit dataChanged(changed, changed);
}

// Inserts the entries [from, to) of a script array without the script having to slice it. A
// negative `to` means up to the end: with 10 entries, from 4 and to -1 give entries 4 to 9.
void RouteRowList::insertFrom(int index, const QJSValue& elements, int from, int to)
{
    if (index < 0 || index > elements_.size() || from < 0 || !elements.isArray())
        return;
    const int length = elements.property(QStringLiteral("length")).toInt();
    const int end = to < 0 ? length : std::min(to, length);
    QList<QJSValue> taken;
    // `from` may lie past the end, which would make the difference negative.
    taken.reserve(std::max(end - from, 0));
    for (int i = from; i < end; ++i) {
        const QJSValue element = elements.property(quint32(i));
        if (element.isObject())
            taken.append(element);
    }
    if (taken.isEmpty())
        return;
    beginInsertRows({}, index, index + int(taken.size()) - 1);
    elements_.insert(index, taken.size(), QJSValue());
    for (int i = 0; i < taken.size(); ++i)
        elements_[index + i] = taken.at(i);
    endInsertRows();
    emit countChanged();
}

// Only files the objects in [from, to) of the given list under their keys; the model's rows are
// not touched, so removing them is a separate call.
void RouteRowList::keepRemoved(const QJSValue& elements, int from, int to)
{
    const QString& keyName = fieldName(0);
    for (int i = std::max(from, 0); i < to; ++i) {
        const QJSValue element = elements.property(quint32(i));
        if (element.isObject())
            removed_.insert(element.property(keyName).toString(), element);
    }
}

QJSValue RouteRowList::takeRemoved(const QString& key)
{
    const auto found = removed_.find(key);
    if (found == removed_.end())
        return QJSValue(QJSValue::UndefinedValue);
    // Copied out first, since erasing ends the iterator. An element can be taken only once.
    const QJSValue element = found.value();
    removed_.erase(found);
    return element;
}

// The answer runs parallel to `rows`: slot i holds the kept element with the key of row i, and
// stays null where there is none or i is below `from`. With 4 rows, from 2 and only row 3 kept, it
// is [null, null, null, element].
QJSValue RouteRowList::takeRemovedOfRows(const QJSValue& rows, int from)
{
    QJSEngine* engine = qjsEngine(this);
    if (!engine || !rows.isArray())
        return QJSValue();
    const int length = rows.property(QStringLiteral("length")).toInt();
    QJSValue out = vovezero::ScriptJson::newList(engine, length);
    if (removed_.isEmpty())
        return out;
    const QString& keyName = fieldName(0);
    for (int i = std::max(from, 0); i < length; ++i) {
        const QJSValue row = rows.property(quint32(i));
        // An absent key is not turned into text, as it would read "undefined" and could match a
        // key of that name.
        const QJSValue key = row.isObject() ? row.property(keyName) : QJSValue();
        const auto found = removed_.find(key.isUndefined() || key.isNull() ? QString() : key.toString());
        if (found == removed_.end())
            continue;
        out.setProperty(quint32(i), found.value());
        removed_.erase(found);
    }
    return out;
}

void RouteRowList::forgetRemoved()
{
    removed_.clear();
}

// `changes` holds pairs of a row and a bit mask, and `count` is the number of entries, not of
// pairs. Bit f stands for field 8 + f: a mask of 5 (bits 0 and 2) signals state and statePriority.
// No values are written here, so the elements must already hold the new ones.
void RouteRowList::statesChanged(const QJSValue& changes, int count)
{
    // The state fields' roles: field 8 (state) on.
    constexpr int firstStateRole = Qt::UserRole + 1 + 8;
    for (int i = 0; i + 1 < count; i += 2) {
        const int row = changes.property(quint32(i)).toInt();
        const int fields = changes.property(quint32(i + 1)).toInt();
        if (row < 0 || row >= elements_.size())
            continue;
        const QModelIndex changed = this->index(row);
        for (int f = 0; f < 5; ++f) {
            if (fields & (1 << f))
                emit dataChanged(changed, changed, {firstStateRole + f});
        }
    }
}

// Takes a snapshot that replaces the previous one. keyNoted answers from it, whatever happens to
// the rows afterwards.
void RouteRowList::noteKeys()
{
    noted_.clear();
    noted_.reserve(elements_.size());
    const QString& keyName = fieldName(0);
    for (const QJSValue& element : std::as_const(elements_))
        noted_.insert(element.property(keyName).toString());
}

bool RouteRowList::keyNoted(const QString& key) const
{
    return noted_.contains(key);
}

void RouteRowList::clear()
{
    // An empty list has no valid range to announce: the last row would be -1.
    if (elements_.isEmpty())
        return;
    beginRemoveRows({}, 0, int(elements_.size()) - 1);
    elements_.clear();
    endRemoveRows();
    emit countChanged();
}

} // namespace vovezero
