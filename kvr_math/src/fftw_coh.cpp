#include "kvr_math/fftw_coh.h"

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
    m_power0.clear();
    m_power1.clear();
    m_cross.clear();
}

void coh::update()
{
    const sngl* f0 = m_fft0.data();
    const sngl* f1 = m_fft1.data();
    if (!f0 || !f1)
        return;
    const std::size_t lines = f0->size();
    assign(lines, 0.0);
    const auto& frames0 = frames_of(f0);
    const auto& frames1 = frames_of(f1);
    if (frames0.empty() || frames1.empty() || frames0.back().empty() || frames1.back().empty())
        return;
    const sngl::complex_frame& a = frames0.back();
    const sngl::complex_frame& b = frames1.back();

    // One history entry per frame pair; the storage of a dropped entry is
    // reused for the next one.
    std::vector<double> p0;
    std::vector<double> p1;
    std::vector<std::complex<double>> pxy;
    if (m_average > 0 && qint64(m_power0.size()) >= m_average) {
        p0 = std::move(m_power0.front());
        p1 = std::move(m_power1.front());
        pxy = std::move(m_cross.front());
        m_power0.pop_front();
        m_power1.pop_front();
        m_cross.pop_front();
    }
    p0.assign(lines, 0.0);
    p1.assign(lines, 0.0);
    pxy.assign(lines, {});
    const std::size_t common = std::min({lines, a.size(), b.size()});
    for (std::size_t i = 0; i < common; ++i) {
        p0[i] = std::norm(a[i]);
        p1[i] = std::norm(b[i]);
        pxy[i] = a[i] * std::conj(b[i]);
    }
    m_power0.push_back(std::move(p0));
    m_power1.push_back(std::move(p1));
    m_cross.push_back(std::move(pxy));
    while (!m_power0.empty() && qint64(m_power0.size()) > m_average) {
        m_power0.pop_front();
        m_power1.pop_front();
        m_cross.pop_front();
    }

    for (std::size_t i = 0; i < lines; ++i) {
        double sxx = 0;
        double syy = 0;
        std::complex<double> sxy;
        for (std::size_t k = 0; k < m_power0.size(); ++k) {
            if (i >= m_power0[k].size())
                continue;
            sxx += m_power0[k][i];
            syy += m_power1[k][i];
            sxy += m_cross[k][i];
        }
        const double denominator = sxx * syy;
        (*this)[i] = denominator > 0 ? std::norm(sxy) / denominator : 0.0;
    }
}

} // namespace kvr::math::fftw
