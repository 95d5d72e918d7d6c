#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace kvr::math {

// Double-ended queue over a power-of-two ring. Storage grows by doubling and is
// kept, so a queue whose length is bounded (the monotonic queues and FIFOs of
// the sliding statistics) stops allocating once it has reached that bound.
template <typename T>
class window_deque
{
public:
    bool empty() const { return m_size == 0; }
    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_ring.size(); }

    const T& front() const { return m_ring[m_head]; }
    const T& back() const { return m_ring[(m_head + m_size - 1) & m_mask]; }
    // i-th entry from the front.
    const T& operator[](std::size_t i) const { return m_ring[(m_head + i) & m_mask]; }

    void push_back(const T& value)
    {
        if (m_size == m_ring.size())
            grow();
        m_ring[(m_head + m_size) & m_mask] = value;
        ++m_size;
    }
    void pop_back() { --m_size; }
    void pop_front()
    {
        m_head = (m_head + 1) & m_mask;
        --m_size;
    }
    void clear()
    {
        m_head = 0;
        m_size = 0;
    }

    // Makes room for n entries now, so that filling up to n allocates nothing.
    void reserve(std::size_t n)
    {
        std::size_t c = m_ring.empty() ? 16 : m_ring.size();
        while (c < n)
            c *= 2;
        if (c > m_ring.size())
            relocate(c);
    }
    // Drops the storage of an empty queue that is far larger than n entries.
    void trim(std::size_t n)
    {
        if (m_size == 0 && m_ring.size() > 4 * n + 64) {
            std::vector<T>().swap(m_ring);
            m_mask = 0;
            m_head = 0;
        }
    }

private:
    void grow() { relocate(m_ring.empty() ? 16 : 2 * m_ring.size()); }
    void relocate(std::size_t c)
    {
        std::vector<T> ring(c);
        for (std::size_t i = 0; i < m_size; ++i)
            ring[i] = (*this)[i];
        m_ring.swap(ring);
        m_mask = c - 1;
        m_head = 0;
    }

    std::vector<T> m_ring;
    std::size_t m_head = 0;
    std::size_t m_size = 0;
    std::size_t m_mask = 0;
};

} // namespace kvr::math
