#pragma once

#include "analog_input.h"
#include "kvr_hw_global.h"

#include <QJsonObject>

namespace kvr::hw {

// An input of the playback driver: one recorded channel. The recording holds
// engineering units, so the input passes values unchanged (sensitivity,
// reference and gain 1, no offset, no inversion, no calibration); the
// recorded front-end parameters are shown read-only in its settings.
class KVR_HW_EXPORT player_analog_input : public analog_input
{
    Q_OBJECT

public:
    // channel: the channel's object in the recording's sidecar.
    player_analog_input(QJsonObject channel, kvr::device* device);
    ~player_analog_input() override;

    QJsonObject info() const { return m_info; }

    QJsonObject settings() const override;

private:
    QJsonObject m_info;
};

} // namespace kvr::hw
