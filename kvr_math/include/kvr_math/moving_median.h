#pragma once

#include "kvr_math/moving_data.h"
#include "kvr_math/node_pool.h"
#include "kvr_math/pool_allocator.h"

#include <functional>
#include <set>

namespace kvr::math::moving {

// Sliding median over two ordered multisets: the lower half (as large as the
// upper half or one larger) and the upper half. Their nodes come from one
// pool, so a full window inserts and erases without touching the heap. NaN
// samples are left out of both halves.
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

private:
    using half = std::multiset<double, std::less<double>, pool_allocator<double>>;
    void balance();

    node_pool m_pool;
    half m_lower;
    half m_upper;
};

} // namespace kvr::math::moving
