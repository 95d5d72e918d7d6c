#include "kvr_math/fftw_pfc.h"

#include "kvr_math/fftw_phase.h"

#include <QMutexLocker>

#include <numbers>

namespace kvr::math::fftw {

pfc::pfc(kvr::analog_data* source0, kvr::analog_data* source1, QJsonObject config)
    : dbl(source0, source1, config, new phase(source0, {}), new phase(source1, {}))
{
}

pfc::pfc() : dbl(new phase(), new phase(), QJsonObject()) {}

void pfc::update()
{
    const auto* f0 = qobject_cast<const phase*>(m_fft0.data());
    const auto* f1 = qobject_cast<const phase*>(m_fft1.data());
    if (!f0 || !f1)
        return;
    QMutexLocker locker(&sngl::using_out_mutex);
    const std::size_t lines = f0->size();
    assign(lines, 0.0);
    if (frames_of(f0).empty() || frames_of(f1).empty())
        return;
    const std::size_t common = std::min(lines, f1->size());
    const double turn = f0->view() == phase::deg ? 360.0 : 2 * std::numbers::pi;
    const phase::ranges range = f0->range();
    for (std::size_t i = 0; i < common; ++i) {
        double d = (*f0)[i] - (*f1)[i];
        if (range == phase::positive && d < 0)
            d += turn;
        else if (range == phase::negative && d >= 0)
            d -= turn;
        (*this)[i] = d;
    }
}

} // namespace kvr::math::fftw
