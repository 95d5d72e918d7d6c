/*
 * Merges loaded rows into held rows and sorts summaries, both over values that stay in the script
 * engine. For a merge, Reader gives each row two identities: `physical` names the recording and
 * decides which untagged rows give way, `result` names one result and decides between replacing
 * and appending. The sort copies the members it compares into plain entries first, so script is
 * called during sorting only for pairs without two valid times. Both methods answer with new
 * script values and write nothing to the lists they are given.
 */
#include "record_merge_tools.h"

#include "vovezero/results/json_value_ops.h"
#include "vovezero/results/script_json.h"

#include <QHash>
#include <QJSEngine>
#include <QList>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace vovezero {

namespace {

// `which` has to be a Name, since it is used directly as the array index. The strings are built on
// the first call and shared by all later ones.
const QString& name(int which)
{
    static const QString names[] = {QStringLiteral("objectUUID"),
                                    QStringLiteral("pointUUID"),
                                    QStringLiteral("recordUUID"),
                                    QStringLiteral("resultID"),
                                    QStringLiteral("tag"),
                                    QStringLiteral("row"),
                                    QStringLiteral("length"),
                                    QStringLiteral("diagnosticResultAvailable"),
                                    QStringLiteral("recordTimeValid"),
                                    QStringLiteral("recordTimestamp")};
    return names[which];
}

// The order has to match the array in name(): Tag is 4 and picks the fifth string, "tag". A new
// member goes in at the same place in both.
enum Name
{
    ObjectUuid,
    PointUuid,
    RecordUuid,
    ResultId,
    Tag,
    Row,
    Length,
    Available,
    TimeValid,
    Timestamp
};

bool isSet(const QJSValue& value)
{
    return !value.isUndefined() && !value.isNull();
}

// textOf of the controller: String(value), "" for undefined and null.
QString textOf(const QJSValue& value)
{
    return isSet(value) ? value.toString() : QString();
}

// Whatever is not an object counts as an empty list, so a null `existing` merges as no rows held.
quint32 lengthOf(const QJSValue& list)
{
    return list.isObject() ? list.property(name(Length)).toUInt() : 0;
}

// Keeps joined parts apart: without it, object "a" with point "bc" and object "ab" with point "c"
// would give the same key.
const QChar separator(u'\u001f');

// The identities the merge compares, read once a row.
struct RowKeys
{
    QJSValue row;
    QJSValue ready;
    bool tagged = false;
    // Empty for a row without a record id; such a row neither displaces another nor is displaced
    // as a plain recording.
    QString physical;
    QString result;
};

class Reader
{
public:
    explicit Reader(const QJSValue& resultKeyPart) : m_resultKeyPart(resultKeyPart) {}

    RowKeys keys(const QJSValue& row, const QJSValue& readyList, quint32 index) const
    {
        RowKeys k;
        k.row = row;
        const QJSValue entry = readyList.property(index);
        // Strict equality on objects compares identity, so an entry made for another row object,
        // even one with equal content, is dropped and the row gets null.
        k.ready = entry.isObject() && entry.property(name(Row)).strictlyEquals(row)
                      ? entry
                      : QJSValue(QJSValue::NullValue);
        // A null or undefined row keeps both keys empty. It is therefore never superseded in
        // merge, and such rows share the empty result identity.
        if (!isSet(row))
            return k;
        const QJSValue tag = row.property(name(Tag));
        const QString object = textOf(row.property(name(ObjectUuid)));
        const QString point = textOf(row.property(name(PointUuid)));
        const QJSValue recordUuid = row.property(name(RecordUuid));
        const QJSValue resultId = row.property(name(ResultId));
        // tagText: the tag as text, trimmed.
        k.tagged = isSet(tag) && !JsonValueOps::scriptTrimmed(tag.toString()).isEmpty();
        const QString record = textOf(recordUuid);
        if (!record.isEmpty())
            k.physical = object + separator + point + separator + record;
        QString recordPart;
        QString resultPart;
        // Writing | for the separator, object o, point p, tag t, record 7 and result 3 give
        // o|p|t|7|3. If either id is not set, the record part stays empty and the callback
        // supplies the last part: o|p|t||part.
        if (isSet(recordUuid) && isSet(resultId)) {
            recordPart = recordUuid.toString();
            resultPart = resultId.toString();
        } else {
            resultPart = textOf(QJSValue(m_resultKeyPart).call({row}));
        }
        k.result = object + separator + point + separator + textOf(tag) + separator + recordPart + separator +
                   resultPart;
        return k;
    }

private:
    QJSValue m_resultKeyPart;
};

} // namespace

RecordMergeTools::RecordMergeTools(QObject* parent) : QObject(parent) {}

QJSValue RecordMergeTools::merge(const QJSValue& existing, const QJSValue& existingReady,
                                 const QJSValue& incoming, const QJSValue& incomingReady,
                                 const QJSValue& accepts, const QJSValue& resultKeyPart)
{
    QJSEngine* engine = qjsEngine(this);
    if (!engine)
        return QJSValue();
    const Reader reader(resultKeyPart);
    // The recordings that have a result row, held or coming.
    QSet<QString> tagged;
    // Both lists are read to the end before a row is judged, because `tagged` has to be complete:
    // a result row in either list displaces a plain recording in the other.
    QList<RowKeys> held;
    const quint32 heldCount = lengthOf(existing);
    held.reserve(heldCount);
    for (quint32 i = 0; i < heldCount; ++i) {
        held.append(reader.keys(existing.property(i), existingReady, i));
        if (held.last().tagged && !held.last().physical.isEmpty())
            tagged.insert(held.last().physical);
    }
    QList<RowKeys> accepted;
    const quint32 incomingCount = lengthOf(incoming);
    accepted.reserve(incomingCount);
    const bool everyRow = !accepts.isCallable();
    for (quint32 i = 0; i < incomingCount; ++i) {
        const QJSValue row = incoming.property(i);
        if (!everyRow && !QJSValue(accepts).call({row}).toBool())
            continue;
        // `i` counts the rows of `incoming`, not the accepted ones, so the ready entries still
        // line up after a row has been refused.
        accepted.append(reader.keys(row, incomingReady, i));
        if (accepted.last().tagged && !accepted.last().physical.isEmpty())
            tagged.insert(accepted.last().physical);
    }
    // Example: an untagged row of recording r1 is held and a tagged row of r1 is accepted. The
    // held row is left out, the accepted one is appended, and `added` becomes 1.
    const auto superseded = [&](const RowKeys& k) {
        return !k.tagged && !k.physical.isEmpty() && tagged.contains(k.physical);
    };

    // These point into `held` and `accepted`, so neither list may change from here on; an append
    // could move the elements.
    QList<const RowKeys*> merged;
    merged.reserve(held.size() + accepted.size());
    for (const RowKeys& k : std::as_const(held)) {
        if (!superseded(k))
            merged.append(&k);
    }
    // The first position of each identity held.
    QHash<QString, qsizetype> positions;
    positions.reserve(merged.size() + accepted.size());
    // Walking backwards lets the lowest index be written last. Held results A, B, A leave A at 0
    // and B at 1, so an incoming A replaces row 0 while row 2 stays.
    for (qsizetype i = merged.size() - 1; i >= 0; --i)
        positions[merged[i]->result] = i;
    int added = 0;
    for (const RowKeys& k : std::as_const(accepted)) {
        if (superseded(k))
            continue;
        const auto found = positions.constFind(k.result);
        if (found == positions.constEnd()) {
            // Recording the new position lets a later accepted row of the same identity replace
            // this one: two new rows of identity C end as one row, the second, with `added` at 1.
            positions.insert(k.result, merged.size());
            merged.append(&k);
            ++added;
        } else {
            merged[found.value()] = &k;
        }
    }

    QJSValue rows = ScriptJson::newList(engine, merged.size());
    QJSValue ready = ScriptJson::newList(engine, merged.size());
    for (qsizetype i = 0; i < merged.size(); ++i) {
        rows.setProperty(quint32(i), merged[i]->row);
        ready.setProperty(quint32(i), merged[i]->ready);
    }
    QJSValue out = engine->newObject();
    out.setProperty(QStringLiteral("merged"), rows);
    out.setProperty(QStringLiteral("mergedReady"), ready);
    out.setProperty(QStringLiteral("added"), added);
    return out;
}

QJSValue RecordMergeTools::newestFirstOrder(const QJSValue& summaries, int count,
                                            const QJSValue& compareNewestFirst)
{
    QJSEngine* engine = qjsEngine(this);
    if (!engine)
        return QJSValue();
    struct Entry
    {
        QJSValue summary;
        int available = 0;
        bool valid = false;
        double timestamp = 0;
        int position = 0;
    };
    QList<Entry> entries;
    entries.reserve(std::max(count, 0));
    for (int i = 0; i < count; ++i) {
        Entry e;
        e.summary = summaries.property(quint32(i));
        const QJSValue available = e.summary.property(name(Available));
        // Only a script boolean true counts; a number or text that script would take as true gives
        // 0.
        e.available = available.isBool() && available.toBool() ? 1 : 0;
        const QJSValue valid = e.summary.property(name(TimeValid));
        e.valid = valid.isBool() && valid.toBool();
        if (e.valid)
            e.timestamp = e.summary.property(name(Timestamp)).toNumber();
        e.position = i;
        entries.append(e);
    }
    // The controller's comparison: a number whose zero or NaN falls to the next.
    QJSValue compare = compareNewestFirst;
    const auto order = [&](const Entry& left, const Entry& right) {
        const int availability = right.available - left.available;
        if (availability != 0)
            return availability < 0;
        // Negative means left comes first: times 200 and 100 give 100 - 200 = -100. The callback
        // has to follow the same sign and agree with the timestamp order, since the sort needs one
        // consistent order.
        const double newest = left.valid && right.valid
                                  ? right.timestamp - left.timestamp
                                  : compare.call({left.summary, right.summary}).toNumber();
        if (newest != 0 && !std::isnan(newest))
            return newest < 0;
        // Positions are unique, so no two different entries compare as equal.
        return left.position < right.position;
    };
    std::stable_sort(entries.begin(), entries.end(), order);
    QJSValue out = ScriptJson::newList(engine, entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i)
        out.setProperty(quint32(i), entries[i].position);
    return out;
}

} // namespace vovezero
