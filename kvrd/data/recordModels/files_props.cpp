/*
 * Describes one recorded file: its name, size and time, and what the player reports about its
 * channels. The data come from stored JSON, from another object or from a WAV file with its
 * sidecar. Changes such as a new channel colour stay in memory until saveInfo() writes the comment
 * and the channels to the sidecar. playerChannelsCount and the length of channelsInfo may differ,
 * so getChannelInfo() checks its index and answers with an empty object beyond the end.
 */
#include "kvrd/data/recordModels/files_props.h"

#include "kvrd_log.h"

#include <kvr_hw/player_file_wav.h>
#include <kvr_hw/player_info_file.h>

#include <QFile>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kvrd::data::recordModels {

namespace {

constexpr qint64 kib = 1024;
constexpr qint64 mib = kib * kib;
constexpr qint64 gib = mib * kib;

// Seconds and rates of a reader truncated towards zero; a value outside the
// int range saturates instead of overflowing.
int truncated(double value)
{
    // NaN passes neither range test below and would reach the undefined cast, so it is caught
    // here, and infinities give 0 too. 12.9 gives 12, -1.5 gives -1 and 1e12 gives 2147483647.
    if (!std::isfinite(value))
        return 0;
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

// The channels a copy and the channel names walk: a WAV file holds at most
// 65535, so a stored row claiming more (or fewer than none) cannot make them
// allocate or loop without bound.
int walkedChannels(int count)
{
    return std::clamp(count, 0, 65535);
}

} // namespace

files_props::files_props(QObject* parent) : QObject(parent), timestamp(QDateTime::currentDateTime()) {}

files_props::files_props(const QJsonObject& json)
    : QObject(nullptr), recordFileName(json.value(QLatin1String("recordFileName")).toString()),
      recordPath(json.value(QLatin1String("recordPath")).toString()),
      recordFileSize(json.value(QLatin1String("recordFileSize")).toInteger(0)), timestamp(timestampOf(json)),
      playerChannelsCount(json.value(QLatin1String("playerChannelsCount")).toInt(0)),
      playerTime(json.value(QLatin1String("playerTime")).toInt(0)),
      playerRate(json.value(QLatin1String("playerRate")).toInt(0)),
      playerComment(json.value(QLatin1String("playerComment")).toString()),
      playerDevice(json.value(QLatin1String("playerDevice")).toString()),
      extended(json.value(QLatin1String("extended")).toObject())
{
    const QJsonValue channels = json.value(QLatin1String("channelsInfo"));
    if (channels.isArray()) {
        const QJsonArray array = channels.toArray();
        channelsInfo.reserve(array.size());
        // An entry that is not an object becomes an empty one, so later channels keep their index.
        for (const QJsonValue& channel : array)
            channelsInfo.append(channel.toObject());
    }
}

files_props::files_props(const files_props* other)
    : QObject(nullptr), fileReadOk(other->fileReadOk), recordFileName(other->recordFileName),
      recordPath(other->recordPath), recordFileSize(other->recordFileSize), timestamp(other->timestamp),
      playerChannelsCount(other->playerChannelsCount), playerTime(other->playerTime),
      playerRate(other->playerRate), playerComment(other->playerComment), playerDevice(other->playerDevice),
      extended(other->extended)
{
    // The copy has one entry per claimed channel: with a count of 4 and two entries in the source,
    // the last two are empty objects.
    const int channels = walkedChannels(other->playerChannelsCount);
    channelsInfo.reserve(channels);
    for (int i = 0; i < channels; ++i)
        channelsInfo.append(other->getChannelInfo(i));
}

files_props::files_props(QFile* file) : QObject(nullptr)
{
    const QFileInfo info(file->fileName());
    // Name, size and time come from the file system, so they are set even when the reader cannot
    // open the file and the constructor returns early.
    recordFileName = info.fileName();
    recordPath = info.path() + QLatin1Char('/');
    recordFileSize = info.size();
    timestamp = getFileCreationTime(info);

    const QString path = recordPath + recordFileName;
    const kvr::hw::player_file_wav reader(nullptr, path);
    fileReadOk = reader.is_open;
    if (!fileReadOk) {
        kvrd::log::debug(u"files_props", QStringLiteral("player_file_wav: error reading file: ") + path);
        return;
    }
    const kvr::hw::player_info_file* sidecar = reader.file_info();
    playerChannelsCount = reader.channels;
    playerComment = sidecar->comment();
    playerTime = truncated(reader.duration);
    playerRate = truncated(reader.rate);
    playerDevice = sidecar->device();
    if (playerDevice.isEmpty())
        playerDevice = QStringLiteral("UNKNOWN_DEVICE");
    channelsInfo.reserve(playerChannelsCount);
    for (int i = 0; i < playerChannelsCount; ++i)
        channelsInfo.append(sidecar->channel_info(i));
    extended = sidecar->data().value(QLatin1String("extended")).toObject();
}

files_props::~files_props() = default;

QJsonObject files_props::getChannelInfo(int index) const
{
    if (index < 0 || index >= channelsInfo.size())
        return QJsonObject();
    return channelsInfo.at(index);
}

QJsonArray files_props::getChannelsInfoToArray() const
{
    QJsonArray array;
    for (const QJsonObject& channel : channelsInfo)
        array.append(channel);
    return array;
}

QStringList files_props::getPlayerChannelNames() const
{
    QStringList names;
    const int channels = walkedChannels(playerChannelsCount);
    names.reserve(channels);
    for (int i = 0; i < channels; ++i) {
        // A count of 3 with only channel 0 named "A" gives "A", "Channel1" and "Channel2".
        const QJsonValue name = getChannelInfo(i).value(QLatin1String("name"));
        names.append(name.isString() ? name.toString() : QStringLiteral("Channel") + QString::number(i));
    }
    return names;
}

void files_props::setChannelColor(int index, const QColor& color)
{
    if (index < 0 || index >= channelsInfo.size())
        return;
    channelsInfo[index].insert(QLatin1String("color"), _colorToInt(color));
}

int files_props::_colorToInt(const QColor& color)
{
    // Each part is widened to quint32 before the shift, because 255 shifted by 24 does not fit an
    // int. Opaque red is 0xFFFF0000, which the cast returns as -65536.
    const quint32 argb = quint32(color.alpha()) << 24 | quint32(color.red()) << 16 |
                         quint32(color.green()) << 8 | quint32(color.blue());
    return int(argb);
}

QDateTime files_props::getFileCreationTime(const QFileInfo& info)
{
    // Not every file system records a birth time, so the last change of metadata and then of
    // contents stand in for it.
    const QDateTime birth = info.birthTime();
    if (birth.isValid())
        return birth;
    const QDateTime changed = info.metadataChangeTime();
    if (changed.isValid())
        return changed;
    return info.lastModified();
}

QString files_props::getRecordFileSizeHR() const
{
    if (recordFileSize < 0)
        return QStringLiteral("-");
    const double bytes = double(recordFileSize);
    // The limits themselves stay in the smaller unit: exactly one GiB is shown in M and one MiB in
    // K. 1536 bytes give "1.5 K".
    if (recordFileSize > gib)
        return QString::number(bytes / 1024 / 1024 / 1024, 'g', 3) + QStringLiteral(" G");
    if (recordFileSize <= mib)
        return QString::number(bytes / 1024, 'g', 3) + QStringLiteral(" K");
    return QString::number(bytes / 1024 / 1024, 'g', 3) + QStringLiteral(" M");
}

void files_props::saveInfo()
{
    kvr::hw::player_info_file sidecar(recordPath + recordFileName);
    sidecar.set_comment(playerComment, false);
    // Read once before the loop, so appending does not move the border: with 2 stored and 4 here,
    // 0 and 1 are replaced, then 2 and 3 appended.
    const int stored = sidecar.channels();
    for (int i = 0; i < channelsInfo.size(); ++i) {
        if (i < stored)
            sidecar.set_channel_info(i, channelsInfo.at(i), false);
        else
            sidecar.append_channel(channelsInfo.at(i), false);
    }
    sidecar.save();
}

QDateTime files_props::timestampOf(const QJsonObject& json)
{
    return QDateTime::fromSecsSinceEpoch(json.value(QLatin1String("timestamp")).toInteger(0));
}

// An invalid time becomes 0, which timestampOf() reads back as the start of the epoch.
qint64 files_props::secondsOf(const QDateTime& time)
{
    return time.isValid() ? time.toSecsSinceEpoch() : 0;
}

} // namespace kvrd::data::recordModels
