#include "kvr_iir/bessel.h"

#include "analog.h"
#include "exact_polynomial.h"
#include "roots.h"

#include <cmath>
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
    explicit polynomial(int n) : m_n(n), m_exact(coefficients(n)) {}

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

    void exact(complex s, complex& value, complex& derivative) const
    {
        if (!m_exact.eval(s, value, derivative))
            approximate(s, value, derivative);
    }

private:
    // c_n = 1, c_(j-1) = c_j (2n - j + 1) j / (2 (n - j + 1)).
    static std::vector<exact_polynomial::integer> coefficients(int n)
    {
        std::vector<exact_polynomial::integer> c(n + 1);
        exact_polynomial::integer v(1);
        c[n] = v;
        for (int j = n; j >= 1; --j) {
            v.multiply(static_cast<std::uint64_t>((2 * n - j + 1) * j), false);
            v.divide_exact(static_cast<std::uint32_t>(2 * (n - j + 1)));
            c[j - 1] = v;
        }
        return c;
    }

    int m_n;
    exact_polynomial m_exact;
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
    for (int k = 0; k < n / 2; ++k)
        roots.push_back(std::polar(r, std::numbers::pi_v<real> * (real(0.5L) + (k + real(0.5L)) / n)));
    if (n % 2)
        roots.emplace_back(-r, 0);
    aberth([&theta](complex s, complex& v, complex& d) { theta.approximate(s, v, d); }, roots, 1e-15L, 40);
    if (!aberth([&theta](complex s, complex& v, complex& d) { theta.exact(s, v, d); }, roots, 1e-17L, 200))
        return false;
    roots = with_conjugates(roots);
    if (!make_conjugate_symmetric(roots) || roots.size() != static_cast<std::size_t>(n))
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

pole_cache cache(&compute);

bool build(cascade& out, transform t, double rate, int order, double frequency, double width)
{
    return realize_cached(out, cache, t, rate, order, frequency, width);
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
    if (!finite({gain_db}) || !cache.get(p, order))
        return false;
    const real gain = std::pow(real(10), static_cast<real>(clamp_gain_db(gain_db)) / 20);
    return realize(out, shelf(p, gain), transform::lowpass, rate, frequency, 0);
}

} // namespace kvr::iir::bessel
