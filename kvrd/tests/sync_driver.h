#pragma once
// A driver without a thread of its own for the recorder and engine tests:
// the test pushes interleaved frames and every complete block is delivered
// inside that call, in the caller's thread, under the device's input lock.

#include <kvr_core/device.h>
#include <kvr_hw/adc.h>

#include <cmath>
#include <vector>

namespace kvrd_test {

class sync_driver : public kvr::hw::adc
{
public:
    // `level`: the value of every sample that feed(seconds) pushes.
    explicit sync_driver(int channels, double level = 0.5) : adc(nullptr, true), m_level(level)
    {
        set_channel_count(channels);
    }
    ~sync_driver() override { adc::stop(); }
    bool start(QString id, double rate) override
    {
        set_id(id);
        set_ai();
        kvr_device()->set_id(id);
        set_rate(rate);
        apply_config();
        return true;
    }
    QString type() const override { return QStringLiteral("sync test"); }
    using adc::set_channel_count;
    // `seconds` of frames at the current rate, every sample `value`.
    void feed(double seconds, double value)
    {
        const int frames = int(std::lround(seconds * rate()));
        std::vector<double> values(size_t(frames) * size_t(channel_count()), value);
        set_ai_data(values.data(), int(values.size()));
    }
    void feed(double seconds) { feed(seconds, m_level); }

protected:
    void run() override {}

private:
    double m_level;
};

} // namespace kvrd_test
