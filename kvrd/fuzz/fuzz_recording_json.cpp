// Reads the input as a recording's JSON, the row the records table holds, and
// asks the properties everything the record models ask, the copy included.
//
// Bounds per input: the input's length (-max_len) bounds the JSON; the channel
// count that a copy and the channel names walk is bounded by what a WAV file
// can hold (65535), whatever the JSON claims.

#include "kvrd/data/recordModels/files_props.h"

#include <QColor>
#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using kvrd::data::recordModels::files_props;
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!doc.isObject())
        return 0;
    const QJsonObject json = doc.object();
    files_props props(json);
    props.getPlayerChannelNames();
    props.getChannelsInfoToArray();
    props.getRecordFileSizeHR();
    files_props::secondsOf(props.timestamp);
    for (int i = -1; i <= props.channelsInfo.size() && i < 64; ++i) {
        props.getChannelInfo(i);
        props.setChannelColor(i, QColor(0x12, 0x34, 0x56, 0x78));
    }
    const files_props copy(&props);
    copy.getPlayerChannelNames();
    copy.getChannelsInfoToArray();
    return 0;
}
