/*
 * Evaluates a polynomial with integer coefficients, and its derivative, without rounding between
 * the steps. eval turns the point into integers times a power of two and runs Horner's scheme on
 * wide integers, shifting each coefficient to the scale of the current partial sum. The integer
 * class supplies multiplication, shifting and signed addition on 64-bit limbs, lowest first, and
 * its methods keep the top limb in use nonzero, which comparison and conversion depend on. Scaling
 * back happens once, after the last step.
 */
#include "exact_polynomial.h"

#include <algorithm>
#include <cmath>

namespace kvr::iir::detail {

namespace {

using u128 = unsigned __int128;

} // namespace

exact_polynomial::integer::integer(std::uint64_t v)
{
    // Zero is stored as no limbs at all, so that it has a single form and m_size == 0 is the test
    // for it.
    m_limb[0] = v;
    m_size = v ? 1 : 0;
}

exact_polynomial::integer& exact_polynomial::integer::multiply(std::uint64_t factor, bool negative_factor)
{
    if (factor == 0 || m_size == 0) {
        m_size = 0;
        m_negative = false;
        return *this;
    }
    std::uint64_t carry = 0;
    for (int i = 0; i < m_size; ++i) {
        // The sum cannot overflow: (2^64 - 1)^2 + (2^64 - 1) is still below 2^128.
        const u128 p = u128(m_limb[i]) * factor + carry;
        m_limb[i] = static_cast<std::uint64_t>(p);
        carry = static_cast<std::uint64_t>(p >> 64);
    }
    if (carry && m_size < capacity)
        m_limb[m_size++] = carry;
    m_negative = m_negative != negative_factor;
    return *this;
}

// Long division from the top limb down. The final remainder is dropped, so the result is exact
// only if the divisor divides the value. 2^64 divided by 2 carries remainder 1 into the low limb,
// which becomes 2^63, and the emptied top limb is trimmed.
exact_polynomial::integer& exact_polynomial::integer::divide_exact(std::uint32_t divisor)
{
    std::uint64_t remainder = 0;
    for (int i = m_size - 1; i >= 0; --i) {
        // The remainder is smaller than the divisor, so the quotient fits into one limb.
        const u128 v = (u128(remainder) << 64) | m_limb[i];
        m_limb[i] = static_cast<std::uint64_t>(v / divisor);
        remainder = static_cast<std::uint64_t>(v % divisor);
    }
    while (m_size > 0 && m_limb[m_size - 1] == 0)
        --m_size;
    return *this;
}

exact_polynomial::integer& exact_polynomial::integer::shift_left(unsigned bits)
{
    if (m_size == 0)
        return *this;
    const int whole = static_cast<int>(bits / 64);
    const unsigned part = bits % 64;
    const int size = std::min(capacity, m_size + whole + 1);
    // Going downwards makes the shift work in place, since each limb is built from limbs at its
    // own index or lower. For 70 bits, whole is 1 and part is 6.
    for (int i = size - 1; i >= 0; --i) {
        const int from = i - whole;
        std::uint64_t v = from >= 0 && from < m_size ? m_limb[from] << part : 0;
        // With part == 0 the right shift would be by 64, which is undefined for a 64-bit value.
        if (part && from - 1 >= 0 && from - 1 < m_size)
            v |= m_limb[from - 1] >> (64 - part);
        m_limb[i] = v;
    }
    m_size = size;
    while (m_size > 0 && m_limb[m_size - 1] == 0)
        --m_size;
    return *this;
}

int exact_polynomial::integer::compare_magnitude(const integer& other) const
{
    // More limbs means a larger magnitude only because leading zero limbs are trimmed.
    if (m_size != other.m_size)
        return m_size < other.m_size ? -1 : 1;
    for (int i = m_size - 1; i >= 0; --i)
        if (m_limb[i] != other.m_limb[i])
            return m_limb[i] < other.m_limb[i] ? -1 : 1;
    return 0;
}

exact_polynomial::integer& exact_polynomial::integer::operator+=(const integer& other)
{
    if (other.m_size == 0)
        return *this;
    if (m_negative == other.m_negative) {
        const int n = std::max(m_size, other.m_size);
        std::uint64_t carry = 0;
        for (int i = 0; i < n; ++i) {
            // Limbs beyond m_size may hold leftovers of earlier values, so they are read as 0.
            const u128 s =
                u128(i < m_size ? m_limb[i] : 0) + (i < other.m_size ? other.m_limb[i] : 0) + carry;
            m_limb[i] = static_cast<std::uint64_t>(s);
            carry = static_cast<std::uint64_t>(s >> 64);
        }
        m_size = n;
        if (carry && m_size < capacity)
            m_limb[m_size++] = carry;
        return *this;
    }
    // Opposite signs: the larger magnitude minus the smaller, with its sign.
    const int order = compare_magnitude(other);
    if (order == 0) {
        m_size = 0;
        m_negative = false;
        return *this;
    }
    // Taking the larger magnitude first ensures that no borrow is left at the end. For 3 + (-5),
    // big is other, and the result is 2 with the sign of -5.
    const integer& big = order > 0 ? *this : other;
    const integer& small = order > 0 ? other : *this;
    const bool sign = big.m_negative;
    std::array<std::uint64_t, capacity> result;
    std::uint64_t borrow = 0;
    for (int i = 0; i < big.m_size; ++i) {
        const std::uint64_t b = i < small.m_size ? small.m_limb[i] : 0;
        const u128 d = u128(big.m_limb[i]) - b - borrow;
        result[i] = static_cast<std::uint64_t>(d);
        // A negative difference wraps around in 128 bits and sets the upper half, whose lowest bit
        // is then the borrow.
        borrow = static_cast<std::uint64_t>(d >> 64) & 1;
    }
    const int size = big.m_size;
    std::copy(result.begin(), result.begin() + size, m_limb.begin());
    m_size = size;
    while (m_size > 0 && m_limb[m_size - 1] == 0)
        --m_size;
    m_negative = sign;
    return *this;
}

long double exact_polynomial::integer::to_long_double() const
{
    long double v = 0;
    // The top limb is nonzero, so three limbs carry at least 129 significant bits, more than a
    // long double keeps.
    for (int i = m_size - 1; i >= std::max(0, m_size - 3); --i)
        v += std::ldexp(static_cast<long double>(m_limb[i]), 64 * i);
    return m_negative ? -v : v;
}

exact_polynomial::exact_polynomial(std::vector<integer> coefficients) : m_c(std::move(coefficients)) {}

bool exact_polynomial::eval(complex z, complex& value, complex& derivative) const
{
    const real largest = std::max(std::fabs(z.real()), std::fabs(z.imag()));
    int exponent = 0;
    std::frexp(largest, &exponent);
    // This brings the larger part of z to between 2^61 and 2^62, which fits a signed 64-bit
    // integer. For z = 1, frexp gives exponent 1, so e = -61 and x = 2^61.
    const int e = exponent - 62;
    if (largest == 0 || e >= 0 || m_c.empty())
        return false;
    // z = (x + j y) 2^e. With the partial sums P_j scaled by 2^(-e(n-j)) and
    // D_j by 2^(-e(n-j-1)), everything is an integer:
    //   P_j = P_(j+1) (x + j y) + c_j 2^(-e(n-j)),  D_j = D_(j+1) (x + j y) + P_(j+1).
    const long long xl = std::llrint(std::ldexp(z.real(), -e));
    const long long yl = std::llrint(std::ldexp(z.imag(), -e));
    const std::uint64_t x = static_cast<std::uint64_t>(xl < 0 ? -xl : xl);
    const std::uint64_t y = static_cast<std::uint64_t>(yl < 0 ? -yl : yl);
    const bool x_negative = xl < 0;
    const bool y_negative = yl < 0;
    const auto shift = static_cast<unsigned>(-e);
    const int n = static_cast<int>(m_c.size()) - 1;

    // (re + j im) <- (re + j im)(x + j y) + (add_re + j add_im)
    const auto multiply_add = [&](integer& re, integer& im, const integer& add_re, const integer* add_im) {
        integer a = re;
        a.multiply(x, x_negative);
        integer b = im;
        // The real part needs re * x - im * y; flipping the sign of y lets the subtraction be done
        // by +=.
        b.multiply(y, !y_negative);
        integer c = re;
        c.multiply(y, y_negative);
        integer d = im;
        d.multiply(x, x_negative);
        a += b;
        a += add_re;
        c += d;
        if (add_im)
            c += *add_im;
        re = a;
        im = c;
    };

    integer p_re = m_c[n];
    integer p_im;
    integer d_re;
    integer d_im;
    for (int j = n - 1; j >= 0; --j) {
        const integer previous_re = p_re;
        const integer previous_im = p_im;
        // The derivative step goes first because it needs P_(j+1), which the second call replaces
        // by P_j.
        multiply_add(d_re, d_im, previous_re, &previous_im);
        integer c = m_c[j];
        // For n = 2, c_1 is shifted by shift bits and c_0 by twice as many, matching the powers of
        // 2^(-e) gathered by the products.
        c.shift_left(shift * static_cast<unsigned>(n - j));
        multiply_add(p_re, p_im, c, nullptr);
    }
    // Undoes the scaling: n factors of 2^(-e) for the value and one less for the derivative.
    value = complex(std::ldexp(p_re.to_long_double(), e * n), std::ldexp(p_im.to_long_double(), e * n));
    derivative = complex(std::ldexp(d_re.to_long_double(), e * (n - 1)),
                         std::ldexp(d_im.to_long_double(), e * (n - 1)));
    return true;
}

} // namespace kvr::iir::detail
