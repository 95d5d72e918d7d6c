#pragma once

#include "kvr_math/moving_data.h"

#include <vector>

namespace kvr::math::moving {

// Sliding median over two halves of the window: the lower half (as large as
// the upper half or one larger) in a max-heap, the upper half in a min-heap.
// Each sample's heap place is kept by its ring index. With a full window the
// entering sample takes the leaving one's place (or, when it belongs to the
// other half, that half's extreme moves over and the sample takes its place),
// so the halves keep their sizes: one or two sifts over contiguous arrays that
// stop growing once the window is full. NaN samples are left out. The arrays
// are reserved for up to 2^20 samples and grow with a longer window while it
// fills; when the heap refuses that, nothing is thrown: the median is NaN
// from that sample on until the window is reset.
class KVR_MATH_EXPORT median : public data
{
    Q_OBJECT

public:
    median(kvr::analog_data* parent, bool hidden);
    explicit median(double rate);
    ~median() override;

    double get_value() const override;

protected:
    void remove_value(double value) override;
    void add_value(double value) override;
    void reset_time() override;
    void process(double* first, double* last) override;
    bool storage_refused() const noexcept override { return m_refused; }

private:
    struct node
    {
        double value;
        int slot;
    };
    enum half : signed char
    {
        none = -1,
        lower = 0,
        upper = 1
    };

    std::vector<node>& heap(half h) { return h == lower ? m_lower : m_upper; }
    // Heap order: the lower half's largest, the upper half's smallest on top.
    static bool above(half h, double a, double b) { return h == lower ? a > b : a < b; }
    void place(half h, std::size_t i, const node& n);
    void sift_up(half h, std::size_t i);
    void sift_down(half h, std::size_t i);
    void push(half h, const node& n);
    node pop(half h);
    void erase(half h, std::size_t i);
    // Gives the node at i a new value and restores the heap order.
    void update(half h, std::size_t i, double value);
    void insert(const node& n);
    void balance();
    // Room for a window of n samples, up to 2^20, taken at a window reset;
    // what cannot be had now is asked for while the window fills.
    void reserve_window() noexcept;
    // Room for `count` samples held; false, and the median refused, when the
    // storage cannot be had.
    bool make_room(std::size_t count) noexcept;

    std::vector<node> m_lower;
    std::vector<node> m_upper;
    // Per ring index: the half holding the sample and its heap index.
    std::vector<half> m_half;
    std::vector<int> m_index;
    // remove_value has run; add_value of the same ring index follows.
    bool m_leaving = false;
    // Storage was refused: the median is NaN until the window is reset.
    bool m_refused = false;
};

} // namespace kvr::math::moving
