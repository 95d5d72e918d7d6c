/*
 * Plays a recording back as if it were being measured. start() picks a reader by the file's suffix
 * and builds the channels from it; the worker thread then takes one portion of frames per
 * interval, thins it out if a divider is set, and pushes it on as analog data. The ranges, the
 * divider and the total time are fixed before the thread starts, while interval, speed and target
 * are read during the run, so a change to them takes effect while playing.
 */
#include "kvr_hw/player.h"

#include "frames.h"
#include "kvr_hw/buffer.h"
#include "kvr_hw/player_analog_input.h"
#include "kvr_hw/player_file_krec.h"
#include "kvr_hw/player_file_mera.h"
#include "kvr_hw/player_file_wav.h"

#include <kvr_core/device.h>
#include <kvr_core/device_hold.h>
#include <kvr_iir/elliptic.h>

#include <QDomDocument>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace kvr::hw {

namespace {

// The reader of a recording, chosen by the file's suffix; null for an unknown
// suffix or a file the reader cannot use.
player_file* open_reader(const QString& path, QObject* parent)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    player_file* reader = nullptr;
    if (suffix == QLatin1String("krec"))
        reader = new player_file_krec(parent, path);
    else if (suffix == QLatin1String("wav"))
        reader = new player_file_wav(parent, path);
    else if (suffix == QLatin1String("mera"))
        reader = new player_file_mera(parent, path);
    if (reader && !reader->is_open) {
        delete reader;
        reader = nullptr;
    }
    return reader;
}

} // namespace

player::player(QObject* parent) : adc(parent, true)
{
    kvr_device()->set_name(tr("player"));
    kvr_device()->set_status(0);
}

player::~player()
{
    // The run loop uses this class's members: it ends before they go.
    adc::stop();
}

QString player::type() const
{
    return QStringLiteral("player");
}

void player::set_intervalms(double ms)
{
    m_interval.store(truncated_frames(ms), std::memory_order_relaxed);
}

analog_input* player::create_ai(int index)
{
    const QJsonObject channel = m_reader ? m_reader->file_info()->channel_info(index) : QJsonObject();
    return new player_analog_input(channel, kvr_device());
}

// A rate of 0 asks for play; another rate only opens the recording and sets up the channels and
// their rate. The result is true on each path, so it does not tell whether a file was opened.
bool player::start(QString id, double rate)
{
    // The worker holds the reader's pointer for its whole run, and the reader may be deleted
    // below.
    adc::stop();
    kvr::device* dev = kvr_device();
    dev->set_status(1);
    if (id == this->id()) {
        if (!m_reader)
            return true;
        // The same recording keeps its reader and channels; the divider may have changed, so the
        // rate is worked out anew.
        set_rate(m_reader->rate / rate_divider());
    } else {
        set_id(id);
        clear_ai();
        delete m_reader;
        m_reader = open_reader(id, this);
        if (!m_reader) {
            set_channel_count(0);
            dev->set_name(tr("player"));
            dev->set_status(3);
            dev->set_rate(rate);
        } else {
            set_channel_count(m_reader->channels);
            set_ai();
            set_rate(m_reader->rate / rate_divider());
            dev->set_name(tr("player") + QLatin1Char('[') + QFileInfo(id).fileName() + QLatin1Char(']'));
            dev->set_status(0);
        }
        dev->set_id(id);
        m_play_time.store(0.0, std::memory_order_relaxed);
    }
    if (!m_reader)
        return true;
    if (std::abs(rate) >= 1e-9) {
        dev->set_status(0);
        return true;
    }
    // What the run reads from the owner's state is fixed here, before the
    // thread starts.
    m_run_ranges = effective_ranges();
    m_run_divider = rate_divider();
    m_run_total_time = total_time();
    // A new run plays at once, whatever an earlier suspend(true) left behind.
    suspend(false);
    set_running_flag(true);
    start_thread(QThread::LowPriority);
    return true;
}

void player::start()
{
    if (isRunning())
        return;
    purge();
    start(id(), 0.0);
}

void player::purge()
{
    if (m_reader)
        m_reader->purge_buffer();
    const kvr::device_hold lock(kvr_device());
    const int n = channel_count();
    for (int i = 0; i < n; ++i)
        if (analog_input* input = ai(i))
            input->purge();
}

// Whole-file play comes first, then the custom ranges, then those stored with the recording. In
// whole-file play a target of 5000 gives the single range 0 to 5000. The reader must exist, which
// start() has checked.
player::frame_ranges player::effective_ranges() const
{
    if (play_all()) {
        const quint64 target = m_target.load(std::memory_order_relaxed);
        return frame_ranges{{0, target == 0 ? m_reader->samples() : target}};
    }
    if (!m_custom_ranges.empty())
        return m_custom_ranges;
    frame_ranges ranges;
    m_reader->get_ranges_indices(std::back_inserter(ranges));
    return ranges;
}

void player::run()
{
    kvr::device* dev = kvr_device();
    dev->set_status(2);
    player_file* reader = m_reader;
    const int channels = reader->channels;
    const double frame_period = 1.0 / reader->rate;
    const int d = m_run_divider;
    frame_ranges ranges = m_run_ranges;
    quint64 position = 0;
    quint64 consumed = 0;
    // Counts on across portions, so the kept frames stay evenly spaced: with a divider of 4 and
    // portions of 10 frames, the first keeps 0, 4 and 8, and the second starts with frame 12.
    quint64 decimation = 0;
    m_play_time.store(0.0, std::memory_order_relaxed);
    m_position_time.store(0.0, std::memory_order_relaxed);

    // One anti-alias low-pass per channel, kept across ticks. A design the
    // layer refuses leaves its cascade empty: the signal then passes as it is.
    std::vector<kvr::iir::cascade> filters;
    if (d != 1) {
        filters.resize(size_t(channels));
        // Stays below half of the reduced rate: 48000 with a divider of 4 gives 12000, and the
        // cutoff is 4687.5 against 6000.
        const double cutoff = reader->rate / d / 2.56;
        for (auto& f : filters)
            kvr::iir::elliptic::lowpass(f, reader->rate, 8, cutoff, 0.0, 1.0);
    }

    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.elapsed();
    while (is_running_flag()) {
        const qint64 now = clock.elapsed();
        // Speed shortens the wait and leaves the portion as it is: an interval of 100 ms at speed
        // 2 delivers 100 ms of recording after 50 ms.
        const double due = double(m_interval.load(std::memory_order_relaxed)) / speed();
        if (double(now - last) < due) {
            QThread::msleep(10);
            continue;
        }
        if (is_suspended()) {
            QThread::msleep(1);
            // Moved along during a pause, so that paused time does not count towards the next
            // portion.
            last = now;
            continue;
        }
        const double interval = double(m_interval.load(std::memory_order_relaxed));
        quint64 count = rounded_frames(interval * reader->rate / 1000.0);
        m_block.clear();
        // Looked up on each turn, so a switch to whole-file play takes effect during the run.
        const bool play_whole = play_all() && m_target.load(std::memory_order_relaxed) == 0;
        if (play_whole)
            ranges.assign(1, {0, reader->samples()});
        // Moves position on and sets count to the frames really delivered. The end can come
        // together with the last frames, so they are pushed before the loop is left.
        const bool end = reader->get_data(ranges.cbegin(), ranges.cend(), std::back_inserter(m_block),
                                          position, count, cyclic());

        if (d == 1) {
            if (count > 0)
                set_ai_data(m_block.data(), int(count * quint64(channels)));
        } else {
            // Thinned out in place: kept never gets ahead of frame, so no unread value is
            // overwritten.
            double* frame = m_block.data();
            double* kept = m_block.data();
            quint64 kept_frames = 0;
            for (quint64 i = 0; i < count; ++i, frame += channels) {
                // Dropped frames are filtered too, because the state of the low-pass depends on
                // each sample.
                for (int c = 0; c < channels; ++c)
                    frame[c] = filters[size_t(c)].process(frame[c]);
                if (decimation++ % quint64(d) == 0) {
                    if (kept != frame)
                        std::copy_n(frame, channels, kept);
                    kept += channels;
                    ++kept_frames;
                }
            }
            if (kept_frames > 0)
                set_ai_data(m_block.data(), int(kept_frames * quint64(channels)));
        }

        // Play time adds up what was delivered, counted before decimation; position time is the
        // place in the file, and jumps between ranges.
        m_play_time.store(m_play_time.load(std::memory_order_relaxed) + double(count) * frame_period,
                          std::memory_order_relaxed);
        m_position_time.store(double(position) * frame_period, std::memory_order_relaxed);
        consumed += count;
        // Without a target the first end stops the run; with one, the run also needs that many
        // recorded frames delivered.
        if (end && consumed >= m_target.load(std::memory_order_relaxed)) {
            if (!cyclic())
                m_play_time.store(m_run_total_time, std::memory_order_relaxed);
            break;
        }
        last = now;
    }
    ring_buffer()->pop_tail();
    dev->set_status(0);
}

// Counts overlapping frames once and expects the ranges in order of their start. 0-10, 5-20 and
// 30-40 merge into 0-20 and 30-40, which makes 30; a range whose end is not after its start adds
// nothing.
quint64 player::union_length(const frame_ranges& ranges)
{
    if (ranges.empty())
        return 0;
    quint64 total = 0;
    quint64 start = ranges.front().first;
    quint64 end = ranges.front().second;
    for (size_t i = 1; i < ranges.size(); ++i) {
        const auto& r = ranges[i];
        if (r.first > end) {
            total += end > start ? end - start : 0;
            start = r.first;
            end = r.second;
        } else {
            end = std::max(end, r.second);
        }
    }
    return total + (end > start ? end - start : 0);
}

quint64 player::total_samples() const
{
    if (!m_reader)
        return 0;
    if (!m_custom_ranges.empty())
        return union_length(m_custom_ranges);
    frame_ranges ranges;
    m_reader->get_ranges_indices(std::back_inserter(ranges));
    return ranges.empty() ? m_reader->samples() : union_length(ranges);
}

double player::total_time() const
{
    // Written as a negation so that a NaN rate also gives 0.
    if (!m_reader || !(m_reader->rate > 0))
        return 0.0;
    return double(total_samples()) / m_reader->rate;
}

quint64 player::play_samples() const
{
    if (!m_reader)
        return 0;
    return play_all() ? m_reader->samples() : total_samples();
}

double player::play_time() const
{
    if (!m_reader || !(m_reader->rate > 0))
        return 0.0;
    return double(play_samples()) / m_reader->rate;
}

// Takes seconds and keeps frames at the rate of the open recording: 0.5 to 2 at 48000 becomes
// 24000 to 96000. The recording has to be open first, as the rate is 0 without it. An empty array
// clears the list, and play returns to the stored ranges.
void player::set_custom_ranges(const QJsonArray& ranges)
{
    const double rate = m_reader ? m_reader->rate : 0.0;
    m_custom_ranges.clear();
    for (const QJsonValue& v : ranges) {
        const QJsonObject r = v.toObject();
        if (r.isEmpty())
            continue;
        m_custom_ranges.emplace_back(truncated_frames(r.value(QStringLiteral("min")).toDouble() * rate),
                                     truncated_frames(r.value(QStringLiteral("max")).toDouble() * rate));
    }
}

QJsonArray player::custom_ranges() const
{
    const double rate = m_reader ? m_reader->rate : 0.0;
    const auto seconds = [rate](quint64 frames) {
        return rate > 0 ? double(frames) / rate : 0.0;
    };
    QJsonArray out;
    for (const auto& r : m_custom_ranges)
        out.append(QJsonObject{{QStringLiteral("min"), seconds(r.first)},
                               {QStringLiteral("max"), seconds(r.second)}});
    return out;
}

QJsonArray player::stored_ranges() const
{
    QJsonArray out;
    if (!m_reader)
        return out;
    player_file::time_ranges ranges;
    m_reader->get_ranges(std::back_inserter(ranges));
    for (const auto& r : ranges)
        out.append(QJsonObject{{QStringLiteral("min"), r.first}, {QStringLiteral("max"), r.second}});
    return out;
}

void player::set_ranges(frame_ranges::const_iterator first, frame_ranges::const_iterator last)
{
    m_custom_ranges.assign(first, last);
}

QUuid player::driver_uuid()
{
    // The driver base keeps its uuid to itself and writes it to its XML element.
    QDomDocument doc;
    QDomElement element = doc.createElement(QStringLiteral("device"));
    adc::save(element);
    return QUuid(element.attribute(QStringLiteral("uuid")));
}

// An unknown index, or index 4 without a recording, leaves value untouched.
void player::get_parameter(int idx, QVariant& value)
{
    switch (idx) {
    case 0:
        value = total_time();
        break;
    case 1:
        value = m_play_time.load(std::memory_order_relaxed);
        break;
    case 2:
        value = cyclic();
        break;
    case 3:
        value = speed();
        break;
    case 4:
        if (m_reader)
            value = m_reader->file_info()->data();
        break;
    case 5:
        if (m_reader)
            value = m_reader->rate / rate_divider();
        else
            value = 0;
        break;
    case 6:
        value = m_position_time.load(std::memory_order_relaxed);
        break;
    case 7:
        value = driver_uuid();
        break;
    case 8:
        value = id();
        break;
    default:
        break;
    }
}

void player::set_parameter(int idx, const QVariant& value)
{
    switch (idx) {
    case 2:
        set_cyclic(value.toBool());
        break;
    case 3:
        m_speed.store(value.toDouble(), std::memory_order_relaxed);
        break;
    case 5: {
        int divider = 1;
        const double wanted = value.toDouble();
        // No recording, a rate of 0 or below, or one far above the recording's gives 1.
        if (m_reader && wanted > 0) {
            // The wanted rate becomes the nearest whole divider: 48000 for a wanted 10000 is 4.8,
            // so 5, and the real rate is 9600. start() takes the divider over, so a running
            // playback keeps its old one.
            const double q = std::round(m_reader->rate / wanted);
            if (q >= 1.0)
                divider =
                    q < double(std::numeric_limits<int>::max()) ? int(q) : std::numeric_limits<int>::max();
        }
        m_divider.store(divider, std::memory_order_relaxed);
        break;
    }
    default:
        break;
    }
}

} // namespace kvr::hw
