#pragma once

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

namespace spectrum_test {

constexpr double pi = std::numbers::pi;

// A device input whose reference level is 1, so dB reads 20 log10(value).
class input : public kvr::analog_data
{
public:
    using analog_data::analog_data;
    ~input() override { prepare_deleting(); }
    double reference() const override { return 1.0; }
};

// One device with its inputs, fed as a driver's block distributor does:
// under the input lock, inputs in port order.
struct rig
{
    explicit rig(double rate, int channels = 1)
    {
        dev.set_rate(rate);
        for (int i = 0; i < channels; ++i) {
            auto* c = new input(&dev, false);
            dev.add_ai(c);
            ch.push_back(c);
        }
    }

    // Publishes the same stretch of every channel's samples in blocks.
    void feed_all(const std::vector<std::vector<double>>& samples, std::size_t block)
    {
        const std::size_t total = samples.front().size();
        for (std::size_t at = 0; at < total; at += block) {
            const std::size_t n = std::min(block, total - at);
            dev.lock_ai(QStringLiteral("pop_data"));
            for (std::size_t c = 0; c < ch.size() && c < samples.size(); ++c) {
                ch[c]->assign(samples[c].begin() + std::ptrdiff_t(at),
                              samples[c].begin() + std::ptrdiff_t(at + n));
                ch[c]->set_data(ch[c]->begin(), ch[c]->end());
            }
            dev.unlock_ai(QStringLiteral("pop_data"));
        }
    }
    void feed(const std::vector<double>& samples, std::size_t block = 512)
    {
        feed_all(std::vector<std::vector<double>>{samples}, block);
    }

    kvr::device dev;
    std::vector<kvr::analog_data*> ch;
};

// dc + sum of a cos(2 pi f n / rate + phase) + noise * u[n], u uniform in
// [-1, 1) from a 31-bit linear congruential generator: the same samples the
// reference generator builds.
inline std::vector<double> make_signal(double rate, std::size_t n, const QJsonObject& spec)
{
    std::vector<double> x(n, spec.value(QStringLiteral("dc")).toDouble());
    for (const QJsonValue& t : spec.value(QStringLiteral("tones")).toArray()) {
        const QJsonArray tone = t.toArray();
        const double a = tone[0].toDouble(), f = tone[1].toDouble(), ph = tone[2].toDouble();
        for (std::size_t i = 0; i < n; ++i)
            x[i] += a * std::cos(2.0 * pi * f * double(i) / rate + ph);
    }
    const double amp = spec.value(QStringLiteral("noise")).toDouble();
    std::uint64_t s = std::uint64_t(spec.value(QStringLiteral("seed")).toInteger());
    for (std::size_t i = 0; i < n; ++i) {
        s = (s * 1103515245u + 12345u) % 2147483648u;
        x[i] += amp * (double(s) / 2147483648.0 * 2.0 - 1.0);
    }
    return x;
}

inline std::vector<double> tone(double amplitude, double frequency, double rate, std::size_t n,
                                double phase = 0)
{
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = amplitude * std::cos(2.0 * pi * frequency * double(i) / rate + phase);
    return x;
}

inline const QJsonObject& reference()
{
    static const QJsonObject doc = [] {
        QFile f(QFINDTESTDATA("data/spec_reference.json"));
        if (!f.open(QIODevice::ReadOnly))
            return QJsonObject();
        return QJsonDocument::fromJson(f.readAll()).object();
    }();
    return doc;
}

inline std::vector<double> doubles(const QJsonValue& v)
{
    std::vector<double> out;
    for (const QJsonValue& x : v.toArray())
        out.push_back(x.isNull() ? std::nan("") : x.toDouble());
    return out;
}

// Largest |got[i] - want[i]| / scale over want's length; infinite when got is
// shorter. scale is want's largest magnitude unless given.
inline double relative_error(const std::vector<double>& got, const std::vector<double>& want,
                             double scale = 0)
{
    if (got.size() < want.size())
        return INFINITY;
    if (scale == 0)
        for (double w : want)
            scale = std::max(scale, std::abs(w));
    double worst = 0;
    for (std::size_t i = 0; i < want.size(); ++i)
        worst = std::max(worst, std::abs(got[i] - want[i]) / scale);
    return worst;
}

} // namespace spectrum_test
