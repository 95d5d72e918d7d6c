#pragma once

#include "kvr_math/moving_peak_to_peak.h"

#include <vector>

namespace kvr::math::moving {

class avg;

// Sliding mid-range (max + min) / 2.
class KVR_MATH_EXPORT offset : public peak_to_peak
{
    Q_OBJECT

public:
    offset(kvr::analog_data* parent, bool hidden);
    explicit offset(double rate);
    ~offset() override;

    double get_value() const override;

    // Feeds one block to an offset and a mean that follow the same samples
    // with windows of one length, as their set_data() one after the other
    // would, in one pass over the block: the samples are read once, the
    // mean's leaving sample is read beside the offset's ring slot, and the
    // mean's running sum overlaps the extremes' work. The values, the states
    // and the signals are those of the separate feeding. False, with nothing
    // done, when the pair cannot be fed so: other kinds than these two,
    // windows of different lengths, or an offset whose state someone may
    // look at between its samples and the mean's (receivers of its signals,
    // child channels).
    static bool feed_with_mean(offset& o, avg& mean, std::vector<double>::iterator first,
                               std::vector<double>::iterator last);

protected:
    void process(double* first, double* last) override;
};

} // namespace kvr::math::moving
