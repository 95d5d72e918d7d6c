#pragma once

#include "kvr_core/analog_data.h"
#include "kvr_core/device.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QtTest>

#include <array>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

namespace test {

constexpr double pi = std::numbers::pi;

// A device input with reference level 1, so dB views read 20 log10(value).
class unit_channel : public kvr::analog_data
{
public:
    using analog_data::analog_data;
    ~unit_channel() override { prepare_deleting(); }
    double reference() const override { return 1.0; }
};

// One device with `channels` inputs; blocks are published as the driver's
// block distributor does: under the input lock, inputs in port order.
class rig
{
public:
    rig(double rate, int channels = 1)
    {
        dev.set_rate(rate);
        for (int i = 0; i < channels; ++i) {
            auto* c = new unit_channel(&dev, false);
            dev.add_ai(c);
            ch.push_back(c);
        }
    }

    kvr::analog_data* operator[](std::size_t i) const { return ch[i]; }

    // Samples first .. first + count of every channel, `signal(channel, n)`,
    // in blocks of `block`.
    void feed(const std::function<double(int, qint64)>& signal, qint64 count, qint64 block = 512)
    {
        for (qint64 at = 0; at < count; at += block) {
            const qint64 n = std::min(block, count - at);
            dev.lock_ai(QStringLiteral("pop_data"));
            for (std::size_t c = 0; c < ch.size(); ++c) {
                ch[c]->resize(std::size_t(n));
                for (qint64 k = 0; k < n; ++k)
                    (*ch[c])[std::size_t(k)] = signal(int(c), position + at + k);
                ch[c]->set_data(ch[c]->begin(), ch[c]->end());
            }
            dev.unlock_ai(QStringLiteral("pop_data"));
        }
        position += count;
    }

    double rate() const { return dev.rate(); }

    kvr::device dev;
    std::vector<kvr::analog_data*> ch;
    qint64 position = 0;
};

// dc + sum of a cos(2 pi f n / rate + phi).
struct tones
{
    double rate = 1;
    double dc = 0;
    std::vector<std::array<double, 3>> parts; // amplitude, Hz, phase

    double operator()(qint64 n) const
    {
        double x = dc;
        for (const auto& p : parts)
            x += p[0] * std::cos(2 * pi * p[1] * double(n) / rate + p[2]);
        return x;
    }
};

inline const QJsonObject& reference()
{
    static const QJsonObject doc = [] {
        QFile f(QFINDTESTDATA("data/fft_reference.json"));
        if (!f.open(QIODevice::ReadOnly))
            return QJsonObject();
        return QJsonDocument::fromJson(f.readAll()).object();
    }();
    return doc;
}

inline std::vector<double> to_vector(const QJsonArray& a)
{
    std::vector<double> v;
    v.reserve(std::size_t(a.size()));
    for (const QJsonValue& x : a)
        v.push_back(x.isNull() ? std::nan("") : x.toDouble());
    return v;
}

inline std::vector<double> to_vector(const std::vector<double>& from, std::size_t n)
{
    return std::vector<double>(from.begin(), from.begin() + std::ptrdiff_t(std::min(n, from.size())));
}

// Largest |got - want| over the first n values (n = want's size when 0).
inline double max_error(const std::vector<double>& got, const std::vector<double>& want)
{
    double worst = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        const double g = i < got.size() ? got[i] : std::nan("");
        const double e = std::abs(g - want[i]);
        worst = std::isnan(e) ? INFINITY : std::max(worst, e);
    }
    return worst;
}

} // namespace test
