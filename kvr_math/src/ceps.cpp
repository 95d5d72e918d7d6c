/*
 * Turns each frame of a framed FFT into a log magnitude spectrum, transforms that back, and
 * publishes the M resulting values in the object's own vector. The transform's changed() signal
 * enters data_changed(), which runs calculate() between the update hooks under the device lock and
 * emits changed() afterwards. init() sizes the buffers that calculate() relies on, so it runs once
 * at construction and again whenever the transform announces initialized().
 */
#include "kvr_math/ceps.h"

#include "device_of.h"
#include "fftw_planner.h"
#include "spectrum_common.h"

#include <kvr_core/analog_data.h>

#include <algorithm>
#include <cmath>

namespace kvr::math {

ceps::ceps(kvr::analog_data* source) : QObject(source), m_source(source)
{
    m_device = detail::device_of(source);
    // Held across the whole setup. init() takes the same lock again further down, so the hold has
    // to nest within one thread.
    detail::device_hold hold(m_device);
    m_transform = new fft(source);
    m_transform->set_frequency(1000);
    set_time(1);

    // Direct: frames are processed in the thread that delivers them.
    const auto direct = Qt::DirectConnection;
    fft* t = m_transform.data();
    connect(t, &fft::changed, this, &ceps::data_changed, direct);
    connect(t, &fft::initialized, this, &ceps::init, direct);
    connect(t, &fft::frequency_changed, this, &ceps::frequency_changed, direct);
    connect(t, &fft::window_changed, this, &ceps::window_changed, direct);
    connect(t, &fft::progress, this, &ceps::progress, direct);
    init();
}

ceps::~ceps()
{
    detail::device_hold hold(m_device);
    // Disconnecting comes first, so no frame or init() can reach the buffers while they are
    // emptied.
    if (m_transform)
        disconnect(m_transform.data(), nullptr, this, nullptr);
    emit deleting();
    std::vector<double>::clear();
    m_log.clear();
    delete m_transform.data();
}

double ceps::time() const
{
    // The span is the reciprocal of the line spacing: a resolution of 0.5 gives a time of 2.
    const double r = m_transform ? m_transform->resolution() : 0.0;
    return r > 0 ? 1.0 / r : 0.0;
}

double ceps::frequency() const
{
    return m_transform ? m_transform->frequency() : 0.0;
}

fft::windows ceps::window() const
{
    return m_transform ? m_transform->window() : fft::rectangular;
}

quint64 ceps::samples() const
{
    return m_transform ? m_transform->samples() : 0;
}

void ceps::set_time(double value)
{
    // Written as a negated comparison so that NaN is ignored too, along with changes of up to
    // 1e-9.
    if (!(std::abs(value - m_time) > 1e-9))
        return;
    m_time = value;
    if (m_transform)
        m_transform->set_resolution(1.0 / value);
}

void ceps::set_frequency(double value)
{
    if (m_transform)
        m_transform->set_frequency(value);
}

void ceps::set_window(fft::windows value)
{
    if (m_transform)
        m_transform->set_window(value);
}

void ceps::stop_acq()
{
    m_acquiring.store(false, std::memory_order_relaxed);
}

void ceps::init()
{
    {
        detail::device_hold hold(m_device);
        std::vector<double>::clear();
        m_log.clear();
        m_M = detail::lines_of(m_transform.data());
        std::vector<double>::assign(m_M, 0.0);
        m_log.assign(m_M, {});
    }
    emit initialized();
}

void ceps::data_changed()
{
    if (!m_acquiring.load(std::memory_order_relaxed))
        return;
    {
        detail::device_hold hold(m_device);
        // calculate() dereferences the transform unchecked, so a deleted one has to be caught
        // here.
        if (!m_transform)
            return;
        before_updating();
        calculate();
        after_updating();
    }
    emit changed();
}

void ceps::calculate()
{
    const std::size_t M = m_M;
    // The inverse transform writes M values through a raw pointer, so both buffers must have
    // exactly that length.
    if (M == 0 || m_log.size() != M || std::vector<double>::size() != M)
        return;
    const fft& x = *m_transform;
    const std::size_t n = std::min<std::size_t>(M, detail::bins_of(x));
    for (std::size_t i = 0; i < n; ++i)
        m_log[i] = std::complex<double>(std::log(std::abs(x[i]) / double(M)), 0.0);
    // The complex-to-real transform overwrites its input; the first M / 2 + 1
    // values are filled again on the next frame.
    fftw_complex* in = fftw_planner::as_fftw(m_log.data());
    double* out = std::vector<double>::data();
    if (const auto plan = fftw_planner::c2r(int(M), in, out))
        fftw_execute_dft_c2r(plan.get(), in, out);
    // FFTW leaves its inverse unscaled. With M = 8 and a log value of 2 on every line, out[0]
    // comes back as 16 and becomes 2; the rest stay 0.
    for (std::size_t i = 0; i < M; ++i)
        out[i] /= double(M);
}

} // namespace kvr::math
