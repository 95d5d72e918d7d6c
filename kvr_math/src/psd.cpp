#include "kvr_math/psd.h"

#include "device_of.h"
#include "spectrum_common.h"

#include <kvr_core/analog_data.h>

#include <algorithm>
#include <complex>

namespace kvr::math {

psd::psd(kvr::analog_data* source) : QObject(source), m_source(source)
{
    m_device = detail::device_of(source);
    detail::device_hold hold(m_device);
    m_a = new fft(source);
    m_owns_transform = true;
    connect_transform(true);
    init();
}

psd::psd(kvr::math::fft* transform) : QObject(transform ? transform->ad() : nullptr)
{
    m_source = transform ? transform->ad() : nullptr;
    m_device = detail::device_of(m_source);
    m_a = transform;
    m_owns_transform = false;
    detail::device_hold hold(m_device);
    connect_transform(false);
    init();
}

psd::~psd()
{
    detail::device_hold hold(m_device);
    if (m_a)
        disconnect(m_a.data(), nullptr, this, nullptr);
    emit deleting();
    m_ring.clear();
    m_output = nullptr;
    std::vector<double>::clear();
    if (m_owns_transform && m_a)
        delete m_a.data();
}

void psd::connect_transform(bool forward_progress)
{
    if (!m_a)
        return;
    // Direct: frames are processed in the thread that delivers them.
    const auto direct = Qt::DirectConnection;
    connect(m_a.data(), &fft::changed, this, &psd::data_changed, direct);
    connect(m_a.data(), &fft::initialized, this, &psd::init, direct);
    if (forward_progress)
        connect(m_a.data(), &fft::progress, this, &psd::progress, direct);
}

double psd::acq_time() const
{
    return m_a ? average() * m_a->acq_time() : 0.0;
}

void psd::set_average(int value)
{
    // The ring is rebuilt for the new count before a frame can use it.
    if (detail::store_and_init(m_device, m_average, value, value >= 1, [this] { init(); }))
        emit average_changed();
}

void psd::stop_acq()
{
    m_acquiring.store(false, std::memory_order_relaxed);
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
    const double scale = 2.0 / (double(K) * x.fs() * m_window_power);
    std::vector<double>& out = *m_output;
    const std::size_t n = std::min({K, bins, out.size()});
    for (std::size_t i = 0; i < n; ++i)
        out[i] = std::norm(x[i]) * scale;
    if (n > 0)
        out[0] /= 2;
    m_stamp.store(x.samples(), std::memory_order_relaxed);
}

void psd::data_changed()
{
    if (!m_acquiring.load(std::memory_order_relaxed))
        return;
    {
        detail::device_hold hold(m_device);
        if (!m_a || !m_output)
            return;
        before_updating();
        // Nothing is published until the ring is full.
        detail::frame_ring<double> ring{m_ring, m_ring_average, m_ring_index, m_ring_full};
        const double p = ring.step(m_output, *this, detail::averaging::when_full, [this] { calculate(); });
        m_progress.store(p, std::memory_order_relaxed);
        emit acquired(p);
        after_updating();
    }
    emit changed();
}

} // namespace kvr::math
