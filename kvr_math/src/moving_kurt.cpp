#include "kvr_math/moving_kurt.h"

#include "moving_moments.h"
#include "moving_packed.h"

#include <algorithm>
#include <typeinfo>

namespace kvr::math::moving {

kurt::kurt(kvr::analog_data* parent, bool hidden) : var(parent, hidden)
{
    set_name(tr("kurtosis"));
}

kurt::kurt(double rate) : var(rate)
{
    set_name(tr("kurtosis"));
}

kurt::~kurt()
{
    prepare_deleting();
}

namespace {

// The count terms of the moment updates for a window of n samples.
struct counts
{
    explicit counts(std::size_t count)
        : n(double(count)), r(1.0 / n), r_less(count > 1 ? 1.0 / (n - 1) : 0.0), poly(n * n - 3 * n + 3)
    {
    }
    double n;
    double r;      // 1 / n
    double r_less; // 1 / (n - 1)
    double poly;   // n^2 - 3n + 3
};

struct moments
{
    double mean;
    double m2;
    double m3;
    double m4;
};

// Terriberry's step for the new sample in a window of c.n > 1 samples with it;
// false when M2 or M4 went negative.
bool moment_add_more(moments& m, double x, const counts& c)
{
    const double d = x - m.mean;
    const double dn = d * c.r;
    const double dn2 = dn * dn;
    const double t = d * dn * (c.n - 1);
    m.mean += dn;
    m.m4 += t * dn2 * c.poly + 6 * dn2 * m.m2 - 4 * dn * m.m3;
    m.m3 += t * dn * (c.n - 2) - 3 * dn * m.m2;
    m.m2 += t;
    return !(m.m2 < 0 || m.m4 < 0);
}

// The step for any count, c counting the new sample.
bool moment_add(moments& m, double x, const counts& c)
{
    if (c.n == 1) {
        m = {x, 0, 0, 0};
        return true;
    }
    return moment_add_more(m, x, c);
}

// Its exact inverse for the leaving sample of a window of c.n > 2 samples
// (counted before the removal).
void moment_remove_more(moments& m, double x, const counts& c)
{
    const double d = x - m.mean;
    const double dn = d * c.r_less;
    const double dn2 = dn * dn;
    const double t = d * dn * c.n;
    m.m2 -= t;
    m.m3 -= (c.n - 2) * t * dn - 3 * dn * m.m2;
    m.mean -= dn;
    m.m4 -= t * dn2 * c.poly + 6 * dn2 * m.m2 - 4 * dn * m.m3;
}

// The inverse for any count.
void moment_remove(moments& m, double x, const counts& c)
{
    if (c.n <= 1) {
        m = {0, 0, 0, 0};
        return;
    }
    if (c.n == 2) {
        m = {2 * m.mean - x, 0, 0, 0};
        return;
    }
    moment_remove_more(m, x, c);
}

// G2 over n >= 4 samples.
double excess_of_four(const moments& m, double n)
{
    if (m.m2 <= 0)
        return 0.0;
    return ((n + 1) * n * m.m4 / (m.m2 * m.m2) - 3 * (n - 1)) * (n - 1) / ((n - 2) * (n - 3));
}

// G2 over n samples.
double excess(const moments& m, double n)
{
    return n < 4 ? 0.0 : excess_of_four(m, n);
}

} // namespace

double kurt::get_value() const
{
    return excess({m_mean, m_m2, m_m3, m_m4}, double(real_count()));
}

void kurt::add_value(double value)
{
    moments m{m_mean, m_m2, m_m3, m_m4};
    const bool ok = moment_add(m, value, counts(real_count()));
    m_mean = m.mean;
    m_m2 = m.m2;
    m_m3 = m.m3;
    m_m4 = m.m4;
    if (!ok)
        recalculate();
}

void kurt::remove_value(double value)
{
    moments m{m_mean, m_m2, m_m3, m_m4};
    moment_remove(m, value, counts(real_count()));
    m_mean = m.mean;
    m_m2 = m.m2;
    m_m3 = m.m3;
    m_m4 = m.m4;
}

void kurt::process(double* first, double* last)
{
    if (typeid(*this) != typeid(kurt)) {
        data::process(first, last);
        return;
    }
    const std::size_t length = std::size_t(values_size());
    const counts full(length);
    const double n_full = double(length);
    moments m{m_mean, m_m2, m_m3, m_m4};
    const auto each = [&](double* from, double* to) {
        run(
            from, to, [&](double x) { moment_remove(m, x, full); },
            [&](double x) {
                const std::size_t n = real_count();
                if (!moment_add(m, x, n == length ? full : counts(n))) {
                    kurt::recalculate();
                    m = {m_mean, m_m2, m_m3, m_m4};
                }
            },
            [&] {
                const std::size_t n = real_count();
                return excess(m, n == length ? n_full : double(n));
            });
    };
    if (length < 4) {
        each(first, last);
    } else {
        // The full window: the two steps per sample, none of the small
        // counts' cases, with M4 left in the block and M2 aside; the outputs
        // of a piece follow in packed divisions, so that their long latency
        // stays out of the chain's way. A negative M2 or M4 rebuilds the
        // moments from the ring as it stands at that sample.
        const auto chunk = [&](double* x, std::size_t span, double* ring) {
            constexpr std::size_t piece = 256;
            double m2s[piece];
            // Kept in registers through the loop, out of the reach of the
            // calls.
            moments mk = m;
            for (std::size_t base = 0; base < span; base += piece) {
                const std::size_t end = std::min(span, base + piece);
                for (std::size_t k = base; k < end; ++k) {
                    const double in = x[k];
                    const double leaving = ring[k];
                    ring[k] = in;
                    moment_remove_more(mk, leaving, full);
                    if (!moment_add_more(mk, in, full)) [[unlikely]] {
                        detail::excess(x + base, m2s, k - base, n_full);
                        advance_full(int(k));
                        kurt::recalculate();
                        m = {m_mean, m_m2, m_m3, m_m4};
                        x[k] = excess_of_four(m, n_full);
                        advance_full(1);
                        return k + 1;
                    }
                    m2s[k - base] = mk.m2;
                    x[k] = mk.m4;
                }
                detail::excess(x + base, m2s, end - base, n_full);
            }
            advance_full(int(span));
            m = mk;
            return span;
        };
        run_chunks(first, last, each, chunk);
    }
    m_mean = m.mean;
    m_m2 = m.m2;
    m_m3 = m.m3;
    m_m4 = m.m4;
}

void kurt::recalculate()
{
    double m2 = 0;
    double m3 = 0;
    double m4 = 0;
    m_mean = detail::central_deviations(*this, [&](double d) {
        const double d2 = d * d;
        m2 += d2;
        m3 += d2 * d;
        m4 += d2 * d2;
    });
    m_m2 = m2;
    m_m3 = m3;
    m_m4 = m4;
}

void kurt::reset_time()
{
    m_m3 = 0;
    m_m4 = 0;
    var::reset_time();
}

} // namespace kvr::math::moving
