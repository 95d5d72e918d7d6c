#pragma once

#include "kvr_math/sliding_extremum.h"

#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KVR_MOVING_AVX 1
#endif

namespace kvr::math::moving::detail {

// Two samples' outputs at once, from the running sums of the full window.
// divpd and sqrtpd round every lane exactly as divsd and sqrtsd do, so the
// values are the scalar formulas' bits.

// out[i] = sqrt(s_i / count).
inline void root_mean_2(double* out, double s0, double s1, double count)
{
#if defined(__SSE2__)
    _mm_storeu_pd(out, _mm_sqrt_pd(_mm_div_pd(_mm_set_pd(s1, s0), _mm_set1_pd(count))));
#else
    out[0] = std::sqrt(s0 / count);
    out[1] = std::sqrt(s1 / count);
#endif
}

#if defined(KVR_MOVING_AVX)
// Whether the processor and the system run AVX instructions; the build's
// baseline has SSE2 only.
inline bool have_avx()
{
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
}
#endif

// The full window's sum of squares over span samples from ring on: x[k]
// takes the ring's slot, the sum drops the leaving square and adds the new
// one, and x[k] becomes sqrt(sum / count). Returns the sum.
inline double sum_squares_roots(double* x, double* ring, std::size_t span, double sum, double count)
{
    std::size_t k = 0;
    for (; k + 2 <= span; k += 2) {
        const double leaving0 = ring[k];
        const double leaving1 = ring[k + 1];
        const double x0 = x[k];
        const double x1 = x[k + 1];
        ring[k] = x0;
        ring[k + 1] = x1;
        sum -= leaving0 * leaving0;
        sum += x0 * x0;
        const double sum0 = sum;
        sum -= leaving1 * leaving1;
        sum += x1 * x1;
        root_mean_2(x + k, sum0, sum, count);
    }
    if (k < span) {
        const double leaving = ring[k];
        const double x0 = x[k];
        ring[k] = x0;
        sum -= leaving * leaving;
        sum += x0 * x0;
        x[k] = std::sqrt(sum / count);
    }
    return sum;
}

#if defined(KVR_MOVING_AVX)
// The same with the roots of four samples in one 256-bit division and square
// root, which round every lane as the scalar forms do; the products and sums
// stay scalar (no fused multiply-add), in the same order.
__attribute__((target("avx"))) inline double sum_squares_roots_avx(double* x, double* ring, std::size_t span,
                                                                   double sum, double count)
{
    const __m256d n = _mm256_set1_pd(count);
    std::size_t k = 0;
    for (; k + 4 <= span; k += 4) {
        const double leaving0 = ring[k];
        const double leaving1 = ring[k + 1];
        const double leaving2 = ring[k + 2];
        const double leaving3 = ring[k + 3];
        const double x0 = x[k];
        const double x1 = x[k + 1];
        const double x2 = x[k + 2];
        const double x3 = x[k + 3];
        ring[k] = x0;
        ring[k + 1] = x1;
        ring[k + 2] = x2;
        ring[k + 3] = x3;
        sum -= leaving0 * leaving0;
        sum += x0 * x0;
        const double sum0 = sum;
        sum -= leaving1 * leaving1;
        sum += x1 * x1;
        const double sum1 = sum;
        sum -= leaving2 * leaving2;
        sum += x2 * x2;
        const double sum2 = sum;
        sum -= leaving3 * leaving3;
        sum += x3 * x3;
        // Built in registers: four scalar stores read back as one vector
        // would miss the store forwarding.
        _mm256_storeu_pd(x + k, _mm256_sqrt_pd(_mm256_div_pd(_mm256_set_pd(sum, sum2, sum1, sum0), n)));
    }
    for (; k < span; ++k) {
        const double leaving = ring[k];
        const double in = x[k];
        ring[k] = in;
        sum -= leaving * leaving;
        sum += in * in;
        x[k] = std::sqrt(sum / count);
    }
    return sum;
}
#endif

// out[i] = peak_i / sqrt(s_i / count), 0 where that root is 0; in decibels
// 20 log10 of the ratio.
inline void crest_2(double* out, double s0, double s1, double peak0, double peak1, double count,
                    bool decibels)
{
#if defined(__SSE2__)
    const __m128d r = _mm_sqrt_pd(_mm_div_pd(_mm_set_pd(s1, s0), _mm_set1_pd(count)));
    const __m128d ratio = _mm_div_pd(_mm_set_pd(peak1, peak0), r);
    if (!decibels) {
        _mm_storeu_pd(out, _mm_andnot_pd(_mm_cmpeq_pd(r, _mm_setzero_pd()), ratio));
        return;
    }
    double roots[2];
    double ratios[2];
    _mm_storeu_pd(roots, r);
    _mm_storeu_pd(ratios, ratio);
    for (int i = 0; i < 2; ++i)
        out[i] = roots[i] == 0 ? 0.0 : 20.0 * std::log10(ratios[i]);
#else
    const double s[2] = {s0, s1};
    const double p[2] = {peak0, peak1};
    for (int i = 0; i < 2; ++i) {
        const double r = std::sqrt(s[i] / count);
        out[i] = r == 0 ? 0.0 : decibels ? 20.0 * std::log10(p[i] / r) : p[i] / r;
    }
#endif
}

// G2 over a full window of n >= 4 samples for the central sums at[i] (M4, in
// place) and m2[i], i < count, as ((n + 1) n M4 / M2^2 - 3 (n - 1)) (n - 1) /
// ((n - 2)(n - 3)) and 0 where M2 <= 0.
inline void excess_n(double* at, const double* m2, std::size_t count, double n)
{
    const double a = (n + 1) * n;
    const double b = 3 * (n - 1);
    const double c = n - 1;
    const double d = (n - 2) * (n - 3);
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128d va = _mm_set1_pd(a);
    const __m128d vb = _mm_set1_pd(b);
    const __m128d vc = _mm_set1_pd(c);
    const __m128d vd = _mm_set1_pd(d);
    for (; i + 2 <= count; i += 2) {
        const __m128d s2 = _mm_loadu_pd(m2 + i);
        __m128d v = _mm_div_pd(_mm_mul_pd(va, _mm_loadu_pd(at + i)), _mm_mul_pd(s2, s2));
        v = _mm_div_pd(_mm_mul_pd(_mm_sub_pd(v, vb), vc), vd);
        _mm_storeu_pd(at + i, _mm_andnot_pd(_mm_cmple_pd(s2, _mm_setzero_pd()), v));
    }
#endif
    for (; i < count; ++i)
        at[i] = m2[i] <= 0 ? 0.0 : (a * at[i] / (m2[i] * m2[i]) - b) * c / d;
}

#if defined(KVR_MOVING_AVX)
// The same four samples to a 256-bit division.
__attribute__((target("avx"))) inline void excess_n_avx(double* at, const double* m2, std::size_t count,
                                                        double n)
{
    const double a = (n + 1) * n;
    const double b = 3 * (n - 1);
    const double c = n - 1;
    const double d = (n - 2) * (n - 3);
    const __m256d va = _mm256_set1_pd(a);
    const __m256d vb = _mm256_set1_pd(b);
    const __m256d vc = _mm256_set1_pd(c);
    const __m256d vd = _mm256_set1_pd(d);
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256d s2 = _mm256_loadu_pd(m2 + i);
        __m256d v = _mm256_div_pd(_mm256_mul_pd(va, _mm256_loadu_pd(at + i)), _mm256_mul_pd(s2, s2));
        v = _mm256_div_pd(_mm256_mul_pd(_mm256_sub_pd(v, vb), vc), vd);
        _mm256_storeu_pd(at + i, _mm256_andnot_pd(_mm256_cmp_pd(s2, _mm256_setzero_pd(), _CMP_LE_OQ), v));
    }
    for (; i < count; ++i)
        at[i] = m2[i] <= 0 ? 0.0 : (a * at[i] / (m2[i] * m2[i]) - b) * c / d;
}
#endif

// excess_n with the widest division the processor has.
inline void excess(double* at, const double* m2, std::size_t count, double n)
{
#if defined(KVR_MOVING_AVX)
    if (have_avx()) {
        excess_n_avx(at, m2, count, n);
        return;
    }
#endif
    excess_n(at, m2, count, n);
}

// What runs along a full window's chunk: the sum of squares, the extreme of
// the chunk's magnitudes so far and of the window.
struct crest_chain
{
    double sum;
    double head;
    double peak;
};

// One sample of the chunk: x takes the ring's slot, the sum and the peaks
// follow (tail: the extreme of the previous chunk's rest).
inline void crest_step(crest_chain& c, double& slot, double x, double tail)
{
    const double leaving = slot;
    c.sum -= leaving * leaving;
    slot = x;
    c.sum += x * x;
    c.head = sliding_extremum<true, true>::newer(c.head, std::abs(x));
    c.peak = sliding_extremum<true, true>::newer(tail, c.head);
}

// The output of one sample in the scalar form.
inline double crest_value(double peak, double sum, double count, bool decibels)
{
    const double r = std::sqrt(sum / count);
    if (r == 0)
        return 0.0;
    const double ratio = peak / r;
    return decibels ? 20.0 * std::log10(ratio) : ratio;
}

// Span samples of a full window's chunk of numbers, x[k] replaced by the crest
// factor; tails[k] is the previous chunk's rest after the k-th sample. The
// outputs of two samples come from one packed division, square root and
// division.
inline void crest_span(double* x, double* ring, const double* tails, std::size_t span, crest_chain& c,
                       double count, bool decibels)
{
    std::size_t k = 0;
    for (; k + 2 <= span; k += 2) {
        crest_step(c, ring[k], x[k], tails[k]);
        const double sum0 = c.sum;
        const double peak0 = c.peak;
        crest_step(c, ring[k + 1], x[k + 1], tails[k + 1]);
        crest_2(x + k, sum0, c.sum, peak0, c.peak, count, decibels);
    }
    if (k < span) {
        crest_step(c, ring[k], x[k], tails[k]);
        x[k] = crest_value(c.peak, c.sum, count, decibels);
    }
}

#if defined(KVR_MOVING_AVX)
// The same in the linear view with four samples to a 256-bit division,
// square root and division; the scalar operations keep their order.
__attribute__((target("avx"))) inline void crest_span_avx(double* x, double* ring, const double* tails,
                                                          std::size_t span, crest_chain& c, double count)
{
    const __m256d n = _mm256_set1_pd(count);
    crest_chain r = c; // in registers through the loop
    std::size_t k = 0;
    for (; k + 4 <= span; k += 4) {
        crest_step(r, ring[k], x[k], tails[k]);
        const double sum0 = r.sum;
        const double peak0 = r.peak;
        crest_step(r, ring[k + 1], x[k + 1], tails[k + 1]);
        const double sum1 = r.sum;
        const double peak1 = r.peak;
        crest_step(r, ring[k + 2], x[k + 2], tails[k + 2]);
        const double sum2 = r.sum;
        const double peak2 = r.peak;
        crest_step(r, ring[k + 3], x[k + 3], tails[k + 3]);
        const __m256d root = _mm256_sqrt_pd(_mm256_div_pd(_mm256_set_pd(r.sum, sum2, sum1, sum0), n));
        const __m256d ratio = _mm256_div_pd(_mm256_set_pd(r.peak, peak2, peak1, peak0), root);
        _mm256_storeu_pd(x + k,
                         _mm256_andnot_pd(_mm256_cmp_pd(root, _mm256_setzero_pd(), _CMP_EQ_OQ), ratio));
    }
    for (; k < span; ++k) {
        crest_step(r, ring[k], x[k], tails[k]);
        x[k] = crest_value(r.peak, r.sum, count, false);
    }
    c = r;
}
#endif

} // namespace kvr::math::moving::detail
