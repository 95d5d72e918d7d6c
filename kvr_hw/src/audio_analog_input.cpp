/*
 * An analog input with sensitivity and reference fixed at 1.0 and no calibration, which bypasses
 * its direct base for state, settings and parameters.
 */
#include "kvr_hw/audio_analog_input.h"

namespace kvr::hw {

audio_analog_input::audio_analog_input(QString name, kvr::device* device)
    : analog_input(std::move(name), false, false, device)
{
    set_sensitivity(1.0);
    set_reference(1.0);
    set_calibration_offered(false);
}

audio_analog_input::~audio_analog_input()
{
    prepare_deleting();
}

void audio_analog_input::get_state(QJsonObject& state)
{
    kvr::analog_data::get_state(state);
}

QJsonObject audio_analog_input::settings() const
{
    return kvr::analog_data::settings();
}

// Names such as "gain" or "sensitivity" never reach the setters of analog_input this way.
bool audio_analog_input::set_parameter(const QString& name, const QVariant& value)
{
    return kvr::analog_data::set_parameter(name, value);
}

} // namespace kvr::hw
