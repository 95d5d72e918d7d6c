#pragma once

#include "kvr_math/moving_data.h"

namespace kvr::math::moving {

// Sliding sample variance (divisor n - 1) by Welford's update and its exact
// inverse for the leaving sample; rebuilt from the ring when the running sum
// of squared deviations goes negative.
class KVR_MATH_EXPORT var : public data
{
    Q_OBJECT

public:
    var(kvr::analog_data* parent, bool hidden);
    explicit var(double rate);
    ~var() override;

    double get_value() const override;

    // Recomputes the running moments from the ring (shifted two-pass form).
    virtual void recalculate();

protected:
    void remove_value(double value) override;
    void add_value(double value) override;
    void reset_time() override;
    void process(double* first, double* last) override;

    // Welford's step for the new sample, r being 1 / the count with it; false
    // when the sum of squared deviations went negative.
    static bool add_step(double& mean, double& m2, double x, double r)
    {
        const double d = x - mean;
        mean += d * r;
        m2 += (x - mean) * d;
        return !(m2 < 0);
    }
    // Its inverse for the leaving sample of a window of n > 1 samples, r being
    // 1 / (n - 1).
    static void remove_step(double& mean, double& m2, double x, double r)
    {
        const double d = x - mean;
        mean -= d * r;
        m2 -= (x - mean) * d;
    }
    // The block loop of var and msd with the output v(m2, count).
    template <typename Value>
    void run_var(double* first, double* last, Value&& v)
    {
        const std::size_t length = std::size_t(values_size());
        // The reciprocals of a full window; the filling ring has its own.
        const double r_full = 1.0 / double(length);
        const double r_leaving = length > 1 ? 1.0 / double(length - 1) : 0.0;
        double mean = m_mean;
        double m2 = m_m2;
        const auto each = [&](double* from, double* to) {
            run(
                from, to,
                [&](double x) {
                    if (length <= 1) {
                        mean = 0;
                        m2 = 0;
                    } else {
                        remove_step(mean, m2, x, r_leaving);
                    }
                },
                [&](double x) {
                    const std::size_t n = real_count();
                    if (!add_step(mean, m2, x, n == length ? r_full : 1.0 / double(n))) {
                        var::recalculate();
                        mean = m_mean;
                        m2 = m_m2;
                    }
                },
                [&] { return v(m2, real_count()); });
        };
        if (length <= 1) {
            each(first, last);
        } else {
            // The full window: nothing but the two steps' chain and the
            // output per sample. A negative sum of squares rebuilds the
            // moments from the ring as it stands at that sample.
            const auto chunk = [&](double* x, std::size_t span, double* ring) {
                // Kept in registers through the loop, out of the reach of
                // the calls.
                double mean_k = mean;
                double m2_k = m2;
                std::size_t k = 0;
                for (; k < span; ++k) {
                    const double in = x[k];
                    const double leaving = ring[k];
                    ring[k] = in;
                    remove_step(mean_k, m2_k, leaving, r_leaving);
                    if (!add_step(mean_k, m2_k, in, r_full)) [[unlikely]] {
                        advance_full(int(k));
                        var::recalculate();
                        mean_k = m_mean;
                        m2_k = m_m2;
                        x[k] = v(m2_k, length);
                        advance_full(1);
                        mean = mean_k;
                        m2 = m2_k;
                        return k + 1;
                    }
                    x[k] = v(m2_k, length);
                }
                advance_full(int(span));
                mean = mean_k;
                m2 = m2_k;
                return span;
            };
            run_chunks(first, last, each, chunk);
        }
        m_mean = mean;
        m_m2 = m2;
    }

    double m_mean = 0;
    double m_m2 = 0;
};

} // namespace kvr::math::moving
