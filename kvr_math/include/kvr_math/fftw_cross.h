#pragma once

#include "kvr_math/fftw_dbl.h"

#include <deque>
#include <vector>

namespace kvr::math::fftw {

// Cross-spectrum magnitude |A · conj(B)| / L², averaged over the newest
// `average` frame pairs (L the number of lines).
class KVR_MATH_EXPORT cross : public dbl
{
    Q_OBJECT

public:
    cross(kvr::analog_data* source0, kvr::analog_data* source1, QJsonObject config);
    cross();

    using dbl::init;

public slots:
    void init() override;
    void update() override;

private:
    std::deque<std::vector<double>> m_history;
};

} // namespace kvr::math::fftw
