#pragma once

// Counts calls of the global operator new while counting is on (an
// allocation_scope is open, or a benchmark switches it on). Include it in
// exactly one source file of a test or benchmark program: it replaces the
// global allocation functions of that program.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace test {

inline std::atomic<bool> counting{false};
inline std::atomic<long> allocations{0};
// While non-zero, a request of at least this many bytes fails as an exhausted
// heap would (nullptr, or std::bad_alloc from the throwing forms).
inline std::atomic<std::size_t> refuse_from{0};

// Refuses requests of at least `bytes` while it lives.
class refusal_scope
{
public:
    explicit refusal_scope(std::size_t bytes) { refuse_from.store(bytes); }
    ~refusal_scope() { refuse_from.store(0); }
    refusal_scope(const refusal_scope&) = delete;
    refusal_scope& operator=(const refusal_scope&) = delete;
};

// Counts the allocations made between construction and count().
class allocation_scope
{
public:
    allocation_scope()
    {
        allocations.store(0);
        counting.store(true);
    }
    ~allocation_scope() { counting.store(false); }
    allocation_scope(const allocation_scope&) = delete;
    allocation_scope& operator=(const allocation_scope&) = delete;
    long count() const { return allocations.load(); }
};

} // namespace test

// Every form is replaced, so that each allocation and its release meet in
// malloc and free (the sanitizer checks that they match).
namespace test {

inline void* allocate(std::size_t size, std::size_t alignment) noexcept
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (const std::size_t limit = refuse_from.load(std::memory_order_relaxed); limit != 0 && size >= limit)
        return nullptr;
    if (size == 0)
        size = 1;
    if (alignment <= alignof(std::max_align_t))
        return std::malloc(size);
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

inline void* allocate_or_throw(std::size_t size, std::size_t alignment)
{
    if (void* p = allocate(size, alignment))
        return p;
    throw std::bad_alloc();
}

} // namespace test

void* operator new(std::size_t size)
{
    return test::allocate_or_throw(size, 0);
}
void* operator new[](std::size_t size)
{
    return test::allocate_or_throw(size, 0);
}
void* operator new(std::size_t size, std::align_val_t a)
{
    return test::allocate_or_throw(size, std::size_t(a));
}
void* operator new[](std::size_t size, std::align_val_t a)
{
    return test::allocate_or_throw(size, std::size_t(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return test::allocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return test::allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return test::allocate(size, std::size_t(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return test::allocate(size, std::size_t(a));
}

void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
