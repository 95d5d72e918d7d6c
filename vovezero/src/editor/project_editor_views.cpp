#include "editor/project_editor_views.h"

#include "editor/project_editor_nodes.h"

#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/recordModels/records_model.h>
#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_signals_item.h>
#include <kvrd/data/signalModels/devices_signals_model.h>

#include <QSet>
#include <QStandardItem>

#include <algorithm>

namespace vovezero::editor {

using kvrd::data::mainModel::main_model_item;
using kvrd::data::pointModels::points_item;
using kvrd::data::pointModels::points_model;
using kvrd::data::signalModels::devices_item;

namespace {

const QString keyKey = QStringLiteral("key");
const QString parentKeyKey = QStringLiteral("parentKey");
const QString depthKey = QStringLiteral("depth");
const QString uuidKey = QStringLiteral("uuid");
const QString nameKey = QStringLiteral("name");
const QString commentKey = QStringLiteral("comment");
const QString isDeviceSelectedKey = QStringLiteral("isDeviceSelected");
const QString deviceUuidKey = QStringLiteral("deviceUuid");
const QString deviceAliasKey = QStringLiteral("deviceAlias");

// The device a point is bound to, or null when it is not.
const devices_item* boundDevice(const points_item* point)
{
    return point->getIsDeviceSelected() ? point->deviceItem : nullptr;
}

QVariantList previewChannels(const points_item* point, const devices_item* device)
{
    QVariantList list;
    if (!point->channelsToWrite || !device->signalsModel)
        return list;
    const auto& channels = device->signalsModel->items();
    for (const int index : std::as_const(*point->channelsToWrite)) {
        if (index < 0 || index >= channels.size())
            continue;
        const auto* channel = channels.at(index);
        const QString name =
            channel->name.isEmpty() ? QStringLiteral("Канал %1").arg(channel->portNumber + 1) : channel->name;
        list.append(QVariantMap{{QStringLiteral("index"), index},
                                {QStringLiteral("port"), channel->portNumber},
                                {QStringLiteral("unit"), channel->units},
                                {QStringLiteral("name"), name}});
    }
    return list;
}

} // namespace

QJsonObject nodeRecord(const main_model_item* node)
{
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
    const int rows = parent->rowCount();
    for (int row = 0; row < rows; ++row) {
        QStandardItem* child = parent->child(row, 0);
        const main_model_item* node = treeNode(child);
        if (!node)
            continue;
        const QString key = prefix.isEmpty() ? QString::number(row) : prefix + u'/' + QString::number(row);
        QVariantMap record = nodeRecord(node).toVariantMap();
        record.insert(keyKey, key);
        record.insert(parentKeyKey, prefix);
        record.insert(depthKey, depth);
        record.insert(uuidKey, uuidText(node->uuid));
        if (node->nodeType == kvrd::customTypes::point) {
            if (const points_item* point = points ? points->getPointByUuid(node->uuid) : nullptr) {
                const devices_item* device = boundDevice(point);
                record.insert(nameKey, point->label);
                record.insert(commentKey, point->comment);
                record.insert(isDeviceSelectedKey, device != nullptr);
                record.insert(deviceUuidKey, device ? uuidText(device->uuid) : QString());
                record.insert(deviceAliasKey, device ? device->alias : QString());
            }
        }
        list.append(record);
        appendNodes(child, key, depth + 1, points, list);
    }
}

QVariantMap pointMap(const points_item* point)
{
    QVariantMap map = point->itemToJson().toVariantMap();
    const devices_item* device = boundDevice(point);
    map.insert(uuidKey, uuidText(point->uuid));
    map.insert(isDeviceSelectedKey, device != nullptr);
    map.insert(deviceUuidKey, device ? uuidText(device->uuid) : QString());
    map.insert(deviceAliasKey, device ? device->alias : QString());
    map.insert(QStringLiteral("recordCount"), point->recordsModel ? point->recordsModel->rowCount() : 0);
    return map;
}

QVariantMap deviceMap(const devices_item* device)
{
    QVariantMap map = device->itemToJson().toVariantMap();
    map.insert(uuidKey, uuidText(device->uuid));
    return map;
}

QStringList deviceModelNames(QStringList supported, const QList<devices_item*>& devices)
{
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
    std::stable_sort(supported.begin(), supported.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return supported;
}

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
            look.insert(QStringLiteral("deviceSelected"), false);
            if (const points_item* point = points ? points->getPointByUuid(node->uuid) : nullptr) {
                look.insert(QStringLiteral("recordCount"),
                            point->recordsModel ? point->recordsModel->rowCount() : 0);
                const devices_item* device = boundDevice(point);
                look.insert(QStringLiteral("deviceSelected"), device != nullptr);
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
