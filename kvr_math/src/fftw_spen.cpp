/*
 * Replaces the frame in m_input by the magnitude of its analytic signal and leaves the spectrum of
 * that envelope in _out. preprocess expects _out to hold the spectrum of the frame already, and
 * m_work carries the one-sided copy between the two transforms.
 */
#include "kvr_math/fftw_spen.h"

#include "fftw_planner.h"

#include "kvr_core/analog_data.h"

namespace kvr::math::fftw {

spen::spen(kvr::analog_data* source, QJsonObject config) : ausp(source, config)
{
    analog_data::device_lock lock(m_source);
    if (m_N != 0)
        m_work.resize(m_N);
}

spen::spen() = default;

void spen::init_()
{
    ausp::init_();
    m_work.resize(m_N);
}

void spen::preprocess()
{
    const std::size_t n = m_N;
    const std::size_t half = n / 2;
    if (n == 0 || m_input.size() < n)
        return;
    if (m_work.size() < n)
        m_work.resize(n);

    // One-sided spectrum of the frame, scaled so that the inverse transform
    // gives the analytic signal; DC and Nyquist are not doubled.
    const double scale = 2.0 / double(n);
    // With n = 8 the scale is 0.25: bins 1 to 3 keep it, bins 0 and 4 end at 0.125, and bins 5 to
    // 7 are zeroed.
    for (std::size_t i = 0; i <= half; ++i)
        m_work[i] = _out[i] * scale;
    std::fill(m_work.begin() + std::ptrdiff_t(half + 1), m_work.begin() + std::ptrdiff_t(n),
              std::complex<double>(0.0, 0.0));
    m_work[0] *= 0.5;
    m_work[half] *= 0.5;

    fftw_complex* work = fftw_planner::as_fftw(m_work.data());
    fftw_complex* out = fftw_planner::as_fftw(_out);
    const fftw_planner::plan inverse = fftw_planner::backward(int(n), work, out);
    const fftw_planner::plan forward = fftw_planner::r2c(int(n), m_input.data(), out);
    if (!inverse || !forward)
        return;
    // The inverse writes n complex values over the spectrum in _out, so _out needs room for n and
    // not just half + 1.
    fftw_execute_dft(inverse.get(), work, out);
    for (std::size_t j = 0; j < n; ++j)
        m_input[j] = std::abs(_out[j]);
    fftw_execute_dft_r2c(forward.get(), m_input.data(), out);
}

bool spen::works_on_shared_output() const
{
    return true;
}

} // namespace kvr::math::fftw
