/*
 * Produces a spectrum of the selected type from the frames of an owned transform and keeps the
 * averaged result in the object itself. link_density() connects data_changed() either to the
 * transform or, for type psd, to a density built on that transform, so one frame triggers one
 * update. data_changed() steps the averaging ring, which calls calculate() to fill m_output for
 * the current type. init() rebuilds the ring and the envelope buffers whenever the transform, type
 * or average changes. Frames and rebuilds exclude each other through the device hold.
 */
#include "kvr_math/spec.h"

#include "device_of.h"
#include "fftw_planner.h"
#include "fftw_util.h"
#include "kvr_math/mathFunctions.h"
#include "kvr_math/psd.h"
#include "spectrum_common.h"

#include <kvr_core/analog_data.h>

#include <algorithm>
#include <cmath>

namespace kvr::math {

using detail::bins_of;

spec::spec(types type, kvr::analog_data* source) : QObject(source), m_source(source)
{
    m_type.store(int(type), std::memory_order_relaxed);
    m_device = detail::device_of(source);
    detail::device_hold hold(m_device);
    m_transform = new fft(source);

    // Direct: frames are processed in the thread that delivers them.
    const auto direct = Qt::DirectConnection;
    fft* t = m_transform.data();
    connect(t, &fft::initialized, this, &spec::init, direct);
    detail::forward_transform_signals(t, this);
    if (source)
        connect(source, &analog_data::rate_changed, this, &spec::init, direct);

    link_density();
    init();
}

spec::~spec()
{
    detail::device_hold hold(m_device);
    // Both sources are disconnected before the ring is cleared, so that no late frame writes to
    // it.
    if (m_transform)
        disconnect(m_transform.data(), nullptr, this, nullptr);
    if (m_density)
        disconnect(m_density.data(), nullptr, this, nullptr);
    emit deleting();
    m_ring.clear();
    m_output = nullptr;
    std::vector<double>::clear();
    // The density works on the transform and therefore goes first.
    delete m_density.data();
    delete m_transform.data();
}

// ---- settings

double spec::acq_time_buf() const
{
    return m_transform ? m_transform->acq_time() : 0.0;
}

double spec::acq_time() const
{
    return average() * acq_time_buf();
}

kvr::analog_data* spec::ad() const
{
    return m_transform ? m_transform->ad() : nullptr;
}

void spec::set_average(int value)
{
    // The ring is rebuilt for the new count before a frame can use it.
    if (detail::store_and_init(m_device, m_average, value, value > 0, [this] { init(); }))
        emit average_changed();
}

void spec::set_unit(kvr::units value)
{
    // amplitude() reads the unit for each frame, so nothing has to be rebuilt.
    if (int(value) == m_unit.load(std::memory_order_relaxed))
        return;
    m_unit.store(int(value), std::memory_order_relaxed);
    emit unit_changed();
}

void spec::set_type(types value)
{
    // One hold spans all three steps, so no frame meets the new type with the old connection or
    // buffers. The type is stored first because link_density() and init() both read it.
    detail::device_hold hold(m_device);
    m_type.store(int(value), std::memory_order_relaxed);
    link_density();
    init();
}

void spec::set_rate(double)
{
    // Re-initialising the transform is enough: its initialized signal leads back to init() here.
    if (m_transform)
        m_transform->init();
}

void spec::stop_acq()
{
    m_acquiring.store(false, std::memory_order_relaxed);
}

void spec::link_density()
{
    detail::device_hold hold(m_device);
    if (m_density) {
        disconnect(m_density.data(), &kvr::math::psd::changed, this, &spec::data_changed);
        delete m_density.data();
    }
    if (!m_transform)
        return;
    fft* t = m_transform.data();
    // Removed even when it is about to be made again: a second connection would run data_changed()
    // twice for each frame.
    disconnect(t, &fft::changed, this, &spec::data_changed);
    // Exactly one of the transform and the density drives the spectrum.
    if (type() == psd) {
        m_density = new kvr::math::psd(t);
        // The density keeps a ring of its own and needs the same average count.
        m_density->set_average(average());
        connect(m_density.data(), &kvr::math::psd::changed, this, &spec::data_changed, Qt::DirectConnection);
    } else {
        connect(t, &fft::changed, this, &spec::data_changed, Qt::DirectConnection);
    }
}

// ---- spectra

void spec::init()
{
    {
        detail::device_hold hold(m_device);
        // The envelope buffers are large, four of 2 * M values, and are filled again only for type
        // spen.
        m_env_a.clear();
        m_env_z.clear();
        m_env_c.clear();
        m_env_e.clear();
        m_M = detail::lines_of(m_transform.data());
        detail::frame_ring<double> ring{m_ring, m_ring_average, m_ring_index, m_ring_full};
        m_output = ring.reset(average(), m_M, *this);
        if (type() == spen) {
            m_env_a.assign(2 * m_M, {});
            m_env_z.assign(2 * m_M, {});
            m_env_c.assign(2 * m_M, {});
            m_env_e.assign(2 * m_M, 0.0);
        }
    }
    emit initialized();
    emit acq_time_changed();
}

void spec::data_changed()
{
    // After stop_acq() frames are dropped here, before the hold and the ring are touched.
    if (!m_acquiring.load(std::memory_order_relaxed))
        return;
    {
        detail::device_hold hold(m_device);
        if (!m_transform || !m_output)
            return;
        before_updating();
        detail::frame_ring<double> ring{m_ring, m_ring_average, m_ring_index, m_ring_full};
        m_progress = ring.step(m_output, *this, detail::averaging::running_shares, [this] { calculate(); });
        emit acquired(m_progress);
        after_updating();
    }
    emit changed();
}

void spec::calculate()
{
    if (!m_transform || !m_output)
        return;
    const fft& x = *m_transform;
    std::vector<double>& out = *m_output;
    // The smallest of the three lengths, so neither the frame nor the output is overrun if they
    // differ.
    const std::size_t n = std::min<std::size_t>({m_M, out.size(), bins_of(x)});
    switch (type()) {
    case ausp:
        amplitude(x.data(), n);
        break;
    case spen:
        envelope();
        break;
    // In radians from -pi to pi, and independent of the unit.
    case phase:
        for (std::size_t i = 0; i < n; ++i)
            out[i] = std::atan2(x[i].imag(), x[i].real());
        break;
    case psd:
        // The density has already been averaged and scaled; it is copied as far as both lengths
        // reach.
        if (m_density) {
            const std::vector<double>& d = *m_density;
            std::copy_n(d.begin(), std::min(d.size(), out.size()), out.begin());
        }
        break;
    default:
        break;
    }
}

void spec::amplitude(const std::complex<double>* y, std::size_t count)
{
    std::vector<double>& out = *m_output;
    count = std::min(count, out.size());
    const double M = double(m_M);
    // Dividing by M turns a transform value into a peak amplitude, the base for all units.
    switch (unit()) {
    case kvr::unit_db: {
        const double reference = m_source ? m_source->reference() : 0.0;
        for (std::size_t i = 0; i < count; ++i)
            out[i] = mathFunctions::dB(reference, std::abs(y[i]) / M);
        break;
    }
    // The divisor is the square root of 2, peak over RMS of a sine: |y| = 141.42 with M = 100
    // gives 1.4142 and then 1.
    case kvr::unit_rms:
        for (std::size_t i = 0; i < count; ++i)
            out[i] = std::abs(y[i]) / M / 1.4142135623730951;
        break;
    default:
        for (std::size_t i = 0; i < count; ++i)
            out[i] = std::abs(y[i]) / M;
        break;
    }
}

void spec::envelope()
{
    const std::size_t M = m_M;
    const std::size_t L = 2 * M;
    // init() sizes the buffers only for type spen. The check also keeps the access to element 0
    // valid.
    if (M == 0 || m_env_a.size() != L)
        return;
    const fft& x = *m_transform;
    // The analysed lines only, scaled to amplitudes: bins above them lie past
    // the analysis band and would swamp the envelope.
    const std::size_t n = std::min(M, bins_of(x));
    // Doubled positive lines and an upper half left at zero form the spectrum of the analytic
    // signal, whose modulus after the inverse transform is the envelope.
    for (std::size_t i = 0; i < n; ++i)
        m_env_a[i] = 2.0 * x[i] / double(M);
    // The constant part has no negative counterpart and must not be doubled.
    m_env_a[0] /= 2.0;

    fftw_complex* a = fftw_planner::as_fftw(m_env_a.data());
    fftw_complex* z = fftw_planner::as_fftw(m_env_z.data());
    fftw_complex* c = fftw_planner::as_fftw(m_env_c.data());
    const fftw_planner::plan inverse = fftw_planner::backward(int(L), a, z);
    const fftw_planner::plan forward = fftw_planner::r2c(int(L), m_env_e.data(), c);
    // Without both plans the output frame is left as it was.
    if (!inverse || !forward)
        return;
    fftw_execute_dft(inverse.get(), a, z);
    for (std::size_t i = 0; i < M; ++i)
        m_env_e[i] = std::abs(m_env_z[i]);
    fftw_execute_dft_r2c(forward.get(), m_env_e.data(), c);
    amplitude(m_env_c.data(), M);
}

double spec::get_power_density(double f0, double f1)
{
    detail::device_hold hold(m_device);
    const std::size_t M = std::vector<double>::size();
    if (M <= 1 || !m_transform)
        return 0.0;
    const double d = m_transform->resolution();
    // Bounds beyond the spectrum (negative ones included) are its last line.
    const auto line = [d, M](double f) {
        const double i = fftw::util::round_half_away(f / d);
        if (i == 0)
            return std::size_t(1);
        if (!(i > 0) || i > double(M - 1))
            return M - 1;
        return std::size_t(i);
    };
    const std::size_t i0 = line(f0);
    const std::size_t i1 = line(f1);
    const double* s = std::vector<double>::data();
    double sum = 0;
    for (std::size_t n = std::min(i0, i1); n <= std::max(i0, i1); ++n)
        sum += s[n] * s[n] / (double(n) * d);
    return sum;
}

} // namespace kvr::math
