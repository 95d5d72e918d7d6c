#include "kvr_iir/legendre.h"

#include "analog.h"
#include "roots.h"

#include <cmath>
#include <numbers>

namespace kvr::iir::legendre {

namespace {

using namespace detail;

// Optimum-L response |H(jw)|^2 = 1 / (1 + L_n(w^2)). With x = 2 w^2 - 1:
//   odd n = 2k + 1:  L_n = 1 / (2 (k+1)^2) * integral from -1 to x of (sum_{i=0..k} (2i+1) P_i)^2
//   even n = 2k + 2: L_n = integral from -1 to x of (y + 1) (sum a_i P_i(y))^2 dy, where
//                    a_i = (2i+1) / sqrt((k+1)(k+2)) for i of the parity of k, else 0
// (P_i the Legendre polynomials), so that L_n(0) = 0, L_n(1) = 1 and L_n rises
// monotonically with the largest slope at w = 1 that a monotonic response allows.
class polynomial
{
public:
    explicit polynomial(int n) : m_n(n)
    {
        const int k = n % 2 ? (n - 1) / 2 : (n - 2) / 2;
        m_even = n % 2 == 0;
        for (int i = 0; i <= k; ++i) {
            if (m_even)
                m_a.push_back((i % 2) == (k % 2) ? real(2 * i + 1) / std::sqrt(real(k + 1) * (k + 2)) : 0);
            else
                m_a.push_back(real(2 * i + 1));
        }
        m_scale = m_even ? 1 : 1 / (2 * real(k + 1) * (k + 1));

        // Chebyshev coefficients of the integrand (degree n - 1) from its values at
        // n Chebyshev nodes, then of its integral, fixed to 0 at x = -1.
        const real pi = std::numbers::pi_v<real>;
        std::vector<real> g(n, 0);
        for (int j = 0; j < n; ++j) {
            const real angle = pi * (j + real(0.5L)) / n;
            const real value = integrand(complex(std::cos(angle))).real();
            for (int m = 0; m < n; ++m)
                g[m] += 2 * value * std::cos(m * angle) / n;
        }
        g[0] /= 2;
        m_c.assign(n + 1, 0);
        for (int m = 1; m <= n; ++m) {
            const real before = g[m - 1] * (m == 1 ? 2 : 1);
            const real after = m + 1 < n ? g[m + 1] : 0;
            m_c[m] = (before - after) / (2 * m);
        }
        real at_minus_one = 0;
        for (int m = 1; m <= n; ++m)
            at_minus_one += (m % 2 ? -1 : 1) * m_c[m];
        m_c[0] = -at_minus_one;
    }

    // L_n and its derivative in w = omega^2 (dL/dw = 2 dL/dx).
    void eval(complex w, complex& value, complex& derivative) const
    {
        const complex x = real(2) * w - real(1);
        complex b1 = 0;
        complex b2 = 0;
        for (int m = m_n; m >= 1; --m) {
            const complex b0 = m_c[m] + real(2) * x * b1 - b2;
            b2 = b1;
            b1 = b0;
        }
        value = m_c[0] + x * b1 - b2;
        derivative = real(2) * integrand(x);
    }

private:
    // Scaled integrand (x + 1)^e (sum a_i P_i(x))^2.
    complex integrand(complex x) const
    {
        complex p0 = 1;
        complex p1 = x;
        complex sum = m_a[0];
        for (std::size_t i = 1; i < m_a.size(); ++i) {
            if (i > 1) {
                const complex p2 = (real(2 * i - 1) * x * p1 - real(i - 1) * p0) / real(i);
                p0 = p1;
                p1 = p2;
            }
            sum += m_a[i] * p1;
        }
        return m_scale * (m_even ? x + real(1) : complex(1)) * sum * sum;
    }

    int m_n;
    bool m_even = false;
    real m_scale = 1;
    std::vector<real> m_a;
    std::vector<real> m_c;
};

bool compute(int n, std::vector<complex>& poles)
{
    const polynomial l(n);
    // Roots w of 1 + L_n(w); each gives the left half plane pole s = -sqrt(-w).
    const auto eval = [&l](complex w, complex& value, complex& derivative) {
        l.eval(w, value, derivative);
        value += real(1);
    };
    std::vector<complex> roots;
    for (int k = 0; k < n / 2; ++k)
        roots.push_back(std::polar(real(1), std::numbers::pi_v<real> * (2 * k + 1) / n));
    if (n % 2)
        roots.emplace_back(-1, 0);
    if (!aberth(eval, roots, 1e-17L, 500))
        return false;
    polish(eval, roots);
    roots = with_conjugates(roots);
    if (!make_conjugate_symmetric(roots) || roots.size() != static_cast<std::size_t>(n))
        return false;
    for (const auto& w : roots) {
        complex s = -std::sqrt(-w);
        if (w.imag() == 0)
            s = complex(s.real(), 0);
        if (!(s.real() < 0))
            return false;
        poles.push_back(s);
    }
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

} // namespace kvr::iir::legendre
