// The sample ring of the oscilloscope and of the one-second mnemonic windows.

#include "vovezero/recorder/recorder_controller.h"

#include <kvr_core/analog_data.h>

#include <algorithm>

// The ring holds the newest samples of one rate: write is the next slot to fill and filled counts
// the used ones. Neither append nor snapshot locks, so the caller guards the ring.
void RecorderController::ScopeBuffer::append(const kvr::analog_data& channel, std::size_t capacity)
{
    append(channel.data(), channel.size(), channel.get_rate(), capacity);
}

void RecorderController::ScopeBuffer::append(const double* block, std::size_t count, double blockRate,
                                             std::size_t capacity)
{
    // Samples of two rates cannot share a time axis, so a new rate starts the ring empty.
    if (rate != blockRate) {
        samples.assign(capacity, 0.0);
        write = 0;
        filled = 0;
        rate = blockRate;
    } else if (samples.size() < capacity) {
        // Growing keeps the history: a full ring [5,6,3,4] with write 2 is turned to [3,4,5,6]
        // before free slots follow it.
        if (filled == samples.size() && write != 0)
            std::rotate(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(write), samples.end());
        samples.resize(capacity, 0.0);
        write = filled;
    } else if (samples.size() > capacity) {
        // Shrinking drops the history.
        samples.resize(capacity);
        write = 0;
        filled = 0;
        rate = blockRate;
    }
    if (capacity == 0)
        return;
    // Of a block longer than the ring only its end is copied, in two parts when it wraps.
    const std::size_t copied = std::min(count, capacity);
    const double* from = block + (count - copied);
    const std::size_t head = std::min(copied, capacity - write);
    std::copy_n(from, head, samples.begin() + static_cast<std::ptrdiff_t>(write));
    std::copy_n(from + head, copied - head, samples.begin());
    filled = std::min(capacity, filled + copied);
    write = (write + copied) % capacity;
}

std::vector<double> RecorderController::ScopeBuffer::snapshot() const
{
    std::vector<double> out;
    snapshotInto(out);
    return out;
}

void RecorderController::ScopeBuffer::snapshotInto(std::vector<double>& out) const
{
    const std::size_t capacity = samples.size();
    if (filled == 0 || capacity == 0) {
        out.clear();
        return;
    }
    if (out.size() < filled)
        out.resize(filled);
    // The oldest sample: capacity 6, filled 6, write 2 starts at 2; filled 4, write 4 starts at 0.
    const std::size_t start = (write + capacity - filled) % capacity;
    const std::size_t head = std::min(filled, capacity - start);
    std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(start), head, out.begin());
    std::copy_n(samples.begin(), filled - head, out.begin() + static_cast<std::ptrdiff_t>(head));
    out.resize(filled);
}
