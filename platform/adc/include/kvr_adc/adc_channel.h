#pragma once

#include <QtGlobal>

namespace ADC {

// One entry of a unit's channel table (register 350): the inputs first, then the
// tacho channels. An analog value is calibrationOffset + calibrationScale x raw,
// raw being the signed sample as the unit sends it; a tacho port is 0 or 1 and
// takes no calibration.
class ADCChannel
{
public:
    static constexpr quint8 KindNone = 0;
    static constexpr quint8 KindInput = 1;
    static constexpr quint8 KindTacho = 2;

    quint8 kind = KindNone;
    double calibrationOffset = 0.0;
    double calibrationScale = 1.0;
    // 0: input coupled (AC), 1: without coupling (DC).
    quint8 channelMode = 0;
    bool iepe = false;
};

} // namespace ADC
