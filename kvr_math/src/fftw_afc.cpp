#include "kvr_math/fftw_afc.h"

#include "kvr_math/fftw_ausp.h"

#include <QMutexLocker>

namespace kvr::math::fftw {

afc::afc(kvr::analog_data* source0, kvr::analog_data* source1, QJsonObject config)
    : dbl(source0, source1, config, new ausp(source0, {}), new ausp(source1, {}))
{
}

afc::afc() : dbl(new ausp(), new ausp(), QJsonObject()) {}

void afc::update()
{
    const auto* f0 = qobject_cast<const ausp*>(m_fft0.data());
    const auto* f1 = qobject_cast<const ausp*>(m_fft1.data());
    if (!f0 || !f1)
        return;
    // The view setters rewrite the outputs under this mutex from any thread.
    QMutexLocker locker(&sngl::using_out_mutex);
    const std::size_t lines = f0->size();
    assign(lines, 0.0);
    // Without frames (an average of 0) both outputs are zero: no ratio.
    if (frames_of(f0).empty() || frames_of(f1).empty())
        return;
    const std::size_t common = std::min(lines, f1->size());
    const bool db = f0->view() == ausp::db;
    for (std::size_t i = 0; i < common; ++i)
        (*this)[i] = db ? (*f0)[i] - (*f1)[i] : (*f0)[i] / (*f1)[i];
}

} // namespace kvr::math::fftw
