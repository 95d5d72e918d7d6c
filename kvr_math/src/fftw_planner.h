#pragma once

#include <fftw3.h>

#include <complex>
#include <cstddef>
#include <memory>
#include <mutex>

namespace kvr::math {

// Process-wide FFTW planning for this library. FFTW's planner is not
// reentrant: it is made thread-safe once per process, and every plan is made
// and destroyed here under one lock. Plans are FFTW_ESTIMATE and kept by
// transform, length and the alignment class of both arrays, so a frame runs a
// ready plan on its own arrays through the new-array interface and gets the
// same result a plan made for those arrays would give.
class fftw_planner
{
public:
    // Shared so that a plan dropped from the cache outlives its last user.
    using plan = std::shared_ptr<fftw_plan_s>;

    // Most plans kept; beyond that the least recently used one is dropped.
    static constexpr std::size_t capacity = 64;

    // fftw_make_planner_thread_safe(), the first time only. Every entry point
    // below calls it too, so code that plans through this class need not.
    static void make_thread_safe();

    // The lock every plan is made and destroyed under (fftw_planning_lock()).
    static std::mutex& mutex();

    // Null when FFTW cannot plan the transform.
    static plan r2c(int n, double* in, fftw_complex* out);
    static plan c2r(int n, fftw_complex* in, double* out);
    static plan backward(int n, fftw_complex* in, fftw_complex* out);

    static fftw_complex* as_fftw(std::complex<double>* p) { return reinterpret_cast<fftw_complex*>(p); }

private:
    enum class kind
    {
        r2c,
        c2r,
        backward
    };
    static plan get(kind k, int n, void* in, void* out);
};

} // namespace kvr::math
