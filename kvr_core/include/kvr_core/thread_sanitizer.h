#pragma once

// Happens-before edges the thread sanitizer cannot see by itself: Qt's mutexes
// and thread joins are futex-based and invisible to it. A release on an
// address orders what came before it before whatever follows an acquire on
// the same address. Both are nothing outside sanitizer builds.
//
// KVR_TSAN_IGNORE_BEGIN/END leave the current thread's own accesses out for a
// stretch: only around a call into Qt whose accesses Qt orders itself, where
// no access of ours can be named instead (the wake-up write to another
// thread's event descriptor, which that thread closes when it ends).
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#define KVR_TSAN_ACQUIRE(addr) __tsan_acquire(addr)
#define KVR_TSAN_RELEASE(addr) __tsan_release(addr)
#define KVR_TSAN_IGNORE_BEGIN() __tsan_ignore_thread_begin()
#define KVR_TSAN_IGNORE_END() __tsan_ignore_thread_end()
#else
#define KVR_TSAN_ACQUIRE(addr)
#define KVR_TSAN_RELEASE(addr)
#define KVR_TSAN_IGNORE_BEGIN()
#define KVR_TSAN_IGNORE_END()
#endif
