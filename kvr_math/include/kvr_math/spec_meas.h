#pragma once

#include "kvr_math/kvr_math_global.h"

#include <QMetaType>
#include <QObject>

#include <vector>

namespace kvr::math {

// Scalar measurements over a range of spectrum values.
class KVR_MATH_EXPORT spec_meas
{
    Q_GADGET

public:
    enum class types
    {
        rms = 0,
        max = 1,
        freq_max = 2
    };
    Q_ENUM(types)

    using const_iterator = std::vector<double>::const_iterator;

    static double rms(const const_iterator& first, const const_iterator& last);
    static double max(const const_iterator& first, const const_iterator& last);
    // resolution x the index of the first largest value; 0 for fewer than two values.
    static double freq_max(const const_iterator& first, const const_iterator& last, double resolution);
};

} // namespace kvr::math

Q_DECLARE_METATYPE(kvr::math::spec_meas)
