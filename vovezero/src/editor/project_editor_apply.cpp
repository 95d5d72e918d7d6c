// ProjectEditor::apply: the project's properties, tree nodes with their
// parameters, points and devices.
#include "vovezero/editor/project_editor.h"

#include "editor/project_editor_nodes.h"
#include "editor/project_editor_recorder.h"

#include "vovezero/recorder/recorder_controller.h"
#include "vovezero/session/project_host.h"

#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_model.h>

#include <QJsonValue>

#include <algorithm>

using namespace vovezero::editor;
using kvrd::data::mainModel::main_model_item;
using kvrd::data::pointModels::points_item;
using kvrd::data::signalModels::devices_item;
namespace types = kvrd::customTypes;

namespace {

// How a parameter value is read and where it goes.
enum class Read
{
    Name,       // trimmed text; the display name, then nameChanged()
    GroupType,  // int; the icon is chosen again
    ObjectType, // int, through setObjectType
    Starter,    // bool; the route-start mark
    Text,       // text as given
    // Unlike Text, surrounding spaces are dropped, so " a " is stored as "a".
    TrimmedText,
    Int,
    Double,
    SchemeActive, // bool
};

// One row of the table that maps a key of the incoming values to a node's field. `read` decides
// which of the three member pointers is used, and that one must be set, since writing through a
// null member pointer is undefined. Rows for the name, types and flags leave all three null
// because their cases address the field directly.
struct Parameter
{
    const char* key;
    Read read;
    QString main_model_item::*text = nullptr;
    int main_model_item::*integer = nullptr;
    double main_model_item::*real = nullptr;
};

// This helper and the two after it tie the way of reading to the matching member pointer, so a
// table row cannot pair Int with a double field. A new field of these types needs just one more
// row.
constexpr Parameter text(const char* key, QString main_model_item::*member)
{
    return {key, Read::Text, member, nullptr, nullptr};
}
constexpr Parameter integer(const char* key, int main_model_item::*member)
{
    return {key, Read::Int, nullptr, member, nullptr};
}
constexpr Parameter real(const char* key, double main_model_item::*member)
{
    return {key, Read::Double, nullptr, nullptr, member};
}

// The accepted keys of a group or object, in the order they are applied.
const Parameter nodeParameters[] = {
    {"name", Read::Name},
    {"groupType", Read::GroupType},
    {"objectType", Read::ObjectType},
    {"routeStarter", Read::Starter},
    {"isRouteStarter", Read::Starter},
    real("tachoRatio", &main_model_item::tachoRatio),
    text("rbModelName", &main_model_item::rbModelName),
    text("rbVendor", &main_model_item::rbVendor),
    real("rbOuterD", &main_model_item::rbOuterD),
    real("rbInnerD", &main_model_item::rbInnerD),
    real("rbRollerD", &main_model_item::rbRollerD),
    integer("rbRollerCount", &main_model_item::rbRollerCount),
    real("rbAngle", &main_model_item::rbAngle),
    text("bsModelName", &main_model_item::bsModelName),
    text("bsVendor", &main_model_item::bsVendor),
    real("bsOuterD", &main_model_item::bsOuterD),
    real("bsInnerD", &main_model_item::bsInnerD),
    real("bsRollerD", &main_model_item::bsRollerD),
    integer("bsRollerCount", &main_model_item::bsRollerCount),
    real("bsAngle", &main_model_item::bsAngle),
    integer("gtZ1", &main_model_item::gtZ1),
    integer("gtZ2", &main_model_item::gtZ2),
    real("bdD1", &main_model_item::bdD1),
    real("bdD2", &main_model_item::bdD2),
    real("bdL", &main_model_item::bdL),
    integer("cbdZ1", &main_model_item::cbdZ1),
    integer("cbdZ2", &main_model_item::cbdZ2),
    integer("cbdZ3", &main_model_item::cbdZ3),
    integer("pmBlades", &main_model_item::pmBlades),
    integer("pgZ1", &main_model_item::pgZ1),
    integer("pgZ2", &main_model_item::pgZ2),
    integer("pgZ3", &main_model_item::pgZ3),
    integer("pgN", &main_model_item::pgN),
    integer("trBlades", &main_model_item::trBlades),
    integer("elType", &main_model_item::elType),
    real("U_freq", &main_model_item::U_freq),
    integer("async_N_rotor", &main_model_item::async_N_rotor),
    integer("sync_M_rotor", &main_model_item::sync_M_rotor),
    integer("sync_M_stator", &main_model_item::sync_M_stator),
    integer("dpt_N", &main_model_item::dpt_N),
    integer("dpt_M", &main_model_item::dpt_M),
    integer("dpt_K", &main_model_item::dpt_K),
    real("dpt_freq", &main_model_item::dpt_freq),
    text("customOptionsString", &main_model_item::customOptionsString),
    {"model3DName", Read::TrimmedText, &main_model_item::model3DName},
    {"is3DSchemeActive", Read::SchemeActive},
};

// Writes the accepted keys present in `values` onto the node; other keys are
// ignored, absent ones leave the node's value. Values are read with Qt's
// variant conversions ("12.5" reads as a number, "12,5" as 0).
void applyNodeValues(main_model_item* node, const QVariantMap& values)
{
    // The loop follows the table and not the map, whose keys are sorted, so the order of
    // application is fixed. "routeStarter" and "isRouteStarter" write the same field: with the
    // first true and the second false, the node ends as false because the second row comes later.
    for (const Parameter& parameter : nodeParameters) {
        const auto found = values.constFind(QLatin1String(parameter.key));
        if (found == values.cend())
            continue;
        const QVariant& value = found.value();
        switch (parameter.read) {
        case Read::Name:
            // Callers come through applyNode(), which has refused a name that is empty after
            // trimming, so a blank never lands here. The signal follows the write, so its
            // listeners read the new name.
            node->setData(value.toString().trimmed(), Qt::DisplayRole);
            emit node->nameChanged();
            break;
        case Read::GroupType:
            // The type is stored before the icon call, so the icon is chosen with the new value in
            // place.
            node->groupType = value.toInt();
            node->setNodeIcon();
            break;
        case Read::ObjectType:
            node->setObjectType(types::objectType(value.toInt()));
            break;
        case Read::Starter:
            node->isRouteStarter = value.toBool();
            break;
        case Read::Text:
            // The dot binds tighter than ->*, so this takes the member pointer from the row and
            // applies it to the node.
            node->*parameter.text = value.toString();
            break;
        case Read::TrimmedText:
            node->*parameter.text = value.toString().trimmed();
            break;
        case Read::Int:
            node->*parameter.integer = value.toInt();
            break;
        case Read::Double:
            node->*parameter.real = value.toDouble();
            break;
        case Read::SchemeActive:
            node->scheme3DActive = value.toBool();
            break;
        }
    }
}

// Every entry of `values` written over the record, converted to JSON.
void mergeValues(QJsonObject& record, const QVariantMap& values)
{
    // Keys missing from `values` keep what the record had. A nested value is replaced as a whole:
    // a "signalsModel" list with one channel leaves one channel, whatever the record held before.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        record.insert(it.key(), QJsonValue::fromVariant(it.value()));
}

bool hasPointNode(const main_model_item* object, const QUuid& uuid)
{
    // Looks at direct children only, since point nodes are appended straight to their object. Rows
    // that give no node are skipped.
    for (int row = 0; row < object->rowCount(); ++row) {
        const main_model_item* child = object->childNode(row);
        if (child && child->nodeType == types::point && child->uuid == uuid)
            return true;
    }
    return false;
}

} // namespace

// Empty `key` means a new element; otherwise it is a tree path for nodes and a UUID for points and
// devices. `parentKey` matters for nodes and points and is ignored for the rest. The reply carries
// the error text or, for nodes, points and devices, the key of the element written.
QVariantMap ProjectEditor::apply(const QString& kind, const QString& key, const QVariantMap& values,
                                 const QString& parentKey)
{
    // Asked before the kind is looked at, so the methods below neither repeat the check nor test
    // the project pointer. Calling one of them directly would skip this lock.
    if (const QString refusal = editable(); !refusal.isEmpty())
        return response(false, refusal);
    if (kind == QLatin1String("project"))
        return applyProject(values);
    // The kind matters only when a node is created: "group" makes a group, the other two make an
    // object. An existing node keeps its node type whichever of the three is sent.
    if (kind == QLatin1String("group") || kind == QLatin1String("object") || kind == QLatin1String("node"))
        return applyNode(kind, key, values, parentKey);
    if (kind == QLatin1String("point"))
        return applyPoint(key, values, parentKey);
    if (kind == QLatin1String("device"))
        return applyDevice(key, values);
    return response(false, QStringLiteral("Неизвестный тип изменения."));
}

QVariantMap ProjectEditor::applyProject(const QVariantMap& values)
{
    // Unlike a node, where absent keys keep their value, the project is written in full. A map
    // with just a title sets expandTreeOnStart to true, vacuumOnStart and useSync to false and
    // clears the sync URL, so callers must send the whole set.
    const QString title = values.value(QStringLiteral("title")).toString().trimmed();
    if (title.isEmpty())
        return response(false, QStringLiteral("Введите название проекта."));
    kvrd::data::project* project = m_session->project();
    beginChange();
    project->projectTitle = title;
    project->projectEntryModified();
    project->expendTreeOnStart = values.value(QStringLiteral("expandTreeOnStart"), true).toBool();
    project->vacuumOnStart = values.value(QStringLiteral("vacuumOnStart")).toBool();
    project->useSync = values.value(QStringLiteral("useSync")).toBool();
    project->syncURL = values.value(QStringLiteral("syncUrl")).toString().trimmed();
    endChange();
    return response(true, QString());
}

QVariantMap ProjectEditor::applyNode(const QString& kind, const QString& key, const QVariantMap& values,
                                     const QString& parentKey)
{
    // The name is required for an edit as well as for a new node. A caller changing one parameter
    // has to send the current name along, or the change is refused.
    const QString name = values.value(QStringLiteral("name")).toString().trimmed();
    if (name.isEmpty())
        return response(false, QStringLiteral("Введите название элемента."));
    kvrd::data::project* project = m_session->project();
    QStandardItem* root = project->mainModel->invisibleRootItem();

    // A key that finds no node is treated like an empty one, and the code below then creates a
    // node.
    main_model_item* node = key.isEmpty() ? nullptr : nodeAt(root, key);
    if (node) {
        beginChange();
    } else {
        const bool group = kind == QLatin1String("group");
        main_model_item* parent = parentKey.isEmpty() ? nullptr : nodeAt(root, parentKey);
        // The parent is checked before beginChange(), so a refusal leaves the tree untouched and
        // the bridge attached. A null parent stands for the root, which takes both groups and
        // objects.
        if (parent && parent->nodeType != types::group)
            return response(false,
                            group ? QStringLiteral("Группу можно добавить только в корень или другую группу.")
                                  : QStringLiteral("Объект можно добавить только в корень или группу."));
        beginChange();
        // The new node joins the tree before its values are applied, and the tree owns it from
        // then on. New and existing nodes thus take the same path through applyNodeValues().
        node = new main_model_item(name, group ? types::group : types::object, project->localStorage);
        (parent ? static_cast<QStandardItem*>(parent) : root)->appendRow(node);
    }
    applyNodeValues(node, values);
    // The path can be worked out only now that the node sits in the tree. The caller gets it as
    // the key for later edits.
    const QString nodeKey = pathOf(node);
    endChange();
    return response(true, QString(), {{QStringLiteral("key"), nodeKey}});
}

QVariantMap ProjectEditor::applyPoint(const QString& key, const QVariantMap& values, const QString& parentKey)
{
    kvrd::data::project* project = m_session->project();
    QStandardItem* root = project->mainModel->invisibleRootItem();
    main_model_item* object = nullptr;
    // The parent serves only to place a node for the point in the tree. With an empty parentKey
    // the point is added or replaced in the points model and the tree step is skipped.
    if (!parentKey.isEmpty()) {
        object = nodeAt(root, parentKey);
        if (!object || object->nodeType != types::object)
            return response(false, QStringLiteral("Выберите объект оборудования для новой точки."));
    }
    const QString label = values.value(QStringLiteral("label")).toString().trimmed();
    if (label.isEmpty())
        return response(false, QStringLiteral("Введите название точки."));

    auto* points = project->pointsModel;
    // An empty or malformed key parses to a null UUID, which skips the lookup and leads to a new
    // point.
    const QUuid keyUuid = QUuid::fromString(key);
    points_item* existing = keyUuid.isNull() ? nullptr : points->getPointByUuid(keyUuid);
    if (labelExists(points, label, existing ? existing->uuid : QUuid()))
        return response(false, QStringLiteral("Точка с таким названием уже существует."));

    // An edit starts from the point's own JSON, so fields the caller did not send survive the
    // rebuild. A new point starts from an empty record.
    QJsonObject record = existing ? existing->itemToJson() : QJsonObject();
    mergeValues(record, values);
    // An edited point keeps its UUID because tree nodes refer to their point by it. A fresh one
    // here would leave those nodes without a match.
    const QUuid uuid = existing ? existing->uuid : QUuid::createUuid();
    // Written after the merge, so these two override whatever the caller sent. A label " P1 " is
    // stored as "P1", and a "uuid" among the values cannot change the identity of the point.
    record.insert(QLatin1String("label"), label);
    record.insert(QLatin1String("uuid"), uuid.toString());

    beginChange();
    // The point is built anew from the record instead of being changed field by field, so the same
    // constructor handles new and edited points. The old object stays valid until it is released
    // at the end.
    auto* point =
        new points_item(project->projectDir, record, project->devicesModel, project->localStorage, nullptr);
    if (existing)
        points->replacePoint(existing, point);
    else
        points->addPoint(point);
    // Editing a point may name an object that already shows it. Without this test each save would
    // append one more node for the same point.
    if (object && !hasPointNode(object, point->uuid)) {
        auto* node = new main_model_item(point->label, types::point, project->localStorage);
        // The node and its point are linked by UUID and not by pointer, so the node stays good
        // when a later edit swaps the point object.
        node->uuid = point->uuid;
        node->setScriptNameByObjectType(object->objectType);
        // Set after setScriptNameByObjectType(), so this is the value that stands in qmlScriptName
        // whatever the object type is.
        node->qmlScriptName = QStringLiteral("default_point.qml");
        object->appendRow(node);
    }
    endChange();
    // The model hands the displaced point back; it is released once this turn is over.
    if (existing)
        existing->deleteLater();
    return response(true, QString(), {{QStringLiteral("uuid"), uuidText(point->uuid)}});
}

QVariantMap ProjectEditor::applyDevice(const QString& key, const QVariantMap& values)
{
    const QString alias = values.value(QStringLiteral("alias")).toString().trimmed();
    if (alias.isEmpty())
        return response(false, QStringLiteral("Введите название устройства."));
    kvrd::data::project* project = m_session->project();
    auto* devices = project->devicesModel;
    // A key that matches no device, like an empty one, leads to a new device.
    devices_item* existing = key.isEmpty() ? nullptr : devices->getItemByUuid(QUuid::fromString(key));

    QJsonObject record = existing ? existing->itemToJson() : QJsonObject();
    mergeValues(record, values);
    record.insert(QLatin1String("alias"), alias);
    // Tested on the merged record and not on `values`, so an edit that leaves out "isMobile" is
    // judged by what the device already has. Mobile devices skip the check of name and id.
    if (!record.value(QLatin1String("isMobile")).toBool()) {
        // toVariant() comes first because the JSON value may be a number, for which
        // QJsonValue::toString() gives an empty text. An id stored as 3 is thus checked as "3".
        const QString error = deviceConfigurationError(
            m_recorder, record.value(QLatin1String("deviceName")).toVariant().toString(),
            record.value(QLatin1String("deviceId")).toVariant().toString());
        if (!error.isEmpty())
            return response(false, error);
    }

    // The points using the device are gathered before it is replaced, while their deviceItem still
    // leads to the old object and its UUID can be compared. For a new device the list stays empty.
    QList<points_item*> bound;
    if (existing) {
        record.insert(QLatin1String("uuid"), existing->uuid.toString());
        auto* points = project->pointsModel;
        for (int row = 0; row < points->rowCount(); ++row) {
            points_item* point = points->getPointByRow(row);
            // The selection flag counts as well as the pointer: a point that holds the device but
            // has it deselected is left out, so rebinding does not switch it on.
            if (point && point->isDeviceSelected && point->deviceItem &&
                point->deviceItem->uuid == existing->uuid)
                bound.append(point);
        }
        // Sorting by UUID makes the order of rebinding independent of the rows in the points
        // model.
        std::sort(bound.begin(), bound.end(),
                  [](const points_item* a, const points_item* b) { return a->uuid < b->uuid; });
    } else {
        // Drops a UUID the caller may have sent along, for example from a copied device, so a new
        // device does not take over the identity of another. The reply reads the UUID from the
        // finished item.
        record.remove(QLatin1String("uuid"));
    }

    beginChange();
    auto* device = new devices_item(record, nullptr);
    // The model replaces by index, so the row is found from the old item's position in the list.
    if (existing)
        devices->replace(devices->index(int(devices->items().indexOf(existing)), 0), device);
    else
        devices->append(device);
    // The bound points still hold the old item, which is about to be released. They must be moved
    // to the new one before that, or their pointers would dangle. The flag is set again after
    // setDeviceItem(), so each point ends up selected as it was.
    for (points_item* point : std::as_const(bound)) {
        point->setDeviceItem(device);
        point->isDeviceSelected = true;
    }
    endChange();
    // The model hands the displaced device back; it is released once this turn is over.
    if (existing)
        existing->deleteLater();
    return response(true, QString(), {{QStringLiteral("uuid"), uuidText(device->uuid)}});
}
