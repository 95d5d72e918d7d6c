// The channels chosen for recording, the recording point and its settings.

#include "vovezero/recorder_controller.h"

#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_signals_model.h>

// Gives positions in the device's signals list. With a current route point they come from that
// point; without one, from the ports chosen for preview on the selected device.
QSet<int> RecorderController::selectedChannelIndexes() const
{
    if (m_currentIndex >= 0 && m_currentIndex < m_route.size()) {
        const kvrd::data::pointModels::points_item* point = pointByUuid(m_route.at(m_currentIndex).pointUuid);
        if (!point || !point->channelsToWrite)
            return {};
        // The set drops repeated positions and does not keep the stored order.
        return QSet<int>(point->channelsToWrite->cbegin(), point->channelsToWrite->cend());
    }
    const kvrd::data::signalModels::devices_item* item = deviceByUuid(m_selectedDeviceUuid);
    // A device without a preview entry is told apart from one with an empty entry, though both end
    // in an empty result.
    const auto ports = m_previewPorts.constFind(m_selectedDeviceUuid);
    if (!item || !item->signalsModel || ports == m_previewPorts.cend())
        return {};
    QSet<int> indexes;
    const auto& channels = item->signalsModel->items();
    for (int i = 0; i < channels.size(); ++i) {
        // Preview choices are kept by port number, so they are translated to positions here: if
        // port 3 is chosen and sits first in the list, the result holds 0. Empty slots are
        // skipped.
        if (channels.at(i) && ports->contains(channels.at(i)->portNumber))
            indexes.insert(i);
    }
    return indexes;
}

int RecorderController::selectedChannelCount() const
{
    int count = 0;
    for (const QVariant& value : m_availableChannels) {
        const QVariantMap channel = value.toMap();
        // A channel counts only if it is both selected and available, so the number can be lower
        // than the size of selectedChannelIndexes.
        if (channel.value(QStringLiteral("selected")).toBool() &&
            channel.value(QStringLiteral("available")).toBool())
            ++count;
    }
    return count;
}

void RecorderController::storeChannelSelection(const QSet<int>& indexes)
{
    Q_UNUSED(indexes);
}

bool RecorderController::setChannelSelected(int index, bool selected)
{
    Q_UNUSED(index);
    Q_UNUSED(selected);
    return false;
}

void RecorderController::selectAllChannels(bool selected)
{
    Q_UNUSED(selected);
}

bool RecorderController::createRecordingPoint(const QString& name)
{
    Q_UNUSED(name);
    return false;
}

bool RecorderController::savePointSettings(int seconds, const QVariantMap& tacho)
{
    Q_UNUSED(seconds);
    Q_UNUSED(tacho);
    return false;
}

QVariantList RecorderController::pointRecords(int limit) const
{
    Q_UNUSED(limit);
    return {};
}
