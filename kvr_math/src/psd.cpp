/*
 * Computes a one-sided power spectral density from the frames of a transform, which it either
 * creates or is given. init() sizes the averaging ring and stores the window power whenever the
 * transform is initialised; for each frame step_ring() has the ring call calculate(), which writes
 * to m_output.
 */
#include "kvr_math/psd.h"

#include "device_of.h"
#include "spectrum_common.h"

#include <kvr_core/analog_data.h>

#include <algorithm>
#include <complex>

namespace kvr::math {

psd::psd(kvr::analog_data* source) : spectral_density(source, true)
{
    detail::device_hold hold(m_device);
    m_a = new fft(source);
    connect_transform(true);
    init();
}

psd::psd(kvr::math::fft* transform) : spectral_density(transform ? transform->ad() : nullptr, false)
{
    m_a = transform;
    detail::device_hold hold(m_device);
    connect_transform(false);
    init();
}

psd::~psd()
{
    detail::device_hold hold(m_device);
    // The signals go first, then the ring they would use, and the transforms last.
    detach_transforms();
    m_ring.clear();
    m_output = nullptr;
    std::vector<double>::clear();
    delete_owned_transforms();
}

void psd::connect_transform(bool forward_progress)
{
    if (!m_a)
        return;
    // Direct: frames are processed in the thread that delivers them.
    const auto direct = Qt::DirectConnection;
    connect(m_a.data(), &fft::changed, this, &psd::data_changed, direct);
    connect(m_a.data(), &fft::initialized, this, &psd::init, direct);
    // Progress is passed on only for the transform created here.
    if (forward_progress)
        connect(m_a.data(), &fft::progress, this, &psd::progress, direct);
}

void psd::init()
{
    if (!m_a)
        return;
    {
        detail::device_hold hold(m_device);
        m_M = detail::lines_of(m_a.data());
        m_window_power = detail::window_power(*m_a);
        detail::frame_ring<double> ring{m_ring, m_ring_average, m_ring_index, m_ring_full};
        m_output = ring.reset(average(), m_M, *this);
    }
    emit initialized();
    emit acq_time_changed();
}

void psd::calculate()
{
    const fft& x = *m_a;
    const std::size_t bins = detail::bins_of(x);
    const std::size_t K = std::min<std::size_t>(std::vector<double>::size(), std::size_t(x.size()));
    // The 2 folds the negative frequencies into the positive ones. K = 1000, fs = 2000 and a
    // window power of 0.5 give 2 / 1000000 = 2e-6.
    const double scale = 2.0 / (double(K) * x.fs() * m_window_power);
    std::vector<double>& out = *m_output;
    const std::size_t n = std::min({K, bins, out.size()});
    for (std::size_t i = 0; i < n; ++i)
        out[i] = std::norm(x[i]) * scale;
    if (n > 0)
        out[0] /= 2;
    m_stamp.store(x.samples(), std::memory_order_relaxed);
}

bool psd::frame_ready() const
{
    // calculate() dereferences both pointers unchecked, so this has to hold before a frame is
    // stepped.
    return m_a && m_output;
}

double psd::step_ring()
{
    // Nothing is published until the ring is full.
    detail::frame_ring<double> ring{m_ring, m_ring_average, m_ring_index, m_ring_full};
    return ring.step(m_output, *this, detail::averaging::when_full, [this] { calculate(); });
}

} // namespace kvr::math
