/*
 * Lends the planner's lock to code that calls FFTW's planner itself.
 */
#include "kvr_math/fftw_planning.h"

#include "fftw_planner.h"

namespace kvr::math {

std::unique_lock<std::mutex> fftw_planning_lock()
{
    fftw_planner::make_thread_safe();
    return std::unique_lock<std::mutex>(fftw_planner::mutex());
}

} // namespace kvr::math
