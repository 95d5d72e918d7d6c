#pragma once

#include "kvr_math/node_pool.h"

#include <cstddef>
#include <memory>

namespace kvr::math {

// Standard allocator over a node_pool: single objects of the size the pool
// serves come from its free list, anything else from the heap. Allocators are
// equal when they share the pool, so nodes may move between containers of
// one pool (extract and insert).
template <typename T>
class pool_allocator
{
public:
    using value_type = T;

    explicit pool_allocator(node_pool* pool) noexcept : m_pool(pool) {}
    template <typename U>
    pool_allocator(const pool_allocator<U>& other) noexcept : m_pool(other.pool())
    {
    }

    T* allocate(std::size_t n)
    {
        if (pooled(n))
            return static_cast<T*>(m_pool->allocate(sizeof(T)));
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (pooled(n))
            m_pool->deallocate(p);
        else
            std::allocator<T>().deallocate(p, n);
    }

    node_pool* pool() const noexcept { return m_pool; }

    template <typename U>
    bool operator==(const pool_allocator<U>& other) const noexcept
    {
        return m_pool == other.pool();
    }

private:
    bool pooled(std::size_t n) const
    {
        return n == 1 && m_pool && alignof(T) <= alignof(std::max_align_t) && m_pool->serves(sizeof(T));
    }

    node_pool* m_pool;
};

} // namespace kvr::math
