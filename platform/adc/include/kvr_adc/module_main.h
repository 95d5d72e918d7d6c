#pragma once

#include "kvr_adc/adc_channel.h"

#include <QList>
#include <QtGlobal>

namespace ADC::modules {

// The acquisition part of a unit: its module state, its layout as read by the
// configuration reading, and the start field written with the next start.
class module_main
{
public:
    static constexpr quint8 StateUnknown = 0;
    static constexpr quint8 StateStopped = 4;
    static constexpr quint8 StateStarting = 5;
    static constexpr quint8 StateAcquiring = 9;

    // Last state the unit reported; StateUnknown while offline.
    quint8 state = StateUnknown;
    quint16 inputChannels = 0;
    quint16 tachoChannels = 0;
    quint32 sampleRate = 0;
    // 0: 16-bit samples, 1 and 2: 24-bit samples.
    quint8 depthCode = 0;
    quint16 samplesPerPacket = 0;
    QList<ADCChannel> channels;
    // Counter of the first data packet after the next start (written with register 202).
    quint32 startField = 0;

    // Bytes of one sample on the wire: 2 for depth code 0, else 3.
    int bytesPerSample() const { return depthCode == 0 ? 2 : 3; }
    // Bytes of one tacho bit field: ceil(samplesPerPacket / 8).
    int tachoBytes() const { return (samplesPerPacket + 7) / 8; }
    // Size of one data packet of this layout.
    qint64 packetSize() const
    {
        return 4 + tachoBytes() + qint64(inputChannels) * (1 + qint64(bytesPerSample()) * samplesPerPacket);
    }
};

} // namespace ADC::modules
