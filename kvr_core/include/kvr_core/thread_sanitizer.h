#pragma once

// Happens-before edges the thread sanitizer cannot see by itself: Qt's mutexes
// and thread joins are futex-based and invisible to it. A release on an
// address orders what came before it before whatever follows an acquire on
// the same address. Both are nothing outside sanitizer builds.
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#define KVR_TSAN_ACQUIRE(addr) __tsan_acquire(addr)
#define KVR_TSAN_RELEASE(addr) __tsan_release(addr)
#else
#define KVR_TSAN_ACQUIRE(addr)
#define KVR_TSAN_RELEASE(addr)
#endif
