#pragma once

#include <kvr_math/kvr_math_global.h>

#include <mutex>

namespace kvr::math {

// FFTW's planner is process-wide and not reentrant. Code outside this library
// that makes or destroys FFTW plans holds this lock meanwhile: it is the lock
// this library plans under. Taking it also switches FFTW to its thread-safe
// planner, once per process, whichever library plans first. Executing a plan
// needs no lock.
KVR_MATH_EXPORT std::unique_lock<std::mutex> fftw_planning_lock();

} // namespace kvr::math
