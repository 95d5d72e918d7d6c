#pragma once

#include "kvr_math/fftw_sngl.h"

namespace kvr::math::fftw {

// Amplitude spectrum: the mean magnitude of the kept spectra, scaled so that a
// sine of amplitude 1 on a line reads 1 (times the window's gain), shown in the
// channel's unit, in dB against the channel's reference, or as RMS.
class KVR_MATH_EXPORT ausp : public sngl
{
    Q_OBJECT

public:
    enum views
    {
        amplitude = 0,
        db = 1,
        rms = 2
    };
    Q_ENUM(views)

    ausp(kvr::analog_data* source, QJsonObject config);
    ausp();

    views view() const { return views(m_view); }
    // Recomputes the output from the kept spectra at once.
    void set_view(views value);

public slots:
    void init(const QJsonObject& config) override;
    QJsonArray parameter_keys() const override;
    QJsonObject parameter(const QString& name) const override;
    bool set_parameter(const QString& name, const QVariant& value) override;
    void update() override;

protected:
    // The amplitude formula over the first `lines` lines, then the view.
    void compute_amplitude(std::size_t lines);
    // The view's conversion of one linear value; power doubles as 10 log10.
    double apply_view(double value, double reference, bool power) const;

    int m_view = amplitude;
};

} // namespace kvr::math::fftw
