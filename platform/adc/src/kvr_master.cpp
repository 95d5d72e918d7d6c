/*
 * Captures a master together with its slaves by feeding their packets into one capture_aligner.
 * prepareCapture must succeed first; it makes the master member 0 and the slaves members 1
 * onwards, in list order. Packets then enter through collectPacket or collectSlavePacket, and run
 * hands out the frames that all members have.
 */
#include "kvr_adc/kvr_master.h"

#include "capture_aligner.h"

namespace WRAPPERS::KVR {

kvr_master::kvr_master(quint16 serial, QObject* parent)
    : ::ADC::ADC(serial, parent), m_capture(std::make_unique<capture_aligner>())
{
}

kvr_master::~kvr_master() = default;

bool kvr_master::prepareCapture(const QList<::ADC::ADC*>& slaves)
{
    clearCapture();
    std::vector<capture_aligner::layout> layouts;
    const auto own = capture_aligner::layoutOf(mainModule);
    if (!own)
        return false;
    layouts.push_back(*own);
    for (const ::ADC::ADC* slave : slaves) {
        const auto layout = slave ? capture_aligner::layoutOf(slave->mainModule) : std::nullopt;
        if (!layout)
            return false;
        layouts.push_back(*layout);
    }
    if (!m_capture->prepare(std::move(layouts)))
        return false;
    // Stored only after success, so a failed preparation leaves no slave that collectSlavePacket
    // could find.
    m_slaves = QList<const ::ADC::ADC*>(slaves.cbegin(), slaves.cend());
    return true;
}

bool kvr_master::collectPacket(const QByteArray& packet)
{
    return m_capture->collect(0, packet);
}

bool kvr_master::collectSlavePacket(::ADC::ADC* slave, const QByteArray& packet)
{
    // Slave 0 of the list is member 1. An unlisted slave gives -1, and its packet is ignored
    // without reporting loss.
    const qsizetype index = m_slaves.indexOf(slave);
    return index >= 0 && m_capture->collect(std::size_t(index) + 1, packet);
}

bool kvr_master::run(std::vector<double>* samples, int)
{
    return samples && m_capture->run(*samples);
}

void kvr_master::clearCapture()
{
    m_capture->clear();
    m_slaves.clear();
}

} // namespace WRAPPERS::KVR
