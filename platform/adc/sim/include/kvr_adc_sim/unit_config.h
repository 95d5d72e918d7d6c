#pragma once

#include <QString>
#include <QtGlobal>

namespace kvr::adc_sim {

// What a simulated unit sends as samples: a sine per channel, or a counter
// pattern in which every value names its frame and channel, so that loss and
// misalignment show: sample = ((n x 16 + channel) mod 2^bits) - 2^(bits - 1),
// n being the sample's number since the start; the tacho bit is n mod 2.
enum class signal_kind
{
    counter,
    sine,
};

// One simulated unit: identity, layout, modules and where it listens.
struct unit_config
{
    quint16 serial = 1;
    quint16 model = 7;
    // Loopback address 127.x.y.z; empty gives 127.0.0.(index + 2).
    QString address;
    // Accepts addresses off 127/8, at start and on a commit of new network
    // settings; only for runs inside a private network namespace.
    bool any_address = false;
    // 0: an ephemeral port.
    quint16 port = 0;
    quint16 inputs = 4;
    quint16 tachos = 1;
    quint32 rate = 10000;
    quint8 depth = 1;
    quint16 samples = 100;
    bool dac = true;
    bool tremo = true;
    quint32 value_mask = 0x1f;
    signal_kind signal = signal_kind::counter;
    // Calibration of every input in the channel table.
    double calibration_offset = 0.0;
    double calibration_scale = 1.0;
};

} // namespace kvr::adc_sim
