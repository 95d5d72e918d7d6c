/*
 * Computes the coherence of two channels, a value from 0 to 1 per line, from averaged power and
 * cross spectra. Each update() adds the newest pair of spectra to m_history and sums over the
 * pairs kept there; init() empties that history so that old settings do not mix in.
 */
#include "kvr_math/fftw_coh.h"

#include "fftw_history.h"

#include <complex>

namespace kvr::math::fftw {

coh::coh(kvr::analog_data* source0, kvr::analog_data* source1, QJsonObject config)
    : dbl(source0, source1, config, nullptr, nullptr)
{
}

coh::coh() : dbl(new sngl(), new sngl(), QJsonObject()) {}

void coh::init()
{
    dbl::init();
    m_history.clear();
}

void coh::update()
{
    const sngl::complex_frame* a = nullptr;
    const sngl::complex_frame* b = nullptr;
    if (!newest_spectra(a, b))
        return;
    const std::size_t lines = size();

    pair_entry entry = detail::recycled_entry(m_history, m_average);
    entry.power0.assign(lines, 0.0);
    entry.power1.assign(lines, 0.0);
    entry.cross.assign(lines, {});
    const std::size_t common = std::min({lines, a->size(), b->size()});
    for (std::size_t i = 0; i < common; ++i) {
        entry.power0[i] = std::norm((*a)[i]);
        entry.power1[i] = std::norm((*b)[i]);
        entry.cross[i] = (*a)[i] * std::conj((*b)[i]);
    }
    detail::keep_newest(m_history, std::move(entry), m_average);

    for (std::size_t i = 0; i < lines; ++i) {
        double sxx = 0;
        double syy = 0;
        std::complex<double> sxy;
        for (const pair_entry& h : m_history) {
            if (i >= h.power0.size())
                continue;
            sxx += h.power0[i];
            syy += h.power1[i];
            sxy += h.cross[i];
        }
        // The sums must span several pairs to mean anything, as one pair alone gives 1. Values 1,
        // 1 against 1, -1 give sxx 2, syy 2 and sxy 0, so 0. A line without power yields 0 instead
        // of a division by zero.
        const double denominator = sxx * syy;
        (*this)[i] = denominator > 0 ? std::norm(sxy) / denominator : 0.0;
    }
}

} // namespace kvr::math::fftw
