#pragma once

#include "kvr_math/kvr_math_global.h"
#include "kvr_math/units.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <utility>
#include <vector>

namespace kvr {
class analog_data;
class device;
} // namespace kvr

namespace kvr::math {

class spec;

// Fractional-octave bands (1/1, 1/3, 1/6, 1/12; base two or base ten) of one
// channel's amplitude spectrum between a minimum and a maximum frequency. The
// object is the sequence of (centre frequency, band value) pairs, ascending;
// the value is the band's largest line or the RMS of its lines, linear or in
// dB. The owned spectrum's resolution and upper frequency follow the layout.
class KVR_MATH_EXPORT octv : public QObject, public std::vector<std::pair<double, double>>
{
    Q_OBJECT
    Q_PROPERTY(double minimum READ minimum WRITE set_minimum NOTIFY minimum_changed)
    Q_PROPERTY(double maximum READ maximum WRITE set_maximum NOTIFY maximum_changed)
    Q_PROPERTY(ratios ratio READ ratio WRITE set_ratio NOTIFY ratio_changed)
    Q_PROPERTY(looks look READ look WRITE set_look NOTIFY look_changed)
    Q_PROPERTY(fractions fraction READ fraction WRITE set_fraction NOTIFY fraction_changed)
    Q_PROPERTY(kvr::units unit READ unit WRITE set_unit NOTIFY unit_changed)

public:
    enum ratios
    {
        two = 0,
        ten = 1
    };
    Q_ENUM(ratios)
    enum looks
    {
        amplitude = 0,
        rms = 1
    };
    Q_ENUM(looks)
    enum fractions
    {
        one = 0,
        one_third = 1,
        one_sixth = 2,
        one_twelwe = 3
    };
    Q_ENUM(fractions)

    explicit octv(kvr::analog_data* source);
    ~octv() override;

    double minimum() const { return m_minimum.load(std::memory_order_relaxed); }
    double maximum() const { return m_maximum.load(std::memory_order_relaxed); }
    ratios ratio() const { return ratios(m_ratio.load(std::memory_order_relaxed)); }
    looks look() const { return looks(m_look.load(std::memory_order_relaxed)); }
    fractions fraction() const { return fractions(m_fraction.load(std::memory_order_relaxed)); }
    kvr::units unit() const { return kvr::units(m_unit.load(std::memory_order_relaxed)); }

    // Ignored unless above 0.1 Hz.
    void set_minimum(double value);
    // Limited to the channel rate; ignored below 1 Hz.
    void set_maximum(double value);
    void set_ratio(ratios value);
    void set_look(looks value);
    void set_fraction(fractions value);
    void set_unit(kvr::units value);

    // Band edges of band i; 0 when i is not a band.
    double left(int i) const;
    double right(int i) const;
    // First and last spectrum line of the band centred at fc; its lines are
    // first .. last - 1.
    std::pair<int, int> calculate_band_indexes(double fc) const;
    // Forward: the ratio raised to x (base ten: 10^(3x/10)); inverse: its logarithm.
    double g_pow(double x, bool forward) const;
    // Centre frequencies of the bands in use.
    std::vector<double> centres() const;
    kvr::math::spec* spectrum() const { return m_spectrum.data(); }

signals:
    void minimum_changed();
    void maximum_changed();
    void ratio_changed();
    void look_changed();
    void fraction_changed();
    void unit_changed();
    void initialized();
    void changed();
    void acquired(double value);
    void progress(double value);

protected slots:
    virtual void calculate();
    virtual void before_updating() {}
    virtual void after_updating() {}

private slots:
    void spec_changed();
    void set_rate(double value);

private:
    void init();

    kvr::analog_data* m_source = nullptr;
    kvr::device* m_device = nullptr;
    std::atomic<double> m_minimum{10.0};
    std::atomic<double> m_maximum{1024.0};
    std::atomic<int> m_ratio{two};
    std::atomic<int> m_look{amplitude};
    std::atomic<int> m_fraction{one};
    std::atomic<int> m_unit{int(kvr::unit_linear)};
    QPointer<kvr::math::spec> m_spectrum;
    std::vector<double> m_centres;
    int m_lines_below = 5;
    double m_lower_edge = 1.0;
    double m_upper_edge = 1.0;
    int m_bands_per_octave = 1;
};

} // namespace kvr::math
