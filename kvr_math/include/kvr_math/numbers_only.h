#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kvr::math {

// True when none of the n samples from p is NaN. The block loops test a whole
// span so before they take it in one pass; with SSE2 four samples are
// compared at a time.
inline bool numbers_only(const double* p, std::size_t n)
{
    std::size_t k = 0;
    bool numbers = true;
#if defined(__SSE2__)
    __m128d nan0 = _mm_setzero_pd();
    __m128d nan1 = _mm_setzero_pd();
    for (; k + 4 <= n; k += 4) {
        const __m128d a = _mm_loadu_pd(p + k);
        const __m128d b = _mm_loadu_pd(p + k + 2);
        nan0 = _mm_or_pd(nan0, _mm_cmpunord_pd(a, a));
        nan1 = _mm_or_pd(nan1, _mm_cmpunord_pd(b, b));
    }
    numbers = _mm_movemask_pd(_mm_or_pd(nan0, nan1)) == 0;
#endif
    for (; k < n; ++k)
        numbers &= p[k] == p[k];
    return numbers;
}

} // namespace kvr::math
