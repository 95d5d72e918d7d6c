/*
 * Turns the samples of one channel into windowed FFT frames. data_recieved() passes samples
 * through the resampler into m_buffer; for a full frame complete_frame() windows them into
 * m_input, do_fft() stores the spectrum in m_frames and update() lets a derived kind compute its
 * output. init() reads the settings, and init_() derives matching figures from them and restarts
 * the frame when needed. The device lock covers configuration and delivery, while using_out_mutex
 * guards frames and figures against view setters in other threads. Where both are taken, the
 * device lock comes first.
 */
#include "kvr_math/fftw_sngl.h"

#include "fftw_planner.h"
#include "fftw_util.h"
#include "kvr_math/resampler.h"

#include "kvr_core/analog_data.h"
#include "kvr_core/setting_entry.h"

#include <QMutexLocker>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace kvr::math::fftw {

// Static, like the output array below it: all instances share both, so their transforms take
// turns.
QMutex sngl::using_out_mutex;
alignas(64) std::complex<double> sngl::_out[sngl::max_frame];

namespace {

constexpr double pi = std::numbers::pi;

// The position is the window index that set_window_buffer() switches on, so both must keep the
// same order: Hann is 2, Exponential is 9.
const char* const window_names[] = {
    QT_TRANSLATE_NOOP("kvr::math::fftw::sngl", "Rectangular"),
    QT_TRANSLATE_NOOP("kvr::math::fftw::sngl", "Cosine"),
    QT_TRANSLATE_NOOP("kvr::math::fftw::sngl", "Hann"),
    QT_TRANSLATE_NOOP("kvr::math::fftw::sngl", "Bartlett_hann"),
    QT_TRANSLATE_NOOP("kvr::math::fftw::sngl", "Hamming"),
    QT_TRANSLATE_NOOP("kvr::math::fftw::sngl", "Blackman"),
    QT_TRANSLATE_NOOP("kvr::math::fftw::sngl", "Blackman_harris"),
    QT_TRANSLATE_NOOP("kvr::math::fftw::sngl", "Flattop"),
    QT_TRANSLATE_NOOP("kvr::math::fftw::sngl", "Half_rect"),
    QT_TRANSLATE_NOOP("kvr::math::fftw::sngl", "Exponential"),
};

constexpr int exponential_window = 9;

// The exponential window needs ln(decay): 0, negative and NaN decays become
// the smallest positive double, so the table stays finite.
double usable_decay(double decay)
{
    return decay > 0 ? decay : std::numeric_limits<double>::min();
}

} // namespace

// ---- construction

sngl::sngl(kvr::analog_data* source, QJsonObject config) : m_resampler(new kvr::math::resampler(1, this))
{
    fftw_planner::make_thread_safe();
    // During construction this reaches only sngl::init(); derived kinds read their own keys in
    // their own constructors.
    set_source(source, config);
}

sngl::sngl() : m_resampler(new kvr::math::resampler(1, this)) {}

sngl::~sngl()
{
    // No block may be in progress while the object goes: the delivering
    // thread holds the same lock for a whole block.
    {
        analog_data::device_lock lock(m_source);
        if (m_source)
            disconnect(m_source, nullptr, this, nullptr);
        m_source = nullptr;
    }
    // The derived part is already destroyed at this point, so a handler may use the object only as
    // a sngl or compare its address.
    emit deleting();
}

void sngl::set_source(kvr::analog_data* source, const QJsonObject& config)
{
    // Null is ignored; a source is lost through reset_source() instead.
    if (!source)
        return;
    if (m_source) {
        // The old channel is left under its own device's lock, which is released before the new
        // one is taken.
        analog_data::device_lock lock(m_source);
        disconnect(m_source, nullptr, this, nullptr);
        m_source = nullptr;
    }
    {
        analog_data::device_lock lock(source);
        m_source = source;
        // Direct, so the samples are read inside the delivery, while the channel still holds that
        // block.
        connect(source, &analog_data::data_changed, this, &sngl::data_recieved, Qt::DirectConnection);
        connect(source, &analog_data::rate_changed, this, &sngl::source_rate_changed, Qt::DirectConnection);
        connect(source, &analog_data::deleting, this, &sngl::reset_source, Qt::DirectConnection);
    }
    emit source_changed();
    init(config);
}

void sngl::reset_source()
{
    // The channel is being deleted, so only the pointer is dropped; figures and output stay
    // readable.
    m_source = nullptr;
    emit source_changed();
}

void sngl::source_rate_changed()
{
    analog_data::device_lock lock(m_source);
    // The new rate can lead to the same frame length and resolution, yet the buffered samples
    // belong to the old rate. The flag forces the restart in that case.
    m_forced_reset = true;
    init_();
    m_forced_reset = false;
}

// ---- configuration

void sngl::init(const QJsonObject& config)
{
    analog_data::device_lock lock(m_source);
    m_resolution = 0;
    m_N = 0;
    // An empty input differs from every possible frame length, so with a source init_() always
    // restarts after this.
    m_input.clear();
    // Keys come sorted, so of two spellings the later one wins.
    for (auto it = config.begin(); it != config.end(); ++it) {
        const QString& key = it.key();
        const QJsonValue v = it.value();
        if (key == QLatin1String("frequency") || key == QLatin1String("freq")) {
            if (v.isDouble())
                m_frequency = v.toDouble();
        } else if (key == QLatin1String("resolution") || key == QLatin1String("res")) {
            if (v.isDouble())
                m_resolution = v.toDouble();
        } else if (key == QLatin1String("samples")) {
            // Counted in spectrum lines, so 500 asks for a frame of 1000 samples. A resolution in
            // the same config takes precedence in init_().
            if (v.isDouble())
                m_N = util::to_count(std::trunc(2.0 * v.toDouble()));
        } else if (key == QLatin1String("zeros")) {
            if (v.isDouble() && v.toDouble() >= 0)
                m_zeros = util::to_count(std::trunc(v.toDouble()));
        } else if (key == QLatin1String("average") || key == QLatin1String("avg")) {
            if (v.isDouble()) {
                const double d = v.toDouble();
                // Negative, fractional, NaN or too large values leave the average as it was. If
                // both spellings are present, avg sorts last and decides.
                if (d >= 0 && d <= double(std::numeric_limits<int>::max()) && d == std::trunc(d))
                    m_avg = quint64(d);
            }
        } else if (key == QLatin1String("overlap")) {
            if (v.isDouble()) {
                const double d = v.toDouble();
                m_overlap = std::isnan(d) ? 0.0 : std::clamp(d, 0.0, 1.0);
            }
        } else if (key == QLatin1String("window")) {
            if (v.isDouble()) {
                const double d = v.toDouble();
                if (d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max() &&
                    d == std::trunc(d))
                    m_window = int(d);
            }
        } else if (key == QLatin1String("decay")) {
            m_decay = usable_decay(v.toDouble(0.0));
        } else if (key == QLatin1String("is_single") || key == QLatin1String("single_shot")) {
            if (v.isBool())
                m_single_shot = v.toBool();
        } else if (key == QLatin1String("start")) {
            if (v.isBool())
                m_running.store(v.toBool(), std::memory_order_relaxed);
        } else if (key == QLatin1String("delay")) {
            // Converted to source samples, before decimation: 0.5 s at a rate of 48000 is 24000
            // samples.
            if (m_source)
                m_delay = util::round_i32(m_source->get_rate() * v.toDouble(0.0));
        }
    }
    init_();
}

// Works on locals until all figures fit together, then publishes them in one go. The values on
// entry decide whether the frame restarts and which change signals go out. Without a source there
// is no rate to derive anything from.
void sngl::init_()
{
    if (!m_source)
        return;
    const double rate = m_source->get_rate();
    const double frequency_in = m_frequency;
    const double resolution_in = m_resolution;
    const std::size_t length_in = m_input.size();

    // 1. Decimation factor, at least 1 and within the resampler's int range; a
    // frequency that is not positive asks for the whole band.
    const qint32 d32 = m_frequency > 0 ? util::round_i32(rate / (2.0 * m_frequency)) : 1;
    // At a rate of 48000, a frequency of 5000 asks for a factor of 4.8 and gets 5. The effective
    // frequency then becomes 48000 / 5 / 2 = 4800.
    const quint64 d = d32 < 1 ? 1 : quint64(d32);

    // 2. Effective upper frequency.
    const double f = rate / double(d) * 0.5;

    // 3. Frame length and resolution.
    quint64 n = m_N;
    double res = m_resolution;
    if (res != 0) {
        // With f = 4800, a resolution of 7 gives 686 lines and a frame of 1372 samples. The
        // resolution is then corrected to 4800 / 686, about 6.997.
        const double lines = util::round_half_away(f / res);
        const double wanted = !(lines >= 0) ? double(max_frame) : 2.0 * lines; // negative or NaN: very large
        // The requested line is wider than the whole band, so the smallest frame is used, with one
        // line spacing equal to f.
        if (wanted <= 1) {
            n = 2;
            res = f;
        } else {
            n = quint64(std::min(wanted, double(max_frame)));
            res = f / (double(n) * 0.5);
        }
    } else if (n == 0) {
        // Neither resolution nor length was given: the default is 1000 samples, or 500 line steps.
        n = 1000;
        res = f / 500;
    } else if (n == 1) {
        n = 2;
        res = f;
    } else {
        // The shared output holds max_frame entries, which bounds every frame.
        n = std::min<quint64>(n, max_frame);
        res = f / (double(n) * 0.5);
    }

    // A frame needs at least one sample.
    const quint64 zeros = std::min(m_zeros, n - 1);

    // 4. Overlap, always less than a frame.
    const quint64 frame = n - zeros;
    double overlap = m_overlap;
    quint64 kept = 0;
    const double ov = util::round_half_away(overlap * double(frame));
    // At least one new sample per frame is needed, or the buffer would stay full. A frame of 1000
    // with an overlap of 1 keeps 999 samples and reports 0.999.
    if (!(ov >= 0) || ov >= double(frame)) {
        kept = frame - 1;
        overlap = double(frame - 1) / double(frame);
    } else {
        kept = quint64(ov);
    }

    // 5. Window.
    set_window_buffer(n);

    // 6. The new figures, and a restart of the frame when anything it depends
    // on changed. Published under the mutex: the view setters compute from
    // them in other threads.
    const bool reset = n != length_in || res != resolution_in || m_forced_reset || m_window_changed;
    {
        QMutexLocker locker(&using_out_mutex);
        m_D = d;
        m_frequency = f;
        m_N = n;
        m_resolution = res;
        m_zeros = zeros;
        m_overlap = overlap;
        m_overlap_samples = kept;
        if (reset) {
            // Buffered samples, kept spectra and the frame count all belong to the old layout, so
            // they go together, and the output gets its new length filled with zeros.
            m_window_changed = false;
            m_resampler->setup(int(m_D));
            m_buffer.clear();
            m_buffer.reserve(m_N);
            m_input.resize(m_N);
            m_input_counter = 0;
            m_frames.clear();
            m_last.clear();
            assign(m_N / 2 + 1, 0.0);
            m_frames_done = 0;
        }
    }
    if (reset) {
        // Sent after the mutex is released, because handlers may take it. dbl counts these signals
        // from both its transforms, so one restart must send exactly one.
        emit inited();
        emit changed();
        emit progress_changed();
    }

    // 7.
    if (f != frequency_in)
        emit freq_changed();
    if (res != resolution_in)
        emit res_changed();
    if (n != length_in)
        emit samples_changed();
}

void sngl::set_window_buffer(std::size_t n)
{
    // Resizing keeps the existing factors, which an unknown window index relies on; only added
    // entries become 0.
    m_window_table.resize(n, 0.0);
    const double nn = double(n);
    // For the smallest usable decay this is about -708, which exp() can still turn into a positive
    // number.
    const double decay_log = std::log(usable_decay(m_decay));
    for (std::size_t k = 0; k < n; ++k) {
        const double i = double(int(k));
        const double c1 = std::cos(2 * pi * i / nn);
        double w;
        switch (m_window) {
        case 0:
            w = 1;
            break;
        case 1:
            w = 1.626 * std::sin(pi * i / nn);
            break;
        case 2:
            // The leading factor offsets the loss from windowing: the mean of this window is 2.07
            // * 0.5 = 1.035.
            w = 2.07 * (0.5 - 0.5 * c1);
            break;
        case 3:
            w = 1.669 * (0.62 - 0.48 * std::abs(i / nn - 0.5) - 0.38 * c1);
            break;
        case 4:
            w = 1.918 * (0.54 - 0.46 * c1);
            break;
        case 5:
            w = 2.464 * (0.42 - 0.5 * c1 + 0.08 * std::cos(4 * pi * i / nn));
            break;
        case 6:
            w = 2.883 *
                (0.359 - 0.488 * c1 + 0.141 * std::cos(4 * pi * i / nn) - 0.012 * std::cos(6 * pi * i / nn));
            break;
        case 7:
            w = 1.035 * (1 - 1.93 * c1 + 1.29 * std::cos(4 * pi * i / nn) -
                         0.388 * std::cos(6 * pi * i / nn) + 0.032 * std::cos(8 * pi * i / nn));
            break;
        case 8:
            // With n = 1000, samples 0 to 499 pass unchanged and the rest become 0.
            w = k < n / 2 ? 1 : 0;
            break;
        case exponential_window:
            // Falls from 1 at the first sample to m_decay at the last: with n = 101 and a decay of
            // 0.01, sample 50 gets 0.1. A single sample would divide by zero and gets 1.
            w = n > 1 ? std::exp(i * decay_log / double(n - 1)) : 1.0;
            break;
        default:
            // An unknown index keeps the table as it is.
            continue;
        }
        m_window_table[k] = w;
    }
    double sum = 0;
    for (double w : m_window_table)
        sum += w;
    // The mean window factor, taken over the whole table; an empty table leaves the old value.
    if (!m_window_table.empty())
        m_beta = sum / double(m_window_table.size());
}

void sngl::set_res(double value)
{
    analog_data::device_lock lock(m_source);
    // A value of 0 makes init_() work from the current frame length instead.
    m_resolution = value;
    init_();
}

void sngl::set_freq(double value)
{
    analog_data::device_lock lock(m_source);
    // The resolution still holds, so the frame length follows the frequency: at a rate of 48000
    // and 10 per line, going from 4800 to 2400 shortens the frame from 960 to 480 samples.
    m_frequency = value;
    init_();
}

double sngl::resolution() const
{
    return m_resolution;
}

QJsonArray sngl::parameter_keys() const
{
    if (!m_source)
        return {};
    QJsonArray keys{QStringLiteral("freq"), QStringLiteral("res"),     QStringLiteral("samples"),
                    QStringLiteral("avg"),  QStringLiteral("overlap"), QStringLiteral("window")};
    if (m_window == exponential_window)
        keys.append(QStringLiteral("decay"));
    // Must stay last, since phase inserts its own keys just before the final one.
    keys.append(QStringLiteral("acq_time"));
    return keys;
}

QJsonObject sngl::parameter(const QString& name) const
{
    if (name == QLatin1String("freq"))
        return setting_entry::number(m_frequency, 0, m_source ? m_source->get_rate() / 2 : 0, 3,
                                     tr("Frequency"));
    if (name == QLatin1String("res"))
        return setting_entry::number(m_resolution, m_frequency / 500000, m_frequency / 10, 6,
                                     tr("Resolution"));
    // Given in lines, half the frame length, to match what init() and set_parameter() accept under
    // this name.
    if (name == QLatin1String("samples"))
        return setting_entry::number(double(m_N / 2), 10, 500000, 0, tr("Samples"));
    if (name == QLatin1String("avg"))
        return setting_entry::number(double(int(m_avg)), 1, 1000, 0, tr("Average"));
    if (name == QLatin1String("overlap"))
        return setting_entry::number(m_overlap, 0, 0.99, 2, tr("Overlap"));
    if (name == QLatin1String("window")) {
        QJsonArray items;
        for (const char* w : window_names)
            items.append(tr(w));
        return setting_entry::choice(m_window, items, tr("Window"));
    }
    if (name == QLatin1String("decay"))
        return setting_entry::number(m_decay, 0, 1, 3, tr("Decay"));
    if (name == QLatin1String("acq_time"))
        return setting_entry::shown(acq_time(), tr("Acq. time"));
    if (name == QLatin1String("acq_samples"))
        return setting_entry::shown(acq_samples(), tr("Acq. samples"));
    return {};
}

QJsonObject sngl::config() const
{
    QJsonObject out;
    // Follows the listed keys, so a derived kind that extends parameter_keys() and parameter()
    // gets its settings included here.
    for (const QJsonValue& key : parameter_keys()) {
        const QString name = key.toString();
        out.insert(name, parameter(name).value(QLatin1String("value")));
    }
    return out;
}

bool sngl::set_parameter(const QString& name, const QVariant& value)
{
    // A value that is no number (or a negative count) is refused like an
    // unknown name and changes nothing.
    bool ok = false;
    const double number = value.toDouble(&ok);
    const bool converts = ok;
    const bool is_number = converts && !std::isnan(number);
    const qlonglong whole = value.toLongLong(&ok);
    const bool is_whole = ok;

    analog_data::device_lock lock(m_source);
    QMutexLocker locker(&using_out_mutex);
    if (name == QLatin1String("freq") && is_number) {
        m_frequency = number;
    } else if (name == QLatin1String("res") && is_number) {
        m_resolution = number;
    } else if (name == QLatin1String("samples") && is_whole && whole > 0) {
        // Stored as a resolution because init_() prefers that to m_N. 500 lines at a frequency of
        // 4800 give 9.6, which leads back to a frame of 1000.
        m_resolution = m_frequency / double(whole);
    } else if (name == QLatin1String("avg") && is_whole && whole >= 0) {
        m_avg = quint64(whole);
    } else if (name == QLatin1String("overlap") && is_number) {
        m_overlap = number;
    } else if (name == QLatin1String("window") && is_whole && whole >= std::numeric_limits<int>::min() &&
               whole <= std::numeric_limits<int>::max()) {
        m_window = int(whole);
        // A new window changes neither length nor resolution, so only this flag makes init_()
        // restart.
        m_window_changed = true;
    } else if (name == QLatin1String("decay") && converts) {
        m_decay = usable_decay(number);
        // With another window the decay is just stored, and the running frame goes on.
        if (m_window == exponential_window) {
            m_window_changed = true;
            set_window_buffer(m_N);
        }
    } else if (name == QLatin1String("is_single") || name == QLatin1String("single_shot")) {
        m_single_shot = value.toBool();
    } else {
        return false;
    }
    // init_() locks this non-recursive mutex itself and emits signals, so it must be free by now.
    // The device lock stays held.
    locker.unlock();
    init_();
    return true;
}

// ---- acquisition

bool sngl::tables_ready() const
{
    // Turns false after purge(), which leaves tables of one entry. The window needs to cover only
    // the samples of a frame, not its zero padding.
    return m_N > m_zeros && m_input.size() >= m_N && m_window_table.size() >= m_N - m_zeros;
}

// Handles one delivered block in the delivering thread. Handlers of a completed frame may stop,
// purge, move or delete this object, so its state is checked again as the loop goes on.
void sngl::data_recieved()
{
    kvr::analog_data* const src = m_source;
    if (!src || !tables_ready())
        return;
    // Becomes null when a handler deletes this object, and is tested before any member is touched
    // again.
    const QPointer<sngl> alive(this);
    for (std::size_t k = 0; k < src->size(); ++k) {
        if (!m_running.load(std::memory_order_relaxed))
            break;
        float v = float((*src)[k]);
        const bool got = m_resampler->process(&v);
        const quint64 seen = m_input_counter++;
        // The resampler also receives the samples of the delay; only its results are dropped. With
        // m_delay = 3, samples 0 to 2 are skipped and sample 3 is the first that can count.
        if (m_delay > 0 && seen < quint64(m_delay))
            continue;
        if (!got)
            continue;
        m_buffer.push_back(double(m_resampler->out(0)));
        // Computed anew each time, since a handler may have changed the frame length during this
        // block.
        const std::size_t frame_length = std::size_t(m_N - m_zeros);
        if (m_buffer.size() < frame_length)
            continue;
        if (!tables_ready()) {
            // Purged from a handler of this block: nothing to window into.
            m_buffer.clear();
            return;
        }
        complete_frame(frame_length);
        // The mutex has been released by complete_frame(), so handlers may read the output or
        // change settings.
        emit changed();
        emit progress_changed();
        // With an average of 4, finished() follows frames 4, 8 and 12. An average of 0 finishes
        // with every frame and is tested first, as the remainder would divide by zero.
        if (m_avg == 0 || m_frames_done % m_avg == 0)
            emit finished();
        // A handler may have deleted this object or moved it to another channel.
        if (!alive || m_source != src)
            return;
    }
    emit progress_changed();
}

void sngl::complete_frame(std::size_t frame_length)
{
    // Kept before windowing, so get_buffer() returns the samples as they came from the resampler.
    // The caller has checked that buffer and tables are long enough.
    m_last.assign(m_buffer.begin(), m_buffer.begin() + std::ptrdiff_t(frame_length));
    for (std::size_t j = 0; j < frame_length; ++j)
        m_input[j] = m_buffer[j] * m_window_table[j];
    // With N = 1000 and 200 zeros, entries 0 to 799 carry samples and 800 to 999 are cleared.
    std::fill(m_input.begin() + std::ptrdiff_t(frame_length), m_input.begin() + std::ptrdiff_t(m_N), 0.0);

    // Held from the transform to the frame count, so a view setter in another thread finds frames
    // and output that belong together.
    QMutexLocker locker(&using_out_mutex);
    do_fft();
    update();
    ++m_frames_done;
    // An average of 0 or 1 stops a single shot after its first frame.
    if (m_single_shot && m_frames_done >= m_avg)
        m_running.store(false, std::memory_order_relaxed);
    if (m_running.load(std::memory_order_relaxed)) {
        // Keep the overlap at the front; a single-shot stop leaves the frame.
        const std::size_t keep = std::min<std::size_t>(m_overlap_samples, m_buffer.size());
        // With 1000 buffered samples and 300 to keep, samples 700 to 999 move to the front, and
        // 700 new ones complete the next frame. Source and target may overlap because the copy
        // runs towards the front.
        std::copy(m_buffer.end() - std::ptrdiff_t(keep), m_buffer.end(), m_buffer.begin());
        m_buffer.resize(keep);
    }
}

void sngl::do_fft()
{
    // Expects using_out_mutex to be held, as it writes to the shared output.
    const std::size_t n = m_N;
    if (n == 0 || n > max_frame || m_input.size() < n)
        return;
    fftw_complex* out = fftw_planner::as_fftw(_out);
    const fftw_planner::plan p = fftw_planner::r2c(int(n), m_input.data(), out);
    if (!p)
        return;

    const std::size_t lines = n / 2 + 1;
    if (m_avg == 0 || works_on_shared_output()) {
        // The transform writes lines 0 .. N/2 of the shared output; nothing
        // reads above them, so they are not cleared.
        fftw_execute_dft_r2c(p.get(), m_input.data(), out);
        preprocess();
        // With no frame kept, the spectrum exists only in the shared output, where it lasts until
        // the next transform of any instance. update() still runs under the same lock.
        if (m_avg == 0) {
            m_frames.clear();
            return;
        }
    }
    complex_frame frame;
    // The average is at least 1 here, so front() never meets an empty deque.
    if (m_frames.size() >= m_avg) {
        // Reuse the storage of the frame that drops out.
        frame = std::move(m_frames.front());
        m_frames.pop_front();
    }
    if (works_on_shared_output()) {
        frame.assign(_out, _out + lines);
    } else {
        // The spectrum goes straight into the kept frame. The plan is the
        // one of the shared output's alignment class; storage of another
        // class takes the shared output and a copy, so every frame runs the
        // same plan and gets the same bits.
        frame.resize(lines);
        fftw_complex* to = fftw_planner::as_fftw(frame.data());
        if (fftw_alignment_of(reinterpret_cast<double*>(to)) ==
            fftw_alignment_of(reinterpret_cast<double*>(out))) {
            fftw_execute_dft_r2c(p.get(), m_input.data(), to);
        } else {
            fftw_execute_dft_r2c(p.get(), m_input.data(), out);
            std::copy(_out, _out + lines, frame.begin());
        }
    }
    m_frames.push_back(std::move(frame));
    // Removes more only after the average was lowered: going from 10 to 4 with 10 frames kept, one
    // was reused above and six more go here.
    while (m_frames.size() > m_avg)
        m_frames.pop_front();
}

// Returning true sends each spectrum through the shared output and preprocess() before it is kept.
// With false it goes into the kept frame, and preprocess() runs only when the average is 0.
bool sngl::works_on_shared_output() const
{
    return false;
}

void sngl::update() {}

void sngl::preprocess() {}

void sngl::start(double delay)
{
    analog_data::device_lock lock(m_source);
    QMutexLocker locker(&using_out_mutex);
    // NaN, as passed by start() without arguments, keeps the delay already set.
    if (!std::isnan(delay) && m_source)
        m_delay = util::round_i32(m_source->get_rate() * delay);
    m_resampler->setup(int(m_D));
    m_buffer.clear();
    m_buffer.reserve(m_N);
    m_running.store(true, std::memory_order_relaxed);
    // Restarting the count makes the delay apply again from this call.
    m_input_counter = 0;
    m_frames.clear();
    m_last.clear();
    m_frames_done = 0;
    // Rebuilds what purge() released; otherwise both tables already have their length.
    if (m_input.size() < m_N)
        m_input.resize(m_N);
    if (m_window_table.size() < m_N)
        set_window_buffer(m_N);
}

void sngl::start()
{
    start(std::numeric_limits<double>::quiet_NaN());
}

void sngl::stop()
{
    // Touches only the atomic flag and takes no lock. A block in progress notices it at its next
    // sample.
    m_running.store(false, std::memory_order_relaxed);
}

void sngl::purge()
{
    analog_data::device_lock lock(m_source);
    QMutexLocker locker(&using_out_mutex);
    // Swapping with a new vector gives the memory back, which clear() would not do. The figures
    // stay, so tables_ready() refuses further blocks until start() or init_() rebuilds the tables.
    std::vector<double>(1, 0.0).swap(m_buffer);
    std::vector<double>(1, 0.0).swap(m_input);
    std::vector<double>(1, 0.0).swap(m_window_table);
    m_frames.clear();
    m_last.clear();
}

// ---- figures and views

double sngl::acq_samples() const
{
    // The first frame takes N samples and each further one only N minus the overlap: with N =
    // 1000, 500 kept and an average of 4 that is 1000 + 3 * 500 = 2500.
    return double(m_N) + (double(m_avg) - 1.0) * (double(m_N) - double(m_overlap_samples));
}

double sngl::acq_time() const
{
    // The decimated rate is twice the frequency, so 2500 samples at a frequency of 4800 take about
    // 0.26 s.
    return acq_samples() / m_frequency * 0.5;
}

quint32 sngl::acq_source_samples() const
{
    // N counts decimated samples: a frame of 1000 at a factor of 5 spans 5000 source samples.
    return quint32(m_N * m_D);
}

double sngl::progress() const
{
    return m_N == 0 ? 0.0 : double(m_buffer.size()) / double(m_N);
}

double sngl::source_reference() const
{
    return m_source ? m_source->reference() : 1.0;
}

void sngl::get_ffts(std::vector<complex_frame>& out) const
{
    // Appends without clearing out, as the next two getters do. No lock is taken here, so no frame
    // may be completed during the copy.
    out.insert(out.end(), m_frames.begin(), m_frames.end());
}

void sngl::get_data(complex_frame& out) const
{
    if (!m_frames.empty())
        out.insert(out.end(), m_frames.back().begin(), m_frames.back().end());
}

void sngl::get_buffer(std::vector<double>& out) const
{
    out.insert(out.end(), m_last.begin(), m_last.end());
}

QJsonArray sngl::data_array() const
{
    return util::to_json(begin(), end());
}

QJsonArray sngl::real_array() const
{
    QJsonArray a;
    // Shows the newest frame alone, not an average; without kept frames the array is empty.
    if (!m_frames.empty())
        for (const std::complex<double>& c : m_frames.back())
            a.append(c.real());
    return a;
}

QJsonArray sngl::imag_array() const
{
    QJsonArray a;
    if (!m_frames.empty())
        for (const std::complex<double>& c : m_frames.back())
            a.append(c.imag());
    return a;
}

QJsonArray sngl::input_data() const
{
    // The samples collected so far for the coming frame, including the kept overlap, in contrast
    // to get_buffer().
    return util::to_json(m_buffer.begin(), m_buffer.end());
}

QJsonArray sngl::win_buffer() const
{
    return util::to_json(m_window_table.begin(), m_window_table.end());
}

} // namespace kvr::math::fftw
