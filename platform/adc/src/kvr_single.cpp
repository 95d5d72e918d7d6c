/*
 * Captures one unit on its own, as the sole member of a capture_aligner. prepareCapture has to
 * succeed before collectPacket keeps anything for run to decode.
 */
#include "kvr_adc/kvr_single.h"

#include "capture_aligner.h"

namespace WRAPPERS::KVR {

kvr_single::kvr_single(quint16 serial, QObject* parent)
    : ::ADC::ADC(serial, parent), m_capture(std::make_unique<capture_aligner>())
{
}

kvr_single::~kvr_single() = default;

bool kvr_single::prepareCapture()
{
    // Cleared first, so a unit without a usable layout does not leave the previous preparation
    // active.
    m_capture->clear();
    const auto layout = capture_aligner::layoutOf(mainModule);
    return layout && m_capture->prepare({*layout});
}

bool kvr_single::collectPacket(const QByteArray& packet)
{
    return m_capture->collect(0, packet);
}

bool kvr_single::run(std::vector<double>* samples, int)
{
    return samples && m_capture->run(*samples);
}

void kvr_single::clearCapture()
{
    m_capture->clear();
}

} // namespace WRAPPERS::KVR
