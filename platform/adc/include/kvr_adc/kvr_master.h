#pragma once

#include "kvr_adc/adc.h"

#include <QList>

#include <memory>
#include <vector>

namespace WRAPPERS::KVR {

class capture_aligner;

// Capture of a cluster: the master's packets and those of its slaves are aligned
// by packet counter into frames of every member's ports, master first, then the
// slaves in the order given to prepareCapture.
class kvr_master : public ::ADC::ADC
{
    Q_OBJECT

public:
    explicit kvr_master(quint16 serial, QObject* parent = nullptr);
    ~kvr_master() override;

    // Takes the present layouts of the master and of the slaves (in index order);
    // false when a member cannot be captured or the samples per packet differ.
    bool prepareCapture(const QList<::ADC::ADC*>& slaves);
    // True when data were lost; ignored before prepareCapture.
    bool collectPacket(const QByteArray& packet);
    // As collectPacket, for a slave given to prepareCapture (others are ignored).
    bool collectSlavePacket(::ADC::ADC* slave, const QByteArray& packet);
    // Replaces *samples with every whole frame that all members delivered; false when none.
    bool run(std::vector<double>* samples, int mode);
    void clearCapture();

private:
    std::unique_ptr<capture_aligner> m_capture;
    QList<const ::ADC::ADC*> m_slaves;
};

} // namespace WRAPPERS::KVR
