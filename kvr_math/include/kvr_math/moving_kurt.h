#pragma once

#include "kvr_math/moving_var.h"

namespace kvr::math::moving {

// Sliding excess kurtosis with small-sample correction (G2, 0 for a normal
// distribution). The central sums M2..M4 follow Terriberry's online update and
// its exact inverse for the leaving sample.
class KVR_MATH_EXPORT kurt : public var
{
    Q_OBJECT

public:
    kurt(kvr::analog_data* parent, bool hidden);
    explicit kurt(double rate);
    ~kurt() override;

    double get_value() const override;
    void recalculate() override;

protected:
    void remove_value(double value) override;
    void add_value(double value) override;
    void reset_time() override;
    void process(double* first, double* last) override;

private:
    double m_m3 = 0;
    double m_m4 = 0;
};

} // namespace kvr::math::moving
