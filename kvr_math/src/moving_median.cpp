/*
 * Keeps the median of the moving window in two heaps: the lower half with its largest value in
 * front and the upper half with its smallest. For each ring slot, m_half and m_index record where
 * its sample sits, so the leaving sample is found without a search. remove_value only marks that a
 * sample leaves; add_value then swaps old for new in one step. After each insertion the lower half
 * holds as many samples as the upper or one more, which lets get_value read the fronts alone.
 */
#include "kvr_math/moving_median.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <typeinfo>

namespace kvr::math::moving {

namespace {

// Each half holds at most half of the samples and one more while an insert
// is balanced.
std::size_t half_room(std::size_t count)
{
    return count / 2 + 2;
}

// Grows v's storage towards `needed` elements, doubling, never past `bound`.
template <typename T>
void grow(std::vector<T>& v, std::size_t needed, std::size_t bound)
{
    // With a capacity of 64 and 65 needed this reserves 128, or the bound if that is smaller.
    if (v.capacity() < needed)
        v.reserve(std::min(bound, std::max({needed, 2 * v.capacity(), std::size_t(64)})));
}

} // namespace

median::median(kvr::analog_data* parent, bool hidden) : data(parent, hidden)
{
    set_name(tr("median"));
    reserve_window();
}

median::median(double rate) : data(rate)
{
    set_name(tr("median"));
    // The base constructor cannot reach these arrays, so the first reservation is made here.
    reserve_window();
}

median::~median()
{
    prepare_deleting();
}

double median::get_value() const
{
    // Set when storage ran out; the output stays NaN until reset_time clears it.
    if (m_refused)
        return std::numeric_limits<double>::quiet_NaN();
    if (m_lower.empty())
        return 0.0;
    const double low = m_lower.front().value;
    // Unequal sizes mean an odd count, with the middle sample in front of the lower half. Samples
    // 1, 2, 3 give halves {2, 1} and {3}, so 2; adding 4 makes the upper half {3, 4} and the
    // result (2 + 3) / 2 = 2.5.
    if (m_lower.size() != m_upper.size())
        return low;
    return (low + m_upper.front().value) / 2;
}

// Writes a node together with its slot's half and index. Moves within the heaps go through here,
// as a stale index would make a later sample replace the wrong node.
void median::place(half h, std::size_t i, const node& n)
{
    heap(h)[i] = n;
    m_half[std::size_t(n.slot)] = h;
    m_index[std::size_t(n.slot)] = int(i);
}

void median::sift_up(half h, std::size_t i)
{
    std::vector<node>& v = heap(h);
    const node n = v[i];
    while (i > 0) {
        const std::size_t parent = (i - 1) / 2;
        if (!above(h, n.value, v[parent].value))
            break;
        place(h, i, v[parent]);
        i = parent;
    }
    // Needed even if nothing moved: for a node just pushed, this is what records its position.
    place(h, i, n);
}

void median::sift_down(half h, std::size_t i)
{
    std::vector<node>& v = heap(h);
    const std::size_t size = v.size();
    const node n = v[i];
    for (;;) {
        std::size_t child = 2 * i + 1;
        if (child >= size)
            break;
        // The child nearer the front must rise, or it would end up below its sibling.
        if (child + 1 < size && above(h, v[child + 1].value, v[child].value))
            ++child;
        if (!above(h, v[child].value, n.value))
            break;
        place(h, i, v[child]);
        i = child;
    }
    place(h, i, n);
}

void median::push(half h, const node& n)
{
    heap(h).push_back(n);
    sift_up(h, heap(h).size() - 1);
}

median::node median::pop(half h)
{
    const node top = heap(h).front();
    // The slot reads none from here until the node is pushed again, as balance does at once.
    erase(h, 0);
    return top;
}

void median::erase(half h, std::size_t i)
{
    std::vector<node>& v = heap(h);
    m_half[std::size_t(v[i].slot)] = none;
    const node last = v.back();
    v.pop_back();
    // The erased node was the last one, so there is no gap to fill.
    if (i == v.size())
        return;
    place(h, i, last);
    // The filler comes from another branch and may have to move either way. In a lower heap 10, 5,
    // 9, 1, 2, 8, 7, erasing the 1 puts 7 under 5, so it must rise.
    if (i > 0 && above(h, last.value, v[(i - 1) / 2].value))
        sift_up(h, i);
    else
        sift_down(h, i);
}

void median::update(half h, std::size_t i, double value)
{
    std::vector<node>& v = heap(h);
    v[i].value = value;
    if (i > 0 && above(h, value, v[(i - 1) / 2].value))
        sift_up(h, i);
    else
        sift_down(h, i);
}

// Restores equal sizes or one extra in the lower half. The front is what crosses over, so the
// order between the halves holds.
void median::balance()
{
    while (m_lower.size() < m_upper.size())
        push(lower, pop(upper));
    while (m_lower.size() >= m_upper.size() + 2)
        push(upper, pop(lower));
}

void median::insert(const node& n)
{
    // A value equal to the lower front goes to the lower half.
    if (m_lower.empty() || n.value <= m_lower.front().value)
        push(lower, n);
    else
        push(upper, n);
    balance();
}

void median::remove_value(double value)
{
    Q_UNUSED(value);
    // Taken out together with the entering sample, in add_value.
    m_leaving = true;
}

void median::add_value(double value)
{
    if (m_refused)
        return;
    const std::size_t slot = std::size_t(write_position());
    if (slot >= m_half.size()) { // the ring is filling
        // Reserves all four arrays before any is changed; on failure the sample is dropped and the
        // output becomes NaN.
        if (!make_room(slot + 1))
            return;
        m_half.resize(slot + 1, none);
        m_index.resize(slot + 1, 0);
    }
    const bool leaving = m_leaving;
    m_leaving = false;
    // None while the ring fills, and also when the leaving sample was a NaN, which never entered a
    // heap.
    const half h = leaving ? m_half[slot] : none;
    // A NaN has no place in an ordering: it is left out.
    if (std::isnan(value)) {
        // The leaving sample still has to go, so the halves may need balancing.
        if (h != none) {
            erase(h, std::size_t(m_index[slot]));
            balance();
        }
        return;
    }
    if (h == none) {
        insert({value, int(slot)});
        return;
    }
    // The halves keep their sizes. The sample takes the leaving one's place
    // when it belongs to the same half; otherwise the other half's extreme
    // takes that place and the sample takes the extreme's.
    const half other = h == lower ? upper : lower;
    std::vector<node>& across = heap(other);
    const std::size_t at = std::size_t(m_index[slot]);
    if (across.empty() || !above(other, across.front().value, value)) {
        update(h, at, value);
        return;
    }
    // With halves {2, 1} and {3, 4}, let 1 leave and 5 enter: 3 takes the place of 1, 5 takes the
    // place of 3, and sifting gives {3, 2} and {4, 5}, median 3.5. This is a copy because the
    // front is overwritten next.
    const node moved = across.front();
    place(h, at, moved);
    place(other, 0, node{value, int(slot)});
    // The value is already in place; the call is made for its sifting.
    update(h, at, moved.value);
    sift_down(other, 0);
}

void median::process(double* first, double* last)
{
    if (typeid(*this) != typeid(median)) {
        data::process(first, last);
        return;
    }
    run(
        first, last, [this](double x) { median::remove_value(x); },
        [this](double x) { median::add_value(x); }, [this] { return median::get_value(); });
}

void median::reset_time()
{
    m_lower.clear();
    m_upper.clear();
    m_half.clear();
    m_index.clear();
    // A pending removal refers to the old ring and must not reach the first new sample.
    m_leaving = false;
    m_refused = false;
    data::reset_time();
    const std::size_t n = std::size_t(values_size());
    // Keep the storage of a window of similar size; give back a much larger one.
    if (m_half.capacity() > 2 * n + 1024) {
        // Swapping with an empty vector frees the storage, which clear alone would keep.
        std::vector<node>().swap(m_lower);
        std::vector<node>().swap(m_upper);
        std::vector<half>().swap(m_half);
        std::vector<int>().swap(m_index);
    }
    reserve_window();
}

void median::reserve_window() noexcept
{
    // Longer windows start with room for 1048576 samples and grow in make_room.
    const std::size_t n = std::min(std::size_t(values_size()), std::size_t(1) << 20);
    try {
        m_half.reserve(n);
        m_index.reserve(n);
        m_lower.reserve(half_room(n));
        m_upper.reserve(half_room(n));
    } catch (const std::bad_alloc&) {
        // The arrays grow while the window fills instead (or give NaN).
    }
}

bool median::make_room(std::size_t count) noexcept
{
    const std::size_t n = std::size_t(values_size());
    try {
        grow(m_half, count, n);
        grow(m_index, count, n);
        grow(m_lower, half_room(count), half_room(n));
        grow(m_upper, half_room(count), half_room(n));
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    m_refused = true;
    return false;
}

} // namespace kvr::math::moving
