#include "kvr_math/cpsd.h"

#include "device_of.h"
#include "spectrum_common.h"

#include <kvr_core/analog_data.h>

#include <algorithm>

namespace kvr::math {

cpsd::cpsd(kvr::analog_data* a, kvr::analog_data* b) : QObject(a), m_source(a)
{
    m_device = detail::device_of(a);
    detail::device_hold hold(m_device);
    m_a = new fft(a);
    m_b = new fft(b);
    m_owns_transform = true;
    connect_transforms(true);
    init();
}

cpsd::cpsd(kvr::math::fft* a, kvr::math::fft* b) : QObject(a ? a->ad() : nullptr)
{
    m_source = a ? a->ad() : nullptr;
    m_device = detail::device_of(m_source);
    m_a = a;
    m_b = b;
    m_owns_transform = false;
    detail::device_hold hold(m_device);
    connect_transforms(false);
    init();
}

cpsd::~cpsd()
{
    detail::device_hold hold(m_device);
    for (fft* t : {m_a.data(), m_b.data()})
        if (t)
            disconnect(t, nullptr, this, nullptr);
    emit deleting();
    m_ring.clear();
    m_output = nullptr;
    std::vector<std::complex<double>>::clear();
    if (m_owns_transform) {
        delete m_a.data();
        delete m_b.data();
    }
}

void cpsd::connect_transforms(bool forward_progress)
{
    // Direct: frames are processed in the thread that delivers them.
    // Unique: one transform given twice drives one calculation per frame.
    const auto direct = Qt::DirectConnection;
    for (fft* t : {m_a.data(), m_b.data()})
        if (t)
            connect(t, &fft::changed, this, &cpsd::data_changed,
                    Qt::ConnectionType(direct | Qt::UniqueConnection));
    if (m_b) {
        connect(m_b.data(), &fft::initialized, this, &cpsd::init, direct);
        if (forward_progress)
            connect(m_b.data(), &fft::progress, this, &cpsd::progress, direct);
    }
}

double cpsd::acq_time() const
{
    return m_a ? average() * m_a->acq_time() : 0.0;
}

void cpsd::set_average(int value)
{
    // The ring is rebuilt for the new count before a frame can use it.
    if (detail::store_and_init(m_device, m_average, value, value >= 1, [this] { init(); }))
        emit average_changed();
}

void cpsd::stop_acq()
{
    m_acquiring.store(false, std::memory_order_relaxed);
}

void cpsd::init()
{
    if (!m_a || !m_b)
        return;
    {
        detail::device_hold hold(m_device);
        m_M = std::max(detail::lines_of(m_a.data()), detail::lines_of(m_b.data()));
        m_window_power = detail::window_power(*m_a);
        detail::frame_ring<std::complex<double>> ring{m_ring, m_ring_average, m_ring_index, m_ring_full};
        m_output = ring.reset(average(), m_M, *this);
    }
    emit initialized();
    emit acq_time_changed();
}

void cpsd::calculate()
{
    const fft& a = *m_a;
    const fft& b = *m_b;
    const std::size_t K =
        std::min<std::size_t>(std::vector<std::complex<double>>::size(), std::size_t(a.size()));
    const double scale = 2.0 / (double(K) * a.fs() * m_window_power);
    std::vector<std::complex<double>>& out = *m_output;
    const std::size_t n = std::min({K, detail::bins_of(a), detail::bins_of(b), out.size()});
    // std::complex's product recovers infinite parts that a plain formula
    // would turn into NaN.
    for (std::size_t i = 0; i < n; ++i)
        out[i] = std::conj(a[i]) * b[i] * scale;
    if (n > 0)
        out[0] /= 2;
    m_stamp.store(a.samples(), std::memory_order_relaxed);
}

void cpsd::data_changed()
{
    if (!m_acquiring.load(std::memory_order_relaxed))
        return;
    {
        detail::device_hold hold(m_device);
        if (!m_a || !m_b || !m_output)
            return;
        // Once per pair of simultaneous frames.
        if (m_a->samples() != m_b->samples())
            return;
        before_updating();
        // Nothing is published until the ring is full.
        detail::frame_ring<std::complex<double>> ring{m_ring, m_ring_average, m_ring_index, m_ring_full};
        const double p = ring.step(m_output, *this, detail::averaging::when_full, [this] { calculate(); });
        m_progress.store(p, std::memory_order_relaxed);
        emit acquired(p);
        after_updating();
    }
    emit changed();
}

} // namespace kvr::math
