/*
 * Averages the cross spectral density of two framed FFTs and publishes it, one complex value per
 * line, in the object's own vector. Either transform's changed() leads to the base class's
 * data_changed(), which asks frame_ready() and then lets step_ring() run calculate() on the ring's
 * current frame. init() builds that ring and runs again when the second transform is
 * re-initialized.
 */
#include "kvr_math/cpsd.h"

#include "device_of.h"
#include "spectrum_common.h"

#include <kvr_core/analog_data.h>

#include <algorithm>

namespace kvr::math {

cpsd::cpsd(kvr::analog_data* a, kvr::analog_data* b) : spectral_density(a, true)
{
    detail::device_hold hold(m_device);
    m_a = new fft(a);
    m_b = new fft(b);
    connect_transforms(true);
    init();
}

// Works on transforms the caller made; the false passed to the base marks them as not owned, so
// the destructor leaves them alive.
cpsd::cpsd(kvr::math::fft* a, kvr::math::fft* b) : spectral_density(a ? a->ad() : nullptr, false)
{
    m_a = a;
    m_b = b;
    detail::device_hold hold(m_device);
    connect_transforms(false);
    init();
}

cpsd::~cpsd()
{
    detail::device_hold hold(m_device);
    // Frames must stop before the ring goes, because calculate() writes through m_output.
    detach_transforms();
    m_ring.clear();
    m_output = nullptr;
    std::vector<std::complex<double>>::clear();
    delete_owned_transforms();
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

void cpsd::init()
{
    // With either transform absent no ring is built, and frame_ready() refuses frames for the same
    // reason.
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

// The product conj(a) * b carries the phase of b minus that of a: 30 and 75 degrees give 45.
void cpsd::calculate()
{
    const fft& a = *m_a;
    const fft& b = *m_b;
    const std::size_t K =
        std::min<std::size_t>(std::vector<std::complex<double>>::size(), std::size_t(a.size()));
    // The 2 folds the negative frequencies into a one-sided density. For K = 1000, fs = 2000 and a
    // window power of 1 the factor is 1e-6.
    const double scale = 2.0 / (double(K) * a.fs() * m_window_power);
    std::vector<std::complex<double>>& out = *m_output;
    // The transforms may differ in length, so the shortest array sets the limit.
    const std::size_t n = std::min({K, detail::bins_of(a), detail::bins_of(b), out.size()});
    // std::complex's product recovers infinite parts that a plain formula
    // would turn into NaN.
    for (std::size_t i = 0; i < n; ++i)
        out[i] = std::conj(a[i]) * b[i] * scale;
    if (n > 0)
        out[0] /= 2;
    m_stamp.store(a.samples(), std::memory_order_relaxed);
}

// If a has reached 2048 samples and b only 1024, the frame is refused; b's next one, bringing it
// to 2048, is taken.
bool cpsd::frame_ready() const
{
    // Once per pair of simultaneous frames.
    return m_a && m_b && m_output && m_a->samples() == m_b->samples();
}

double cpsd::step_ring()
{
    // Nothing is published until the ring is full.
    detail::frame_ring<std::complex<double>> ring{m_ring, m_ring_average, m_ring_index, m_ring_full};
    return ring.step(m_output, *this, detail::averaging::when_full, [this] { calculate(); });
}

} // namespace kvr::math
