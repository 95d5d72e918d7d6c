#pragma once

#include "analog_input.h"
#include "kvr_hw_global.h"

namespace kvr::hw {

// An input of the sound-card driver: a plain channel. The samples arrive
// normalised, so it offers none of a driver input's front-end settings
// (sensitivity, gain, offset, reference, inversion, IEPE, coupling,
// calibration) and reports none in its state; its XML is a driver input's.
class KVR_HW_EXPORT audio_analog_input : public analog_input
{
    Q_OBJECT

public:
    audio_analog_input(QString name, kvr::device* device);
    ~audio_analog_input() override;

    void get_state(QJsonObject& state) override;
    QJsonObject settings() const override;
    bool set_parameter(const QString& name, const QVariant& value) override;
};

} // namespace kvr::hw
