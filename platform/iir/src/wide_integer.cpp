/*
 * Does exact signed arithmetic on an array of 64-bit limbs, least significant first. Addition
 * works directly on the two's complement form, while multiplication, division and conversion
 * switch to the magnitude and restore the sign at the end. used() bounds the loops of the first
 * three, so an operation must leave proper sign extension in the limbs above its result.
 */
#include "wide_integer.h"

#include <algorithm>
#include <cmath>

namespace kvr::iir::detail {

namespace {

using u128 = unsigned __int128;

} // namespace

wide_integer::wide_integer(std::int64_t v)
{
    m_limb.fill(v < 0 ? ~std::uint64_t(0) : 0);
    m_limb[0] = static_cast<std::uint64_t>(v);
}

bool wide_integer::is_zero() const
{
    return std::all_of(m_limb.begin(), m_limb.end(), [](std::uint64_t l) { return l == 0; });
}

int wide_integer::used() const
{
    const std::uint64_t fill = negative() ? ~std::uint64_t(0) : 0;
    int n = limbs;
    // A limb of pure sign fill can go if the one below has the same top bit. 5 needs one limb;
    // 2^63 needs two, or it would read as negative.
    while (n > 1 && m_limb[n - 1] == fill && ((m_limb[n - 2] >> 63) == (fill >> 63)))
        --n;
    return n;
}

wide_integer& wide_integer::operator+=(const wide_integer& other)
{
    // Beyond the longer operand's used limbs both are sign extensions, so the
    // sum there is a sign extension too: add one limb more, then extend.
    const int n = std::min(limbs, std::max(used(), other.used()) + 1);
    std::uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
        // Both limbs are read before the write, so adding a value to itself works.
        const u128 s = u128(m_limb[i]) + other.m_limb[i] + carry;
        m_limb[i] = static_cast<std::uint64_t>(s);
        carry = static_cast<std::uint64_t>(s >> 64);
    }
    // For -1 + 1 the two limbs added wrap to 0, the last carry is dropped and the fill is 0.
    const std::uint64_t fill = (m_limb[n - 1] >> 63) ? ~std::uint64_t(0) : 0;
    for (int i = n; i < limbs; ++i)
        m_limb[i] = fill;
    return *this;
}

void wide_integer::negate()
{
    std::uint64_t carry = 1;
    for (auto& l : m_limb) {
        const u128 s = u128(~l) + carry;
        l = static_cast<std::uint64_t>(s);
        carry = static_cast<std::uint64_t>(s >> 64);
    }
}

wide_integer& wide_integer::operator*=(std::int64_t factor)
{
    const bool flip = factor < 0;
    // Negated as unsigned, so the lowest int64 gives 2^63 without signed overflow.
    const std::uint64_t m =
        flip ? std::uint64_t(0) - static_cast<std::uint64_t>(factor) : std::uint64_t(factor);
    const bool was_negative = negative();
    if (was_negative)
        negate();
    // A 64-bit factor lengthens the magnitude by at most one limb.
    const int n = std::min(limbs, used() + 1);
    std::uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
        const u128 p = u128(m_limb[i]) * m + carry;
        m_limb[i] = static_cast<std::uint64_t>(p);
        carry = static_cast<std::uint64_t>(p >> 64);
    }
    for (int i = n; i < limbs; ++i)
        m_limb[i] = 0;
    // Two negative signs cancel: -3 times -2 stays the magnitude 6.
    if (was_negative != flip)
        negate();
    return *this;
}

wide_integer& wide_integer::operator*=(std::uint32_t factor)
{
    return *this *= static_cast<std::int64_t>(factor);
}

wide_integer& wide_integer::divide_exact(std::uint32_t divisor)
{
    const bool was_negative = negative();
    if (was_negative)
        negate();
    std::uint64_t remainder = 0;
    // Long division from the top limb down. The remainder is below the divisor, so each quotient
    // fits in 64 bits. The divisor must not be 0.
    for (int i = used() - 1; i >= 0; --i) {
        const u128 v = (u128(remainder) << 64) | m_limb[i];
        m_limb[i] = static_cast<std::uint64_t>(v / divisor);
        remainder = static_cast<std::uint64_t>(v % divisor);
    }
    if (was_negative)
        negate();
    return *this;
}

wide_integer& wide_integer::shift_left(unsigned bits)
{
    const unsigned whole = bits / 64;
    const unsigned part = bits % 64;
    // Runs downwards because limb i takes its bits from limbs at or below i, which must not be
    // overwritten yet.
    for (int i = limbs - 1; i >= 0; --i) {
        const int from = i - static_cast<int>(whole);
        std::uint64_t v = from >= 0 ? m_limb[from] << part : 0;
        // With part 0 the shift would be by 64 bits, which is undefined. A shift by 70 moves the
        // top 6 bits of limb 0 into limb 2.
        if (part && from - 1 >= 0)
            v |= m_limb[from - 1] >> (64 - part);
        m_limb[i] = v;
    }
    return *this;
}

long double wide_integer::to_long_double() const
{
    wide_integer magnitude = *this;
    const bool was_negative = negative();
    if (was_negative)
        magnitude.negate();
    int top = limbs - 1;
    while (top > 0 && magnitude.m_limb[top] == 0)
        --top;
    long double v = 0;
    // Three limbs from the top nonzero one hold at least 129 bits, more than the mantissa can
    // take.
    for (int i = top; i >= std::max(0, top - 2); --i)
        v += std::ldexp(static_cast<long double>(magnitude.m_limb[i]), 64 * i);
    return was_negative ? -v : v;
}

} // namespace kvr::iir::detail
