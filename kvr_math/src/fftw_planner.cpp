/*
 * Hands out shared FFTW plans from one process-wide cache. The three public makers go through
 * get(), which looks for a plan with the same key and creates one on a miss, dropping the least
 * recently used entry when the cache is full. One mutex guards the cache and the making and
 * destroying of plans.
 */
#include "fftw_planner.h"

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace kvr::math {

namespace {

// A plan with its key. used holds the clock value of the latest request, so the smallest one marks
// the least recently used entry.
struct cache_entry
{
    int kind = 0;
    int n = 0;
    int align_in = 0;
    int align_out = 0;
    bool in_place = false;
    std::uint64_t used = 0;
    fftw_planner::plan p;
};

struct planner_state
{
    std::mutex mutex;
    std::vector<cache_entry> entries;
    std::uint64_t clock = 0;
};

// Never destroyed: plans may be released by objects that die during static
// destruction, after any static of this file would be gone.
planner_state& state()
{
    static planner_state* s = new planner_state;
    return *s;
}

int alignment_of(void* p)
{
    return fftw_alignment_of(static_cast<double*>(p));
}

} // namespace

void fftw_planner::make_thread_safe()
{
    static std::once_flag once;
    std::call_once(once, [] { fftw_make_planner_thread_safe(); });
}

std::mutex& fftw_planner::mutex()
{
    return state().mutex;
}

fftw_planner::plan fftw_planner::r2c(int n, double* in, fftw_complex* out)
{
    return get(kind::r2c, n, in, out);
}

fftw_planner::plan fftw_planner::c2r(int n, fftw_complex* in, double* out)
{
    return get(kind::c2r, n, in, out);
}

fftw_planner::plan fftw_planner::backward(int n, fftw_complex* in, fftw_complex* out)
{
    return get(kind::backward, n, in, out);
}

fftw_planner::plan fftw_planner::get(kind k, int n, void* in, void* out)
{
    if (n <= 0 || !in || !out)
        return {};
    make_thread_safe();
    planner_state& s = state();
    const int a_in = alignment_of(in);
    const int a_out = alignment_of(out);
    // FFTW cannot run an in-place plan on separate arrays or the reverse, so this is part of the
    // key.
    const bool in_place = in == out;

    plan dropped; // released after the lock: its deleter takes the lock
    std::unique_lock lock(s.mutex);
    for (cache_entry& e : s.entries) {
        if (e.kind == int(k) && e.n == n && e.align_in == a_in && e.align_out == a_out &&
            e.in_place == in_place) {
            e.used = ++s.clock;
            return e.p;
        }
    }

    fftw_plan raw = nullptr;
    switch (k) {
    case kind::r2c:
        // FFTW_ESTIMATE does not overwrite the arrays while planning, so the caller may pass an
        // input that is already filled.
        raw =
            fftw_plan_dft_r2c_1d(n, static_cast<double*>(in), static_cast<fftw_complex*>(out), FFTW_ESTIMATE);
        break;
    case kind::c2r:
        raw =
            fftw_plan_dft_c2r_1d(n, static_cast<fftw_complex*>(in), static_cast<double*>(out), FFTW_ESTIMATE);
        break;
    case kind::backward:
        raw = fftw_plan_dft_1d(n, static_cast<fftw_complex*>(in), static_cast<fftw_complex*>(out),
                               FFTW_BACKWARD, FFTW_ESTIMATE);
        break;
    }
    if (!raw)
        return {};
    // Runs in whichever thread lets go last and takes the lock itself. A last reference must
    // therefore never be released while the lock is held, as std::mutex is not recursive.
    plan p(raw, [](fftw_plan_s* doomed) {
        planner_state& st = state();
        std::lock_guard l(st.mutex);
        fftw_destroy_plan(doomed);
    });

    if (s.entries.size() >= capacity) {
        auto oldest = s.entries.begin();
        for (auto it = s.entries.begin(); it != s.entries.end(); ++it)
            if (it->used < oldest->used)
                oldest = it;
        // Moved out before erase(), which could otherwise destroy the last reference under the
        // lock and deadlock.
        dropped = std::move(oldest->p);
        s.entries.erase(oldest);
    }
    s.entries.push_back(cache_entry{int(k), n, a_in, a_out, in_place, ++s.clock, p});
    lock.unlock();
    return p;
}

} // namespace kvr::math
