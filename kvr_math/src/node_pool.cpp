/*
 * Hands out equal-sized blocks from chunks it owns and threads the free ones into a list through
 * their own storage. The first allocation fixes the block size, an empty list brings in a new
 * chunk, and a returned block becomes the head of the list.
 */
#include "kvr_math/node_pool.h"

#include <algorithm>
#include <new>

namespace kvr::math {

namespace {

constexpr std::size_t largest_chunk = 65536;

} // namespace

void* node_pool::allocate(std::size_t bytes)
{
    if (m_block == 0) {
        // Blocks hold a free-list link while free and are aligned as the heap's.
        constexpr std::size_t align = alignof(std::max_align_t);
        m_requested = bytes;
        // Rounds up to a multiple of align: with an alignment of 16, 20 bytes give (20 + 15) / 16
        // * 16 = 32.
        m_block = (std::max(bytes, sizeof(free_block)) + align - 1) / align * align;
    }
    if (!m_free)
        add_chunk();
    free_block* b = m_free;
    m_free = b->next;
    ++m_in_use;
    return b;
}

void node_pool::deallocate(void* block) noexcept
{
    m_free = ::new (block) free_block{m_free};
    --m_in_use;
}

void node_pool::add_chunk()
{
    const std::size_t n = m_next_chunk;
    m_chunks.push_back(std::make_unique<std::byte[]>(n * m_block));
    std::byte* base = m_chunks.back().get();
    // Runs backwards because each block is put in front of the list: the lowest address ends up
    // first.
    for (std::size_t i = n; i-- > 0;)
        m_free = ::new (base + i * m_block) free_block{m_free};
    m_capacity += n;
    m_next_chunk = std::min(2 * m_next_chunk, largest_chunk);
}

void node_pool::trim(std::size_t n)
{
    // Dropping the chunks frees every block at once, so none may still be in use.
    if (m_in_use != 0 || m_capacity <= n)
        return;
    m_chunks.clear();
    m_free = nullptr;
    m_capacity = 0;
    m_next_chunk = 64;
}

} // namespace kvr::math
