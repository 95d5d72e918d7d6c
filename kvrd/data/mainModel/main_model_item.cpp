#include "kvrd/data/mainModel/main_model_item.h"

#include "kvrd/data/pointModels/points_item.h"
#include "kvrd/data/pointModels/points_model.h"
#include "kvrd/data/signalModels/devices_item.h"

#include <kvr_core/analog_data.h>
#include <kvr_script/spec.h>

#include <QIcon>
#include <QJsonArray>
#include <QMetaObject>
#include <QStandardItemModel>

namespace kvrd::data::mainModel {

using kvrd::data::pointModels::points_item;
using kvrd::data::pointModels::points_model;
using kvrd::data::signalModels::devices_item;
namespace types = kvrd::customTypes;

namespace {

const char* const promptsProperty = "customOptionsPrompts";

QString textOf(const QJsonObject& json, QLatin1String key, const QString& fallback = QString())
{
    const QJsonValue value = json.value(key);
    return value.isString() ? value.toString() : fallback;
}

double number(const QJsonObject& json, QLatin1String key, double fallback = 0.0)
{
    return json.value(key).toDouble(fallback);
}

int integer(const QJsonObject& json, QLatin1String key, int fallback = 0)
{
    return json.value(key).toInt(fallback);
}

bool flag(const QJsonObject& json, QLatin1String key, bool fallback = false)
{
    return json.value(key).toBool(fallback);
}

QString scriptOf(int type)
{
    switch (type) {
    case types::noType:
        return QStringLiteral("default.js");
    case types::slidingBearing:
        return QStringLiteral("sliding_bearing.js");
    case types::rollingBearing:
        return QStringLiteral("rolling_bearing.js");
    case types::ballscrew:
        return QStringLiteral("ballscrew.js");
    case types::gearTransmission:
        return QStringLiteral("gear_transmission.js");
    case types::beltDrive:
        return QStringLiteral("belt_drive.js");
    case types::chainBeltDrive:
        return QStringLiteral("chain_belt_drive.js");
    case types::pump:
        return QStringLiteral("pump.js");
    case types::planetaryGear:
        return QStringLiteral("planetary_gear.js");
    case types::turbine:
        return QStringLiteral("turbine.js");
    case types::electricalEngine:
        return QStringLiteral("electrical_engine.js");
    default:
        return QString();
    }
}

QString objectIcon(int type)
{
    switch (type) {
    case types::slidingBearing:
        return QStringLiteral(":/icons/object_sliding_bearing");
    case types::rollingBearing:
        return QStringLiteral(":/icons/object_rolling_bearing");
    case types::ballscrew:
        return QStringLiteral(":/icons/object_ballscrew");
    case types::gearTransmission:
        return QStringLiteral(":/icons/object_gear_transmission");
    case types::beltDrive:
        return QStringLiteral(":/icons/object_belt_drive");
    case types::chainBeltDrive:
        return QStringLiteral(":/icons/object_chain_belt_drive");
    case types::pump:
        return QStringLiteral(":/icons/object_pump");
    case types::planetaryGear:
        return QStringLiteral(":/icons/object_planetary_gear");
    case types::turbine:
        return QStringLiteral(":/icons/object_turbine");
    case types::electricalEngine:
        return QStringLiteral(":/icons/object_electrical_engine");
    default:
        return QStringLiteral(":/icons/object");
    }
}

QString groupIcon(int type)
{
    switch (type) {
    case 1:
        return QStringLiteral(":/icons/group_factory");
    case 2:
        return QStringLiteral(":/icons/group_cncMachine");
    case 3:
        return QStringLiteral(":/icons/group_mechanism");
    case 4:
        return QStringLiteral(":/icons/group_unit");
    default:
        return QStringLiteral(":/icons/group");
    }
}

} // namespace

main_model_item::main_model_item(const QString& name, types::nodeType type,
                                 kvrd::storage::local_storage* storage)
    : QObject(nullptr), QStandardItem(name), storage(storage), nodeType(type)
{
    setNodeIcon();
}

main_model_item::main_model_item(const QJsonObject& json, kvrd::storage::local_storage* storage,
                                 points_model* points)
    : QObject(nullptr), QStandardItem(), storage(storage)
{
    _parse(json);
    readChildren(json, points, true);
    setNodeIcon();
}

main_model_item::main_model_item(const QJsonObject& json, kvrd::storage::local_storage* storage)
    : QObject(nullptr), QStandardItem(), storage(storage)
{
    _parse(json);
    readChildren(json, nullptr, false);
    setNodeIcon();
}

main_model_item::~main_model_item()
{
    releaseDebugInfo();
}

void main_model_item::readChildren(const QJsonObject& json, points_model* points, bool filter)
{
    const QJsonValue items = json.value(QLatin1String("items"));
    if (!items.isArray())
        return;
    const QJsonArray array = items.toArray();
    for (const QJsonValue& element : array) {
        const QJsonObject object = element.toObject();
        auto* child =
            filter ? new main_model_item(object, storage, points) : new main_model_item(object, storage);
        if (filter && child->nodeType == types::point && (!points || !points->getPointByUuid(child->uuid))) {
            delete child;
            continue;
        }
        appendRow(child);
    }
}

QJsonObject main_model_item::getOptions() const
{
    return QJsonObject{
        {QLatin1String("tachoRatio"), tachoRatio},
        {QLatin1String("objectType"), int(objectType)},
        {QLatin1String("scriptName"), scriptName},
        {QLatin1String("masterScriptName"), masterScriptName},
        {QLatin1String("qmlScriptName"), qmlScriptName},
        {QLatin1String("name"), getName()},
        {QLatin1String("rbModelName"), rbModelName},
        {QLatin1String("rbVendor"), rbVendor},
        {QLatin1String("rbOuterD"), rbOuterD},
        {QLatin1String("rbInnerD"), rbInnerD},
        {QLatin1String("rbRollerD"), rbRollerD},
        {QLatin1String("rbRollerCount"), rbRollerCount},
        {QLatin1String("rbAngle"), rbAngle},
        {QLatin1String("bsModelName"), bsModelName},
        {QLatin1String("bsVendor"), bsVendor},
        {QLatin1String("bsOuterD"), bsOuterD},
        {QLatin1String("bsInnerD"), bsInnerD},
        {QLatin1String("bsRollerD"), bsRollerD},
        {QLatin1String("bsRollerCount"), bsRollerCount},
        {QLatin1String("bsAngle"), bsAngle},
        {QLatin1String("gtZ1"), gtZ1},
        {QLatin1String("gtZ2"), gtZ2},
        {QLatin1String("bdD1"), bdD1},
        {QLatin1String("bdD2"), bdD2},
        {QLatin1String("bdL"), bdL},
        {QLatin1String("cbdZ1"), cbdZ1},
        {QLatin1String("cbdZ2"), cbdZ2},
        {QLatin1String("cbdZ3"), cbdZ3},
        {QLatin1String("pmBlades"), pmBlades},
        {QLatin1String("pgZ1"), pgZ1},
        {QLatin1String("pgZ2"), pgZ2},
        {QLatin1String("pgZ3"), pgZ3},
        {QLatin1String("pgN"), pgN},
        {QLatin1String("model3DName"), model3DName},
        {QLatin1String("is3DSchemeActive"), scheme3DActive},
        {QLatin1String("scheme3DPointPlacements"), QJsonArray::fromVariantList(scheme3DPointPlacements)},
        {QLatin1String("trBlades"), trBlades},
        {QLatin1String("elType"), elType},
        {QLatin1String("U_freq"), U_freq},
        {QLatin1String("async_N_rotor"), async_N_rotor},
        {QLatin1String("sync_M_rotor"), sync_M_rotor},
        {QLatin1String("sync_M_stator"), sync_M_stator},
        {QLatin1String("dpt_N"), dpt_N},
        {QLatin1String("dpt_M"), dpt_M},
        {QLatin1String("dpt_K"), dpt_K},
        {QLatin1String("dpt_freq"), dpt_freq},
        {QLatin1String("customOptionsString"), customOptionsString},
    };
}

QJsonObject main_model_item::itemToJson() const
{
    QJsonObject json = getOptions();
    json.insert(QLatin1String("nodeType"), int(nodeType));
    json.insert(QLatin1String("groupType"), groupType);
    json.insert(QLatin1String("name"), getName());
    json.insert(QLatin1String("uuid"), uuid.toString());
    json.insert(QLatin1String("pointComment"), pointComment);
    json.insert(QLatin1String("isQMLViewActive"), isQMLViewActive);
    json.insert(QLatin1String("isRouteStarter"), isRouteStarter);
    QJsonArray items;
    for (int row = 0; row < rowCount(); ++row) {
        if (const main_model_item* child = childNode(row))
            items.append(child->itemToJson());
    }
    json.insert(QLatin1String("items"), items);
    if (nodeType == types::object) {
        const QJsonObject prompts = property(promptsProperty).toJsonObject();
        if (!prompts.isEmpty())
            json.insert(QLatin1String(promptsProperty), prompts);
    }
    return json;
}

void main_model_item::_parse(const QJsonObject& json)
{
    setText(textOf(json, QLatin1String("name")));
    nodeType = types::nodeType(integer(json, QLatin1String("nodeType"), 0));
    isQMLViewActive = flag(json, QLatin1String("isQMLViewActive"));
    isRouteStarter = flag(json, QLatin1String("isRouteStarter"));
    model3DName = textOf(json, QLatin1String("model3DName"));
    scheme3DActive = flag(json, QLatin1String("is3DSchemeActive"));
    scheme3DPointPlacements = json.value(QLatin1String("scheme3DPointPlacements")).toArray().toVariantList();
    uuid = QUuid::fromString(textOf(json, QLatin1String("uuid")));
    pointComment = textOf(json, QLatin1String("pointComment"));
    groupType = integer(json, QLatin1String("groupType"));
    scriptName = textOf(json, QLatin1String("scriptName"), QStringLiteral("debug.js"));
    masterScriptName = textOf(json, QLatin1String("masterScriptName"), QStringLiteral("master_script.js"));
    qmlScriptName = textOf(json, QLatin1String("qmlScriptName"),
                           nodeType == types::point ? QStringLiteral("default_point.qml")
                                                    : QStringLiteral("default_object.qml"));
    tachoRatio = number(json, QLatin1String("tachoRatio"), 1.0);
    objectType = types::objectType(integer(json, QLatin1String("objectType")));
    rbModelName = textOf(json, QLatin1String("rbModelName"));
    rbVendor = textOf(json, QLatin1String("rbVendor"));
    rbOuterD = number(json, QLatin1String("rbOuterD"));
    rbInnerD = number(json, QLatin1String("rbInnerD"));
    rbRollerD = number(json, QLatin1String("rbRollerD"));
    rbRollerCount = integer(json, QLatin1String("rbRollerCount"));
    rbAngle = number(json, QLatin1String("rbAngle"));
    bsModelName = textOf(json, QLatin1String("bsModelName"));
    bsVendor = textOf(json, QLatin1String("bsVendor"));
    bsOuterD = number(json, QLatin1String("bsOuterD"));
    bsInnerD = number(json, QLatin1String("bsInnerD"));
    bsRollerD = number(json, QLatin1String("bsRollerD"));
    bsRollerCount = integer(json, QLatin1String("bsRollerCount"));
    bsAngle = number(json, QLatin1String("bsAngle"));
    gtZ1 = integer(json, QLatin1String("gtZ1"));
    gtZ2 = integer(json, QLatin1String("gtZ2"));
    bdD1 = number(json, QLatin1String("bdD1"));
    bdD2 = number(json, QLatin1String("bdD2"));
    bdL = number(json, QLatin1String("bdL"));
    cbdZ1 = integer(json, QLatin1String("cbdZ1"));
    cbdZ2 = integer(json, QLatin1String("cbdZ2"));
    cbdZ3 = integer(json, QLatin1String("cbdZ3"));
    pmBlades = integer(json, QLatin1String("pmBlades"));
    pgZ1 = integer(json, QLatin1String("pgZ1"));
    pgZ2 = integer(json, QLatin1String("pgZ2"));
    pgZ3 = integer(json, QLatin1String("pgZ3"));
    pgN = integer(json, QLatin1String("pgN"));
    trBlades = integer(json, QLatin1String("trBlades"));
    elType = integer(json, QLatin1String("elType"));
    U_freq = number(json, QLatin1String("U_freq"), 50.0);
    async_N_rotor = integer(json, QLatin1String("async_N_rotor"));
    sync_M_rotor = integer(json, QLatin1String("sync_M_rotor"));
    sync_M_stator = integer(json, QLatin1String("sync_M_stator"));
    dpt_N = integer(json, QLatin1String("dpt_N"));
    dpt_M = integer(json, QLatin1String("dpt_M"));
    dpt_K = integer(json, QLatin1String("dpt_K"));
    dpt_freq = number(json, QLatin1String("dpt_freq"), 50.0);
    customOptionsString = textOf(json, QLatin1String("customOptionsString"), QStringLiteral("{}"));

    const QLatin1String prompts(promptsProperty);
    if (nodeType == types::object && json.contains(prompts)) {
        const QJsonValue value = json.value(prompts);
        setProperty(promptsProperty,
                    value.isObject() ? value.toObject() : QJsonObject{{QLatin1String("invalid"), value}});
    } else {
        setProperty(promptsProperty, QVariant());
    }
    setNodeIcon();
}

QString main_model_item::getName() const
{
    return text();
}

QObject* main_model_item::parentNode() const
{
    return dynamic_cast<main_model_item*>(QStandardItem::parent());
}

main_model_item* main_model_item::childNode(int row) const
{
    return dynamic_cast<main_model_item*>(child(row, 0));
}

void main_model_item::setObjectType(types::objectType type)
{
    objectType = type;
    setNodeIcon();
}

void main_model_item::setScriptNameByObjectType(types::objectType type)
{
    const QString script = scriptOf(type);
    if (!script.isEmpty())
        scriptName = script;
}

void main_model_item::setNodeIcon()
{
    switch (nodeType) {
    case types::group:
        setIcon(QIcon(groupIcon(groupType)));
        break;
    case types::object:
        setIcon(QIcon(objectIcon(objectType)));
        break;
    case types::point:
        setIcon(QIcon(QStringLiteral(":/icons/point")));
        break;
    default:
        break;
    }
}

void main_model_item::set3DSchemePointPlacements(const QVariantList& value)
{
    if (value == scheme3DPointPlacements)
        return;
    scheme3DPointPlacements = value;
    emit scheme3DPointPlacementsChanged();
    // By name: only the tree model has the signal.
    QStandardItemModel* owner = model();
    if (owner && owner->metaObject()->indexOfSignal("modified()") >= 0)
        QMetaObject::invokeMethod(owner, "modified", Qt::DirectConnection);
}

void main_model_item::releaseDebugInfo()
{
    for (const QList<kvr::scr::spec*>& list : std::as_const(debugInfo)) {
        for (kvr::scr::spec* spectrum : list) {
            // The channel owns its spectrum.
            if (QObject* channel = spectrum->parent())
                delete channel;
            else
                delete spectrum;
        }
    }
    debugInfo.clear();
}

void main_model_item::setDebugInfo(const QUuid& uuid, const QJsonObject& info, const QJsonObject& debug)
{
    QList<kvr::scr::spec*>& list = debugInfo[uuid];
    // A reader may still hold one of the old spectra in this event-loop turn.
    for (kvr::scr::spec* spectrum : std::as_const(list)) {
        if (QObject* channel = spectrum->parent())
            channel->deleteLater();
        else
            spectrum->deleteLater();
    }
    list.clear();

    const double rate = info.value(QLatin1String("playerRate")).toDouble(0.0);
    const QJsonArray specs = debug.value(QLatin1String("specs")).toArray();
    for (const QJsonValue& element : specs) {
        auto* channel = new kvr::analog_data(rate);
        auto* spectrum = new kvr::scr::spec(kvr::math::spec::types::ausp, channel);
        spectrum->set_state(element.toObject());
        list.append(spectrum);
    }
}

points_item* main_model_item::pointOf(points_model* points) const
{
    return points ? points->getPointByUuid(uuid) : nullptr;
}

void main_model_item::getObjectByUUID(const QUuid& id, main_model_item** out)
{
    if (nodeType == types::object) {
        if (uuid == id && out)
            *out = this;
        return;
    }
    if (nodeType != types::group)
        return;
    for (int row = 0; row < rowCount(); ++row) {
        if (main_model_item* child = childNode(row))
            child->getObjectByUUID(id, out);
    }
}

void main_model_item::getPointByUUID(const QUuid& id, main_model_item* object, main_model_item** out)
{
    if (nodeType == types::group) {
        for (int row = 0; row < rowCount(); ++row) {
            if (main_model_item* child = childNode(row))
                child->getPointByUUID(id, object, out);
        }
        return;
    }
    if (nodeType != types::object || this != object)
        return;
    for (int row = 0; row < rowCount(); ++row) {
        main_model_item* child = childNode(row);
        if (child && child->uuid == id && out)
            *out = child;
    }
}

void main_model_item::getAllPoints(QList<main_model_item*>* list)
{
    if (!list)
        return;
    if (nodeType == types::point)
        list->append(this);
    for (int row = 0; row < rowCount(); ++row) {
        main_model_item* child = childNode(row);
        if (!child)
            continue;
        if (child->nodeType == types::group || child->nodeType == types::object)
            child->getAllPoints(list);
        else if (child->nodeType == types::point)
            list->append(child);
    }
}

void main_model_item::getAllPoints(QSet<points_item*>* set, points_model* points)
{
    collectPoints(set, points, nullptr, true);
}

void main_model_item::getRoutePoints(QSet<points_item*>* set, points_model* points, devices_item* device)
{
    collectPoints(set, points, device, false);
}

void main_model_item::collectPoints(QSet<points_item*>* set, points_model* points, const devices_item* device,
                                    bool anyDevice)
{
    if (!set)
        return;
    const auto collect = [&](const main_model_item* node) {
        points_item* point = node->pointOf(points);
        if (point && (anyDevice || (point->getIsDeviceSelected() && point->deviceItem == device)))
            set->insert(point);
    };
    if (nodeType == types::point)
        collect(this);
    for (int row = 0; row < rowCount(); ++row) {
        main_model_item* child = childNode(row);
        if (!child)
            continue;
        // A point node's own children are not visited.
        if (child->nodeType == types::group || child->nodeType == types::object)
            child->collectPoints(set, points, device, anyDevice);
        else if (child->nodeType == types::point)
            collect(child);
    }
}

void main_model_item::getRouteItems(QList<main_model_item*>* list, points_model* points, devices_item* device)
{
    if (!list)
        return;
    if (nodeType == types::point) {
        const points_item* point = pointOf(points);
        if (point && point->getIsDeviceSelected() && point->deviceItem == device && !list->contains(this))
            list->append(this);
    }
    for (int row = 0; row < rowCount(); ++row) {
        if (main_model_item* child = childNode(row))
            child->getRouteItems(list, points, device);
    }
}

void main_model_item::getRouteItems(QSet<main_model_item*>* set, points_model* points, devices_item* device)
{
    if (!set)
        return;
    QList<main_model_item*> list;
    getRouteItems(&list, points, device);
    for (main_model_item* item : std::as_const(list))
        set->insert(item);
}

void main_model_item::getAllRouteStarters(QList<main_model_item*>* list)
{
    if (!list)
        return;
    for (int row = 0; row < rowCount(); ++row) {
        if (main_model_item* child = childNode(row))
            child->getAllRouteStarters(list);
    }
    if (isRouteStarter)
        list->append(this);
}

void main_model_item::getChildrenUUIDs(QList<QUuid>* list)
{
    if (!list)
        return;
    list->append(uuid);
    for (int row = 0; row < rowCount(); ++row) {
        if (main_model_item* child = childNode(row))
            child->getChildrenUUIDs(list);
    }
}

void main_model_item::getAllDevices(points_model* points, QSet<devices_item*>* set)
{
    if (!set)
        return;
    if (nodeType == types::point) {
        const points_item* point = pointOf(points);
        if (point && point->getIsDeviceSelected() && !point->deviceItem->isMobile)
            set->insert(point->deviceItem);
        return;
    }
    for (int row = 0; row < rowCount(); ++row) {
        if (main_model_item* child = childNode(row))
            child->getAllDevices(points, set);
    }
}

bool main_model_item::isPoint() const
{
    return nodeType == types::point;
}

QList<QObject*> main_model_item::getPoints() const
{
    QList<QObject*> nodes;
    for (int row = 0; row < rowCount(); ++row) {
        if (main_model_item* child = childNode(row))
            nodes.append(child);
    }
    return nodes;
}

bool main_model_item::hasValidObjects() const
{
    if (nodeType == types::object)
        return rowCount() > 0;
    if (nodeType != types::group)
        return false;
    for (int row = 0; row < rowCount(); ++row) {
        const main_model_item* child = childNode(row);
        if (child && child->nodeType != types::point && child->hasValidObjects())
            return true;
    }
    return false;
}

void main_model_item::reCreateUuids()
{
    uuid = QUuid::createUuid();
    for (int row = 0; row < rowCount(); ++row) {
        if (main_model_item* child = childNode(row))
            child->reCreateUuids();
    }
}

void main_model_item::refreshItem(points_model* points)
{
    switch (nodeType) {
    case types::object:
        for (int row = rowCount() - 1; row >= 0; --row) {
            main_model_item* child = childNode(row);
            if (!child)
                continue;
            if (!(points && points->getPointByUuid(child->uuid)))
                removeRow(row);
            else
                child->refreshItem(points);
        }
        break;
    case types::point:
        if (const points_item* point = pointOf(points))
            setText(point->label);
        break;
    case types::group:
        for (int row = 0; row < rowCount(); ++row) {
            if (main_model_item* child = childNode(row))
                child->refreshItem(points);
        }
        break;
    default:
        break;
    }
}

void main_model_item::replacePoints(points_item* oldPoint, points_item* newPoint)
{
    if (!oldPoint || !newPoint)
        return;
    if (nodeType == types::point && uuid == oldPoint->uuid) {
        setText(newPoint->label);
        emit nameChanged();
        uuid = newPoint->uuid;
        pointComment = newPoint->comment;
    }
    if (nodeType == types::point)
        return;
    for (int row = 0; row < rowCount(); ++row) {
        if (main_model_item* child = childNode(row))
            child->replacePoints(oldPoint, newPoint);
    }
}

} // namespace kvrd::data::mainModel
