#pragma once

#include "kvr_math/kvr_math_global.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace kvr::math {

// Free list of equal-sized blocks for node-based containers (the ordered sets
// of the sliding statistics). Blocks come from chunks that grow geometrically
// and are recycled, so a container whose size is bounded allocates nothing
// once it has been that large. The block size is fixed by the first request;
// requests of another size are not served (serves() tells). Not thread-safe:
// a pool belongs to the containers of one object.
class KVR_MATH_EXPORT node_pool
{
public:
    node_pool() = default;
    node_pool(const node_pool&) = delete;
    node_pool& operator=(const node_pool&) = delete;

    // True when blocks of this size come from the pool.
    bool serves(std::size_t bytes) const { return m_block == 0 || bytes == m_requested; }
    void* allocate(std::size_t bytes);
    void deallocate(void* block) noexcept;

    // Blocks ready without a further allocation, and blocks handed out.
    std::size_t capacity() const { return m_capacity; }
    std::size_t in_use() const { return m_in_use; }
    // Frees the chunks when no block is handed out and more than n are held.
    void trim(std::size_t n);

private:
    struct free_block
    {
        free_block* next;
    };
    void add_chunk();

    std::vector<std::unique_ptr<std::byte[]>> m_chunks;
    free_block* m_free = nullptr;
    std::size_t m_requested = 0;
    std::size_t m_block = 0;
    std::size_t m_next_chunk = 64;
    std::size_t m_capacity = 0;
    std::size_t m_in_use = 0;
};

} // namespace kvr::math
