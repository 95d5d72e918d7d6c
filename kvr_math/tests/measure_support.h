#pragma once

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTest>

#include <cmath>
#include <limits>
#include <vector>

namespace test {

// A device with one input channel, fed block by block as a driver does it:
// under the device's input lock.
struct bench_device
{
    explicit bench_device(double rate)
    {
        dev.set_rate(rate);
        input = new kvr::analog_data(&dev, false);
        dev.add_ai(input);
    }
    kvr::analog_data* add_input()
    {
        auto* in = new kvr::analog_data(&dev, false);
        dev.add_ai(in);
        return in;
    }
    static void publish(kvr::analog_data* channel, const std::vector<double>& block)
    {
        kvr::analog_data::device_lock lock(channel);
        channel->assign(block.begin(), block.end());
        channel->set_data(channel->begin(), channel->end());
    }
    void publish(const std::vector<double>& block) { publish(input, block); }
    // Publishes samples in blocks of at most block_size.
    void feed(const std::vector<double>& samples, std::size_t block_size)
    {
        for (std::size_t i = 0; i < samples.size(); i += block_size) {
            const std::size_t n = std::min(block_size, samples.size() - i);
            publish(std::vector<double>(samples.begin() + std::ptrdiff_t(i),
                                        samples.begin() + std::ptrdiff_t(i + n)));
        }
    }

    kvr::device dev;
    kvr::analog_data* input = nullptr;
};

inline std::vector<double> sine(double amplitude, double frequency, double rate, std::size_t n,
                                double phase = 0)
{
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = amplitude * std::sin(2 * M_PI * frequency * double(i) / rate + phase);
    return v;
}

inline std::vector<double> to_vector(const QJsonArray& a)
{
    std::vector<double> v;
    v.reserve(std::size_t(a.size()));
    for (const QJsonValue& x : a)
        v.push_back(x.isNull() ? std::numeric_limits<double>::quiet_NaN() : x.toDouble());
    return v;
}

// The reference cases written by data/make_moving_reference.py.
inline QJsonArray reference_cases()
{
    static const QJsonArray cases = [] {
        QFile f(QFINDTESTDATA("data/moving_reference.json"));
        if (!f.open(QIODevice::ReadOnly))
            return QJsonArray();
        return QJsonDocument::fromJson(f.readAll()).object().value("cases").toArray();
    }();
    return cases;
}

// Within rel of the reference, measured against the larger of |want| and the
// signal's scale (sums near 0 carry the rounding of the signal's magnitude).
inline bool close(double got, double want, double rel, double scale)
{
    if (std::isnan(want))
        return std::isnan(got);
    return std::abs(got - want) <= rel * std::max(std::abs(want), scale);
}

} // namespace test
