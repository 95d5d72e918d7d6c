/*
 * Turns the project tree, its points and its devices into variant maps, and remakes the record at
 * a list place only when one of its fields differs. appendNodes and pointMaps walk a model and
 * pass the fields of one item to a sink through nodeFields or pointFields. The sink is first a
 * RecordMatch, which compares the fields with the record kept for the same place, and, if that
 * fails, a SortedRecord, which builds a new map. Both sinks must see the same slots and value
 * types, or a kept record would not match. The caller holds the kept records between calls, and
 * each call replaces them with the list it has just made.
 */
#include "editor/project_editor_views.h"

#include "editor/project_editor_nodes.h"
#include "editor/snapshot_records.h"

#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/masterValue/master_value_model.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/recordModels/records_model.h>
#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_signals_item.h>
#include <kvrd/data/signalModels/devices_signals_model.h>
#include <kvrd/data/signalModels/tacho_options.h>

#include <QJsonArray>
#include <QSet>
#include <QStandardItem>

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

namespace vovezero::editor {

using kvrd::data::mainModel::main_model_item;
using kvrd::data::pointModels::points_item;
using kvrd::data::pointModels::points_model;
using kvrd::data::signalModels::devices_item;

namespace {

const QString uuidKey = QStringLiteral("uuid");
const QString deviceUuidKey = QStringLiteral("deviceUuid");
const QString deviceAliasKey = QStringLiteral("deviceAlias");

// The device a point is bound to, or null when it is not.
const devices_item* boundDevice(const points_item* point)
{
    // The flag decides, so a device pointer on a point whose flag is off counts as unbound. The
    // result can be null with the flag on too, which is why the callers derive "isDeviceSelected"
    // from the returned pointer and not from the flag.
    return point->getIsDeviceSelected() ? point->deviceItem : nullptr;
}

// Lists the channels a point writes, in the order of its selection, as index, port, unit and name.
// The selection holds positions in the device's channel list, not port numbers. A missing
// selection or channel model gives an empty list.
QVariantList previewChannels(const points_item* point, const devices_item* device)
{
    QVariantList list;
    if (!point->channelsToWrite || !device->signalsModel)
        return list;
    const auto& channels = device->signalsModel->items();
    for (const int index : std::as_const(*point->channelsToWrite)) {
        // Assigning another device leaves the selection as it is, so a position may lie beyond the
        // new device's channels. With the selection 0, 5 and a device of four channels, 5 is
        // passed over and one entry remains.
        if (index < 0 || index >= channels.size())
            continue;
        const auto* channel = channels.at(index);
        // An unnamed channel is shown by its port counted from one: portNumber 0 gives "Канал 1".
        // The "port" value below keeps the number as stored.
        const QString name =
            channel->name.isEmpty() ? QStringLiteral("Канал %1").arg(channel->portNumber + 1) : channel->name;
        list.append(QVariantMap{{QStringLiteral("index"), index},
                                {QStringLiteral("port"), channel->portNumber},
                                {QStringLiteral("unit"), channel->units},
                                {QStringLiteral("name"), name}});
    }
    return list;
}

// The keys of a record kind: names in slot order, and the slots in the
// order of their names (the map's order).
struct SlotTable
{
    // Indexed by the slot enum, so position i must hold the key of slot i.
    std::vector<QString> names;
    // Slot numbers sorted by key. SortedRecord::take() follows it to add the keys in ascending
    // order, whatever order the enum has.
    std::vector<std::size_t> order;

    // Takes the array by reference, so N is its real length and there is one name for each entry
    // of the table.
    template <std::size_t N>
    explicit SlotTable(const char* const (&table)[N])
    {
        names.reserve(N);
        for (const char* name : table)
            names.push_back(QString::fromLatin1(name));
        order.resize(N);
        for (std::size_t i = 0; i < N; ++i)
            order[i] = i;
        // The same QString ordering that std::map uses by default. It compares code units, so
        // capitals come before small letters: "U_freq" sorts before "async_N_rotor", and "RRDSize"
        // before "label".
        std::sort(order.begin(), order.end(),
                  [this](std::size_t a, std::size_t b) { return names[a] < names[b]; });
    }
};

// A number as a trip through JSON leaves it: QJsonValue keeps a whole value
// of at most 2^53 in magnitude as an integer, which comes back as qint64, and
// any other as a double (a larger whole double would look more precise than
// it is).
QVariant jsonNumber(double value)
{
    // Up to this magnitude a double can hold each whole number exactly. 1500.0 becomes the qint64
    // 1500 and 0.5 stays a double; minus zero passes the test as well and becomes the integer 0.
    constexpr double limit = 9007199254740992.0; // 2^53
    if (std::isfinite(value) && std::trunc(value) == value && value >= -limit && value <= limit)
        return QVariant(qint64(value));
    return QVariant(value);
}

// A point's tacho options as toJson().toVariantMap() gives them: the nine
// members in the map's order, each as its trip through JSON leaves it.
constexpr int tachoMembers = 9;

// The key of a tacho member by its number, 0 to 8. The keys must stay in ascending order:
// tachoMap() appends them at the end of its map, and RecordMatch::setTacho() counts members while
// it walks a kept map.
const QString& tachoKey(int member)
{
    static const QString keys[tachoMembers] = {
        QStringLiteral("isTachoEnabled"), QStringLiteral("maxTacho"),     QStringLiteral("minTacho"),
        QStringLiteral("recalcTacho"),    QStringLiteral("tachoChannel"), QStringLiteral("tachoChannelName"),
        QStringLiteral("tachoFromInfo"),  QStringLiteral("tachoState"),   QStringLiteral("tachoValue")};
    return keys[member];
}

// The value that belongs to tachoKey(member), under the same numbering; a member moved in one must
// be moved in the other. Integers are widened to qint64 because that is the type JSON gives back,
// and the default case serves member 8.
QVariant tachoValue(const kvrd::data::signalModels::tacho_options& t, int member)
{
    switch (member) {
    case 0:
        return QVariant(t.isTachoEnabled);
    case 1:
        return jsonNumber(t.maxTacho);
    case 2:
        return jsonNumber(t.minTacho);
    case 3:
        return QVariant(t.recalcTacho);
    case 4:
        return QVariant(qint64(t.tachoChannel));
    case 5:
        return QVariant(t.tachoChannelName);
    case 6:
        return jsonNumber(t.tachoFromInfo);
    case 7:
        return QVariant(qint64(int(t.tachoState)));
    default:
        return jsonNumber(t.tachoValue);
    }
}

QVariantMap tachoMap(const kvrd::data::signalModels::tacho_options& t)
{
    // Each key is greater than the one before, so the hint at the end is right and no search is
    // needed. The finished std::map is then moved into the QVariantMap instead of being inserted
    // again entry by entry.
    std::map<QString, QVariant> map;
    for (int member = 0; member < tachoMembers; ++member)
        map.emplace_hint(map.end(), tachoKey(member), tachoValue(t, member));
    return QVariantMap(std::move(map));
}

// A record built straight into its map. The values take the types that a
// trip through JSON gives them (whole numbers, doubles too, as qint64, nested JSON as
// variant lists and maps), so the map equals the one made from the item's
// JSON; the keys go in once each, in the map's order.
class SortedRecord
{
public:
    // Keeps a reference to the table, which must outlive the builder; nodeSlots() and pointSlots()
    // return static tables. There is one value for each slot, and an invalid variant means the
    // slot has not been set.
    explicit SortedRecord(const SlotTable& table) : m_table(table), m_values(table.names.size()) {}

    // Stores the value as it comes, without the JSON conversion, so the caller must hand over the
    // type the record is to hold. Lists, maps and plain int values go in this way.
    void set(std::size_t slot, QVariant value) { m_values[slot] = std::move(value); }
    void setText(std::size_t slot, const QString& value) { m_values[slot] = QVariant(value); }
    void setNumber(std::size_t slot, double value) { m_values[slot] = jsonNumber(value); }
    void setWhole(std::size_t slot, qint64 value) { m_values[slot] = QVariant(value); }
    void setFlag(std::size_t slot, bool value) { m_values[slot] = QVariant(value); }
    void setTacho(std::size_t slot, const kvrd::data::signalModels::tacho_options& value)
    {
        m_values[slot] = tachoMap(value);
    }
    // The UUID's text; `device` tells the device's UUID from the record's own.
    void setUuid(std::size_t slot, const QUuid& value, bool device)
    {
        // The UUID is remembered beside its text, so that a later RecordMatch can compare two
        // UUIDs instead of formatting the text again.
        m_values[slot] = QVariant(uuidText(value));
        (device ? m_deviceUuidSource : m_uuidSource) = value;
    }

    // The record of the slots set since the last call, with its values by
    // slot; every slot is cleared.
    SnapshotRecord take()
    {
        // Slots are visited by key order, so each insertion goes to the end. A slot left unset is
        // invalid and its key stays out of the map, as "customOptionsPrompts" does for an object
        // without prompts. An empty text is still a valid variant, so its key does go in.
        std::map<QString, QVariant> map;
        for (const std::size_t slot : m_table.order) {
            const QVariant& value = m_values[slot];
            if (value.isValid())
                map.emplace_hint(map.end(), m_table.names[slot], value);
        }
        // The record starts with a vector of invalid values of the full size and takes both UUID
        // sources, leaving the builder's own ones empty for the next record.
        SnapshotRecord record{QVariantMap(std::move(map)), std::vector<QVariant>(m_values.size()),
                              std::exchange(m_uuidSource, std::nullopt),
                              std::exchange(m_deviceUuidSource, std::nullopt)};
        // The swap hands the filled values to the record and gives the builder the blank vector.
        // It has to come after the map is filled, which reads m_values. Without the reset, a
        // device alias set for one point node would turn up in the next node's record.
        record.values.swap(m_values);
        return record;
    }

private:
    const SlotTable& m_table;
    std::vector<QVariant> m_values;
    // Stays empty when no UUID was given. For an unbound point the device slot is filled through
    // setText(), so m_deviceUuidSource has no value then.
    std::optional<QUuid> m_uuidSource;
    std::optional<QUuid> m_deviceUuidSource;
};

// Whether two values hold the same type and value, lists and maps item by
// item, doubles bit for bit: QVariant's own comparison takes a bool and a
// number, or a whole double and a qint64, for equal inside lists and maps.
bool sameValue(const QVariant& a, const QVariant& b)
{
    // Types are compared first, so true and the qint64 1 differ here, as do the double 2.0 and the
    // qint64 2. It also makes the casts below valid, since both sides then hold the same type.
    if (a.metaType() != b.metaType())
        return false;
    const QMetaType type = a.metaType();
    if (type == QMetaType::fromType<QVariantList>()) {
        const auto& left = *static_cast<const QVariantList*>(a.constData());
        const auto& right = *static_cast<const QVariantList*>(b.constData());
        // The sizes are checked before the items, and the function calls itself for each pair, so
        // the strict rule reaches every depth.
        return left.size() == right.size() &&
               std::equal(left.cbegin(), left.cend(), right.cbegin(), right.cend(), sameValue);
    }
    if (type == QMetaType::fromType<QVariantMap>()) {
        const auto& left = *static_cast<const QVariantMap*>(a.constData());
        const auto& right = *static_cast<const QVariantMap*>(b.constData());
        if (left.size() != right.size())
            return false;
        // Both maps iterate in key order, so walking them side by side is enough: the first pair
        // with different keys already proves them unequal.
        for (auto l = left.cbegin(), r = right.cbegin(); l != left.cend(); ++l, ++r)
            if (l.key() != r.key() || !sameValue(l.value(), r.value()))
                return false;
        return true;
    }
    // Comparing bits makes a NaN equal to the same NaN, where == would call the record changed on
    // each pass. In turn 0.0 and -0.0 count as different.
    if (type == QMetaType::fromType<double>())
        return std::bit_cast<quint64>(*static_cast<const double*>(a.constData())) ==
               std::bit_cast<quint64>(*static_cast<const double*>(b.constData()));
    return a == b;
}

// Compares the fields handed to it, slot by slot, with a record made before;
// no value is built for a scalar field.
class RecordMatch
{
public:
    // Holds a reference to the earlier record, so that record may be moved away only after same()
    // has been read, as nodeRecordAt() and pointRecordAt() do.
    explicit RecordMatch(const SnapshotRecord& previous) : m_previous(previous) {}

    void set(std::size_t slot, const QVariant& value)
    {
        // The slot is looked up before the flag is tested, so the field is counted in any case.
        // The other setters may skip the count once a field has differed, which does no harm
        // because same() is false by then.
        const QVariant* kept = next(slot);
        m_same = m_same && kept && sameValue(*kept, value);
    }
    void setText(std::size_t slot, const QString& value) { m_same = m_same && holdsText(slot, value); }
    // The kept text where it was written from the same UUID, else the text.
    void setUuid(std::size_t slot, const QUuid& value, bool device)
    {
        // Once a field has differed the answer is settled, so the UUID is not turned into text for
        // nothing.
        if (!m_same)
            return;
        const std::optional<QUuid>& source = device ? m_previous.deviceUuidSource : m_previous.uuidSource;
        // An equal source means the kept text was made from this very UUID, so just its presence
        // and type are checked. With no source kept, as after an unbound device, the text is
        // formatted and compared instead.
        if (source && *source == value) {
            const QVariant* kept = next(slot);
            m_same = kept && kept->metaType() == QMetaType::fromType<QString>();
            return;
        }
        m_same = holdsText(slot, uuidText(value));
    }
    void setNumber(std::size_t slot, double value)
    {
        // The same conversion as the builder's, so the comparison looks for the type that was
        // stored: 50.0 is sought as the qint64 50, and 49.5 as a double.
        const QVariant number = jsonNumber(value);
        if (number.metaType() == QMetaType::fromType<qint64>()) {
            m_same = m_same && holds<qint64>(slot, number.toLongLong());
            return;
        }
        const QVariant* kept = next(slot);
        // Bit for bit, so that one NaN or zero does not stand for another.
        m_same = m_same && kept && kept->metaType() == QMetaType::fromType<double>() &&
                 std::bit_cast<quint64>(*static_cast<const double*>(kept->constData())) ==
                     std::bit_cast<quint64>(value);
    }
    void setWhole(std::size_t slot, qint64 value) { m_same = m_same && holds<qint64>(slot, value); }
    void setFlag(std::size_t slot, bool value) { m_same = m_same && holds<bool>(slot, value); }
    // Member by member, without making the map.
    void setTacho(std::size_t slot, const kvrd::data::signalModels::tacho_options& value)
    {
        // Taken first so that the field is counted before any of the early returns.
        const QVariant* kept = next(slot);
        if (!m_same || !kept || kept->metaType() != QMetaType::fromType<QVariantMap>()) {
            m_same = false;
            return;
        }
        const auto& map = *static_cast<const QVariantMap*>(kept->constData());
        // A map of another size cannot match, and the check also keeps the member number below the
        // length of the tachoKey() array in the loop that follows.
        if (map.size() != tachoMembers) {
            m_same = false;
            return;
        }
        // The number advances together with the map's iterator. That works because the map's key
        // order and the numbering of tachoKey() are the same.
        int member = 0;
        for (auto it = map.cbegin(); it != map.cend() && m_same; ++it, ++member)
            m_same = it.key() == tachoKey(member) && sameValue(it.value(), tachoValue(value, member));
    }

    // Whether every field matched and the record had no other.
    bool same() const { return m_same && m_seen == m_previous.map.size(); }

private:
    // The kept value of a slot, or null when the earlier record had none, which the setters take
    // as a difference. Each call counts one field, so a setter must call it no more than once.
    const QVariant* next(std::size_t slot)
    {
        ++m_seen;
        if (slot >= m_previous.values.size() || !m_previous.values[slot].isValid())
            return nullptr;
        return &m_previous.values[slot];
    }
    // A text shared with the kept one is equal without reading it.
    bool holdsText(std::size_t slot, const QString& value)
    {
        const QVariant* kept = next(slot);
        if (!kept || kept->metaType() != QMetaType::fromType<QString>())
            return false;
        const QString& text = *static_cast<const QString*>(kept->constData());
        // Two strings that share their data have the same pointer and size, which settles the
        // usual unchanged case without reading characters. Otherwise the contents decide.
        return (text.size() == value.size() && text.constData() == value.constData()) || text == value;
    }
    template <typename T>
    bool holds(std::size_t slot, const T& value)
    {
        const QVariant* kept = next(slot);
        // The type is tested before the cast, which would read the storage as the wrong type
        // otherwise.
        return kept && kept->metaType() == QMetaType::fromType<T>() &&
               *static_cast<const T*>(kept->constData()) == value;
    }

    const SnapshotRecord& m_previous;
    // Counts the fields handed in, to notice one that has gone. An object with prompts has 57
    // keys; once its prompts are emptied, 56 fields arrive and all of them may match, yet 56 is
    // not 57 and the record is made anew.
    qsizetype m_seen = 0;
    bool m_same = true;
};

// The slots of a node record.
enum NodeSlot : std::size_t
{
    nTachoRatio,
    nObjectType,
    nScriptName,
    nMasterScriptName,
    nQmlScriptName,
    nName,
    nRbModelName,
    nRbVendor,
    nRbOuterD,
    nRbInnerD,
    nRbRollerD,
    nRbRollerCount,
    nRbAngle,
    nBsModelName,
    nBsVendor,
    nBsOuterD,
    nBsInnerD,
    nBsRollerD,
    nBsRollerCount,
    nBsAngle,
    nGtZ1,
    nGtZ2,
    nBdD1,
    nBdD2,
    nBdL,
    nCbdZ1,
    nCbdZ2,
    nCbdZ3,
    nPmBlades,
    nPgZ1,
    nPgZ2,
    nPgZ3,
    nPgN,
    nModel3DName,
    nIs3DSchemeActive,
    nScheme3DPointPlacements,
    nTrBlades,
    nElType,
    nUFreq,
    nAsyncNRotor,
    nSyncMRotor,
    nSyncMStator,
    nDptN,
    nDptM,
    nDptK,
    nDptFreq,
    nCustomOptionsString,
    nNodeType,
    nGroupType,
    nUuid,
    nPointComment,
    nIsQMLViewActive,
    nIsRouteStarter,
    nCustomOptionsPrompts,
    nKey,
    nParentKey,
    nDepth,
    nComment,
    nIsDeviceSelected,
    nDeviceUuid,
    nDeviceAlias,
    nodeSlotCount
};

const char* const nodeSlotNames[] = {"tachoRatio",
                                     "objectType",
                                     "scriptName",
                                     "masterScriptName",
                                     "qmlScriptName",
                                     "name",
                                     "rbModelName",
                                     "rbVendor",
                                     "rbOuterD",
                                     "rbInnerD",
                                     "rbRollerD",
                                     "rbRollerCount",
                                     "rbAngle",
                                     "bsModelName",
                                     "bsVendor",
                                     "bsOuterD",
                                     "bsInnerD",
                                     "bsRollerD",
                                     "bsRollerCount",
                                     "bsAngle",
                                     "gtZ1",
                                     "gtZ2",
                                     "bdD1",
                                     "bdD2",
                                     "bdL",
                                     "cbdZ1",
                                     "cbdZ2",
                                     "cbdZ3",
                                     "pmBlades",
                                     "pgZ1",
                                     "pgZ2",
                                     "pgZ3",
                                     "pgN",
                                     "model3DName",
                                     "is3DSchemeActive",
                                     "scheme3DPointPlacements",
                                     "trBlades",
                                     "elType",
                                     "U_freq",
                                     "async_N_rotor",
                                     "sync_M_rotor",
                                     "sync_M_stator",
                                     "dpt_N",
                                     "dpt_M",
                                     "dpt_K",
                                     "dpt_freq",
                                     "customOptionsString",
                                     "nodeType",
                                     "groupType",
                                     "uuid",
                                     "pointComment",
                                     "isQMLViewActive",
                                     "isRouteStarter",
                                     "customOptionsPrompts",
                                     "key",
                                     "parentKey",
                                     "depth",
                                     "comment",
                                     "isDeviceSelected",
                                     "deviceUuid",
                                     "deviceAlias"};

// Catches a slot added without its name, or the reverse. It cannot see two names in the wrong
// order, which would compile and file values under each other's keys, so a new slot must take the
// same position in both lists.
static_assert(std::size(nodeSlotNames) == nodeSlotCount);

const SlotTable& nodeSlots()
{
    // Built and sorted once, on first use, and alive until the program ends, so SortedRecord may
    // hold a reference to it.
    static const SlotTable table(nodeSlotNames);
    return table;
}

// A list of variants as JSON would give it back.
QVariantList viaJson(const QVariantList& list)
{
    // Gives the items the types of a JSON round trip, for example an int 3 as the qint64 3.
    // Without it the list would hold other types than the item's own JSON does. An empty list
    // needs no conversion.
    return list.isEmpty() ? QVariantList() : QJsonArray::fromVariantList(list).toVariantList();
}

// The fields of a node's record, as nodeRecord(node).toVariantMap() with the
// keys of appendNodes set over it, each handed once to `r`.
template <typename Sink>
void nodeFields(Sink& r, const main_model_item* node, const QString& key, const QString& parentKey, int depth,
                const points_model* points)
{
    // The live point behind a point node. It stays null for groups and objects, without a points
    // model, or when no point has the node's UUID; the record then has the node's own name and
    // lacks the four point and device keys at the end.
    const points_item* point =
        node->nodeType == kvrd::customTypes::point && points ? points->getPointByUuid(node->uuid) : nullptr;
    // The order of these calls is free, since the slot numbers place the values. Each slot must be
    // handed over just once, though: a second call for one slot would raise RecordMatch's count
    // above the number of keys, and no record would be reused again.
    r.setNumber(nTachoRatio, node->tachoRatio);
    r.setWhole(nObjectType, int(node->objectType));
    r.setText(nScriptName, node->scriptName);
    r.setText(nMasterScriptName, node->masterScriptName);
    r.setText(nQmlScriptName, node->qmlScriptName);
    // The point's current label goes before the name stored in the node, so a renamed point shows
    // its new name at each of its places in the tree.
    r.setText(nName, point ? point->label : node->getName());
    r.setText(nRbModelName, node->rbModelName);
    r.setText(nRbVendor, node->rbVendor);
    r.setNumber(nRbOuterD, node->rbOuterD);
    r.setNumber(nRbInnerD, node->rbInnerD);
    r.setNumber(nRbRollerD, node->rbRollerD);
    r.setWhole(nRbRollerCount, node->rbRollerCount);
    r.setNumber(nRbAngle, node->rbAngle);
    r.setText(nBsModelName, node->bsModelName);
    r.setText(nBsVendor, node->bsVendor);
    r.setNumber(nBsOuterD, node->bsOuterD);
    r.setNumber(nBsInnerD, node->bsInnerD);
    r.setNumber(nBsRollerD, node->bsRollerD);
    r.setWhole(nBsRollerCount, node->bsRollerCount);
    r.setNumber(nBsAngle, node->bsAngle);
    r.setWhole(nGtZ1, node->gtZ1);
    r.setWhole(nGtZ2, node->gtZ2);
    r.setNumber(nBdD1, node->bdD1);
    r.setNumber(nBdD2, node->bdD2);
    r.setNumber(nBdL, node->bdL);
    r.setWhole(nCbdZ1, node->cbdZ1);
    r.setWhole(nCbdZ2, node->cbdZ2);
    r.setWhole(nCbdZ3, node->cbdZ3);
    r.setWhole(nPmBlades, node->pmBlades);
    r.setWhole(nPgZ1, node->pgZ1);
    r.setWhole(nPgZ2, node->pgZ2);
    r.setWhole(nPgZ3, node->pgZ3);
    r.setWhole(nPgN, node->pgN);
    r.setText(nModel3DName, node->model3DName);
    r.setFlag(nIs3DSchemeActive, node->scheme3DActive);
    r.set(nScheme3DPointPlacements, viaJson(node->scheme3DPointPlacements));
    r.setWhole(nTrBlades, node->trBlades);
    r.setWhole(nElType, node->elType);
    r.setNumber(nUFreq, node->U_freq);
    r.setWhole(nAsyncNRotor, node->async_N_rotor);
    r.setWhole(nSyncMRotor, node->sync_M_rotor);
    r.setWhole(nSyncMStator, node->sync_M_stator);
    r.setWhole(nDptN, node->dpt_N);
    r.setWhole(nDptM, node->dpt_M);
    r.setWhole(nDptK, node->dpt_K);
    r.setNumber(nDptFreq, node->dpt_freq);
    r.setText(nCustomOptionsString, node->customOptionsString);
    r.setWhole(nNodeType, int(node->nodeType));
    r.setWhole(nGroupType, node->groupType);
    r.setText(nPointComment, node->pointComment);
    r.setFlag(nIsQMLViewActive, node->isQMLViewActive);
    r.setFlag(nIsRouteStarter, node->isRouteStarter);
    // The prompts are a dynamic property and are read for objects alone. When they are empty the
    // slot is not set, so the key is absent, as in nodeRecord().
    if (node->nodeType == kvrd::customTypes::object) {
        const QJsonObject prompts = node->property("customOptionsPrompts").toJsonObject();
        if (!prompts.isEmpty())
            r.set(nCustomOptionsPrompts, prompts.toVariantMap());
    }
    r.setText(nKey, key);
    r.setText(nParentKey, parentKey);
    // Kept as a plain int, unlike the whole numbers above. Builder and matcher both go through
    // set(), so the types agree; changing the type in one of them would make each comparison fail.
    r.set(nDepth, depth);
    r.setUuid(nUuid, node->uuid, false);
    if (point) {
        const devices_item* device = boundDevice(point);
        r.setText(nComment, point->comment);
        r.setFlag(nIsDeviceSelected, device != nullptr);
        // An unbound point gets an empty text, so the key exists either way. It must not go
        // through setUuid(), which would record a source UUID for a device that is not there.
        if (device)
            r.setUuid(nDeviceUuid, device->uuid, true);
        else
            r.setText(nDeviceUuid, QString());
        r.setText(nDeviceAlias, device ? device->alias : QString());
    }
}

// The record at a place of the list: the one kept there when every field
// matches it, else a new one.
SnapshotRecord nodeRecordAt(SortedRecord& r, SnapshotRecord* previous, const main_model_item* node,
                            const QString& key, const QString& parentKey, int depth,
                            const points_model* points)
{
    // A changed node passes through nodeFields() twice, first to find the difference and then to
    // build the record. An unchanged one costs the comparison and a move.
    if (previous) {
        RecordMatch match(*previous);
        nodeFields(match, node, key, parentKey, depth, points);
        // The kept record is moved out and its entry left empty of use. That is fine because the
        // walk visits each place once and drops the old vector at the end.
        if (match.same())
            return std::move(*previous);
    }
    nodeFields(r, node, key, parentKey, depth, points);
    return r.take();
}

// Whether `text` is the key of row `row` below `prefix`.
bool isKey(const QString& text, const QString& prefix, int row)
{
    // Room enough for a 32-bit row number, which has at most ten digits.
    char16_t digits[12];
    int n = 0;
    // Writes the digits lowest first, so row 12 gives '2', '1'. The test for n == 0 makes row 0
    // yield one digit instead of none.
    for (unsigned rest = unsigned(row); n == 0 || rest > 0; rest /= 10)
        digits[n++] = char16_t(u'0' + rest % 10);
    // The length of the prefix and its slash. For the prefix "0/3" and row 12 the head is 4, so
    // the key "0/3/12" must be 4 + 2 = 6 characters long. At the top level there is no slash and
    // the head is 0.
    const qsizetype head = prefix.isEmpty() ? 0 : prefix.size() + 1;
    if (text.size() != head + n)
        return false;
    if (head > 0 && (QStringView(text).first(prefix.size()) != prefix || text.at(prefix.size()) != u'/'))
        return false;
    // The text is read from the front and the digits from the back, as they were stored in
    // reverse.
    for (int i = 0; i < n; ++i) {
        if (text.at(head + i) != QChar(digits[n - 1 - i]))
            return false;
    }
    return true;
}

// The key of row `row` below `prefix`: the kept record's own text where it
// is that key, so that the record and the keys below it compare as shared.
QString keyAt(const SnapshotRecord* kept, const QString& prefix, int row)
{
    // Reusing the kept string lets holdsText() settle the key by its pointer. The children receive
    // the same string as their prefix, so their "parentKey" is settled that way too.
    if (kept && nKey < kept->values.size()) {
        const QVariant& value = kept->values[nKey];
        if (value.metaType() == QMetaType::fromType<QString>()) {
            const QString& text = *static_cast<const QString*>(value.constData());
            if (isKey(text, prefix, row))
                return text;
        }
    }
    return prefix.isEmpty() ? QString::number(row) : prefix + u'/' + QString::number(row);
}

// Walks the tree depth first and adds a parent before its children. The earlier record is looked
// up by place in the list, not by UUID: a node inserted at the top shifts those after it, so they
// are compared with their neighbours' records and mostly built again. The result is still right,
// just slower. `r` serves all nodes, as take() clears it each time.
void appendNodeMaps(SortedRecord& r, QStandardItem* parent, const QString& prefix, int depth,
                    const points_model* points, QVariantList& list, std::vector<SnapshotRecord>& previous,
                    std::vector<SnapshotRecord>& made)
{
    const int rows = parent->rowCount();
    for (int row = 0; row < rows; ++row) {
        QStandardItem* child = parent->child(row, 0);
        const main_model_item* node = treeNode(child);
        // An item that is no tree node is left out with everything below it. Its row still counts,
        // so the keys of the nodes after it go on matching their real rows.
        if (!node)
            continue;
        const std::size_t place = made.size();
        SnapshotRecord* kept = place < previous.size() ? &previous[place] : nullptr;
        // A copy of the text, made before nodeRecordAt() may move the kept record away. It has to
        // stay valid for the whole descent below, where it is the prefix.
        const QString key = keyAt(kept, prefix, row);
        made.push_back(nodeRecordAt(r, kept, node, key, prefix, depth, points));
        // Must run before the recursion, which adds records to `made` and so changes what back()
        // refers to. The map is implicitly shared, so the list and the kept record use the same
        // data.
        list.append(made.back().map);
        appendNodeMaps(r, child, key, depth + 1, points, list, previous, made);
    }
}

// The slots of a point record.
enum PointSlot : std::size_t
{
    pLabel,
    pUuid,
    pComment,
    pIsDeviceSelected,
    pIsRRDEnabled,
    pRRDSize,
    pDefaultRecordTime,
    pRunAnalizer,
    pAnalizerScriptName,
    pDaemonScriptName,
    pDaemonConfigName,
    pMasterValueModel,
    pStopRecorderFromScript,
    pTachoOptions,
    pDaemonUseMigrator,
    pMigratorUrl,
    pRecordDeliveryMode,
    pSyncUploadUrlSource,
    pSyncUploadCustomUrl,
    pDaemonLaunchMode,
    pDaemonConfigSyncUrl,
    pDaemonDebugEnabled,
    pDaemonDebugUrlSource,
    pDaemonDebugCustomUrl,
    pChannelsToWrite,
    pDeviceUuid,
    pDeviceAlias,
    pRecordCount,
    pointSlotCount
};

const char* const pointSlotNames[] = {"label",
                                      "uuid",
                                      "comment",
                                      "isDeviceSelected",
                                      "isRRDEnabled",
                                      "RRDSize",
                                      "defaultRecordTime",
                                      "runAnalizer",
                                      "analizerScriptName",
                                      "daemonScriptName",
                                      "daemonConfigName",
                                      "masterValueModel",
                                      "stopRecorderFromScript",
                                      "tachoOptions",
                                      "daemonUseMigrator",
                                      "migratorUrl",
                                      "recordDeliveryMode",
                                      "syncUploadUrlSource",
                                      "syncUploadCustomUrl",
                                      "daemonLaunchMode",
                                      "daemonConfigSyncUrl",
                                      "daemonDebugEnabled",
                                      "daemonDebugUrlSource",
                                      "daemonDebugCustomUrl",
                                      "channelsToWrite",
                                      "deviceUuid",
                                      "deviceAlias",
                                      "recordCount"};

// As for the nodes, this checks the number of names and not their order, which has to follow
// PointSlot.
static_assert(std::size(pointSlotNames) == pointSlotCount);

const SlotTable& pointSlots()
{
    static const SlotTable table(pointSlotNames);
    return table;
}

// The fields of a point's record, as the item's JSON turned into a map with
// the keys of pointMap set over it, each handed once to `r`.
template <typename Sink>
void pointFields(Sink& r, const points_item* point)
{
    const devices_item* device = boundDevice(point);
    r.setText(pLabel, point->label);
    r.setUuid(pUuid, point->uuid, false);
    r.setText(pComment, point->comment);
    r.setFlag(pIsDeviceSelected, device != nullptr);
    r.setFlag(pIsRRDEnabled, point->isRRDEnabled);
    r.setWhole(pRRDSize, point->RRDSize);
    r.setWhole(pDefaultRecordTime, point->defaultRecordTime);
    r.setFlag(pRunAnalizer, point->runAnalizer);
    r.setText(pAnalizerScriptName, point->analizerScriptName);
    r.setText(pDaemonScriptName, point->daemonScriptName);
    r.setText(pDaemonConfigName, point->daemonConfigName);
    r.set(pMasterValueModel, point->masterValueModel->modelToJson().toVariantList());
    r.setFlag(pStopRecorderFromScript, point->stopRecorderFromScript);
    r.setTacho(pTachoOptions, *point->tachoOptions);
    r.setFlag(pDaemonUseMigrator, point->daemonUseMigrator);
    r.setText(pMigratorUrl, point->migratorUrl);
    r.setText(pRecordDeliveryMode, point->recordDeliveryMode);
    r.setText(pSyncUploadUrlSource, point->syncUploadUrlSource);
    r.setText(pSyncUploadCustomUrl, point->syncUploadCustomUrl);
    r.setText(pDaemonLaunchMode, point->daemonLaunchMode);
    r.setText(pDaemonConfigSyncUrl, point->daemonConfigSyncUrl);
    r.setFlag(pDaemonDebugEnabled, point->daemonDebugEnabled);
    r.setText(pDaemonDebugUrlSource, point->daemonDebugUrlSource);
    r.setText(pDaemonDebugCustomUrl, point->daemonDebugCustomUrl);
    QVariantList channels;
    // Positions are widened to qint64, the type a JSON array of numbers gives back, and keep their
    // order in the selection, so a reordered selection counts as a change.
    channels.reserve(point->channelsToWrite->size());
    for (const int position : std::as_const(*point->channelsToWrite))
        channels.append(qint64(position));
    r.set(pChannelsToWrite, channels);
    // Both branches fill the slot, so a point record holds all 28 keys whether or not a device is
    // bound.
    if (device)
        r.setUuid(pDeviceUuid, device->uuid, true);
    else
        r.setText(pDeviceUuid, QString());
    r.setText(pDeviceAlias, device ? device->alias : QString());
    // Stored as an int, and 0 when the point has no record model. A new measurement changes this
    // number, and with it the point's record is made again.
    r.set(pRecordCount, point->recordsModel ? point->recordsModel->rowCount() : 0);
}

SnapshotRecord pointRecordAt(SortedRecord& r, SnapshotRecord* previous, const points_item* point)
{
    // Without an earlier record there is nothing to compare and the fields go straight to the
    // builder, which is how pointMap() uses it.
    if (previous) {
        RecordMatch match(*previous);
        pointFields(match, point);
        if (match.same())
            return std::move(*previous);
    }
    pointFields(r, point);
    return r.take();
}
} // namespace

// The JSON form of a node's own fields, with no key, depth or point data. The name is the node's
// own even for a point node, where nodeFields() prefers the point's label. A key added here also
// needs a slot, a name and a line in nodeFields(), or the lists from appendNodes() will lack it.
QJsonObject nodeRecord(const main_model_item* node)
{
    // The options come first, so a key inserted below replaces one of the same name among them.
    QJsonObject json = node->getOptions();
    json.insert(QLatin1String("nodeType"), int(node->nodeType));
    json.insert(QLatin1String("groupType"), node->groupType);
    json.insert(QLatin1String("name"), node->getName());
    json.insert(QLatin1String("uuid"), node->uuid.toString());
    json.insert(QLatin1String("pointComment"), node->pointComment);
    json.insert(QLatin1String("isQMLViewActive"), node->isQMLViewActive);
    json.insert(QLatin1String("isRouteStarter"), node->isRouteStarter);
    if (node->nodeType == kvrd::customTypes::object) {
        const QJsonObject prompts = node->property("customOptionsPrompts").toJsonObject();
        if (!prompts.isEmpty())
            json.insert(QLatin1String("customOptionsPrompts"), prompts);
    }
    return json;
}

void appendNodes(QStandardItem* parent, const QString& prefix, int depth, const points_model* points,
                 QVariantList& list)
{
    // Starts with nothing kept, so each record is built, and the records are dropped on return. A
    // caller that repeats the walk saves work with the other overload.
    std::vector<SnapshotRecord> kept;
    appendNodes(parent, prefix, depth, points, list, kept);
}

void appendNodes(QStandardItem* parent, const QString& prefix, int depth, const points_model* points,
                 QVariantList& list, std::vector<SnapshotRecord>& kept)
{
    SortedRecord record(nodeSlots());
    std::vector<SnapshotRecord> made;
    made.reserve(kept.size());
    appendNodeMaps(record, parent, prefix, depth, points, list, kept, made);
    // Replaced after the walk, because the old records are read and moved from during it. If the
    // tree shrank from ten nodes to seven, seven records remain.
    kept = std::move(made);
}

QVariantMap pointMap(const points_item* point)
{
    SortedRecord record(pointSlots());
    return pointRecordAt(record, nullptr, point).map;
}

QVariantList pointMaps(const points_model* points, std::vector<SnapshotRecord>& kept)
{
    QVariantList list;
    std::vector<SnapshotRecord> made;
    // A null model gives an empty list and also empties `kept`, so a later call starts afresh.
    if (points) {
        SortedRecord record(pointSlots());
        const int rows = points->rowCount();
        list.reserve(rows);
        made.reserve(std::size_t(rows));
        for (int row = 0; row < rows; ++row) {
            const points_item* point = points->getPointByRow(row);
            if (!point)
                continue;
            // Counts the records made, not the rows, because a row without a point leaves no gap.
            // If row 1 is empty, the point of row 2 has place 1, both here and in the kept vector
            // of the next call.
            const std::size_t place = made.size();
            made.push_back(pointRecordAt(record, place < kept.size() ? &kept[place] : nullptr, point));
            list.append(made.back().map);
        }
    }
    kept = std::move(made);
    return list;
}

QVariantMap deviceMap(const devices_item* device)
{
    QVariantMap map = device->itemToJson().toVariantMap();
    // Overwrites the UUID from the item's JSON with the form uuidText() gives, the one
    // "deviceUuid" has in the point and node records, so that the two can be compared as text.
    map.insert(uuidKey, uuidText(device->uuid));
    return map;
}

QStringList deviceModelNames(QStringList supported, const QList<devices_item*>& devices)
{
    // Holds case-folded names, so models that differ in case alone count as one. The supported
    // names go in first and their spelling wins: with "AB-1" supported, a device named " ab-1 "
    // adds nothing. Of several unlisted spellings, the first device's is kept.
    QSet<QString> seen;
    seen.reserve(supported.size() + devices.size());
    for (const QString& name : std::as_const(supported))
        seen.insert(name.toCaseFolded());
    for (const devices_item* device : devices) {
        const QString name = device->deviceName.trimmed();
        if (name.isEmpty() || seen.contains(name.toCaseFolded()))
            continue;
        seen.insert(name.toCaseFolded());
        supported.append(name);
    }
    // Being stable, the sort keeps names that differ just in case in the order they had, so the
    // result does not vary between calls with the same input.
    std::stable_sort(supported.begin(), supported.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return supported;
}

// Fills one flat map for the whole tree, keyed by node UUID. A point placed in several objects has
// a node with the same UUID in each, so the last one visited replaces the others; what is read
// from the point itself is the same for all of them.
void appendNodeAppearances(QStandardItem* parent, const points_model* points, QVariantMap& map)
{
    const int rows = parent->rowCount();
    for (int row = 0; row < rows; ++row) {
        QStandardItem* child = parent->child(row, 0);
        const main_model_item* node = treeNode(child);
        if (!node)
            continue;
        QVariantMap look{{QStringLiteral("nodeType"), int(node->nodeType)},
                         {QStringLiteral("groupType"), node->groupType},
                         {QStringLiteral("objectType"), int(node->objectType)}};
        if (node->nodeType == kvrd::customTypes::point) {
            // The value for a node whose point cannot be found; it is overwritten below when there
            // is one. Such a node has no "recordCount" and no device keys.
            look.insert(QStringLiteral("deviceSelected"), false);
            if (const points_item* point = points ? points->getPointByUuid(node->uuid) : nullptr) {
                look.insert(QStringLiteral("recordCount"),
                            point->recordsModel ? point->recordsModel->rowCount() : 0);
                const devices_item* device = boundDevice(point);
                look.insert(QStringLiteral("deviceSelected"), device != nullptr);
                // The UUID and the channel preview appear with a bound device, while the alias,
                // name, identifier and mobile flag that follow are written either way, as empty
                // texts and false when there is none.
                if (device) {
                    look.insert(deviceUuidKey, uuidText(device->uuid));
                    look.insert(QStringLiteral("previewChannels"), previewChannels(point, device));
                }
                look.insert(deviceAliasKey, device ? device->alias : QString());
                look.insert(QStringLiteral("deviceName"), device ? device->deviceName : QString());
                look.insert(QStringLiteral("deviceId"), device ? device->deviceId : QString());
                look.insert(QStringLiteral("deviceMobile"), device ? device->isMobile : false);
            }
        }
        map.insert(uuidText(node->uuid), look);
        appendNodeAppearances(child, points, map);
    }
}

} // namespace vovezero::editor
