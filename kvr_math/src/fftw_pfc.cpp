/*
 * Shows the phase of the first channel minus that of the second, line by line. combine_outputs()
 * supplies both phase outputs and their common length; unit and range are taken from the first.
 */
#include "kvr_math/fftw_pfc.h"

#include "kvr_math/fftw_phase.h"

#include <numbers>

namespace kvr::math::fftw {

pfc::pfc(kvr::analog_data* source0, kvr::analog_data* source1, QJsonObject config)
    : dbl(source0, source1, config, new phase(source0, {}), new phase(source1, {}))
{
}

pfc::pfc() : dbl(new phase(), new phase(), QJsonObject()) {}

void pfc::update()
{
    combine_outputs<phase>([this](const phase& f0, const phase& f1, std::size_t common) {
        const double turn = f0.view() == phase::deg ? 360.0 : 2 * std::numbers::pi;
        const phase::ranges range = f0.range();
        for (std::size_t i = 0; i < common; ++i) {
            double d = f0[i] - f1[i];
            // In degrees, 30 - 50 = -20 becomes 340 in the positive range, and 50 - 30 = 20
            // becomes -340 in the negative one.
            if (range == phase::positive && d < 0)
                d += turn;
            else if (range == phase::negative && d >= 0)
                d -= turn;
            (*this)[i] = d;
        }
    });
}

} // namespace kvr::math::fftw
