#pragma once

#include "kvr_hw_global.h"
#include "recorder.h"

#include <QByteArray>

#include <vector>

namespace kvr::hw {

// Records channels as a Universal File Format text file: dataset 164 (units),
// then one dataset 58 (time response) per channel. A dataset 58 holds its
// channel's values as one contiguous block, while frames arrive interleaved:
// every channel's block of the declared sample count is reserved as zeros
// when the file is opened, and each channel's text is collected in memory and
// written into its block in pieces of 1000 lines. Values beyond the declared
// count are dropped, so no block ever runs into the next dataset.
class KVR_HW_EXPORT recorder_unv : public recorder
{
    Q_OBJECT

public:
    recorder_unv(const std::vector<kvr::analog_data*>& channels, unsigned long long samples,
                 QObject* parent = nullptr);
    ~recorder_unv() override;

    void write_header() override;
    void write(double value) override;
    // Writes every channel's collected text into its block, then finishes.
    void finish_writing(bool final) override;

    quint64 declared_samples() const { return m_declared; }

private:
    void flush(size_t channel);

    quint64 m_declared = 0;
    // Values of the current file, all channels.
    quint64 m_values = 0;
    std::vector<qint64> m_positions;
    std::vector<QByteArray> m_buffers;
    std::vector<quint64> m_counts;
};

} // namespace kvr::hw
