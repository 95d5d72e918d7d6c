#pragma once

#include <array>
#include <cstdint>

namespace kvr::iir::detail {

// Signed two's complement integer of 5120 bits for exact polynomial
// evaluation. Only the operations the evaluation needs; the caller keeps the
// values inside the range (no overflow check). Operations touch only the limbs
// in use, so small values stay cheap.
class wide_integer
{
public:
    static constexpr int limbs = 80;

    wide_integer() = default;
    explicit wide_integer(std::int64_t v);

    bool negative() const { return (m_limb[limbs - 1] >> 63) != 0; }
    bool is_zero() const;

    wide_integer& operator+=(const wide_integer& other);
    wide_integer& operator*=(std::int64_t factor);
    wide_integer& operator*=(std::uint32_t factor);
    // Exact division by a factor that divides the value.
    wide_integer& divide_exact(std::uint32_t divisor);
    wide_integer& shift_left(unsigned bits);
    void negate();

    // Nearest long double (64-bit mantissa; the exponent is never out of range here).
    long double to_long_double() const;

private:
    int used() const; // limbs that differ from the sign extension, plus one

    std::array<std::uint64_t, limbs> m_limb{};
};

} // namespace kvr::iir::detail
