#pragma once

#include "kvr_adc/adc.h"

#include <memory>
#include <vector>

namespace WRAPPERS::KVR {

class capture_aligner;

// Capture of a single unit: its packets become frames of its inputs (calibrated)
// and its tacho port (0/1).
class kvr_single : public ::ADC::ADC
{
    Q_OBJECT

public:
    explicit kvr_single(quint16 serial, QObject* parent = nullptr);
    ~kvr_single() override;

    // Takes the unit's present layout; false when it cannot be captured.
    bool prepareCapture();
    // True when data were lost (a counter gap or a malformed packet). Packets
    // before prepareCapture are ignored.
    bool collectPacket(const QByteArray& packet);
    // Replaces *samples with every whole frame collected so far; false when none.
    // The second argument is 1 at every call and otherwise unused.
    bool run(std::vector<double>* samples, int mode);
    // Drops the collected packets and the preparation.
    void clearCapture();

private:
    std::unique_ptr<capture_aligner> m_capture;
};

} // namespace WRAPPERS::KVR
