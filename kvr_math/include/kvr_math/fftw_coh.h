#pragma once

#include "kvr_math/fftw_dbl.h"

#include <complex>
#include <deque>
#include <vector>

namespace kvr::math::fftw {

// Magnitude-squared coherence of two channels over the newest `average` frame
// pairs: |Sxy|² / (Sxx · Syy) per line, 0 where either auto-power is 0.
class KVR_MATH_EXPORT coh : public dbl
{
    Q_OBJECT

public:
    coh(kvr::analog_data* source0, kvr::analog_data* source1, QJsonObject config);
    coh();

    using dbl::init;

public slots:
    void init() override;
    void update() override;

private:
    // The spectra of one frame pair.
    struct pair_entry
    {
        std::vector<double> power0;
        std::vector<double> power1;
        std::vector<std::complex<double>> cross;
    };

    std::deque<pair_entry> m_history;
};

} // namespace kvr::math::fftw
