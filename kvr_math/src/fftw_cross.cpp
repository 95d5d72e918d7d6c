#include "kvr_math/fftw_cross.h"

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

    std::vector<double> entry;
    if (m_average > 0 && qint64(m_history.size()) >= m_average) {
        entry = std::move(m_history.front());
        m_history.pop_front();
    }
    entry.assign(lines, 0.0);
    const double l = double(lines);
    const std::size_t common = std::min({lines, a.size(), b.size()});
    for (std::size_t i = 0; i < common; ++i)
        entry[i] = std::abs(a[i] * std::conj(b[i])) / l / l;
    m_history.push_back(std::move(entry));
    while (!m_history.empty() && qint64(m_history.size()) > m_average)
        m_history.pop_front();

    // An average of 0 keeps no entry: the output stays zero.
    if (m_history.empty())
        return;
    for (const std::vector<double>& h : m_history)
        for (std::size_t i = 0; i < lines && i < h.size(); ++i)
            (*this)[i] += h[i];
    const double n = double(m_history.size());
    for (double& v : *this)
        v /= n;
}

} // namespace kvr::math::fftw
