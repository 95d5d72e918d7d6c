#pragma once

#include "analog.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace kvr::iir::detail {

// A polynomial of integer coefficients evaluated exactly at a complex point:
// the point is rounded to 62-bit integer parts times a power of two, every
// partial sum is kept as a wide integer, and only the final value and
// derivative are rounded to long double. This gives roots of polynomials whose
// floating point evaluation cancels away every digit near them.
class exact_polynomial
{
public:
    // Sign-magnitude integer of up to 6144 bits; only what the evaluation needs.
    class integer
    {
    public:
        integer() = default;
        explicit integer(std::uint64_t v);
        // Copies move only the limbs in use.
        integer(const integer& other) { *this = other; }
        integer& operator=(const integer& other)
        {
            m_size = other.m_size;
            m_negative = other.m_negative;
            std::copy_n(other.m_limb.begin(), other.m_size, m_limb.begin());
            return *this;
        }

        integer& multiply(std::uint64_t factor, bool negative_factor);
        integer& divide_exact(std::uint32_t divisor);
        integer& shift_left(unsigned bits);
        integer& operator+=(const integer& other);
        long double to_long_double() const;

    private:
        static constexpr int capacity = 96;
        int compare_magnitude(const integer& other) const;

        std::array<std::uint64_t, capacity> m_limb{};
        int m_size = 0; // limbs in use; 0 for zero
        bool m_negative = false;
    };

    // c_0 + c_1 s + ... + c_n s^n.
    explicit exact_polynomial(std::vector<integer> coefficients);

    // Value and derivative at z; false for z = 0 or |z| of 2^62 or more.
    bool eval(complex z, complex& value, complex& derivative) const;

private:
    std::vector<integer> m_c;
};

} // namespace kvr::iir::detail
