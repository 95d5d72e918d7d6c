#pragma once

#include "kvr_math/fftw_ausp.h"

namespace kvr::math::fftw {

// Order spectrum: the amplitude spectrum read in orders of a fundamental
// (harm_freq), shown up to max_order. Its resolution is in orders per line.
class KVR_MATH_EXPORT orsp : public ausp
{
    Q_OBJECT
    Q_PROPERTY(double harm_freq READ harm_freq WRITE set_harm_freq NOTIFY harm_freq_changed)
    Q_PROPERTY(size_t max_order READ max_order WRITE set_max_order NOTIFY max_order_changed)

public:
    orsp(kvr::analog_data* source, QJsonObject config);
    orsp();

    double harm_freq() const { return m_harm_freq; }
    void set_harm_freq(double value);
    size_t max_order() const { return m_max_order; }
    void set_max_order(size_t value);

public slots:
    void init(const QJsonObject& config) override;
    double resolution() const override;
    void update() override;

signals:
    void harm_freq_changed();
    void max_order_changed();

private:
    // Lines shown: round(max_order / order resolution), at most `lines`.
    std::size_t shown_lines(std::size_t lines) const;

    double m_harm_freq = 10.0;
    size_t m_max_order = 100;
    double m_order_resolution = 0.0;
};

} // namespace kvr::math::fftw
