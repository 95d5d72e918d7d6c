#pragma once

// The entry keys that a one-unit cluster uses for its module fields, in the
// order in which the settings tree looks a field path up; the view sends such
// a key back without its first three characters.
#include <array>
#include <utility>

namespace trellis {

inline constexpr std::array<std::pair<const char*, const char*>, 29> legacyKeys{{
    {"10_dac", "dac.enabled"},
    {"10_stay_on", "dac.stayOnDisconnect"},
    {"11_mode", "dac.mode"},
    {"12_ampl", "dac.amplitudeMv"},
    {"13_freq", "dac.frequencyHz"},
    {"13_hpf", "dac.highPassHz"},
    {"14_lpf", "dac.lowPassHz"},
    {"10_value_type", "tremo.valueType"},
    {"11_peak", "tremo.rangePeak"},
    {"11_rms", "tremo.rangeRms"},
    {"11_p2p", "tremo.rangeP2p"},
    {"11_gap", "tremo.rangeGap"},
    {"11_dis", "tremo.rangeDis"},
    {"12_restore_mode", "tremo.restoreMode"},
    {"13_over_time", "tremo.overTime"},
    {"13_start_time", "tremo.startPause"},
    {"14_high_pass", "tremo.highPass"},
    {"14_low_pass", "tremo.lowPass"},
    {"15_relay1lim", "tremo.relay1Limit"},
    {"15_relay2lim", "tremo.relay2Limit"},
    {"15_relay3lim", "tremo.relay3Limit"},
    {"16_relay1Default", "tremo.relay1Default"},
    {"16_relay2Default", "tremo.relay2Default"},
    {"16_relay3Default", "tremo.relay3Default"},
    {"17_relay_ok_default", "tremo.relayOkOutput"},
    {"18_filter_50", "tremo.filter50"},
    {"19_mediana_value", "tremo.medianValue"},
    {"20_sensitivity", "tremo.sensitivity"},
    {"20_tacho_lables", "tremo.tachoLabels"},
}};

} // namespace trellis
