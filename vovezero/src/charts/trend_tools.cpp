/*
 * Gives the chart's script its heavier calculations: parsing measured values, gathering the values
 * of many records into a table per metric, and laying out days along the x axis. Records arrive as
 * script arrays through accumulate() or from a model through recordRows() and accumulateRows();
 * both ways meet in accumulateRecords(), which digests each record's value list and fills a
 * TrendValueTable. Digests and metric key ids are kept between calls and depend on each other.
 * Lists of doubles given to script can carry a marker, by which times() and TrendSeriesItem get
 * the numbers back without reading each element.
 */
#include "vovezero/charts/trend_tools.h"

#include "vovezero/charts/trend_layout.h"
#include "vovezero/charts/trend_packed_lists.h"
#include "vovezero/charts/trend_record_rows.h"
#include "vovezero/results/json_value_ops.h"
#include "vovezero/results/script_json.h"

#include <QAbstractItemModel>
#include <QJSEngine>

#include <algorithm>
#include <cmath>
#include <limits>

using vovezero::JsonValueOps;
using vovezero::charts::TrendLayout;
using vovezero::charts::TrendPackedLists;
using vovezero::charts::TrendRecordRows;
using vovezero::charts::TrendValueTable;

namespace {

// Past this many metric keys the ids start again (with every digest).
constexpr qsizetype keyIdLimit = 65536;

bool isSet(const QJSValue& value)
{
    return !value.isUndefined() && !value.isNull();
}

// textOf of the controller: String(value), "" for undefined and null.
QString textOf(const QJSValue& value)
{
    return isSet(value) ? value.toString() : QString();
}

double numberOf(const QJSValue& object, const QString& name, double fallback)
{
    const QJSValue value = object.property(name);
    // The fallback stands in for undefined alone; a null setting reads as 0.
    if (value.isUndefined())
        return fallback;
    return value.toNumber();
}

} // namespace

TrendTools::TrendTools(QJSEngine* engine, QObject* parent) : QObject(parent), m_engine(engine) {}

TrendTools::~TrendTools() = default;

// Accepts finite numbers and decimal texts and gives NaN for the rest. It is stricter than
// script's Number(), which turns true into 1 and null into 0.
double TrendTools::numeric(const QJSValue& value)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (value.isNumber()) {
        const double number = value.toNumber();
        return std::isfinite(number) ? number : nan;
    }
    if (!value.isString())
        return nan;
    QString text = value.toString();
    // Reads a decimal comma, so "3,7" becomes 3.7. Only the first comma is replaced; a second one
    // stays in the text for the literal check.
    if (const qsizetype comma = text.indexOf(u','); comma >= 0)
        text[comma] = u'.';
    const QStringView trimmed = JsonValueOps::scriptTrimmed(text);
    if (!JsonValueOps::isDecimalLiteral(trimmed))
        return nan;
    const double number = JsonValueOps::jsTextNumber(trimmed.toString());
    // A literal too large for a double converts to infinity and is turned into NaN here.
    return std::isfinite(number) ? number : nan;
}

void TrendTools::mark(const QJSValue& list, double id) const
{
    // Falls back to the engine that has wrapped this object when the one from the constructor is
    // unset.
    QJSEngine* engine = m_engine ? m_engine.data() : qjsEngine(this);
    if (!engine || !list.isArray())
        return;
    // The helper is compiled once and kept. The property it defines is not enumerable, so loops
    // over the list do not meet it, and being configurable it can be replaced when a list is
    // marked again.
    if (m_define.isUndefined())
        m_define = engine->evaluate(QStringLiteral("(function (list, name, id) { Object.defineProperty(list, "
                                                   "name, { value: id, configurable: true }) })"));
    m_define.call({list, TrendPackedLists::markerName(), id});
}

// Lets times() find the x values of a points list that script built from a table's metric. On a
// wrong table, a metric out of range or a differing length it does nothing, and the list is simply
// read element by element.
void TrendTools::markPoints(const QJSValue& points, const QJSValue& table, int metric)
{
    const auto* values = qobject_cast<TrendValueTable*>(table.toQObject());
    if (!values || metric < 0 || metric >= values->metrics().size())
        return;
    const QList<double>& times = values->metrics()[metric].times;
    // Only the lengths are compared, so the caller must pass points built from this very metric,
    // in its order.
    if (points.property(QStringLiteral("length")).toUInt() != quint32(times.size()))
        return;
    mark(points, TrendPackedLists::remember(times));
}

// Hands out ids from 0 upwards, each being the key's index in m_keyNames. The map and the list
// must therefore grow and be cleared together.
int TrendTools::keyId(const QString& key)
{
    const auto found = m_keyIds.constFind(key);
    if (found != m_keyIds.constEnd())
        return found.value();
    const int id = int(m_keyNames.size());
    m_keyIds.insert(key, id);
    m_keyNames.append(key);
    return id;
}

// Turns one record's value list into entries with numeric values and key ids. The result is
// shared, so the cache and a running accumulation can both hold it.
std::shared_ptr<const QList<TrendValueTable::Value>> TrendTools::digest(const QJSValue& list)
{
    static const QString fallbackKey = QStringLiteral("Значение");
    QJSEngine* engine = m_engine ? m_engine.data() : qjsEngine(this);
    if (m_flatten.isUndefined() && engine)
        // The members read in script, four per set entry (key, name, unit,
        // value), so that no member name is made here per read.
        m_flatten = engine->evaluate(QStringLiteral(
            "(function (list) { const out = []; const n = list.length; for (let i = 0; i < n; ++i) {"
            " const e = list[i]; if (e !== undefined && e !== null) out.push(e.key, e.name, e.unit, e.value) "
            "}"
            " return out })"));
    // A list for which the collector gives a pack is digested from its C++ entries, without
    // calling into script.
    if (const vovezero::ScalarValueCollector::Pack pack = vovezero::ScalarValueCollector::packOf(list))
        return digest(*pack);
    QList<TrendValueTable::Value> out;
    const QJSValue flat = m_flatten.call({list});
    const quint32 n = flat.property(QStringLiteral("length")).toUInt();
    out.reserve(n / 4);
    // Each entry takes four places, so the third starts at 8. Script has left out undefined and
    // null entries, so these groups do not follow the list's own indexes.
    for (quint32 i = 0; i + 3 < n; i += 4) {
        const double y = numeric(flat.property(i + 3));
        // Checked before keyId(), so an entry without a numeric value does not use up an id.
        if (!std::isfinite(y))
            continue;
        QString key = textOf(flat.property(i));
        QString name = textOf(flat.property(i + 1));
        // The key falls back to the name and then to a fixed text, so values with neither all end
        // up in one metric.
        if (key.isEmpty())
            key = name.isEmpty() ? fallbackKey : name;
        out.append(TrendValueTable::Value{keyId(key), y, name, textOf(flat.property(i + 2))});
    }
    return std::make_shared<const QList<TrendValueTable::Value>>(std::move(out));
}

// Follows the same rules as the digest of a script list. The two have to agree, or the same values
// would fall under different metrics depending on how the list arrived.
std::shared_ptr<const QList<TrendValueTable::Value>>
TrendTools::digest(const QList<vovezero::ScalarValueCollector::Entry>& entries)
{
    static const QString fallbackKey = QStringLiteral("Значение");
    QList<TrendValueTable::Value> out;
    out.reserve(entries.size());
    for (const vovezero::ScalarValueCollector::Entry& entry : entries) {
        const double y = numeric(entry.value);
        if (!std::isfinite(y))
            continue;
        QString key = entry.key;
        if (key.isEmpty())
            key = entry.name.isEmpty() ? fallbackKey : entry.name;
        // An entry that is not described gets an empty unit, whatever its unit member holds.
        out.append(
            TrendValueTable::Value{keyId(key), y, entry.name, entry.described ? entry.unit : QString()});
    }
    return std::make_shared<const QList<TrendValueTable::Value>>(std::move(out));
}

QJSValue TrendTools::accumulate(const QJSValue& times, const QJSValue& valueLists, const QJSValue& recordKeys,
                                int count)
{
    const quint32 length = times.property(QStringLiteral("length")).toUInt();
    // A negative count means all. With 10 times, a count of 4 takes 4, while -1 or 20 takes 10.
    const quint32 n = count >= 0 ? std::min(quint32(count), length) : length;
    QList<double> xs;
    QList<QString> keys;
    xs.reserve(n);
    keys.reserve(n);
    for (quint32 r = 0; r < n; ++r) {
        xs.append(times.property(r).toNumber());
        // A missing key becomes an empty text, and accumulateRecords() then digests that record
        // without caching it.
        keys.append(textOf(recordKeys.property(r)));
    }
    return accumulateRecords(xs, keys, valueLists);
}

// Returns null when there is no engine or the model is not an item model, so script can tell this
// from a model without matching rows.
QJSValue TrendTools::recordRows(const QJSValue& model, const QString& selectedTag, const QJSValue& timestamp)
{
    QJSEngine* engine = m_engine ? m_engine.data() : qjsEngine(this);
    const auto* list = qobject_cast<const QAbstractItemModel*>(model.toQObject());
    if (!engine || !list)
        return QJSValue(QJSValue::NullValue);
    auto* rows = new TrendRecordRows;
    if (!rows->read(engine, list, selectedTag, timestamp)) {
        delete rows;
        return QJSValue(QJSValue::NullValue);
    }
    // The engine takes ownership of the parentless object, and the garbage collector deletes it.
    // The wrapping also lets positions() and fields() find their engine.
    return engine->newQObject(rows);
}

// The lists are matched to the kept rows, not to model rows: list i must belong to the model row
// in entry i of positions().
QJSValue TrendTools::accumulateRows(const QJSValue& rows, const QJSValue& valueLists)
{
    const auto* read = qobject_cast<const TrendRecordRows*>(rows.toQObject());
    if (!read)
        return QJSValue();
    return accumulateRecords(read->times(), read->keys(), valueLists);
}

QJSValue TrendTools::accumulateRecords(const QList<double>& xs, const QList<QString>& keys,
                                       const QJSValue& valueLists)
{
    QJSEngine* engine = m_engine ? m_engine.data() : qjsEngine(this);
    if (!engine)
        return QJSValue();
    // Digests store key ids, so they are cleared along with them; otherwise old ids would point at
    // new names. Doing it before the first digest keeps the ids within one table consistent.
    if (m_keyNames.size() > keyIdLimit) {
        m_keyIds.clear();
        m_keyNames.clear();
        m_digests.clear();
    }
    const qsizetype n = std::min(xs.size(), keys.size());
    // Holds each digest for the whole call. The table gets raw pointers, and a cache entry may be
    // replaced meanwhile, as when two records share a key but have different lists.
    std::vector<std::shared_ptr<const QList<TrendValueTable::Value>>> kept;
    kept.reserve(std::size_t(n));
    // The digests of this accumulation's records, updated in place; those of
    // records that left are dropped once they are as many as the kept ones.
    ++m_digestRound;
    for (qsizetype r = 0; r < n; ++r) {
        const QJSValue list = valueLists.property(quint32(r));
        const QString& key = keys[r];
        // Without a key a record cannot be recognised next time, so its digest is made afresh and
        // not cached.
        if (key.isEmpty()) {
            kept.push_back(digest(list));
            continue;
        }
        Digest& entry = m_digests[key];
        // Compares the identity of the list object, not its contents: a record whose values change
        // must come with a new list, or the earlier digest is used again.
        if (!entry.values || !entry.list.strictlyEquals(list)) {
            entry.list = list;
            entry.values = digest(list);
        }
        entry.round = m_digestRound;
        kept.push_back(entry.values);
    }
    // For 100 records the cache may reach 264 entries; beyond that, those not used in this round
    // are removed.
    if (m_digests.size() > 2 * n + 64)
        m_digests.removeIf([round = m_digestRound](const auto& it) { return it.value().round != round; });
    QList<const QList<TrendValueTable::Value>*> values;
    values.reserve(n);
    for (const auto& digestOfRecord : kept)
        values.append(digestOfRecord.get());

    auto* table = new TrendValueTable;
    // Values carry ids only, so the table needs m_keyNames to turn them back into keys.
    table->accumulate(xs.first(n), values, m_keyNames);
    QJSValue metrics = engine->newArray(quint32(table->metrics().size()));
    // Entry m describes the table's metric m, which is also the index that markPoints() expects.
    for (qsizetype m = 0; m < table->metrics().size(); ++m) {
        const TrendValueTable::Metric& metric = table->metrics()[m];
        QJSValue entry = engine->newObject();
        entry.setProperty(QStringLiteral("key"), table->keys()[m]);
        entry.setProperty(QStringLiteral("name"), metric.name);
        entry.setProperty(QStringLiteral("unit"), metric.unit);
        entry.setProperty(QStringLiteral("pointCount"), int(metric.rows.size()));
        metrics.setProperty(quint32(m), entry);
    }
    QJSValue result = engine->newObject();
    result.setProperty(QStringLiteral("metrics"), metrics);
    // The table now belongs to the script engine and lives as long as script refers to it.
    result.setProperty(QStringLiteral("table"), engine->newQObject(table));
    return result;
}

// A marked list returns its remembered numbers. Otherwise x is read from each point, and an entry
// that is no object gives NaN, so the result stays aligned with the points.
QList<double> TrendTools::times(const QJSValue& points)
{
    if (const QList<double>* packed = TrendPackedLists::find(points))
        return *packed;
    QList<double> out;
    if (!points.isObject())
        return out;
    const QString xName = QStringLiteral("x");
    const quint32 n = points.property(QStringLiteral("length")).toUInt();
    out.reserve(n);
    for (quint32 i = 0; i < n; ++i) {
        const QJSValue point = points.property(i);
        out.append(point.isObject() ? point.property(xName).toNumber()
                                    : std::numeric_limits<double>::quiet_NaN());
    }
    return out;
}

QJSValue TrendTools::dayLayout(const QJSValue& points, const QJSValue& settings) const
{
    QJSEngine* engine = m_engine ? m_engine.data() : qjsEngine(this);
    if (!engine)
        return QJSValue();
    // The defaults of Settings serve as fallbacks, so script may leave out any setting below.
    TrendLayout::Settings s;
    s.plotLeft = numberOf(settings, QStringLiteral("plotLeft"), s.plotLeft);
    s.plotWidth = numberOf(settings, QStringLiteral("plotWidth"), s.plotWidth);
    s.minimumX = numberOf(settings, QStringLiteral("minimumX"), s.minimumX);
    s.maximumX = numberOf(settings, QStringLiteral("maximumX"), s.maximumX);
    s.dateBaseWeight = numberOf(settings, QStringLiteral("dateBaseWeight"), s.dateBaseWeight);
    s.dateRecordWeight = numberOf(settings, QStringLiteral("dateRecordWeight"), s.dateRecordWeight);
    s.adjacentDateGapWeight =
        numberOf(settings, QStringLiteral("adjacentDateGapWeight"), s.adjacentDateGapWeight);
    s.maximumEmptyDateGapWeight =
        numberOf(settings, QStringLiteral("maximumEmptyDateGapWeight"), s.maximumEmptyDateGapWeight);
    s.overlappingPointSpacing =
        numberOf(settings, QStringLiteral("overlappingPointSpacing"), s.overlappingPointSpacing);
    s.maximumOverlapSpread =
        numberOf(settings, QStringLiteral("maximumOverlapSpread"), s.maximumOverlapSpread);
    s.edgeInset = numberOf(settings, QStringLiteral("edgeInset"), s.edgeInset);

    const TrendLayout::Result layout = TrendLayout::compute(times(points), s);

    QJSValue offsets = vovezero::ScriptJson::newList(engine, layout.offsets.size());
    for (qsizetype i = 0; i < layout.offsets.size(); ++i)
        offsets.setProperty(quint32(i), layout.offsets[i]);
    // Marks the offsets so that TrendSeriesItem::setXOffsets takes the doubles directly instead of
    // reading each element.
    mark(offsets, TrendPackedLists::remember(layout.offsets));
    QJSValue days = engine->newArray(quint32(layout.days.size()));
    for (qsizetype i = 0; i < layout.days.size(); ++i) {
        const TrendLayout::Day& day = layout.days[i];
        QJSValue entry = engine->newObject();
        entry.setProperty(QStringLiteral("dayStart"), day.dayStart);
        entry.setProperty(QStringLiteral("count"), day.count);
        entry.setProperty(QStringLiteral("startX"), day.startX);
        entry.setProperty(QStringLiteral("endX"), day.endX);
        entry.setProperty(QStringLiteral("centreX"), day.centreX);
        days.setProperty(quint32(i), entry);
    }
    // Painting reads centreX alone from these entries and uses it as an x position in the item.
    QJSValue gaps = engine->newArray(quint32(layout.gaps.size()));
    for (qsizetype i = 0; i < layout.gaps.size(); ++i) {
        QJSValue entry = engine->newObject();
        entry.setProperty(QStringLiteral("centreX"), layout.gaps[i].centreX);
        entry.setProperty(QStringLiteral("emptyDays"), layout.gaps[i].emptyDays);
        gaps.setProperty(quint32(i), entry);
    }
    QJSValue result = engine->newObject();
    result.setProperty(QStringLiteral("offsets"), offsets);
    result.setProperty(QStringLiteral("days"), days);
    result.setProperty(QStringLiteral("gaps"), gaps);
    return result;
}
