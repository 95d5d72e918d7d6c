/*
 * Holds a tree of route rows and, for each of three kinds, which points are ticked and which rows
 * are expanded. setRoute gives every distinct key an entry number and works out, for each point,
 * the line of rows above it; selections are then counted up along these lines into check states.
 * Ticks and expansions are remembered by key and so survive a new route, while the per-entry
 * arrays are caches tied to a route generation. The view models are refilled by rebuildViewModels
 * and toggleExpanded, not by setRoute. Maps for script are built when first read and dropped when
 * their source changes.
 */
#include "vovezero/charts/marker_route_selection.h"

#include <QJSEngine>

#include <private/qjsvalue_p.h>
#include <private/qv4arraydata_p.h>
#include <private/qv4engine_p.h>
#include <private/qv4object_p.h>
#include <private/qv4scopedvalue_p.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Bits of a row's flags, which can be combined: 3 is a point row that starts expanded.
constexpr int pointFlag = 1;
constexpr int expandedFlag = 2;
constexpr int falsyKeyFlag = 4;

// The Qt check states narrowed to one byte, as the state lists store them.
constexpr qint8 unchecked = Qt::Unchecked;
constexpr qint8 partiallyChecked = Qt::PartiallyChecked;
constexpr qint8 checked = Qt::Checked;

// The own enumerable keys of a script value, in the order Object.keys gives
// them; none for a value that is not an object.
QStringList objectKeys(QJSEngine* engine, const QJSValue& value)
{
    QStringList out;
    if (!engine || !value.isObject())
        return out;
    const QJSValue keys = engine->globalObject()
                              .property(QStringLiteral("Object"))
                              .property(QStringLiteral("keys"))
                              .call({value});
    const quint32 length = keys.property(QStringLiteral("length")).toUInt();
    out.reserve(qsizetype(length));
    for (quint32 i = 0; i < length; ++i)
        out.append(keys.property(i).toString());
    return out;
}

// A boundary of a range as the window's script reads it: NaN when missing.
double boundaryNumber(const QJSValue& range, const QString& name)
{
    const QJSValue value = range.property(name);
    // Script would convert null to 0, a valid boundary; NaN keeps a missing one recognisable.
    return value.isUndefined() || value.isNull() ? std::numeric_limits<double>::quiet_NaN()
                                                 : value.toNumber();
}

// The elements of a plain script array (the engine's own array kind, its
// elements stored in place, none missing) when every one is of the kind
// `take` accepts; false otherwise. The engine's conversion of such a list to
// a QStringList or a QList<int> goes through a variant per element, which
// for ten thousand rows costs more than the rest of a route's rebuild.
template <typename T, typename Take>
bool readPlainList(QJSEngine* engine, const QJSValue& list, QList<T>& out, Take take)
{
    if (!engine)
        return false;
    QV4::Scope scope(engine->handle());
    QV4::ScopedObject object(scope, QJSValuePrivate::asReturnedValue(&list));
    if (!object || !object->isArrayObject())
        return false;
    const qint64 length = object->getLength();
    const QV4::Heap::ArrayData* data = object->d()->arrayData;
    // An array without storage is plain only if it is also empty.
    if (!data)
        return length == 0;
    // Sparse arrays, arrays with property attributes and those whose length exceeds the stored
    // elements are left to the engine's conversion.
    if (data->type != QV4::Heap::ArrayData::Simple || data->attrs || qint64(data->values.size) < length)
        return false;
    const auto* simple = static_cast<const QV4::Heap::SimpleArrayData*>(data);
    // Filled apart from out, so that an element refused halfway leaves out untouched.
    QList<T> made;
    made.reserve(length);
    for (qint64 i = 0; i < length; ++i) {
        T value;
        if (!take(simple->data(uint(i)), value))
            return false;
        made.append(std::move(value));
    }
    out = std::move(made);
    return true;
}

// The engine's own conversion of a script value for an argument of type T.
template <typename T>
T converted(QJSEngine* engine, const QJSValue& value)
{
    // Needs an engine; both callers test for one first.
    QV4::ExecutionEngine* v4 = engine->handle();
    QV4::Scope scope(v4);
    QV4::ScopedValue held(scope, QJSValuePrivate::asReturnedValue(&value));
    return v4->toVariant(held, QMetaType::fromType<T>()).template value<T>();
}

// A list of texts as the engine converts it for a QStringList argument:
// read in place when it is a plain array of strings.
QStringList textList(QJSEngine* engine, const QJSValue& list)
{
    QStringList out;
    const bool plain = readPlainList(engine, list, out, [](const QV4::Value& value, QString& text) {
        if (!value.isString())
            return false;
        text = value.toQString();
        return true;
    });
    return plain || !engine ? out : converted<QStringList>(engine, list);
}

// A list of numbers as the engine converts it for a QList<int> argument:
// read in place when it is a plain array of integers.
QList<int> intList(QJSEngine* engine, const QJSValue& list)
{
    QList<int> out;
    const bool plain = readPlainList(engine, list, out, [](const QV4::Value& value, int& number) {
        // A number stored as a double is refused here even when it is whole, and the entire list
        // then goes through the engine's conversion.
        if (!value.isInteger())
            return false;
        number = value.integerValue();
        return true;
    });
    return plain || !engine ? out : converted<QList<int>>(engine, list);
}

} // namespace

MarkerRouteSelection::MarkerRouteSelection(QObject* parent) : QObject(parent)
{
    // One view model for each kind, owned by this object through its parent.
    for (MarkerRouteViewModel*& model : m_viewModels)
        model = new MarkerRouteViewModel(this);
}

MarkerRouteSelection::~MarkerRouteSelection() = default;

// Replaces the route and derives everything that depends on it. Rows with the same key share one
// entry, and the last of them supplies the row, the parent and the flags wherever a key is looked
// up.
void MarkerRouteSelection::setRoute(const QJSValue& rows, const QJSValue& keyList,
                                    const QJSValue& parentKeyList, const QJSValue& flagList)
{
    QJSEngine* engine = qjsEngine(this);
    const QStringList keys = textList(engine, keyList);
    const QStringList parentKeys = textList(engine, parentKeyList);
    const QList<int> flags = intList(engine, flagList);
    // The three lists run in parallel; the shortest one sets the number of rows used.
    const qsizetype n = std::min({keys.size(), parentKeys.size(), flags.size()});
    // Copies of the former route, taken before it is overwritten; carryExpansions matches the new
    // rows against them.
    const QStringList oldKeys = m_keys;
    const QList<int> oldRowEntry = m_rowEntry;
    const qsizetype oldEntryCount = m_entries.size();
    const int oldGeneration = m_generation;
    // Marks every expansion cache as out of date until it is carried over or synchronised.
    ++m_generation;
    m_rows = rows;
    m_keys = keys.mid(0, n);
    m_parentKeys = parentKeys.mid(0, n);
    m_flags = flags.mid(0, n);
    m_entries.clear();
    m_index.clear();
    m_ancestorOrder.clear();
    m_rowEntry.resize(n);
    m_parentEntry.resize(n);
    m_index.reserve(n);
    // Keys a, b, a give two entries and the row entries 0, 1, 0; entry 0 then has first row 0 and
    // last row 2.
    for (qsizetype i = 0; i < n; ++i) {
        auto found = m_index.constFind(m_keys[i]);
        int entry;
        if (found == m_index.cend()) {
            entry = int(m_entries.size());
            Entry made;
            made.key = m_keys[i];
            made.firstRow = int(i);
            m_entries.append(std::move(made));
            m_index.insert(m_keys[i], entry);
        } else {
            entry = found.value();
        }
        m_entries[entry].lastRow = int(i);
        m_rowEntry[i] = entry;
    }
    carryExpansions(oldKeys, oldRowEntry, oldEntryCount, oldGeneration);
    // A loop of its own, because a parent may stand below its child and the index must be complete
    // first. An empty parent key gives -1.
    for (qsizetype i = 0; i < n; ++i)
        m_parentEntry[i] = m_parentKeys[i].isEmpty() ? -1 : entryOf(m_parentKeys[i]);

    // Each point row walks up through the last row of each parent key; a key
    // met twice ends the walk.
    for (qsizetype i = 0; i < n; ++i) {
        if (!(m_flags[i] & pointFlag))
            continue;
        const int point = m_rowEntry[i];
        QList<int> line;
        int current = int(i);
        while (current >= 0) {
            const int entry = m_rowEntry[current];
            if (line.contains(entry))
                break;
            // With rows A, B under A and point P under B, the line is P, B, A, and each of the
            // three gets a total of 1 and P among its point keys. The line thus starts with the
            // point itself.
            m_entries[entry].total += 1;
            m_entries[entry].pointKeys.append(point);
            line.append(entry);
            const int parent = m_parentEntry[current];
            current = parent >= 0 ? m_entries[parent].lastRow : -1;
        }
        // A point key that occurs twice is listed once in the order, while its line is that of the
        // later row.
        if (!m_entries[point].hasAncestors)
            m_ancestorOrder.append(point);
        m_entries[point].hasAncestors = true;
        m_entries[point].ancestors = std::move(line);
    }

    // An undefined value means not built yet. The maps are dropped before routeChanged is emitted,
    // so whoever reads them in response gets the new route.
    m_rowsByKeyValue = QJSValue();
    m_totalsValue = QJSValue();
    m_pointKeysValue = QJSValue();
    m_ancestorsValue = QJSValue();
    emit routeChanged();
    // Applies the ticks again to the new entries, which drops keys that are gone or no longer
    // points. The bump is held back so that the revision rises once and not three times.
    for (int kind = 0; kind < kinds; ++kind)
        applySelection(kind, m_selections[kind].order, false);
    bumpRevision();
}

bool MarkerRouteSelection::pointEntry(int entry) const
{
    // Where a key has several rows, the last one decides whether it is a point.
    return entry >= 0 && entry < m_entries.size() && (m_flags[m_entries[entry].lastRow] & pointFlag);
}

// Runs the present ticks through applySelection again, which recounts the states and announces
// them.
void MarkerRouteSelection::rebuildStates(int kind)
{
    const int k = kindOf(kind);
    applySelection(k, m_selections[k].order);
}

// Replaces the ticks of a kind by the keys of a script object. Only a real true counts, not 1 or a
// text. The order is that of Object.keys, which puts integer-like keys first.
void MarkerRouteSelection::commitSelection(int kind, const QJSValue& source)
{
    QStringList order;
    for (const QString& key : objectKeys(qjsEngine(this), source)) {
        const QJSValue value = source.property(key);
        if (value.isBool() && value.toBool())
            order.append(key);
    }
    applySelection(kindOf(kind), std::move(order));
}

// Ticks or clears all points at or below a row. False means an unknown key or a row without
// points; true does not promise that anything changed.
bool MarkerRouteSelection::setRowSelected(const QString& rowKey, bool selected, int kind)
{
    const int row = entryOf(rowKey);
    if (row < 0 || m_entries[row].pointKeys.isEmpty())
        return false;
    const int k = kindOf(kind);
    Selection& selection = m_selections[k];
    QStringList order = selection.order;
    if (selected) {
        for (int point : m_entries[row].pointKeys) {
            const QString& key = m_entries[point].key;
            // The set is updated along the way and so also filters out points that are already
            // ticked; new ones go to the end of the order.
            if (!selection.keys.contains(key)) {
                selection.keys.insert(key);
                order.append(key);
            }
        }
    } else {
        bool removed = false;
        // The removal stands on the left of the or; on the right it would be skipped after the
        // first success.
        for (int point : m_entries[row].pointKeys)
            removed = selection.keys.remove(m_entries[point].key) || removed;
        // A single pass over the order after all removals, in place of a search for each point.
        if (removed)
            order.removeIf([&](const QString& key) { return !selection.keys.contains(key); });
    }
    applySelection(k, std::move(order));
    return true;
}

// Keeps the keys of existing point rows, counts them, and gives every row
// its check state from the ticked points at or below it.
void MarkerRouteSelection::applySelection(int kind, QStringList order, bool bump)
{
    Selection& selection = m_selections[kind];
    QList<int> ticked(m_entries.size(), 0);
    QStringList kept;
    kept.reserve(order.size());
    for (const QString& key : order) {
        const int entry = entryOf(key);
        // Ticks of unknown keys and of rows that are not points are dropped here.
        if (!pointEntry(entry))
            continue;
        kept.append(key);
        const Entry& point = m_entries[entry];
        if (point.hasAncestors) {
            // Adds the tick to every row on the point's line, the same rows whose totals setRoute
            // raised, so the two counts can be compared.
            for (int ancestor : point.ancestors)
                ticked[ancestor] += 1;
        } else {
            ticked[entry] += 1;
        }
    }
    QList<qint8> states(m_entries.size(), unchecked);
    for (qsizetype e = 0; e < m_entries.size(); ++e) {
        const int total = m_entries[e].total;
        const int marked = ticked[e];
        // With a total of 4, no ticks give unchecked, 2 partially checked and 4 checked. A row
        // without points is unchecked.
        states[e] = total <= 0 || marked <= 0 ? unchecked : marked >= total ? checked : partiallyChecked;
    }
    // Read before the selection is replaced, to tell whether the count signal is due.
    const int before = selection.count;
    selection.keys = QSet<QString>(kept.cbegin(), kept.cend());
    selection.order = std::move(kept);
    selection.count = int(selection.order.size());
    selection.states = std::move(states);
    // The published maps have to go before the signals, whose receivers may read them at once.
    m_keysValues[kind] = QJSValue();
    m_statesValues[kind] = QJSValue();
    publishSelection(kind, before != selection.count, bump);
}

// Emits the signals that belong to the kind: keys and states each time, the count only when it
// differs. The new selection must already be in place.
void MarkerRouteSelection::publishSelection(int kind, bool countChanged, bool bump)
{
    switch (kind) {
    case 1:
        emit harmonicBandKeysChanged();
        if (countChanged)
            emit harmonicBandCountChanged();
        emit harmonicBandStatesChanged();
        break;
    case 2:
        emit bandKeysChanged();
        if (countChanged)
            emit bandCountChanged();
        emit bandStatesChanged();
        break;
    default:
        emit harmonicKeysChanged();
        if (countChanged)
            emit harmonicCountChanged();
        emit harmonicStatesChanged();
        break;
    }
    if (bump)
        bumpRevision();
}

// One counter for all kinds; it rises once per change of route or selection.
void MarkerRouteSelection::bumpRevision()
{
    ++m_revision;
    emit revisionChanged();
}

int MarkerRouteSelection::rowCheckState(const QString& rowKey, int kind) const
{
    const QList<qint8>& states = m_selections[kindOf(kind)].states;
    const int entry = entryOf(rowKey);
    // An unknown key reads as unchecked.
    return entry >= 0 && entry < states.size() ? states[entry] : unchecked;
}

bool MarkerRouteSelection::pointSelected(const QString& key, int kind) const
{
    return m_selections[kindOf(kind)].keys.contains(key);
}

QJSValue MarkerRouteSelection::pointKeysInside(const QString& rowKey) const
{
    const int entry = entryOf(rowKey);
    return keyArray(entry >= 0 ? m_entries[entry].pointKeys : QList<int>());
}

// Gives route row numbers, not entries, in route order; a ticked key on two point rows yields
// both. Kind -1 takes the points ticked in at least one of the three kinds.
QList<int> MarkerRouteSelection::selectedRowIndices(int kind) const
{
    QList<int> out;
    const bool any = kind == -1;
    const int k = kindOf(kind);
    for (qsizetype i = 0; i < m_keys.size(); ++i) {
        if (!(m_flags[i] & pointFlag))
            continue;
        const QString& key = m_keys[i];
        const bool ticked = any ? m_selections[0].keys.contains(key) || m_selections[1].keys.contains(key) ||
                                      m_selections[2].keys.contains(key)
                                : m_selections[k].keys.contains(key);
        if (ticked)
            out.append(int(i));
    }
    return out;
}

QJSValue MarkerRouteSelection::routeRow(const QString& key) const
{
    const int entry = entryOf(key);
    // Null, not undefined, tells script that no row has this key.
    return entry >= 0 ? m_rows.property(quint32(m_entries[entry].lastRow)) : QJSValue(QJSValue::NullValue);
}

QString MarkerRouteSelection::parentKeyOf(const QString& key) const
{
    const int entry = entryOf(key);
    return entry >= 0 ? m_parentKeys[m_entries[entry].lastRow] : QString();
}

// Counts the ticked points that lack a usable range. Each point takes the nearest range at or
// above it, whole: a range with a missing boundary is not completed from a parent. The result is
// valid when nothing is ticked or both counts are 0.
QJSValue MarkerRouteSelection::rangeValidation(int kind, const QJSValue& ranges) const
{
    QJSEngine* engine = qjsEngine(this);
    if (!engine)
        return QJSValue();
    struct Range
    {
        double from;
        double to;
    };
    // Own ranges by key, and by entry for the keys of route rows.
    QHash<QString, Range> own;
    if (ranges.isObject()) {
        for (const QString& key : objectKeys(engine, ranges)) {
            const QJSValue range = ranges.property(key);
            // A falsy value is no range at all, so the search goes on to the parent.
            if (range.toBool())
                own.insert(key, {boundaryNumber(range, QStringLiteral("from")),
                                 boundaryNumber(range, QStringLiteral("to"))});
        }
    }
    // Holds pointers into own, which therefore must not be modified from here on. It stays empty
    // when there are no ranges, and the walk below is then skipped.
    QList<const Range*> byEntry;
    if (!own.isEmpty()) {
        byEntry.fill(nullptr, m_entries.size());
        for (auto it = own.cbegin(); it != own.cend(); ++it) {
            const int entry = entryOf(it.key());
            if (entry >= 0)
                byEntry[entry] = &it.value();
        }
    }
    // Kind 1 uses its own ticks; every other value uses those of kind 2.
    const Selection& selection = m_selections[kind == 1 ? 1 : 2];
    int rows = 0, missing = 0, invalid = 0;
    QList<int> seen;
    for (const QString& point : selection.order) {
        int entry = entryOf(point);
        if (!pointEntry(entry))
            continue;
        ++rows;
        // The nearest range up the parent keys, a key met twice ending the
        // walk; a parent key without a row is the last one looked at, and an
        // empty key has none.
        const Range* found = nullptr;
        seen.clear();
        while (!own.isEmpty() && !point.isEmpty()) {
            seen.append(entry);
            if ((found = byEntry[entry]))
                break;
            const int row = m_entries[entry].lastRow;
            const QString& parentKey = m_parentKeys[row];
            if (parentKey.isEmpty())
                break;
            const int parent = m_parentEntry[row];
            if (parent < 0) {
                // The parent is not on the route and has no entry, but a range may still be stored
                // under its key.
                auto it = own.constFind(parentKey);
                found = it != own.cend() ? &it.value() : nullptr;
                break;
            }
            if (seen.contains(parent))
                break;
            entry = parent;
        }
        // Missing is tested first, because comparisons with NaN are false and would let such a
        // range pass as valid. Of the finite ones, 0 to 5 is valid, while 10 to 10 and -1 to 5 are
        // invalid.
        if (!found || !std::isfinite(found->from) || !std::isfinite(found->to))
            ++missing;
        else if (found->from < 0 || found->to <= found->from)
            ++invalid;
    }
    QJSValue out = engine->newObject();
    out.setProperty(QStringLiteral("valid"), rows == 0 || (missing == 0 && invalid == 0));
    out.setProperty(QStringLiteral("missingCount"), missing);
    out.setProperty(QStringLiteral("invalidCount"), invalid);
    return out;
}

// Brings the expansions of all kinds in line with the route and refills the view models. Normally
// only keys new to a kind take the expanded flag of their row; with resetMissing every row on the
// route goes back to its flag, and the last row wins for a repeated key.
void MarkerRouteSelection::rebuildViewModels(bool resetMissing)
{
    for (int kind = 0; kind < kinds; ++kind) {
        Expansion& expansion = m_expansions[kind];
        // A current expansion by entry holds every key the tab has: only
        // the rows of the keys it lacks are looked up (and added).
        if (resetMissing || expansion.generation != m_generation ||
            expansion.byEntry.size() != m_entries.size())
            expansion.byEntry.fill(-1, m_entries.size());
        for (qsizetype i = 0; i < m_keys.size(); ++i) {
            qint8& value = expansion.byEntry[m_rowEntry[i]];
            // Already known from the cache, which saves a hash lookup for most rows.
            if (value >= 0 && !resetMissing)
                continue;
            const QString& key = m_keys[i];
            const bool own = (m_flags[i] & expandedFlag) != 0;
            auto it = expansion.expanded.find(key);
            if (it == expansion.expanded.end()) {
                expansion.order.append(key);
                expansion.expanded.insert(key, own);
                value = own;
            } else if (resetMissing) {
                it.value() = own;
                value = own;
            } else {
                value = it.value();
            }
        }
        expansion.generation = m_generation;
        m_expansionValues[kind] = QJSValue();
        emitExpansionChanged(kind);
    }
    // A second loop, so that all three expansions are settled before the first view model is
    // refilled.
    for (int kind = 0; kind < kinds; ++kind)
        rebuildViewModel(kind);
}

// The per-entry expansion of the current route, from the keys.
void MarkerRouteSelection::carryExpansions(const QStringList& oldKeys, const QList<int>& oldRowEntry,
                                           qsizetype oldEntryCount, int oldGeneration)
{
    // The entry of the last route whose key stood at the first row of each
    // new entry: a route rebuilt with its rows in place keeps most of them.
    QList<int> carried(m_entries.size(), -1);
    for (qsizetype e = 0; e < m_entries.size(); ++e) {
        const int row = m_entries[e].firstRow;
        // The key must match at the same row number. Inserting one row at the top shifts all the
        // others, and their values are then looked up by key.
        if (row < oldKeys.size() && row < oldRowEntry.size() && oldKeys[row] == m_entries[e].key)
            carried[e] = oldRowEntry[row];
    }
    // Each tab's expansion by entry that was current is made current again,
    // the carried entries copied and only the others looked up by key.
    for (Expansion& expansion : m_expansions) {
        // A cache that was already out of date has nothing to carry; syncExpansion fills it from
        // the keys when it is needed.
        if (expansion.generation != oldGeneration || expansion.byEntry.size() != oldEntryCount)
            continue;
        QList<qint8> byEntry(m_entries.size(), -1);
        for (qsizetype e = 0; e < m_entries.size(); ++e) {
            if (carried[e] >= 0) {
                byEntry[e] = expansion.byEntry[carried[e]];
                continue;
            }
            auto it = expansion.expanded.constFind(m_entries[e].key);
            if (it != expansion.expanded.cend())
                byEntry[e] = it.value();
        }
        expansion.byEntry = std::move(byEntry);
        expansion.generation = m_generation;
    }
}

// Rebuilds the per-entry cache from the stored keys unless it belongs to the current route.
// Entries unknown to this kind stay at -1, which visibleElements treats as collapsed.
void MarkerRouteSelection::syncExpansion(int kind)
{
    Expansion& expansion = m_expansions[kind];
    if (expansion.generation == m_generation && expansion.byEntry.size() == m_entries.size())
        return;
    expansion.byEntry.fill(-1, m_entries.size());
    for (qsizetype e = 0; e < m_entries.size(); ++e) {
        auto it = expansion.expanded.constFind(m_entries[e].key);
        if (it != expansion.expanded.cend())
            expansion.byEntry[e] = it.value();
    }
    expansion.generation = m_generation;
}

void MarkerRouteSelection::emitExpansionChanged(int kind)
{
    if (kind == 0)
        emit harmonicExpansionChanged();
    else if (kind == 1)
        emit harmonicBandExpansionChanged();
    else
        emit bandExpansionChanged();
}

// Finds the rows to show in one pass from top to bottom. A row is visible if it has no parent key,
// or if its parent was shown earlier in the pass and is expanded.
QList<MarkerRouteViewModel::Element> MarkerRouteSelection::visibleElements(int kind)
{
    syncExpansion(kind);
    const QList<qint8>& expanded = m_expansions[kind].byEntry;
    QList<char> shown(m_entries.size(), 0);
    QList<MarkerRouteViewModel::Element> out;
    for (qsizetype i = 0; i < m_keys.size(); ++i) {
        if (!m_parentKeys[i].isEmpty()) {
            const int parent = m_parentEntry[i];
            // With A collapsed, its child B is not marked as shown, so a child of B is hidden too,
            // even if B itself is expanded. A parent key without a row hides the row as well.
            if (parent < 0 || !shown[parent] || expanded[parent] != 1)
                continue;
        }
        const int entry = m_rowEntry[i];
        shown[entry] = 1;
        out.append({int(i), expanded[entry] == 1});
    }
    return out;
}

void MarkerRouteSelection::rebuildViewModel(int kind)
{
    const int k = kindOf(kind);
    m_viewModels[k]->reset(m_rows, m_keys, m_flags, visibleElements(k));
}

// Flips one row, given by its position in the view model and not by its route row. Positions
// outside the model, empty keys and rows flagged as having a falsy key are ignored.
void MarkerRouteSelection::toggleExpanded(int kind, int visibleIndex)
{
    const int k = kindOf(kind);
    const MarkerRouteViewModel* model = m_viewModels[k];
    if (model->rowAt(visibleIndex) < 0 || (model->flagsAt(visibleIndex) & falsyKeyFlag))
        return;
    const QString key = model->keyAt(visibleIndex);
    if (key.isEmpty())
        return;
    Expansion& expansion = m_expansions[k];
    auto it = expansion.expanded.find(key);
    // A key without a stored state is displayed as collapsed, so its first toggle expands it.
    bool value = true;
    if (it == expansion.expanded.end()) {
        expansion.order.append(key);
        expansion.expanded.insert(key, true);
    } else {
        value = !it.value();
        it.value() = value;
    }
    const int entry = entryOf(key);
    // Patches the cache in place when it is current; otherwise generation -1 forces syncExpansion
    // to rebuild it during the refill below.
    if (entry >= 0 && expansion.generation == m_generation && entry < expansion.byEntry.size())
        expansion.byEntry[entry] = value;
    else
        expansion.generation = -1;
    m_expansionValues[k] = QJSValue();
    emitExpansionChanged(k);
    rebuildViewModel(k);
}

// ---- published maps ----

QJSValue MarkerRouteSelection::newMap() const
{
    QJSEngine* engine = qjsEngine(this);
    if (!engine)
        return QJSValue();
    QJSValue map = engine->newObject();
    // Without a prototype, a key such as "constructor" or "toString" is found only if a row really
    // has it.
    map.setPrototype(QJSValue(QJSValue::NullValue));
    return map;
}

// Turns entry numbers back into a script array of keys in the same order; undefined without an
// engine.
QJSValue MarkerRouteSelection::keyArray(const QList<int>& entries) const
{
    QJSEngine* engine = qjsEngine(this);
    if (!engine)
        return QJSValue();
    QJSValue array = engine->newArray(uint(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i)
        array.setProperty(quint32(i), m_entries[entries[i]].key);
    return array;
}

// Built on first read; later reads hand out the same object until setRoute drops it.
QJSValue MarkerRouteSelection::routeRowsByKey() const
{
    if (m_rowsByKeyValue.isUndefined()) {
        m_rowsByKeyValue = newMap();
        for (const Entry& entry : m_entries)
            m_rowsByKeyValue.setProperty(entry.key, m_rows.property(quint32(entry.lastRow)));
    }
    return m_rowsByKeyValue;
}

QJSValue MarkerRouteSelection::rowTotalPointCounts() const
{
    if (m_totalsValue.isUndefined()) {
        m_totalsValue = newMap();
        for (const Entry& entry : m_entries)
            m_totalsValue.setProperty(entry.key, entry.total);
    }
    return m_totalsValue;
}

QJSValue MarkerRouteSelection::rowPointKeysByKey() const
{
    if (m_pointKeysValue.isUndefined()) {
        m_pointKeysValue = newMap();
        for (const Entry& entry : m_entries)
            m_pointKeysValue.setProperty(entry.key, keyArray(entry.pointKeys));
    }
    return m_pointKeysValue;
}

QJSValue MarkerRouteSelection::pointAncestorKeysByKey() const
{
    if (m_ancestorsValue.isUndefined()) {
        m_ancestorsValue = newMap();
        // Each array begins with the point's own key and climbs from there to the topmost row.
        for (int point : m_ancestorOrder)
            m_ancestorsValue.setProperty(m_entries[point].key, keyArray(m_entries[point].ancestors));
    }
    return m_ancestorsValue;
}

// Holds only ticked keys, each with the value true; an unticked key is absent, not false.
QJSValue MarkerRouteSelection::keysOf(int kind) const
{
    QJSValue& value = m_keysValues[kind];
    if (value.isUndefined()) {
        value = newMap();
        for (const QString& key : m_selections[kind].order)
            value.setProperty(key, true);
    }
    return value;
}

QJSValue MarkerRouteSelection::statesOf(int kind) const
{
    QJSValue& value = m_statesValues[kind];
    if (value.isUndefined()) {
        value = newMap();
        const QList<qint8>& states = m_selections[kind].states;
        // While setRoute announces a new route, the states still belong to the old one and may be
        // shorter than the entries; the size test covers that moment.
        for (qsizetype e = 0; e < m_entries.size(); ++e)
            value.setProperty(m_entries[e].key, e < states.size() ? int(states[e]) : int(unchecked));
    }
    return value;
}

// Also contains keys that are not on the current route, because an expansion is kept for the case
// that its row returns.
QJSValue MarkerRouteSelection::expansionOf(int kind) const
{
    QJSValue& value = m_expansionValues[kind];
    if (value.isUndefined()) {
        value = newMap();
        const Expansion& expansion = m_expansions[kind];
        for (const QString& key : expansion.order)
            value.setProperty(key, expansion.expanded.value(key));
    }
    return value;
}
