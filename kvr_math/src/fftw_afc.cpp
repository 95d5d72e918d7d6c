/*
 * Compares two ausp spectra line by line as first over second; with the first in dB the quotient
 * becomes a difference, so 40 dB against 34 dB gives 6 dB.
 */
#include "kvr_math/fftw_afc.h"

#include "kvr_math/fftw_ausp.h"

namespace kvr::math::fftw {

afc::afc(kvr::analog_data* source0, kvr::analog_data* source1, QJsonObject config)
    : dbl(source0, source1, config, new ausp(source0, {}), new ausp(source1, {}))
{
}

afc::afc() : dbl(new ausp(), new ausp(), QJsonObject()) {}

void afc::update()
{
    combine_outputs<ausp>([this](const ausp& f0, const ausp& f1, std::size_t common) {
        const bool db = f0.view() == ausp::db;
        for (std::size_t i = 0; i < common; ++i)
            (*this)[i] = db ? f0[i] - f1[i] : f0[i] / f1[i];
    });
}

} // namespace kvr::math::fftw
