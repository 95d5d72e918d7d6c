#pragma once

#include "kvr_math/instant_value.h"
#include "kvr_math/node_pool.h"
#include "kvr_math/pool_allocator.h"
#include "kvr_math/units.h"

#include <atomic>
#include <functional>
#include <set>

namespace kvr::math::instant {

// Window amplitude: the largest deviation from the window mean, searched
// among one candidate position per chunk (the chunk's largest or smallest
// sample, whichever lies farther from the mean). Unit 1 gives decibels.
// Configuration key "view" (int) sets the unit.
class KVR_MATH_EXPORT ampl : public value
{
    Q_OBJECT
    Q_PROPERTY(kvr::units unit READ unit WRITE set_unit NOTIFY unit_changed)

public:
    using value::set_time;

    ampl(kvr::analog_data* source, const QJsonObject& config);
    ~ampl() override;

    kvr::units unit() const { return kvr::units(m_unit.load(std::memory_order_relaxed)); }

public slots:
    void set_unit(kvr::units value);

signals:
    void unit_changed();

protected:
    void before_copying_data(iterator first, iterator last) override;
    void after_copying_data(iterator first, iterator last) override;
    void calculate() override;
    void set_time() override;

private:
    using positions = std::set<quint64, std::less<quint64>, pool_allocator<quint64>>;

    double m_sum = 0;
    node_pool m_pool;
    positions m_positions;
    double m_mean = 0;
    std::atomic<int> m_unit{kvr::unit_linear};
};

} // namespace kvr::math::instant
