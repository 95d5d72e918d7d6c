/*
 * Presents one channel of a recording: name and color come from its description, while the
 * recorded sensitivity, gain and offset are only shown among the settings.
 */
#include "kvr_hw/player_analog_input.h"

#include <kvr_core/setting_entry.h>

#include <QSignalBlocker>

namespace kvr::hw {

player_analog_input::player_analog_input(QJsonObject channel, kvr::device* device)
    : analog_input(QString(), false, false, device), m_info(std::move(channel))
{
    set_calibration_offered(false);
    // Taken over as recorded, without change notifications.
    const QSignalBlocker quiet(this);
    set_name(m_info.value(QStringLiteral("name")).toString());
    set_color(m_info.value(QStringLiteral("color")).toInt());
    set_sensitivity(1.0);
    set_reference(1.0);
}

player_analog_input::~player_analog_input()
{
    prepare_deleting();
}

QJsonObject player_analog_input::settings() const
{
    // Starts from analog_data, not from the direct base, so anything analog_input might add is
    // left out. A QJsonObject sorts its keys, so the numbers in front fix the order.
    QJsonObject s = kvr::analog_data::settings();
    s.insert(QStringLiteral("20_sensitivity"),
             setting_entry::shown(m_info.value(QStringLiteral("sensitivity")), tr("Sensitivity")));
    s.insert(QStringLiteral("21_gain"),
             setting_entry::shown(m_info.value(QStringLiteral("gain")), tr("Gain")));
    s.insert(QStringLiteral("22_offset"),
             setting_entry::shown(m_info.value(QStringLiteral("offset")), tr("Offsfet")));
    return s;
}

} // namespace kvr::hw
