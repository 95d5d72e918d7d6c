#pragma once

#include "kvr_math/moving_data.h"

namespace kvr::math {
class filter_iir;
}

namespace kvr::math::moving {

class rms;

// Moving total harmonic distortion, in percent, for a known fundamental f:
// per sample, the RMS of the distortion band over the RMS of the harmonics
// counted as signal, times 100. A private chain of hidden channels does the
// work: a Butterworth band-pass over the analysed band (harmonic orders a to
// b, tolerance e) feeds a band-stop and a band-pass over harmonics 1 to h,
// each followed by a moving RMS over this channel's window.
//
// Only the raw input enters the chain; the channel's history, listeners and
// other children see the distortion values only.
class KVR_MATH_EXPORT thd : public data
{
    Q_OBJECT

public:
    thd(kvr::analog_data* parent, bool hidden);
    explicit thd(double rate);
    ~thd() override;

    // Tunes the three filters from the parameters.
    void init();

    double freq() const { return m_freq; }
    int harms_number() const { return m_harms; }
    double min_harm() const { return m_min_harm; }
    double max_harm() const { return m_max_harm; }
    double tolerance() const { return m_tolerance; }
    int order() const { return m_order; }

    kvr::math::filter_iir* analysed_band() const { return m_band; }
    kvr::math::filter_iir* signal_band() const { return m_signal; }
    kvr::math::filter_iir* distortion_band() const { return m_distortion; }
    kvr::math::moving::rms* signal_rms() const { return m_signal_rms; }
    kvr::math::moving::rms* distortion_rms() const { return m_distortion_rms; }

    double get_value() const override { return 0.0; }
    void set_data(std::vector<double>::iterator first, std::vector<double>::iterator last) override;
    void save(QDomElement& element) override;
    void load(const QDomElement& element) override;
    QJsonObject settings() const override;
    bool set_parameter(const QString& name, const QVariant& value) override;

protected:
    void remove_value(double) override {}
    void add_value(double) override {}
    void reset_time() override;

private:
    void build();

    kvr::math::filter_iir* m_band = nullptr;
    kvr::math::filter_iir* m_signal = nullptr;
    kvr::math::filter_iir* m_distortion = nullptr;
    kvr::math::moving::rms* m_signal_rms = nullptr;
    kvr::math::moving::rms* m_distortion_rms = nullptr;
    double m_freq = 100;
    int m_harms = 1;
    double m_min_harm = 0.5;
    double m_max_harm = 10;
    double m_tolerance = 0.05;
    int m_order = 4;
};

} // namespace kvr::math::moving
