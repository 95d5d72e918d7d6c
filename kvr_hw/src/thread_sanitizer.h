#pragma once

// Qt's thread joins are invisible to the thread sanitizer: QThread::wait()
// returns on a flag guarded by a futex-based mutex when the thread has
// already finished. Our threads announce their end (release) and every
// wait() of ours claims it (acquire), so what a finished thread did is
// ordered before what the joining thread does next.
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#define KVR_TSAN_ACQUIRE(addr) __tsan_acquire(addr)
#define KVR_TSAN_RELEASE(addr) __tsan_release(addr)
#else
#define KVR_TSAN_ACQUIRE(addr)
#define KVR_TSAN_RELEASE(addr)
#endif
