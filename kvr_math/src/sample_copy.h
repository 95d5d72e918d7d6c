#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace kvr::math::detail {

// Bytes from `from` to `to` modulo 4 KiB: the processor matches a load with
// earlier stores by the low 12 bits of the address first, and a load that
// meets a pending store to another address with the same low bits waits for
// it.
inline std::size_t page_phase(const void* from, const void* to)
{
    return std::size_t(reinterpret_cast<std::uintptr_t>(to) - reinterpret_cast<std::uintptr_t>(from)) & 4095;
}

// A forward copy to a destination up to 1 KiB after its source modulo 4 KiB
// has each load wait for an unrelated store just made. Blocks of a whole
// number of pages (5120 samples) allocated one after the other lie 16 bytes
// apart so.
inline bool copy_stalls(const double* from, const double* to)
{
    return page_phase(from, to) < 1024;
}

// Copies n samples to a range that does not overlap the source, from the end
// where a forward copy would stall: the loads then never follow a store with
// their low address bits. The empty asm keeps the compiler from turning the
// loop back into a library copy.
inline void copy_samples(const double* from, std::size_t n, double* to)
{
    if (n < 64 || !copy_stalls(from, to)) {
        std::copy(from, from + n, to);
        return;
    }
    std::size_t k = n;
    for (; k >= 4; k -= 4) {
        const double a = from[k - 4];
        const double b = from[k - 3];
        const double c = from[k - 2];
        const double d = from[k - 1];
        to[k - 4] = a;
        to[k - 3] = b;
        to[k - 2] = c;
        to[k - 1] = d;
        asm volatile("" ::: "memory");
    }
    for (; k > 0; --k)
        to[k - 1] = from[k - 1];
}

} // namespace kvr::math::detail
