#include "kvr_iir/bessel.h"

#include "analog.h"
#include "roots.h"
#include "wide_integer.h"

#include <array>
#include <cmath>
#include <mutex>
#include <numbers>

namespace kvr::iir::bessel {

namespace {

using namespace detail;

// Reverse Bessel polynomial theta_n(s) = sum c_j s^j, c_j = (2n - j)! / (2^(n-j) j! (n-j)!).
// Its roots are badly conditioned in floating point: near the negative real
// axis theta_n is a sum of terms about e^(2 |Re s|) times larger than itself
// (1e30 at order 50). The roots are therefore first located in long double
// from the three-term recurrence, then refined with the polynomial evaluated
// exactly in integers at the (rounded) estimate.
class polynomial
{
public:
    explicit polynomial(int n) : m_n(n), m_c(n + 1, wide_integer(0))
    {
        wide_integer c(1);
        m_c[n] = c;
        for (int j = n; j >= 1; --j) {
            c *= static_cast<std::uint32_t>((2 * n - j + 1) * j);
            c.divide_exact(static_cast<std::uint32_t>(2 * (n - j + 1)));
            m_c[j - 1] = c;
        }
    }

    // theta_k = (2k - 1) theta_(k-1) + s^2 theta_(k-2), with its derivative.
    void approximate(complex s, complex& value, complex& derivative) const
    {
        complex t0 = 1;
        complex d0 = 0;
        complex t1 = s + real(1);
        complex d1 = 1;
        for (int k = 2; k <= m_n; ++k) {
            const complex t2 = real(2 * k - 1) * t1 + s * s * t0;
            const complex d2 = real(2 * k - 1) * d1 + real(2) * s * t0 + s * s * d0;
            t0 = t1;
            d0 = d1;
            t1 = t2;
            d1 = d2;
        }
        value = t1;
        derivative = d1;
    }

    // Exact Horner evaluation at s rounded to 62-bit integers X + jY times 2^e
    // (e < 0): with P_j the partial sums scaled by 2^(-e(n-j)),
    // P_j = P_(j+1) S + c_j 2^(-e(n-j)) and D_j = D_(j+1) S + P_(j+1).
    void exact(complex s, complex& value, complex& derivative) const
    {
        const real largest = std::max(std::fabs(s.real()), std::fabs(s.imag()));
        int exponent = 0;
        std::frexp(largest, &exponent);
        const int e = exponent - 62;
        if (largest == 0 || e >= 0) {
            approximate(s, value, derivative);
            return;
        }
        const auto x = static_cast<std::int64_t>(std::llrint(std::ldexp(s.real(), -e)));
        const auto y = static_cast<std::int64_t>(std::llrint(std::ldexp(s.imag(), -e)));
        const auto shift = static_cast<unsigned>(-e);

        wide_integer p_re = m_c[m_n];
        wide_integer p_im(0);
        wide_integer d_re(0);
        wide_integer d_im(0);
        for (int j = m_n - 1; j >= 0; --j) {
            multiply_add(d_re, d_im, x, y, p_re, p_im);
            wide_integer c = m_c[j];
            c.shift_left(shift * static_cast<unsigned>(m_n - j));
            multiply_add(p_re, p_im, x, y, c, wide_integer(0));
        }
        value =
            complex(std::ldexp(p_re.to_long_double(), e * m_n), std::ldexp(p_im.to_long_double(), e * m_n));
        derivative = complex(std::ldexp(d_re.to_long_double(), e * (m_n - 1)),
                             std::ldexp(d_im.to_long_double(), e * (m_n - 1)));
    }

    int order() const { return m_n; }

private:
    // (re + j im) = (re + j im)(x + j y) + (add_re + j add_im)
    static void multiply_add(wide_integer& re, wide_integer& im, std::int64_t x, std::int64_t y,
                             const wide_integer& add_re, const wide_integer& add_im)
    {
        wide_integer rx = re;
        rx *= x;
        wide_integer iy = im;
        iy *= -y;
        wide_integer ry = re;
        ry *= y;
        wide_integer ix = im;
        ix *= x;
        rx += iy;
        rx += add_re;
        ry += ix;
        ry += add_im;
        re = rx;
        im = ry;
    }

    int m_n;
    std::vector<wide_integer> m_c;
};

// Poles of theta_0(0) / theta_n(s) scaled so that |H(j)| = 1/sqrt(2).
bool compute(int n, std::vector<complex>& poles)
{
    const polynomial theta(n);
    // theta_n(0) is the product of the roots' magnitudes: start on a left half
    // circle of their geometric mean.
    const real log_product = std::lgamma(real(2 * n + 1)) - n * std::log(real(2)) - std::lgamma(real(n + 1));
    const real r = std::exp(log_product / n);
    std::vector<complex> roots;
    for (int k = 0; k < n; ++k)
        roots.push_back(std::polar(r, std::numbers::pi_v<real> * (real(0.5L) + (k + real(0.5L)) / n)));
    aberth([&theta](complex s, complex& v, complex& d) { theta.approximate(s, v, d); }, roots, 1e-17L, 300);
    if (!aberth([&theta](complex s, complex& v, complex& d) { theta.exact(s, v, d); }, roots, 1e-17L, 200) ||
        !make_conjugate_symmetric(roots) || roots.size() != static_cast<std::size_t>(n))
        return false;
    for (const auto& z : roots)
        if (!(z.real() < 0))
            return false;

    // -3 dB frequency: sum log(|jw - p|^2 / |p|^2) grows monotonically with w
    // (the response is monotonic); bisection on it.
    const auto attenuation = [&roots](real w) {
        real sum = 0;
        for (const auto& z : roots)
            sum += std::log(std::norm(complex(0, w) - z) / std::norm(z));
        return sum;
    };
    const real target = std::log(real(2));
    real lo = 0;
    real hi = 1;
    while (attenuation(hi) < target)
        hi *= 2;
    for (int i = 0; i < 200 && hi - lo > 4 * std::numeric_limits<real>::epsilon() * hi; ++i) {
        const real mid = (lo + hi) / 2;
        (attenuation(mid) < target ? lo : hi) = mid;
    }
    const real w3 = (lo + hi) / 2;
    poles.clear();
    for (const auto& z : roots)
        poles.push_back(z / w3);
    return true;
}

// The poles depend on the order only; each order is computed once per process.
bool make(prototype& p, int order)
{
    static std::mutex mutex;
    static std::array<std::vector<complex>, max_order + 1> cache;
    const int n = clamp_order(order);
    const std::lock_guard lock(mutex);
    if (cache[n].empty() && !compute(n, cache[n])) {
        cache[n].clear();
        return false;
    }
    p.poles = cache[n];
    return true;
}

bool build(cascade& out, transform t, double rate, int order, double frequency, double width)
{
    out.clear();
    prototype p;
    if (!make(p, order))
        return false;
    return realize(out, p, t, rate, frequency, width);
}

} // namespace

bool lowpass(cascade& out, double rate, int order, double frequency)
{
    return build(out, transform::lowpass, rate, order, frequency, 0);
}

bool highpass(cascade& out, double rate, int order, double frequency)
{
    return build(out, transform::highpass, rate, order, frequency, 0);
}

bool bandpass(cascade& out, double rate, int order, double centre, double width)
{
    return build(out, transform::bandpass, rate, order, centre, width);
}

bool bandstop(cascade& out, double rate, int order, double centre, double width)
{
    return build(out, transform::bandstop, rate, order, centre, width);
}

bool lowshelf(cascade& out, double rate, int order, double frequency, double gain_db)
{
    out.clear();
    prototype p;
    if (!finite({gain_db}) || !make(p, order))
        return false;
    const real gain = std::pow(real(10), static_cast<real>(clamp_gain_db(gain_db)) / 20);
    return realize(out, shelf(p, gain), transform::lowpass, rate, frequency, 0);
}

} // namespace kvr::iir::bessel
