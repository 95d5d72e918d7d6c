#pragma once

#include "kvr_hw_global.h"
#include "player_file.h"

#include <QByteArray>
#include <QDomElement>
#include <QString>

namespace kvr::hw {

// Reader of krec recordings: a length-prefixed XML header in Windows-1251
// (root "krec_header" with the device, rate and comment, and one "input"
// element per channel under "recorder"), then interleaved little-endian
// float32 frames to the end of the file. The header's inputs become the
// sidecar's channels in memory (replacing any stored there); the sidecar's
// comment, ranges and other keys are kept.
class KVR_HW_EXPORT player_file_krec : public player_file
{
    Q_OBJECT

public:
    player_file_krec(QObject* parent, QString path);

    using player_file::get_data;

    // Whole frames after the header.
    quint64 samples() const override;
    bool get_data(double* data, quint64& count, bool cyclic, bool& flag) override;
    // A read that ends at the end of the data reports pos 0.
    bool get_data(double* data, quint64& pos, quint64& count, bool cyclic) override;
    // The header's comment.
    virtual QString comment() const;
    // The header's "freq", as written.
    QString getFreq() const;

    QString device() const { return m_device; }
    // The header's "recorder" element.
    QDomElement recorder_element() const { return m_recorder; }

private:
    bool read_header();
    quint64 data_end() const { return data_start + m_frames * frame_bytes(); }
    quint64 frame_bytes() const { return quint64(channels) * 4; }
    // Reads n whole frames at the file's position into data; false on a short read.
    bool read_frames(double* data, quint64 n, quint64& got);

    QDomElement m_recorder;
    QString m_device;
    QString m_comment;
    QString m_freq;
    quint64 m_frames = 0;
    QByteArray m_bytes;
};

} // namespace kvr::hw
