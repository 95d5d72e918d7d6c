#include "kvr_math/moving_kurt.h"

#include "moving_moments.h"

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

// Terriberry's step for the new sample, c counting it; false when M2 or M4
// went negative.
bool moment_add(moments& m, double x, const counts& c)
{
    if (c.n == 1) {
        m = {x, 0, 0, 0};
        return true;
    }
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

// Its exact inverse for the leaving sample, c counting the window before the
// removal.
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
    const double d = x - m.mean;
    const double dn = d * c.r_less;
    const double dn2 = dn * dn;
    const double t = d * dn * c.n;
    m.m2 -= t;
    m.m3 -= (c.n - 2) * t * dn - 3 * dn * m.m2;
    m.mean -= dn;
    m.m4 -= t * dn2 * c.poly + 6 * dn2 * m.m2 - 4 * dn * m.m3;
}

// G2 over n samples.
double excess(const moments& m, double n)
{
    if (n < 4 || m.m2 <= 0)
        return 0.0;
    return ((n + 1) * n * m.m4 / (m.m2 * m.m2) - 3 * (n - 1)) * (n - 1) / ((n - 2) * (n - 3));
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
    run(
        first, last, [&](double x) { moment_remove(m, x, full); },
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
