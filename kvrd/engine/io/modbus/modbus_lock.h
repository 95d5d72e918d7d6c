#pragma once

#include <kvr_core/thread_sanitizer.h>

namespace kvrd::engine::io::modbus {

// A scoped lock of a Qt mutex that also tells the thread sanitizer what the mutex
// orders (Qt's mutexes are invisible to it).
template <typename Mutex>
class modbus_lock
{
public:
    explicit modbus_lock(Mutex& mutex) : mutex(mutex)
    {
        mutex.lock();
        KVR_TSAN_ACQUIRE(&mutex);
    }
    ~modbus_lock()
    {
        KVR_TSAN_RELEASE(&mutex);
        mutex.unlock();
    }
    modbus_lock(const modbus_lock&) = delete;
    modbus_lock& operator=(const modbus_lock&) = delete;

private:
    Mutex& mutex;
};

} // namespace kvrd::engine::io::modbus
