#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace kvr::math::detail {

// Makes block a copy of [first, last), which may lie inside block itself.
// Reuses the block's storage, so once it has reached its size nothing is allocated.
inline void copy_block(std::vector<double>& block, std::vector<double>::iterator first,
                       std::vector<double>::iterator last)
{
    const double* f = std::to_address(first);
    const std::size_t n = std::size_t(last - first);
    const std::less<const double*> before;
    const double* own_begin = block.data();
    const double* own_end = own_begin + block.size();
    if (n > 0 && !before(f, own_begin) && before(f, own_end)) {
        // Inside the own block: move the range to the front.
        const std::size_t offset = std::size_t(f - own_begin);
        if (offset > 0)
            std::copy(block.begin() + std::ptrdiff_t(offset), block.begin() + std::ptrdiff_t(offset + n),
                      block.begin());
        block.resize(n);
        return;
    }
    block.assign(first, last);
}

} // namespace kvr::math::detail
