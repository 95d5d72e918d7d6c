// Route navigation: the route choices of a device, the route built from one
// of them, stepping through its points, and the route remembered in the
// measurement preferences and re-applied when the project opens again.

#include "vovezero/recorder/recorder_controller.h"

#include <kvrd/data/customTypes.h>
#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/recordModels/records_model.h>
#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_signals_item.h>
#include <kvrd/data/signalModels/devices_signals_model.h>
#include <kvrd/data/signalModels/tacho_options.h>

#include <QStandardItem>

using kvrd::data::mainModel::main_model_item;
using kvrd::data::pointModels::points_item;
using kvrd::data::signalModels::devices_item;

namespace {

// Key in the measurement preferences of one nested map, holding mode, deviceUuid, choiceKey,
// pointUuid and nodeUuid. configureRoute writes the first three, rememberRoute the last two,
// restoreRoute reads all five.
const QString routeKey = QStringLiteral("route");

// A point belongs to a device route only if its device is ticked and it refers to this very device
// object: the comparison is by pointer, not by UUID. Null arguments give false, so callers may
// pass a failed lookup straight in.
bool qualifies(const points_item* point, const devices_item* device)
{
    return point && device && point->getIsDeviceSelected() && point->deviceItem == device;
}

// UUIDs are compared as text in entries, keys and preferences, so they must all be written in this
// one form, without braces.
QString plainUuid(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces);
}

// The points of the model in its label order.
QList<points_item*> labelOrder(const kvrd::data::pointModels::points_model* points)
{
    QList<points_item*> list;
    for (int row = 0; points && row < points->rowCount(); ++row) {
        if (points_item* point = points->getPointByRow(row))
            list.append(point);
    }
    return list;
}

// The UUID text of the nearest enclosing object of a node, empty when none.
QString objectOf(const main_model_item* node)
{
    // The walk starts at the parent, so a node that is itself an object reports the object around
    // it, not its own UUID.
    for (const QStandardItem* item = static_cast<const QStandardItem*>(node)->parent(); item;
         item = item->parent()) {
        const auto* ancestor = dynamic_cast<const main_model_item*>(item);
        if (ancestor && ancestor->nodeType == kvrd::customTypes::object)
            return plainUuid(ancestor->uuid);
    }
    return {};
}

// Every node in pre-order, the first of each (UUID, object) pair kept.
void indexNodes(QStandardItem* item, QHash<QString, main_model_item*>& nodes)
{
    for (int row = 0; item && row < item->rowCount(); ++row) {
        // A child that is not a main_model_item is skipped together with everything below it;
        // findNode follows the same rule.
        auto* child = dynamic_cast<main_model_item*>(item->child(row, 0));
        if (!child)
            continue;
        // relinkRouteNodes builds the same "node|object" text for its lookup, so both must change
        // together. A node outside any object gets a key that ends in the bar.
        const QString key = plainUuid(child->uuid) + u'|' + objectOf(child);
        if (!nodes.contains(key))
            nodes.insert(key, child);
        indexNodes(child, nodes);
    }
}

} // namespace

QVariantMap RecorderController::currentPoint() const
{
    // The index is -1 while no point is current, which gives an empty map. Otherwise the map is
    // built afresh from m_route, not taken from m_routePoints.
    if (m_currentIndex < 0 || m_currentIndex >= m_route.size())
        return {};
    return pointMap(m_route.at(m_currentIndex), m_currentIndex);
}

main_model_item* RecorderController::entryNode(const RouteEntry& entry) const
{
    // A persistent index turns invalid when its row is removed, so a deleted node ends here as
    // null instead of a dangling pointer.
    if (!m_project || !m_project->mainModel || !entry.node.isValid())
        return nullptr;
    return dynamic_cast<main_model_item*>(m_project->mainModel->itemFromIndex(entry.node));
}

QVariantMap RecorderController::pointMap(const RouteEntry& entry, int index) const
{
    // Without its point an entry has nothing to show and yields an empty map. rebuildRoutePoints
    // still appends that map, so list positions keep matching m_route.
    const points_item* point = pointByUuid(entry.pointUuid);
    if (!point)
        return {};
    // The names as the tree has them now, so that a rename shows at once;
    // each falls back in turn while empty: the text captured with the entry
    // (a node deleted since), the node found by the entry's UUID, the
    // point's label.
    main_model_item* node = entryNode(entry);
    QString name = node ? node->data(Qt::DisplayRole).toString() : QString();
    if (name.isEmpty())
        name = entry.label;
    main_model_item* found = nullptr;
    // Searching the tree by UUID walks it node by node, so it is put off until both the linked
    // node and the captured text have failed. A hit is kept and serves the name and the path
    // alike.
    const auto foundNow = [&] {
        if (!found)
            found = nodeByUuid(entry.nodeUuid);
        return found;
    };
    if (name.isEmpty() && !node && foundNow())
        name = foundNow()->data(Qt::DisplayRole).toString();
    if (name.isEmpty())
        name = point->label;
    QString path = node ? nodePath(node) : QString();
    if (path.isEmpty())
        path = entry.path;
    if (path.isEmpty() && !node && foundNow())
        path = nodePath(foundNow());
    if (path.isEmpty())
        path = point->label;
    const devices_item* device = point->deviceItem;
    QVariantList channels;
    if (device && device->signalsModel && point->channelsToWrite) {
        const auto& items = device->signalsModel->items();
        // channelsToWrite holds positions in the signals list, not port numbers. Positions the
        // device no longer has are skipped: with 4 signals, a stored 6 is left out, so
        // channelCount can be smaller than the stored selection.
        for (int channelIndex : std::as_const(*point->channelsToWrite)) {
            if (channelIndex < 0 || channelIndex >= items.size() || !items.at(channelIndex))
                continue;
            const auto* channel = items.at(channelIndex);
            channels.append(QVariantMap{{QStringLiteral("index"), channelIndex},
                                        {QStringLiteral("port"), channel->portNumber},
                                        {QStringLiteral("name"), channel->name},
                                        {QStringLiteral("unit"), channel->units}});
        }
    }
    return QVariantMap{
        {QStringLiteral("index"), index},
        {QStringLiteral("uuid"), entry.pointUuid},
        {QStringLiteral("nodeUuid"), entry.nodeUuid},
        {QStringLiteral("name"), name},
        {QStringLiteral("label"), point->label},
        {QStringLiteral("path"), path},
        {QStringLiteral("deviceUuid"), device ? plainUuid(device->uuid) : QString()},
        {QStringLiteral("device"), device ? device->alias : QString()},
        {QStringLiteral("duration"), point->defaultRecordTime},
        {QStringLiteral("stopByScript"), point->stopRecorderFromScript},
        {QStringLiteral("runVovezero"), point->runAnalizer},
        {QStringLiteral("scriptName"), point->analizerScriptName},
        {QStringLiteral("recordCount"), point->recordsModel ? point->recordsModel->rowCount() : 0},
        {QStringLiteral("recorded"), entry.recorded},
        {QStringLiteral("channels"), channels},
        {QStringLiteral("channelCount"), qint64(channels.size())},
        {QStringLiteral("tacho"),
         point->tachoOptions ? point->tachoOptions->toJson().toVariantMap() : QVariantMap()},
    };
}

QString RecorderController::mobileRouteRefusal()
{
    return tr("Мобильное устройство используется через обмен записями. Для онлайн-измерений "
              "выберите АЦП или Rivulet.");
}

// Builds the list offered for one mode. Each key is what configureRoute expects as choiceKey for
// that mode: the starter's UUID, the point's UUID or, for "device" and "empty", the device UUID.
// An unknown mode gives an empty list.
QVariantList RecorderController::routeChoices(const QString& mode, const QString& deviceUuid) const
{
    devices_item* device = deviceByUuid(deviceUuid);
    if (!m_project || !device)
        return {};
    QVariantList choices;
    auto* points = m_project->pointsModel;
    if (mode == QLatin1String("tree")) {
        if (!m_project->mainModel)
            return {};
        for (main_model_item* starter : m_project->mainModel->getAllRouteStarters()) {
            QList<main_model_item*> items;
            // The items are collected for this device only, so a starter whose branch has nothing
            // for it is not offered.
            starter->getRouteItems(&items, points, device);
            if (items.isEmpty())
                continue;
            const qint64 count = items.size();
            choices.append(QVariantMap{
                {QStringLiteral("key"), plainUuid(starter->uuid)},
                {QStringLiteral("text"), tr("%1 · %2 точек").arg(nodePath(starter)).arg(count)},
                {QStringLiteral("count"), count},
            });
        }
    } else if (mode == QLatin1String("device")) {
        int count = 0;
        // Counts with the same test configureRoute uses to build the route, so the number shown is
        // the number of points that qualify for it.
        for (const points_item* point : labelOrder(points))
            count += qualifies(point, device) ? 1 : 0;
        if (count > 0)
            choices.append(QVariantMap{
                {QStringLiteral("key"), deviceUuid},
                {QStringLiteral("text"), tr("Все точки устройства · %1").arg(count)},
                {QStringLiteral("count"), count},
            });
    } else if (mode == QLatin1String("point")) {
        for (const points_item* point : labelOrder(points)) {
            if (qualifies(point, device))
                choices.append(QVariantMap{
                    {QStringLiteral("key"), plainUuid(point->uuid)},
                    {QStringLiteral("text"), point->label},
                    {QStringLiteral("count"), 1},
                });
        }
    } else if (mode == QLatin1String("empty")) {
        // Offered even when the device has no points, since this choice only selects the device;
        // configureRoute accepts an empty route in this mode alone.
        choices.append(QVariantMap{
            {QStringLiteral("key"), deviceUuid},
            {QStringLiteral("text"), tr("Без маршрута – просмотр сигналов")},
            {QStringLiteral("count"), 0},
        });
    }
    return choices;
}

// Appends the entry of (point, node) unless the route already holds the
// point under the same object.
static void addRouteEntry(QList<RecorderController::RouteEntry>& route, const points_item* point,
                          main_model_item* node, QString (*pathOf)(main_model_item*))
{
    if (!point)
        return;
    RecorderController::RouteEntry entry;
    entry.pointUuid = plainUuid(point->uuid);
    // The label and path are captured now as a fallback for pointMap, to be used once the node is
    // gone. The persistent index follows the node while rows move around it.
    if (node) {
        entry.nodeUuid = plainUuid(node->uuid);
        entry.objectUuid = objectOf(node);
        entry.label = node->data(Qt::DisplayRole).toString();
        entry.path = pathOf(node);
        entry.node = QPersistentModelIndex(node->index());
    } else {
        // A point without a tree node stands in for its own node: both UUIDs are equal and the
        // object stays empty.
        entry.nodeUuid = entry.pointUuid;
        entry.label = point->label;
        entry.path = point->label;
    }
    // The same point may appear once per object. Met under objects A and B it gives two entries;
    // met twice under A, only the first is kept.
    for (const RecorderController::RouteEntry& held : std::as_const(route)) {
        if (held.pointUuid == entry.pointUuid && held.objectUuid == entry.objectUuid)
            return;
    }
    route.append(std::move(entry));
}

// Checks everything and builds the route in a local list before touching the current one, so a
// refusal leaves the earlier route, index and remembered choice as they were. Returns true once
// the new route is in place and its listeners are told.
bool RecorderController::configureRoute(const QString& mode, const QString& deviceUuid,
                                        const QString& choiceKey)
{
    const auto refuse = [this](const QString& text) {
        setError(text);
        return false;
    };
    if (!m_project)
        return refuse(tr("Нет открытого проекта."));
    // A running connection, recording, diagnostic or runner must not have the route or device
    // changed under it; setCurrentIndex refuses on the same four conditions.
    if (m_recording || m_connecting || m_diagnosticRunning || runnerRunning())
        return refuse(tr("Дождитесь завершения подключения, записи или диагностики."));
    devices_item* device = deviceByUuid(deviceUuid);
    if (!device)
        return refuse(tr("Выберите устройство."));
    if (device->isMobile)
        return refuse(mobileRouteRefusal());
    // Only a change of device is refused while one is held; another route on the same device may
    // be chosen without disconnecting.
    if (hasDevice() && m_selectedDeviceUuid != deviceUuid)
        return refuse(tr("Перед сменой устройства отключите текущее устройство."));

    auto* points = m_project->pointsModel;
    QList<RouteEntry> route;
    if (mode == QLatin1String("tree")) {
        // The key must name a node that is still marked as a route start; a remembered choice can
        // fail here after the tree was edited.
        main_model_item* starter = nodeByUuid(choiceKey);
        if (!starter || !starter->isRouteStarter)
            return refuse(tr("Выберите начало маршрута."));
        QList<main_model_item*> items;
        starter->getRouteItems(&items, points, device);
        // Tree nodes and points are matched by UUID: a node stands for the point with the same
        // UUID. An item without such a point adds nothing.
        for (main_model_item* item : std::as_const(items))
            addRouteEntry(route, points ? points->getPointByUuid(item->uuid) : nullptr, item, &nodePath);
    } else if (mode == QLatin1String("device")) {
        for (const points_item* point : labelOrder(points)) {
            // The node is looked up by the point's UUID and the first match in pre-order wins, so
            // a point placed under several objects gets one entry here, unlike in "tree" mode.
            if (qualifies(point, device))
                addRouteEntry(route, point, nodeByUuid(plainUuid(point->uuid)), &nodePath);
        }
    } else if (mode == QLatin1String("point")) {
        const points_item* point = pointByUuid(choiceKey);
        // The test also covers a key that matches no point; the route then stays empty and is
        // refused below.
        if (qualifies(point, device))
            addRouteEntry(route, point, nodeByUuid(choiceKey), &nodePath);
    } else if (mode != QLatin1String("empty")) {
        return refuse(tr("Неизвестный режим маршрута."));
    }
    if (mode != QLatin1String("empty") && route.isEmpty())
        return refuse(tr("В выбранном маршруте нет точек этого устройства."));

    m_selectedDeviceUuid = deviceUuid;
    m_route = std::move(route);
    // -1 marks "no current point"; any filled route starts at its first point.
    m_currentIndex = m_route.isEmpty() ? -1 : 0;
    // Replaces the whole remembered map, which drops the point and node of the earlier route.
    // rememberRoute then adds those of the new one, so it must run after this insert and after the
    // index is set.
    m_measurementPreferences.insert(routeKey, QVariantMap{{QStringLiteral("mode"), mode},
                                                          {QStringLiteral("deviceUuid"), deviceUuid},
                                                          {QStringLiteral("choiceKey"), choiceKey}});
    rememberRoute();
    m_errorMessage.clear();
    setStatus(m_route.isEmpty() ? tr("Устройство выбрано. Можно подключиться для просмотра сигналов.")
                                : tr("Маршрут подготовлен: %1 точек.").arg(m_route.size()));
    // Relinks the nodes and announces the route before the channels and live data, which depend on
    // the current point, are brought up to date.
    rebuildRoutePoints();
    updateChannels();
    supersedeLiveTick();
    updateLiveData();
    return true;
}

// Makes another point of the route current and remembers it. Returns false when busy or out of
// range, leaving the current point unchanged.
bool RecorderController::setCurrentIndex(int index)
{
    if (m_recording || m_connecting || m_diagnosticRunning || runnerRunning())
        return false;
    if (index < 0 || index >= m_route.size())
        return false;
    // Choosing the current point again succeeds without saving or signalling anything.
    if (index == m_currentIndex)
        return true;
    m_currentIndex = index;
    rememberRoute();
    m_errorMessage.clear();
    updateChannels();
    emit routeChanged();
    supersedeLiveTick();
    updateLiveData();
    return true;
}

bool RecorderController::previousPoint()
{
    // Stepping relies on the range check in setCurrentIndex: from the first point this asks for -1
    // and is refused, so there is no wrap-around.
    return setCurrentIndex(m_currentIndex - 1);
}

bool RecorderController::nextPoint()
{
    // With 3 points, index 2 asks for 3 and is refused. An empty route, at -1, asks for 0 and is
    // refused as well.
    return setCurrentIndex(m_currentIndex + 1);
}

void RecorderController::rebuildRoutePoints()
{
    // Relinking comes first because pointMap prefers the linked node; otherwise entries that lost
    // their node would show the captured text although the node is back in the tree.
    relinkRouteNodes();
    QVariantList points;
    points.reserve(m_route.size());
    for (qsizetype i = 0; i < m_route.size(); ++i)
        points.append(pointMap(m_route.at(i), int(i)));
    m_routePoints = std::move(points);
    emit routeChanged();
}

// Drops the route and the selected device but leaves the remembered choice in the preferences, so
// restoreRoute can still bring it back.
void RecorderController::clearRoute()
{
    m_route.clear();
    m_routePoints.clear();
    m_currentIndex = -1;
    m_selectedDeviceUuid.clear();
    updateChannels();
    emit routeChanged();
}

void RecorderController::rememberRoute()
{
    if (!m_project)
        return;
    // The stored map is read, extended and put back, so the mode, device and choice saved by
    // configureRoute survive a step to another point.
    QVariantMap route = m_measurementPreferences.value(routeKey).toMap();
    const QVariantMap current = currentPoint();
    // Without a current point both values are written as empty strings, which overwrites any older
    // position.
    route.insert(QStringLiteral("pointUuid"), current.value(QStringLiteral("uuid")).toString());
    route.insert(QStringLiteral("nodeUuid"), current.value(QStringLiteral("nodeUuid")).toString());
    m_measurementPreferences.insert(routeKey, route);
    saveMeasurementPreferences();
}

void RecorderController::restoreRoute()
{
    // This copy must be taken before configureRoute runs, because that call stores the first point
    // of the route as the remembered one.
    const QVariantMap route = m_measurementPreferences.value(routeKey).toMap();
    if (!m_project || route.isEmpty())
        return;
    m_restoringRoute = true;
    if (!configureRoute(route.value(QStringLiteral("mode")).toString(),
                        route.value(QStringLiteral("deviceUuid")).toString(),
                        route.value(QStringLiteral("choiceKey")).toString())) {
        setStatus(tr("Сохранённый маршрут недоступен. Выберите источник и маршрут заново."));
    } else {
        const QString pointUuid = route.value(QStringLiteral("pointUuid")).toString();
        const QString nodeUuid = route.value(QStringLiteral("nodeUuid")).toString();
        for (qsizetype i = 0; i < m_route.size(); ++i) {
            // Both UUIDs must match, since one point can be in the route under different nodes. If
            // no entry matches, the route stays at its first point.
            if (m_route.at(i).pointUuid == pointUuid && m_route.at(i).nodeUuid == nodeUuid) {
                // Also writes the restored point back to the preferences, where configureRoute has
                // just put the first one.
                setCurrentIndex(int(i));
                break;
            }
        }
    }
    m_restoringRoute = false;
    emit preferencesChanged();
    emit stateChanged();
}

main_model_item* RecorderController::nodeByUuid(const QString& text) const
{
    if (!m_project || !m_project->mainModel)
        return nullptr;
    // Text that is no UUID parses to a null one, which findNode answers with null.
    return findNode(m_project->mainModel->invisibleRootItem(), QUuid::fromString(text));
}

points_item* RecorderController::pointByUuid(const QString& text) const
{
    if (!m_project || !m_project->pointsModel)
        return nullptr;
    return m_project->pointsModel->getPointByUuid(text);
}

main_model_item* RecorderController::findNode(QStandardItem* item, const QUuid& uuid)
{
    // A null UUID is turned away, as it would otherwise match the first node that has no UUID set.
    if (!item || uuid.isNull())
        return nullptr;
    for (int row = 0; row < item->rowCount(); ++row) {
        auto* child = dynamic_cast<main_model_item*>(item->child(row, 0));
        if (!child)
            continue;
        // A node is tested before its children and its subtree before the next row, so with
        // repeated UUIDs the first in pre-order is returned. The item passed in is not tested
        // itself.
        if (child->uuid == uuid)
            return child;
        if (main_model_item* found = findNode(child, uuid))
            return found;
    }
    return nullptr;
}

// Finds the nodes again for entries whose persistent index has become invalid, for example after
// rows were removed and inserted anew. Entries with a valid link are left alone.
void RecorderController::relinkRouteNodes()
{
    if (!m_project || !m_project->mainModel)
        return;
    QHash<QString, main_model_item*> nodes;
    bool indexed = false;
    for (RouteEntry& entry : m_route) {
        if (entry.node.isValid())
            continue;
        // The index is built at most once per call, and only if some entry needs it; a fully
        // linked route costs no walk through the tree.
        if (!indexed) {
            indexNodes(m_project->mainModel->invisibleRootItem(), nodes);
            indexed = true;
        }
        // The object is part of the key so that an entry returns to the node under its own object,
        // not to a namesake under another. A miss gives null and the entry stays unlinked.
        if (main_model_item* node = nodes.value(entry.nodeUuid + u'|' + entry.objectUuid))
            entry.node = QPersistentModelIndex(node->index());
    }
}

QString RecorderController::nodePath(main_model_item* node)
{
    QStringList parts;
    // Climbs from the node to its top-level ancestor, putting each name in front: a node C inside
    // B inside A gives "A / B / C". A null node gives an empty string.
    for (QStandardItem* item = node; item; item = item->parent())
        parts.prepend(item->data(Qt::DisplayRole).toString());
    return parts.join(QStringLiteral(" / "));
}
