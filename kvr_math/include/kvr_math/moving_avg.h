#pragma once

#include "kvr_math/moving_data.h"

namespace kvr::math::moving {

// Sliding mean over a running sum.
class KVR_MATH_EXPORT avg : public data
{
    Q_OBJECT

public:
    avg(kvr::analog_data* parent, bool hidden);
    explicit avg(double rate);
    ~avg() override;

    double get_value() const override;

protected:
    void remove_value(double value) override;
    void add_value(double value) override;
    void reset_time() override;
    void process(double* first, double* last) override;

private:
    // The offset's shared pass runs this kind's loop beside its own.
    friend class offset;

    double m_sum = 0;
};

} // namespace kvr::math::moving
