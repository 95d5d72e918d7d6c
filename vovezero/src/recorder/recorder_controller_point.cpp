// The channels chosen for recording, the recording point made from the
// watched device, the current point's settings and its recordings.

#include "vovezero/diagnostics/diagnostic_runner.h"
#include "vovezero/recorder/recorder_controller.h"
#include "vovezero/session/project_host.h"

#include <kvr_hw/adc.h>
#include <kvrd/data/customTypes.h>
#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/recordModels/records_model.h>
#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_signals_item.h>
#include <kvrd/data/signalModels/devices_signals_model.h>
#include <kvrd/data/signalModels/tacho_options.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStandardItem>

#include <algorithm>
#include <cmath>

using kvrd::data::mainModel::main_model_item;
using kvrd::data::pointModels::points_item;
using kvrd::data::recordModels::records_item;
using kvrd::data::signalModels::devices_item;

namespace {

// One day, 24 × 3600 seconds.
constexpr int maximumPointSeconds = 86400;
constexpr int maximumRecordMaps = 10000;

// A QSet has no fixed order, so the set 3, 1, 2 is turned into 1, 2, 3 before it is stored and the
// same selection always gives the same list.
QList<int> ascending(const QSet<int>& set)
{
    QList<int> list(set.cbegin(), set.cend());
    std::sort(list.begin(), list.end());
    return list;
}

// A missing device or signals model counts as zero channels, which makes every "index < count"
// test fail without a separate null check.
int channelCountOf(const devices_item* device)
{
    return device && device->signalsModel ? int(device->signalsModel->items().size()) : 0;
}

bool isReadableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

} // namespace

// The selection has two sources. At a valid route position it is the index list stored in that
// point; otherwise it is the preview choice remembered for the watched device. Points store
// channel indexes while the preview stores port numbers, so the second case needs a translation.
QSet<int> RecorderController::selectedChannelIndexes() const
{
    if (m_currentIndex >= 0 && m_currentIndex < m_route.size()) {
        const points_item* point = pointByUuid(m_route.at(m_currentIndex).pointUuid);
        if (!point || !point->channelsToWrite)
            return {};
        return QSet<int>(point->channelsToWrite->cbegin(), point->channelsToWrite->cend());
    }
    const devices_item* item = deviceByUuid(m_selectedDeviceUuid);
    const auto ports = m_previewPorts.constFind(m_selectedDeviceUuid);
    if (!item || !item->signalsModel || ports == m_previewPorts.cend())
        return {};
    QSet<int> indexes;
    const auto& channels = item->signalsModel->items();
    // With channels on ports 4, 5 and 6 and a remembered port 6, the result is index 2. A
    // remembered port that no channel has is simply left out.
    for (int i = 0; i < channels.size(); ++i) {
        if (channels.at(i) && ports->contains(channels.at(i)->portNumber))
            indexes.insert(i);
    }
    return indexes;
}

// Counts only channels that are both selected and available, so the result can be smaller than the
// set from selectedChannelIndexes().
int RecorderController::selectedChannelCount() const
{
    int count = 0;
    for (const QVariant& value : m_availableChannels) {
        const QVariantMap channel = value.toMap();
        if (channel.value(QStringLiteral("selected")).toBool() &&
            channel.value(QStringLiteral("available")).toBool())
            ++count;
    }
    return count;
}

// Writes to the same place selectedChannelIndexes() reads from: the current point, or the preview
// ports when the route has no valid position. The given set replaces the whole selection.
void RecorderController::storeChannelSelection(const QSet<int>& indexes)
{
    // An unchanged selection ends here, so it neither marks the project as changed nor restarts
    // the live data.
    if (indexes == selectedChannelIndexes())
        return;
    if (m_currentIndex < 0 || m_currentIndex >= m_route.size()) {
        QSet<int> ports;
        if (const devices_item* device = deviceByUuid(m_selectedDeviceUuid); device && device->signalsModel) {
            const auto& channels = device->signalsModel->items();
            for (int index : indexes) {
                // Indexes outside the channel list and empty slots are dropped, since they have no
                // port number to remember.
                if (index >= 0 && index < channels.size() && channels.at(index))
                    ports.insert(channels.at(index)->portNumber);
            }
        }
        m_previewPorts.insert(m_selectedDeviceUuid, ports);
        saveMeasurementPreferences();
    } else {
        points_item* point = pointByUuid(m_route.at(m_currentIndex).pointUuid);
        if (!point)
            return;
        point->setChannelsToWrite(ascending(indexes));
        rebuildRoutePoints();
        markProjectChanged();
    }
    updateChannels();
    // While connected, the pending live tick is superseded and the data is updated at once for the
    // new selection. Without a connection no new data would replace the old curves, so they are
    // cleared instead.
    if (m_connected) {
        supersedeLiveTick();
        updateLiveData();
    } else if (!m_liveChannels.isEmpty()) {
        dropFrameJob();
        m_liveChannels.clear();
        emit liveChanged();
    }
}

// Returns false when the change is refused, and true when it is accepted, even if the channel
// already had that state.
bool RecorderController::setChannelSelected(int index, bool selected)
{
    if (m_recording || m_diagnosticRunning)
        return false;
    const devices_item* device = deviceByUuid(m_selectedDeviceUuid);
    if (!device || index < 0 || index >= channelCountOf(device))
        return false;
    // Switching a channel on while connected requires its port to exist on the driver; an empty
    // slot gets port -1 and is refused. Switching off skips this test, so a channel the driver
    // lacks can still be deselected.
    if (selected && m_connected) {
        const auto* channel = device->signalsModel->items().at(index);
        const kvr::hw::adc* driver = testDriver();
        const int port = channel ? channel->portNumber : -1;
        if (!driver || port < 0 || port >= driver->channel_count())
            return false;
    }
    QSet<int> indexes = selectedChannelIndexes();
    if (selected)
        indexes.insert(index);
    else
        indexes.remove(index);
    storeChannelSelection(indexes);
    return true;
}

// Replaces the selection rather than adding to it: true takes exactly the available channels,
// false stores an empty set.
void RecorderController::selectAllChannels(bool selected)
{
    if (m_recording || m_diagnosticRunning)
        return;
    QSet<int> indexes;
    if (selected) {
        for (const QVariant& value : std::as_const(m_availableChannels)) {
            const QVariantMap channel = value.toMap();
            if (channel.value(QStringLiteral("available")).toBool())
                indexes.insert(channel.value(QStringLiteral("index")).toInt());
        }
    }
    storeChannelSelection(indexes);
}

// All checks come before the first change, so a refused call leaves the points and the tree
// untouched. On success the new point is in the points model, has a node in the tree, and becomes
// the route.
bool RecorderController::createRecordingPoint(const QString& name)
{
    if (!m_project || !m_connected || m_recording || m_diagnosticRunning || runnerRunning())
        return false;
    devices_item* device = deviceByUuid(m_selectedDeviceUuid);
    // The watched device left the project: nothing to attach a point to.
    if (!device || !m_project->pointsModel || !m_project->mainModel)
        return false;
    // The trimmed name is what gets compared and stored, so " A " collides with an existing "A".
    // The comparison is case-sensitive, so "a" would still be accepted.
    const QString label = name.trimmed();
    if (label.isEmpty() || selectedChannelCount() == 0) {
        setError(tr("Введите название точки и выберите хотя бы один канал."));
        return false;
    }
    auto* points = m_project->pointsModel;
    for (int row = 0; row < points->rowCount(); ++row) {
        const points_item* point = points->getPointByRow(row);
        if (point && point->label == label) {
            setError(tr("Точка с таким названием уже существует."));
            return false;
        }
    }

    // Has to be read before configureRoute() below: until then the selection is still the one the
    // user made, and afterwards it would come from the new point.
    QJsonArray channels;
    for (int index : ascending(selectedChannelIndexes()))
        channels.append(index);
    const QUuid uuid = QUuid::createUuid();
    const QJsonObject document{
        {QStringLiteral("uuid"), uuid.toString()},
        {QStringLiteral("label"), label},
        {QStringLiteral("isDeviceSelected"), true},
        {QStringLiteral("deviceUuid"), device->uuid.toString()},
        {QStringLiteral("channelsToWrite"), channels},
        {QStringLiteral("defaultRecordTime"), 10},
    };
    auto* point = new points_item(m_project->projectDir, document, m_project->devicesModel,
                                  m_project->localStorage, nullptr);
    points->addPoint(point);

    auto* tree = m_project->mainModel;
    main_model_item* object = nullptr;
    QStandardItem* root = tree->invisibleRootItem();
    // The point's node goes under a top-level object named after the device alias. The first match
    // is used, and one is created only when none exists, so further points of the same device
    // gather under the same object.
    for (int row = 0; row < root->rowCount(); ++row) {
        auto* node = dynamic_cast<main_model_item*>(root->child(row, 0));
        if (node && node->nodeType == kvrd::customTypes::object &&
            node->data(Qt::DisplayRole).toString() == device->alias) {
            object = node;
            break;
        }
    }
    if (!object) {
        object = new main_model_item(device->alias, kvrd::customTypes::object, m_project->localStorage);
        root->appendRow(object);
    }
    auto* node = new main_model_item(label, kvrd::customTypes::point, m_project->localStorage);
    // The shared uuid ties the tree node to its entry in the points model.
    node->uuid = point->uuid;
    node->qmlScriptName = QStringLiteral("default_point.qml");
    node->setScriptNameByObjectType(object->objectType);
    object->appendRow(node);
    tree->refreshModel();

    // The route is switched only after both the points model and the tree hold the point, as it is
    // looked up there by uuid.
    configureRoute(QStringLiteral("point"), m_selectedDeviceUuid, point->uuid.toString(QUuid::WithoutBraces));
    markProjectChanged();
    return true;
}

// The new values are merged and checked on a JSON copy first. The point itself is changed only
// once everything is valid, so a refused call leaves it as it was.
bool RecorderController::savePointSettings(int seconds, const QVariantMap& tacho)
{
    if (m_recording || m_connecting || m_diagnosticRunning || runnerRunning()) {
        setError(tr("Дождитесь завершения текущей операции."));
        return false;
    }
    points_item* point = pointByUuid(currentPoint().value(QStringLiteral("uuid")).toString());
    // Zero is a valid time and means that the recording is stopped by hand; only negative values
    // and more than a day are refused.
    if (!point || seconds < 0 || seconds > maximumPointSeconds) {
        setError(tr("Выберите точку и время от 0 до 86400 с. Ноль – остановка вручную."));
        return false;
    }
    if (!point->tachoOptions)
        return false;

    // Starts from the stored options and overlays only these four keys. A key the caller leaves
    // out keeps its stored value, and an unknown key is ignored.
    QJsonObject merged = point->tachoOptions->toJson();
    for (const QString& key : {QStringLiteral("isTachoEnabled"), QStringLiteral("tachoState"),
                               QStringLiteral("tachoValue"), QStringLiteral("tachoChannel")}) {
        if (tacho.contains(key))
            merged.insert(key, QJsonValue::fromVariant(tacho.value(key)));
    }
    const QJsonValue stateValue = merged.value(QStringLiteral("tachoState"));
    // The state must be a whole JSON number: the text "1" and the number 1.5 both become -1 and
    // fail the range test below. The value and the channel likewise fall back to -1 when they are
    // missing or not numeric.
    const int state = stateValue.isDouble() ? stateValue.toInt(-1) : -1;
    const double value = merged.value(QStringLiteral("tachoValue")).toDouble(-1.0);
    const int channel = merged.value(QStringLiteral("tachoChannel")).toInt(-1);
    const int n = channelCountOf(point->deviceItem);
    bool valid = state >= 0 && state <= 2 && std::isfinite(value) && value >= 0.0;
    // The channel matters only with the tachometer enabled and state 0. It must then exist on the
    // device and be among the recorded channels; with channels 0 and 2 selected, channel 1 is
    // refused. In the other cases any channel number passes.
    if (valid && merged.value(QStringLiteral("isTachoEnabled")).toBool() && state == 0)
        valid = channel >= 0 && channel < n && selectedChannelIndexes().contains(channel);
    if (!valid) {
        setError(tr("Проверьте частоту тахометра и выберите его канал среди записываемых."));
        return false;
    }

    point->defaultRecordTime = seconds;
    point->tachoOptions->fromJson(merged);
    markProjectChanged();
    rebuildRoutePoints();
    // A failed save does not roll the point back: the new settings stay in memory, the project
    // stays marked as changed, and the message says so.
    if (!m_session->saveProject()) {
        setError(tr("Настройки точки изменены, но не сохранены: %1").arg(m_session->errorMessage()));
        return false;
    }
    m_errorMessage.clear();
    setStatus(tr("Настройки точки сохранены."));
    return true;
}

// Lists the newest records first, each as a map for display. An unknown point gives an empty list.
QVariantList RecorderController::pointRecords(int limit) const
{
    const QVariantMap current = currentPoint();
    const QString pointUuid = current.value(QStringLiteral("uuid")).toString();
    const points_item* point = pointByUuid(pointUuid);
    if (!point || !point->recordsModel)
        return {};
    QList<records_item*> records = point->recordsModel->items();
    // Must come before the sort, whose comparison dereferences both pointers.
    records.removeAll(nullptr);
    std::stable_sort(records.begin(), records.end(), [](const records_item* a, const records_item* b) {
        if (a->timestamp != b->timestamp)
            return a->timestamp > b->timestamp;
        // Records with equal timestamps are ordered by uuid, so their order does not depend on how
        // the model holds them.
        return a->uuid.toString(QUuid::WithoutBraces) > b->uuid.toString(QUuid::WithoutBraces);
    });
    // The limit is first forced into 1 to 10000, then cut to what exists. With 3 records, a limit
    // of 0 gives one entry and a limit of 50000 gives three.
    const qsizetype count = std::min<qsizetype>(std::clamp(limit, 1, maximumRecordMaps), records.size());
    const QDir projectDir(m_project->projectDir);
    const QDir recordsDir(projectDir.filePath(QStringLiteral("records")));
    QVariantList list;
    list.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const records_item* record = records.at(i);
        QString path = QDir(record->recordPath).filePath(record->recordFileName);
        // A relative path is meant from the project folder, not from the working directory of the
        // process.
        if (QDir::isRelativePath(path))
            path = projectDir.filePath(path);
        // When the stored path leads nowhere, the file is looked for by name in the point's folder
        // under "records", trying the uuid as the current point gives it and then with braces. If
        // both fail, the stored path is kept and the entry is reported as not available.
        if (!QFileInfo(path).isFile()) {
            for (const QString& folder : {pointUuid, point->uuid.toString()}) {
                const QString candidate = QDir(recordsDir.filePath(folder)).filePath(record->recordFileName);
                if (QFileInfo(candidate).isFile()) {
                    path = candidate;
                    break;
                }
            }
        }
        const QString recordUuid = record->uuid.toString(QUuid::WithoutBraces);
        // A record without a warning gets an invalid QVariant, which keeps it apart from one whose
        // warning text is empty.
        const auto warning = m_recordWarnings.constFind(recordUuid);
        // The record and point ids appear under two spellings of the key, and both must carry the
        // same value.
        list.append(QVariantMap{
            {QStringLiteral("recordUuid"), recordUuid},
            {QStringLiteral("recordUUID"), recordUuid},
            {QStringLiteral("pointUuid"), pointUuid},
            {QStringLiteral("pointUUID"), pointUuid},
            {QStringLiteral("nodeUuid"), current.value(QStringLiteral("nodeUuid"))},
            {QStringLiteral("pointName"), current.value(QStringLiteral("name"))},
            {QStringLiteral("recordOptions"), record->getOptions().toVariantMap()},
            {QStringLiteral("time"), record->timestamp.toString(Qt::ISODate)},
            {QStringLiteral("duration"), record->playerTime},
            {QStringLiteral("channelCount"), record->playerChannelsCount},
            {QStringLiteral("channelNames"), record->getPlayerChannelNames()},
            {QStringLiteral("comment"), record->playerComment},
            {QStringLiteral("available"), isReadableFile(path)},
            {QStringLiteral("warning"),
             warning == m_recordWarnings.cend() ? QVariant() : QVariant(warning.value())},
            {QStringLiteral("path"), path},
        });
    }
    return list;
}
