// ProjectEditor's structure edits: removal after a recovery copy, copies of
// points, devices and branches, paste and move of tree nodes under the
// containment rules, points placed on objects and one device bound to many
// points. Each success runs exactly one change protocol; every refusal comes
// before it.
//
// Containment: groups and objects stand at the root or under a group, point
// nodes under an object, a point at most once per object.
#include "vovezero/editor/project_editor.h"

#include "editor/project_editor_nodes.h"

#include "vovezero/session/project_host.h"
#include "vovezero/session/project_maintenance.h"

#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_model.h>

#include <QJsonArray>
#include <QSet>

#include <algorithm>

using namespace vovezero::editor;
using kvrd::data::mainModel::main_model_item;
using kvrd::data::pointModels::points_item;
using kvrd::data::signalModels::devices_item;
namespace types = kvrd::customTypes;

namespace {

const QString nodeMissingText = QStringLiteral("Элемент структуры не найден.");
const QString pointMissingText = QStringLiteral("Точка не найдена.");
const QString deviceMissingText = QStringLiteral("Устройство не найдено.");

QVariantMap failure(const QString& error)
{
    return response(false, error);
}

// The parent item of a node: its parent node, or the invisible root for a top-level node.
QStandardItem* parentItem(main_model_item* node, QStandardItem* root)
{
    QStandardItem* parent = node->QStandardItem::parent();
    return parent ? parent : root;
}

// Whether `target` is `node` or lies below it.
bool isWithin(const QStandardItem* target, const QStandardItem* node)
{
    for (const QStandardItem* it = target; it; it = it->parent()) {
        if (it == node)
            return true;
    }
    return false;
}

// Whether a child of `object` other than `except` is a point node of that UUID.
bool holdsPoint(const main_model_item* object, const QUuid& uuid, const main_model_item* except = nullptr)
{
    for (int row = 0; row < object->rowCount(); ++row) {
        const main_model_item* child = object->childNode(row);
        if (child && child != except && child->nodeType == types::point && child->uuid == uuid)
            return true;
    }
    return false;
}

// Why `node` may not stand under `target` (null: the root); empty when it may.
QString moveRefusal(const main_model_item* node, const main_model_item* target)
{
    switch (node->nodeType) {
    case types::point:
        if (!target || target->nodeType != types::object)
            return QStringLiteral("Точку можно поместить только в объект.");
        if (holdsPoint(target, node->uuid, node))
            return QStringLiteral("Эта точка уже есть в целевом объекте.");
        return {};
    case types::object:
        if (target && target->nodeType != types::group)
            return QStringLiteral("Объект можно поместить только в корень или группу.");
        return {};
    case types::group:
        break;
    }
    if (target && target->nodeType != types::group)
        return QStringLiteral("Группу можно поместить только в корень или другую группу.");
    return {};
}

// Copies a group or object with fresh identities, its name with the copy
// suffix, as the last child of `destination`; one change protocol.
QVariantMap copyBranch(ProjectEditor* editor, kvrd::data::project* project, const main_model_item* source,
                       QStandardItem* destination)
{
    // The record is taken first, so a branch may go into one of its own descendants.
    QJsonObject record = source->itemToJson();
    editor->beginChange();
    QHash<QUuid, QUuid> uuidMap;
    renewCopyIdentities(project, record, uuidMap);
    record.insert(QLatin1String("name"), source->text() + copySuffix());
    auto* copy = new main_model_item(record, project->localStorage, project->pointsModel);
    destination->appendRow(copy);
    editor->endChange();
    return response(true, QString(), {{QStringLiteral("key"), pathOf(copy)}});
}

} // namespace

QVariantMap ProjectEditor::remove(const QString& kind, const QString& key)
{
    if (const QString refusal = editable(); !refusal.isEmpty())
        return failure(refusal);
    // The copy comes before the request is read: removal cannot be undone here.
    ProjectMaintenance* maintenance = m_maintenance;
    if (!maintenance->protect(QStringLiteral("Перед удалением элемента"), false))
        return failure(maintenance->message());

    kvrd::data::project* project = m_session->project();
    if (kind == QLatin1String("node")) {
        QStandardItem* root = project->mainModel->invisibleRootItem();
        main_model_item* node = nodeAt(root, key);
        if (!node)
            return failure(nodeMissingText);
        beginChange();
        // takeRow hands the branch back; it is no one's then.
        qDeleteAll(parentItem(node, root)->takeRow(node->row()));
        endChange();
        return response(true, QString());
    }
    if (kind == QLatin1String("point")) {
        auto* points = project->pointsModel;
        points_item* point = points->getPointByUuid(key);
        if (!point)
            return failure(pointMissingText);
        beginChange();
        removePointOccurrences(project->mainModel->invisibleRootItem(), point->uuid);
        points->deletePoint(points->getPointRowByUuid(point->uuid));
        endChange();
        // The model hands the point back; it is released once this turn is over.
        point->deleteLater();
        return response(true, QString());
    }
    if (kind == QLatin1String("device")) {
        auto* devices = project->devicesModel;
        devices_item* device = devices->getItemByUuid(QUuid::fromString(key));
        if (!device)
            return failure(deviceMissingText);
        beginChange();
        // The removal signal unbinds the device's points.
        devices->removeAt(int(devices->items().indexOf(device)));
        endChange();
        device->deleteLater();
        return response(true, QString());
    }
    return failure(QStringLiteral("Неизвестный тип удаления."));
}

QVariantMap ProjectEditor::clone(const QString& kind, const QString& key)
{
    if (const QString refusal = editable(); !refusal.isEmpty())
        return failure(refusal);
    kvrd::data::project* project = m_session->project();
    if (kind == QLatin1String("point")) {
        const points_item* source = project->pointsModel->getPointByUuid(key);
        if (!source)
            return failure(pointMissingText);
        const QJsonObject record = pointCopyRecord(project->pointsModel, source);
        beginChange();
        const QUuid uuid = addPoint(project, record)->uuid;
        endChange();
        return response(true, QString(), {{QStringLiteral("uuid"), uuidText(uuid)}});
    }
    if (kind == QLatin1String("device")) {
        const devices_item* source = project->devicesModel->getItemByUuid(QUuid::fromString(key));
        if (!source)
            return failure(deviceMissingText);
        QJsonObject record = source->itemToJson();
        record.remove(QLatin1String("uuid"));
        record.insert(QLatin1String("alias"), source->alias + copySuffix());
        beginChange();
        auto* device = new devices_item(record, nullptr);
        project->devicesModel->append(device);
        endChange();
        return response(true, QString(), {{QStringLiteral("uuid"), uuidText(device->uuid)}});
    }
    if (kind == QLatin1String("node")) {
        QStandardItem* root = project->mainModel->invisibleRootItem();
        main_model_item* source = nodeAt(root, key);
        if (!source)
            return failure(nodeMissingText);
        if (source->nodeType == types::point)
            return failure(
                QStringLiteral("Точку структуры можно удалить или добавить повторно из списка точек."));
        return copyBranch(this, project, source, parentItem(source, root));
    }
    return failure(QStringLiteral("Неизвестный тип клонирования."));
}

QVariantMap ProjectEditor::pasteNode(const QString& sourceKey, const QString& parentKey)
{
    if (const QString refusal = editable(); !refusal.isEmpty())
        return failure(refusal);
    kvrd::data::project* project = m_session->project();
    QStandardItem* root = project->mainModel->invisibleRootItem();
    main_model_item* source = nodeAt(root, sourceKey);
    if (!source)
        source = nodeByUuid(root, QUuid::fromString(sourceKey));
    if (!source)
        return failure(QStringLiteral("Скопированный элемент больше не найден."));
    // A key that names no node leaves the root as the parent.
    main_model_item* parent = parentKey.isEmpty() ? nullptr : nodeAt(root, parentKey);

    if (source->nodeType == types::point) {
        if (!parent || parent->nodeType != types::object)
            return failure(QStringLiteral("Точку можно вставить только в объект."));
        const points_item* point = project->pointsModel->getPointByUuid(source->uuid);
        if (!point)
            return failure(QStringLiteral("Исходная точка не найдена."));
        const QJsonObject pointRecord = pointCopyRecord(project->pointsModel, point);
        QJsonObject nodeRecord = source->itemToJson();
        nodeRecord.insert(QLatin1String("uuid"), pointRecord.value(QLatin1String("uuid")));
        nodeRecord.insert(QLatin1String("name"), pointRecord.value(QLatin1String("label")));
        nodeRecord.insert(QLatin1String("items"), QJsonArray());
        beginChange();
        const QUuid uuid = addPoint(project, pointRecord)->uuid;
        auto* node = new main_model_item(nodeRecord, project->localStorage, project->pointsModel);
        parent->appendRow(node);
        endChange();
        return response(true, QString(),
                        {{QStringLiteral("key"), pathOf(node)}, {QStringLiteral("uuid"), uuidText(uuid)}});
    }
    if (parent && parent->nodeType != types::group)
        return failure(QStringLiteral("Группу или объект можно вставить только в корень или группу."));
    return copyBranch(this, project, source, parent ? static_cast<QStandardItem*>(parent) : root);
}

QVariantMap ProjectEditor::moveNode(const QString& key, const QString& parentKey, int row)
{
    if (const QString refusal = editable(); !refusal.isEmpty())
        return failure(refusal);
    QStandardItem* root = m_session->project()->mainModel->invisibleRootItem();
    main_model_item* node = nodeAt(root, key);
    if (!node)
        return failure(QStringLiteral("Перемещаемый элемент не найден."));
    // A key that names no node counts as the root.
    main_model_item* target = parentKey.isEmpty() ? nullptr : nodeAt(root, parentKey);
    if (target && isWithin(target, node))
        return failure(QStringLiteral("Нельзя переместить элемент внутрь самого себя."));
    if (const QString refusal = moveRefusal(node, target); !refusal.isEmpty())
        return failure(refusal);

    beginChange();
    // The row goes out and back in: the node keeps its object, UUID, children
    // and fields, which the route tree and the scheme pins refer to.
    const QList<QStandardItem*> taken = parentItem(node, root)->takeRow(node->row());
    QStandardItem* destination = target ? static_cast<QStandardItem*>(target) : root;
    const int count = destination->rowCount();
    destination->insertRow(row < 0 ? count : std::min(row, count), taken);
    endChange();
    return response(true, QString(), {{QStringLiteral("key"), pathOf(node)}});
}

QVariantMap ProjectEditor::attachPoint(const QString& parentKey, const QString& pointUuid)
{
    QVariantMap reply = attachPoints(parentKey, QVariantList{pointUuid});
    if (!reply.value(QStringLiteral("success")).toBool())
        return reply;
    const QVariantList keys = reply.value(QStringLiteral("keys")).toList();
    if (keys.isEmpty())
        return failure(QStringLiteral("Эта точка уже добавлена в выбранный объект."));
    reply.insert(QStringLiteral("key"), keys.first());
    return reply;
}

QVariantMap ProjectEditor::attachPoints(const QString& parentKey, const QVariantList& pointUuids)
{
    if (const QString refusal = editable(); !refusal.isEmpty())
        return failure(refusal);
    if (pointUuids.isEmpty())
        return failure(QStringLiteral("Выберите точки для добавления."));
    kvrd::data::project* project = m_session->project();
    main_model_item* object = nodeAt(project->mainModel->invisibleRootItem(), parentKey);
    if (!object || object->nodeType != types::object)
        return failure(QStringLiteral("Выберите объект оборудования."));

    QSet<QUuid> present;
    for (int row = 0; row < object->rowCount(); ++row) {
        if (const main_model_item* child = object->childNode(row); child && child->nodeType == types::point)
            present.insert(child->uuid);
    }
    QSet<QUuid> seen;
    QList<const points_item*> queue;
    int skipped = 0;
    for (const QVariant& entry : pointUuids) {
        const points_item* point = project->pointsModel->getPointByUuid(entry.toString());
        if (!point)
            return failure(QStringLiteral("Одна из выбранных точек не найдена."));
        if (seen.contains(point->uuid))
            continue;
        seen.insert(point->uuid);
        if (present.contains(point->uuid))
            ++skipped;
        else
            queue.append(point);
    }

    QList<main_model_item*> added;
    if (!queue.isEmpty()) {
        beginChange();
        for (const points_item* point : std::as_const(queue)) {
            auto* node = new main_model_item(point->label, types::point, project->localStorage);
            node->uuid = point->uuid;
            node->qmlScriptName = QStringLiteral("default_point.qml");
            node->setScriptNameByObjectType(object->objectType);
            object->appendRow(node);
            added.append(node);
        }
        endChange();
    }
    QVariantList keys;
    QVariantList uuids;
    for (const main_model_item* node : std::as_const(added)) {
        keys.append(pathOf(node));
        uuids.append(uuidText(node->uuid));
    }
    return response(true, QString(),
                    {{QStringLiteral("count"), int(added.size())},
                     {QStringLiteral("skipped"), skipped},
                     {QStringLiteral("keys"), keys},
                     {QStringLiteral("pointUuids"), uuids}});
}

QVariantMap ProjectEditor::assignDevice(const QVariantList& pointUuids, const QString& deviceUuid)
{
    if (const QString refusal = editable(); !refusal.isEmpty())
        return failure(refusal);
    if (pointUuids.isEmpty())
        return failure(QStringLiteral("Не выбраны точки."));
    kvrd::data::project* project = m_session->project();
    devices_item* device = project->devicesModel->getItemByUuid(QUuid::fromString(deviceUuid));
    if (!device)
        return failure(deviceMissingText);
    // Entries that name no point are passed over; a repeated one counts each time.
    QList<points_item*> found;
    for (const QVariant& entry : pointUuids) {
        if (points_item* point = project->pointsModel->getPointByUuid(entry.toString()))
            found.append(point);
    }
    if (found.isEmpty())
        return failure(QStringLiteral("Выбранные точки не найдены."));
    beginChange();
    // The channel selections stay: they are read against the new device's channels.
    for (points_item* point : std::as_const(found)) {
        point->setDeviceItem(device);
        point->isDeviceSelected = true;
    }
    endChange();
    return response(true, QString(), {{QStringLiteral("count"), int(found.size())}});
}
