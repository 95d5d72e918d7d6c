/*
 * Turns each transform frame into pairs of amplitude and phase for the lines from zero up to a
 * multiple of a reference line. A frame arrives in data_changed(), which steps the averaging ring;
 * the ring calls calculate() to fill m_output. Depending on the search type, calculate() also
 * looks for the reference line itself and sets it through set_freq_idx(). That runs init() in the
 * middle of the frame, so the ring and m_output may be replaced while calculate() is working.
 * Search frequency and reference line describe the same thing and are moved together under the
 * device hold.
 */
#include "kvr_math/orsp.h"

#include "device_of.h"
#include "kvr_math/instant_freq.h"
#include "spectrum_common.h"

#include <kvr_core/analog_data.h>

#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace kvr::math {

namespace {

constexpr double same_within = 1e-9;

// The line of frequency f: f / resolution, truncated; a quotient that is whole
// but for rounding (i x r / r) keeps its whole value.
quint64 line_of(double f, double resolution)
{
    // A quotient of 2.9999999999999996 is lifted just past 3 and truncates to 3 instead of 2.
    const double q = f / resolution * (1 + 1e-12);
    return q >= 1 && std::isfinite(q) ? quint64(q) : 0;
}

} // namespace

using detail::bins_of;

orsp::orsp(kvr::analog_data* source) : QObject(source), m_source(source)
{
    m_device = detail::device_of(source);
    detail::device_hold hold(m_device);
    m_transform = new fft(source);
    m_speed = std::make_unique<instant::freq>(source, QJsonObject());
    fft* t = m_transform.data();
    // Starts with every line as the highest order and a quarter of the frequency range as the
    // search frequency; init() below needs both to size the ring.
    m_order_max.store(detail::lines_of(t), std::memory_order_relaxed);
    m_search_freq.store(t->frequency() * 0.25, std::memory_order_relaxed);

    // Direct: frames are processed in the thread that delivers them.
    const auto direct = Qt::DirectConnection;
    detail::forward_transform_signals(t, this);
    connect(t, &fft::initialized, this, &orsp::init, direct);
    connect(t, &fft::changed, this, &orsp::data_changed, direct);
    set_search_type(manual);
    init();
}

orsp::~orsp()
{
    detail::device_hold hold(m_device);
    // Cut off before the ring is cleared, so that no frame or re-initialisation starts on a partly
    // destroyed object.
    if (m_transform)
        disconnect(m_transform.data(), nullptr, this, nullptr);
    emit deleting();
    m_ring.clear();
    m_output = nullptr;
    std::vector<std::pair<double, double>>::clear();
    m_amplitudes.clear();
    delete m_transform.data();
    m_speed.reset();
}

// ---- settings

double orsp::acq_time() const
{
    return m_transform ? m_transform->acq_time() : 0.0;
}

void orsp::set_average(int value)
{
    if (detail::store_and_init(m_device, m_average, value, value > 0, [this] { init(); }))
        emit average_changed();
}

void orsp::set_unit(kvr::units value)
{
    if (detail::store_and_init(m_device, m_unit, int(value), true, [this] { init(); }))
        emit unit_changed();
}

void orsp::set_threshold(double value)
{
    // Written as a negated comparison so that NaN is refused as well.
    if (!(std::abs(threshold() - value) > same_within))
        return;
    m_threshold.store(value, std::memory_order_relaxed);
    emit threshold_changed();
}

void orsp::set_search_freq(double value)
{
    {
        detail::device_hold hold(m_device);
        if (!m_transform ||
            !(std::abs(search_freq() - value) > same_within && value <= m_transform->frequency()))
            return;
        m_search_freq.store(value, std::memory_order_relaxed);
        m_reference.store(line_of(value, resolution()), std::memory_order_relaxed);
    }
    emit search_freq_changed();
    init();
}

void orsp::set_freq_idx(int value)
{
    {
        detail::device_hold hold(m_device);
        if (!m_transform || value <= 0 || quint64(value) == freq_idx() ||
            qint64(value) >= m_transform->size())
            return;
        m_reference.store(quint64(value), std::memory_order_relaxed);
        // init() derives the line from this product again and has to arrive at the same index; the
        // small factor in line_of() takes care of the rounding.
        m_search_freq.store(value * resolution(), std::memory_order_relaxed);
    }
    emit search_freq_changed();
    init();
}

void orsp::set_order_max(quint64 value)
{
    {
        detail::device_hold hold(m_device);
        if (!m_transform || value == order_max() || value < 1 || qint64(value) > m_transform->size())
            return;
        m_order_max.store(value, std::memory_order_relaxed);
    }
    emit order_max_changed();
    init();
}

void orsp::set_search_type(search_types value)
{
    if (int(value) == m_search_type.load(std::memory_order_relaxed))
        return;
    m_search_type.store(int(value), std::memory_order_relaxed);
    if (value == max || value == first)
        set_order_max(detail::lines_of(m_transform.data()));
    else if (value == manual)
        set_freq_idx(int(std::trunc(std::trunc(search_freq()) / resolution())));
    emit search_type_changed();
}

void orsp::handle_freqmeter_changed()
{
    if (m_speed)
        set_search_freq(m_speed->get_value());
}

void orsp::stop_acq()
{
    // Read at the start of data_changed(): a frame already under way is finished, later ones are
    // ignored.
    m_acquiring.store(false, std::memory_order_relaxed);
}

// ---- frames

void orsp::init()
{
    if (!m_transform)
        return;
    bool moved = false;
    {
        detail::device_hold hold(m_device);
        // The transform may have gone while the hold was awaited.
        const fft* transform = m_transform.data();
        if (!transform)
            return;
        const fft& t = *transform;
        // The transform's range may have shrunk below the search frequency. The change is noted
        // here and signalled once the hold is released.
        if (search_freq() > t.frequency()) {
            m_search_freq.store(t.frequency(), std::memory_order_relaxed);
            moved = true;
        }
        const quint64 M = detail::lines_of(&t);
        quint64 reference = line_of(search_freq(), t.resolution());
        if (M > 0)
            reference = std::min(reference, M - 1);
        m_reference.store(reference, std::memory_order_relaxed);
        const quint64 omax = order_max();
        // Compares by division so that the product cannot overflow. With M = 1000 and omax = 10
        // the limit is 100: reference 40 gives 400 lines, reference 150 gives all 1000.
        const quint64 span = omax > 0 && reference > M / omax ? M : reference * omax;
        // At least one line, even when the reference is 0.
        m_L = std::max<quint64>(1, std::min(M, span));
        detail::frame_ring<std::pair<double, double>> ring{m_ring, m_ring_average, m_ring_index, m_ring_full};
        m_output = ring.reset(average(), m_L, *this);
        // Kept: a search inside a frame re-initialises and then reads them.
        m_amplitudes.resize(M, 0.0);
        m_window_size = std::size_t(std::min(m_L, M));
    }
    if (moved)
        emit search_freq_changed();
    emit initialized();
    emit acq_time_changed();
}

void orsp::data_changed()
{
    // Checked before the hold is taken, so ignored frames cost no waiting.
    if (!m_acquiring.load(std::memory_order_relaxed))
        return;
    {
        detail::device_hold hold(m_device);
        if (!m_transform || !m_output)
            return;
        before_updating();
        // A search that moves the reference rebuilds the ring at once; the
        // count follows the ring as it stands after the calculation.
        detail::frame_ring<std::pair<double, double>> ring{m_ring, m_ring_average, m_ring_index, m_ring_full};
        m_progress = ring.step(m_output, *this, detail::averaging::running, [this] { calculate(); });
        emit acquired(m_progress);
        after_updating();
    }
    emit changed();
}

void orsp::calculate()
{
    const fft& x = *m_transform;
    const std::size_t M = m_amplitudes.size();
    const std::size_t bins = std::min(M, bins_of(x));
    for (std::size_t n = 0; n < bins; ++n)
        m_amplitudes[n] = std::abs(x[n]) / double(M);

    const std::size_t w = std::min(m_window_size, M);
    const int type = m_search_type.load(std::memory_order_relaxed);
    if (type == max && w > 0) {
        // Only the first w lines are searched, the window that init() set from the order span.
        const auto top = std::max_element(m_amplitudes.begin(), m_amplitudes.begin() + std::ptrdiff_t(w));
        set_freq_idx(int(top - m_amplitudes.begin()));
    } else if (type == first) {
        const double level = threshold();
        std::size_t i = 0;
        while (i < w && !(m_amplitudes[i] >= level))
            ++i;
        // From the first line at the threshold up to its local peak.
        while (i + 1 < w && m_amplitudes[i + 1] > m_amplitudes[i])
            ++i;
        set_freq_idx(int(std::min<std::size_t>(i, std::size_t(std::numeric_limits<int>::max()))));
    }

    // m_output is read only from here on, since the search above may have run init() and replaced
    // it.
    if (freq_idx() == 0 || !m_output)
        return;
    std::vector<std::pair<double, double>>& out = *m_output;
    // A moved reference can change the length of the output, so the count is taken afresh. Each
    // pair holds the amplitude and the phase in degrees.
    const std::size_t n = std::min({out.size(), M, bins});
    for (std::size_t i = 0; i < n; ++i)
        out[i] = {m_amplitudes[i], std::atan2(x[i].imag(), x[i].real()) * 180 / std::numbers::pi};
}

} // namespace kvr::math
