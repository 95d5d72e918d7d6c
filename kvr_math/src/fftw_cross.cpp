/*
 * Averages the magnitude of the cross spectrum of two channels. When dbl finds both transforms at
 * the same frame it calls update(), which scales the newest pair of spectra, adds it to m_history
 * and rebuilds the output as the mean of the entries held there. init() empties the history, so a
 * reset starts a fresh average.
 */
#include "kvr_math/fftw_cross.h"

#include "fftw_history.h"

#include <complex>

namespace kvr::math::fftw {

cross::cross(kvr::analog_data* source0, kvr::analog_data* source1, QJsonObject config)
    : dbl(source0, source1, config, nullptr, nullptr)
{
}

cross::cross() : dbl(new sngl(), new sngl(), QJsonObject()) {}

void cross::init()
{
    dbl::init();
    m_history.clear();
}

void cross::update()
{
    const sngl::complex_frame* a = nullptr;
    const sngl::complex_frame* b = nullptr;
    if (!newest_spectra(a, b))
        return;
    const std::size_t lines = size();

    std::vector<double> entry = detail::recycled_entry(m_history, m_average);
    entry.assign(lines, 0.0);
    const double l = double(lines);
    const std::size_t common = std::min({lines, a->size(), b->size()});
    // A bin whose product has magnitude 5 becomes 5 / 1000 / 1000 = 5e-6 with 1000 lines.
    for (std::size_t i = 0; i < common; ++i)
        entry[i] = std::abs((*a)[i] * std::conj((*b)[i])) / l / l;
    detail::keep_newest(m_history, std::move(entry), m_average);

    // An average of 0 keeps no entry: the output stays zero.
    if (m_history.empty())
        return;
    // newest_spectra() has already zeroed the output, so the sums start from nothing.
    for (const std::vector<double>& h : m_history)
        for (std::size_t i = 0; i < lines && i < h.size(); ++i)
            (*this)[i] += h[i];
    const double n = double(m_history.size());
    for (double& v : *this)
        v /= n;
}

} // namespace kvr::math::fftw
