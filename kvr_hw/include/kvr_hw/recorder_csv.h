#pragma once

#include "kvr_hw_global.h"
#include "recorder.h"

namespace kvr::hw {

// Records channels as semicolon-separated UTF-8 text: "time;" and the channel
// names, then one line per stored frame with its time in seconds and the
// values, every field followed by ";". Numbers are written as printf's "%.6g"
// with "." as the decimal point. The times run on across the fragments and
// later recordings of one recorder.
class KVR_HW_EXPORT recorder_csv : public recorder
{
    Q_OBJECT

public:
    recorder_csv(const std::vector<kvr::analog_data*>& channels, QObject* parent = nullptr);

    void write_header() override;
    void write(double value) override;

private:
    // Values written by this recorder, over all its files.
    quint64 m_values = 0;
    size_t m_width = 0;
};

} // namespace kvr::hw
