/*
 * Averages the squared magnitudes of the kept frames, scales them to a one-sided spectrum and then
 * applies any view other than amplitude against the source reference.
 */
#include "kvr_math/fftw_psd.h"

#include <complex>

namespace kvr::math::fftw {

psd::psd(kvr::analog_data* source, QJsonObject config) : ausp(source, config) {}

psd::psd() = default;

void psd::update()
{
    const std::size_t lines = std::size_t(m_N / 2 + 1);
    const std::size_t half = std::size_t(m_N / 2);
    assign(lines, 0.0);
    const std::size_t n = m_frames.size();
    if (n == 0 || m_N == 0)
        return;
    for (const complex_frame& frame : m_frames) {
        const std::size_t m = std::min(lines, frame.size());
        for (std::size_t i = 0; i < m; ++i)
            (*this)[i] += std::norm(frame[i]);
    }
    const double scale = double(m_N) * 0.5;
    for (std::size_t i = 0; i < lines; ++i) {
        const double c = (i == 0 || i == half) ? 0.5 : 1.0;
        (*this)[i] = c * (*this)[i] / scale / double(n);
    }
    if (m_view == amplitude)
        return;
    const double ref = source_reference();
    for (double& p : *this)
        p = apply_view(p, ref, true);
}

} // namespace kvr::math::fftw
