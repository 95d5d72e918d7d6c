/*
 * Turns a channel's samples into windowed, optionally overlapping frames and their real-to-complex
 * transform. A low-pass filter node created here limits the band, and its signal drives
 * data_changed(), which fills m_frame, and frame_check(), which decimates by m_D, applies the
 * window, transforms into the vector this class itself is and emits changed(). The setters and
 * rate changes lead to init(), which recomputes sizes and buffers and drops a partly filled frame.
 * Buffers change under the device's input lock, which the data path takes too; several settings
 * are relaxed atomics that can be read without it.
 */
#include "kvr_math/fft.h"

#include "device_of.h"
#include "fftw_planner.h"
#include "fftw_util.h"
#include "kvr_math/filter_iir.h"

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kvr::math {

namespace {

// Absolute tolerance: a setting that moves by no more than this counts as unchanged and triggers
// no rebuild.
constexpr double same_within = 1e-9;

// The decimating low-pass: its pass band ends at the cut-off, 60 dB down by
// 1.17 times the cut-off.
constexpr int lowpass_order = 10;
constexpr double lowpass_ripple = 0.0;
constexpr double lowpass_slope = 1.0;
// Highest cut-off, as a fraction of the channel rate: the design needs it
// below half the rate.
constexpr double highest_cutoff = 0.45;
// Relative tolerance of quotients that are whole numbers but for rounding.
constexpr double whole_tolerance = 1e-12;

bool valid_rate(double rate)
{
    return rate > 0 && std::isfinite(rate);
}

} // namespace

// The signals are connected last, once the buffers exist. The connections are direct, so the slots
// run in the emitting thread, inside the emitter's call.
fft::fft(kvr::analog_data* source) : QObject(source)
{
    // Built under the lock, so the data thread never feeds a half-made filter.
    detail::device_hold hold(detail::device_of(source));
    m_filter = new filter_iir(source, true);
    m_device = detail::device_of(m_filter.data());
    fftw_planner::make_thread_safe();
    set_frequency(200);
    init();

    connect(m_filter.data(), &analog_data::data_changed, this, &fft::data_changed, Qt::DirectConnection);
    connect(m_filter.data(), &analog_data::rate_changed, this, &fft::init, Qt::DirectConnection);
    connect(m_filter.data(), &data_model_node::deleting, this, &fft::reset_ad, Qt::DirectConnection);
}

// deleting() goes out before the signals are blocked, so listeners still hear it. The filter is
// disconnected before it is deleted, which keeps its own signals from calling back into this
// half-destroyed object.
fft::~fft()
{
    detail::device_hold hold(m_device);
    emit deleting();
    blockSignals(true);
    cleanup();
    if (m_filter) {
        disconnect(m_filter.data(), nullptr, this, nullptr);
        delete m_filter.data();
    }
}

kvr::analog_data* fft::ad() const
{
    return m_filter ? qobject_cast<kvr::analog_data*>(m_filter->parent_node()) : nullptr;
}

kvr::math::filter_iir* fft::filter() const
{
    return m_filter.data();
}

const std::vector<double>* fft::window_data() const
{
    return m_window_table.empty() ? nullptr : &m_window_table;
}

// Time between two finished frames: at 1000 samples per second, a frame of 1000 samples with 50 %
// overlap needs 0.5 s of new data.
double fft::acq_time() const
{
    const double rate = m_rate.load(std::memory_order_relaxed);
    if (!valid_rate(rate))
        return 0.0;
    return (1.0 - overlap() / 100.0) * double(frame_samples()) / rate;
}

double fft::channel_rate() const
{
    return m_filter ? m_filter->get_rate() : 0.0;
}

// ---- settings

void fft::derive(double f, double rate)
{
    m_frequency.store(f, std::memory_order_relaxed);
    // The decimation is the largest whole factor that keeps f within half the decimated rate. Rate
    // 1000 and f 200 give 2.5, cut to 2, so fs is 500 and the half rate 250.
    const double d = std::max(1.0, std::trunc(rate * 0.5 / f));
    // Capped first, because converting a double beyond the range of unsigned is undefined.
    m_D.store(unsigned(std::min(d, 4294967295.0)), std::memory_order_relaxed);
    const double fs = rate / double(m_D.load(std::memory_order_relaxed));
    m_fs.store(fs, std::memory_order_relaxed);
    m_half_rate = fs / 2;
    // The old resolution snapped to an integer division of the new rate; one
    // coarser than the rate allows becomes half the rate.
    const double q = std::trunc(fs / resolution());
    // Example: fs 500 and an old resolution of 3 give q 166 and a new resolution of about 3.012,
    // hence 66 lines for f 200.
    const double r = q >= 1 ? fs / q : m_half_rate;
    m_resolution.store(r, std::memory_order_relaxed);
    m_lines.store(fftw::util::round_i32(f / r), std::memory_order_relaxed);
    m_derived_rate = rate;
}

// Without a valid rate the value is only remembered in m_requested, and init() applies it once a
// rate arrives. Otherwise it is limited to half the rate, and the lock is released before the
// signal so that receivers run without this hold.
void fft::set_frequency(double value)
{
    detail::device_hold hold(m_device);
    const double rate = channel_rate();
    if (!valid_rate(rate)) {
        if (value > 0 && std::isfinite(value))
            m_requested = value;
        return;
    }
    const double half = rate / 2;
    if (value > half)
        value = half;
    if (!(std::abs(frequency() - value) > same_within && value > 0 && value <= half))
        return;
    m_requested = value;
    derive(value, rate);
    init();
    hold.unlock();
    emit frequency_changed();
}

void fft::set_resolution(double value)
{
    detail::device_hold hold(m_device);
    if (!(std::abs(resolution() - value) > same_within && value > 0 && value < m_half_rate))
        return;
    const double fs = this->fs();
    // Snaps to a whole division of fs, so the stored value can be slightly coarser than the one
    // asked for. The check above keeps value below half of fs, so the divisor is at least 2.
    const double r = fs / std::trunc(fs / value);
    // A resolution whose frame would exceed max_frame channel samples is refused before anything
    // is stored.
    if (std::trunc(channel_rate() / r) > double(max_frame))
        return;
    m_resolution.store(r, std::memory_order_relaxed);
    m_lines.store(fftw::util::round_i32(frequency() / r), std::memory_order_relaxed);
    init();
    hold.unlock();
    emit resolution_changed();
}

void fft::set_lines(int value)
{
    if (value == lines() || value <= 0)
        return;
    set_resolution(frequency() / value);
    emit lines_changed();
}

void fft::set_window(windows value)
{
    if (int(value) == m_window.load(std::memory_order_relaxed))
        return;
    m_window.store(int(value), std::memory_order_relaxed);
    init();
    emit window_changed();
}

// A negative value becomes a huge unsigned one, so a single comparison limits the range to 0..99.
// Staying below 100 ensures that a frame always takes in new samples.
void fft::set_overlap(int value)
{
    if (value == overlap() || unsigned(value) >= 100u)
        return;
    m_overlap.store(value, std::memory_order_relaxed);
    init();
    emit overlap_changed();
}

void fft::set_zero_padding_coef(double value)
{
    {
        detail::device_hold hold(m_device);
        // The negated comparisons also reject NaN, for which every comparison is false.
        if (!(std::abs(value - m_zero_padding) > same_within) || !(value >= 0) || !std::isfinite(value))
            return;
        m_zero_padding = value;
    }
    init();
}

// The argument is ignored because init() reads the rate from the filter.
void fft::set_rate(double)
{
    init();
}

void fft::reset_ad()
{
    qDebug() << "reseting filter ad";
    m_filter.clear();
}

// ---- configuration

void fft::cleanup()
{
    detail::device_hold hold(m_device);
    m_window_table.clear();
    m_frame.clear();
    m_input.clear();
    // The spectrum is the base class vector; the qualified call clears it.
    std::vector<std::complex<double>>::clear();
}

// Rebuilds everything that depends on rate, band, resolution, window, overlap or padding. The
// order matters: decimation first, then the sizes derived from it, then the buffers and window,
// and last the filter, whose cut-off needs the final line count. Its signals follow after the
// locked block.
void fft::init()
{
    bool frequency_moved = false;
    {
        detail::device_hold hold(m_device);
        cleanup();
        const double rate = channel_rate();
        m_rate.store(rate, std::memory_order_relaxed);
        const bool rated = valid_rate(rate);

        // A channel that gets its first rate takes the frequency asked for
        // meanwhile; a changed rate keeps the analysis band by deriving the
        // decimation again.
        if (rated && rate != m_derived_rate) {
            const double before = frequency();
            // An existing band is kept but limited to half the new rate: 200 at a rate of 300
            // becomes 150.
            const double f = std::min(before > 0 ? before : m_requested, rate / 2);
            if (f > 0) {
                derive(f, rate);
                frequency_moved = std::abs(before - f) > same_within;
            }
        }

        const double fs = rated ? rate / double(m_D.load(std::memory_order_relaxed)) : 0.0;
        m_fs.store(fs, std::memory_order_relaxed);
        m_half_rate = fs / 2;
        double r = resolution();
        if (fs > 0 && r > m_half_rate) {
            r = m_half_rate;
            m_resolution.store(r, std::memory_order_relaxed);
        }

        quint64 S = 0;
        quint64 N = 0;
        // The resolution divides the decimated rate (fs / r is a whole number
        // but for rounding), so a frame is N decimated and N x D channel
        // samples; the tolerance keeps a quotient a hair off its whole value
        // from losing or gaining a sample.
        if (fs > 0 && r > 0 && std::isfinite(r) && std::trunc(rate / r) <= double(max_frame)) {
            // Rate 1000, decimation 2 and resolution 1 give S 1000 channel samples and N 500
            // decimated ones. If the sizes are not usable both stay 0, and data_changed() then
            // only counts samples.
            S = quint64(rate / r * (1 + whole_tolerance));
            N = quint64(std::ceil(fs / r * (1 - whole_tolerance)));
        }
        m_S.store(S, std::memory_order_relaxed);
        m_N = N;
        m_fill = 0;
        m_B = N > 0 ? N / 2 + 1 : 0;
        const qint64 lines = this->lines();
        // One line beyond the band is included when the transform has it: 251 bins and 200 lines
        // give 201.
        qint64 M = qint64(m_B) > lines ? lines + 1 : lines;
        m_O = quint64(overlap()) * S / 100;

        const double z = m_zero_padding;
        m_L = quint64(double(N) * (1 + z));
        const quint64 bins = quint64(double(m_B) * (1 + z));
        m_size_all.store(bins, std::memory_order_relaxed);
        // A consumer never reads more lines than the transform holds.
        M = std::clamp<qint64>(M, 0, qint64(bins));
        m_M.store(M, std::memory_order_relaxed);

        m_frame.assign(S, 0.0);
        m_input.assign(m_L, 0.0);
        // The buffer must hold all m_L / 2 + 1 values the transform writes, which can exceed bins.
        // N 5 with padding 0.3 gives 3 bins, but m_L is 6 and the transform writes 4.
        std::vector<std::complex<double>>::assign(std::max(bins, N > 0 ? m_L / 2 + 1 : 0), {});
        fill_window();

        if (m_filter) {
            filter_iir* lp = m_filter.data();
            lp->reset();
            if (m_D.load(std::memory_order_relaxed) >= 2 && rated) {
                lp->set_kind(filter_iir::elliptic);
                lp->set_type(filter_iir::lowpass);
                lp->set_order(lowpass_order);
                lp->set_frequency(std::min(double(M) * r, highest_cutoff * rate));
                lp->set_ripple(lowpass_ripple);
                lp->set_slope(lowpass_slope);
            } else {
                // Nothing to decimate: the frames take the stream as it is.
                lp->set_kind(filter_iir::undef);
            }
        }
        m_samples.store(0, std::memory_order_relaxed);
    }
    emit initialized();
    if (frequency_moved)
        emit frequency_changed();
}

void fft::fill_window()
{
    const quint64 n = m_N;
    m_window_table.assign(n, 0.0);
    constexpr double pi = std::numbers::pi;
    const int w = m_window.load(std::memory_order_relaxed);
    for (quint64 i = 0; i < n; ++i) {
        // Dividing by n, not n - 1, makes the window periodic: for n 4, hann yields 0, 1.035,
        // 2.07, 1.035.
        const double x = double(i) / double(n);
        const double c1 = std::cos(2 * pi * x);
        double v = 0.0;
        switch (w) {
        case rectangular:
            v = 1.051;
            break;
        case cosine:
            v = 1.626 * std::sin(pi * x);
            break;
        case hann:
            v = 2.07 * (0.5 - 0.5 * c1);
            break;
        case bartlett_hann:
            v = 1.669 * (0.62 - 0.48 * std::abs(x - 0.5) - 0.38 * c1);
            break;
        case hamming:
            v = 1.918 * (0.54 - 0.46 * c1);
            break;
        case blackman:
            v = 2.464 * (0.42 - 0.5 * c1 + 0.08 * std::cos(4 * pi * x));
            break;
        case blackman_harris:
            v = 2.883 * (0.359 - 0.488 * c1 + 0.141 * std::cos(4 * pi * x) - 0.012 * std::cos(6 * pi * x));
            break;
        case flattop:
            v = 1.035 * (1 - 1.93 * c1 + 1.29 * std::cos(4 * pi * x) - 0.388 * std::cos(6 * pi * x) +
                         0.032 * std::cos(8 * pi * x));
            break;
        case half_rect:
            v = i < n / 2 ? 1.0 : 0.0;
            break;
        default:
            break;
        }
        m_window_table[i] = v;
    }
}

// ---- frames

void fft::data_changed()
{
    detail::device_hold hold(m_device);
    if (!m_filter)
        return;
    const std::vector<double>& block = *m_filter;
    const std::size_t n = block.size();
    if (n == 0)
        return;
    m_samples.fetch_add(n, std::memory_order_relaxed);
    const quint64 S = m_frame.size();
    if (S == 0)
        return;
    std::size_t at = 0;
    while (at < n) {
        // Copies only up to the end of the frame, so one block can finish several frames. With S
        // 1000, 900 samples present and a block of 300, 100 complete the frame and, without
        // overlap, 200 start the next.
        const std::size_t k = std::min<std::size_t>(n - at, S - m_fill);
        std::copy(block.begin() + std::ptrdiff_t(at), block.begin() + std::ptrdiff_t(at + k),
                  m_frame.begin() + std::ptrdiff_t(m_fill));
        m_fill += k;
        at += k;
        frame_check();
    }
}

// Expects the device lock to be held by data_changed(). An unfinished frame only reports progress;
// a full one is transformed and m_fill is set back below S, which lets the caller's loop go on.
void fft::frame_check()
{
    const quint64 S = m_frame.size();
    if (m_fill < S) {
        emit progress(double(m_fill) / double(S));
        return;
    }
    const quint64 D = m_D.load(std::memory_order_relaxed);
    // Bounds the writes by the input buffer. Entries past this count are the zeros init()
    // assigned, which form the zero padding.
    const quint64 kept = std::min<quint64>(S / D, m_input.size());
    const double* src = m_frame.data();
    double* in = m_input.data();
    const quint64 windowed = std::min<quint64>(m_N, kept);
    const double* w = m_window_table.data();
    for (quint64 k = 0; k < windowed; ++k)
        in[k] = src[k * D] * w[k];
    for (quint64 k = windowed; k < kept; ++k)
        in[k] = src[k * D];

    if (const auto plan = fftw_planner::r2c(int(m_L), in, fftw_planner::as_fftw(data())))
        fftw_execute_dft_r2c(plan.get(), in, fftw_planner::as_fftw(data()));

    if (m_O > 0) {
        // The newest m_O samples become the start of the next frame. Copying forwards is correct
        // even if the two ranges overlap, since the destination lies before the source.
        std::copy(m_frame.end() - std::ptrdiff_t(m_O), m_frame.end(), m_frame.begin());
        m_fill = m_O;
    } else {
        m_fill = 0;
    }
    emit changed();
    emit progress(1.0);
}

} // namespace kvr::math
