/*
 * Writes the blocks a device delivers to a file, with optional pre-history, triggers, decimation
 * and splitting into fragments. start() only prepares and arms; the file is opened by
 * start_writing() when device_recieved_data() meets the first frame or the start trigger.
 * m_counter counts device frames, pre-history included, across fragments, and reaching m_limit
 * ends the recording. The device's signals are connected directly, so blocks are handled in the
 * thread that emits them. finish_writing() flushes and closes, for a fragment change as well as
 * for the end.
 */
#include "kvr_hw/recorder.h"

#include "frames.h"
#include "kvr_hw/player_info_file.h"
#include "recording_file.h"

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>
#include <kvr_core/device_hold.h>
#include <kvr_core/logger.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QMutexLocker>

#include <algorithm>
#include <limits>

namespace kvr::hw {

namespace {

const QString log_tag = QStringLiteral("recorder");
constexpr quint64 no_limit = std::numeric_limits<quint64>::max();
// Bytes of sample values gathered before they go to the stream.
constexpr size_t values_capacity = 64 * 1024;
// Values (frames x channels) written in one run at most: a whole block of
// the usual devices.
constexpr quint64 run_values = quint64(1) << 18;

// Keeps an unlimited recording unlimited: 10 added to no_limit - 5 stays at no_limit instead of
// wrapping round to 4.
quint64 saturating_add(quint64 a, quint64 b)
{
    return a > no_limit - b ? no_limit : a + b;
}

// A bare file name: no way out of the directory it is placed in.
bool is_bare_name(const QString& name)
{
    return !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QStringLiteral(".."));
}

} // namespace

recorder::recorder(const std::vector<kvr::analog_data*>& channels, double prehistory_seconds, QString suffix,
                   QObject* parent)
    : QObject(parent), m_suffix(std::move(suffix)), m_values(values_capacity)
{
    kvr::device* dev = nullptr;
    // The first channel decides the device. Channels with another root are left out below, because
    // the blocks are handled on this one device's signal.
    if (!channels.empty() && channels.front())
        dev = qobject_cast<kvr::device*>(channels.front()->root());

    QJsonArray states;
    if (dev) {
        for (kvr::analog_data* ch : channels) {
            if (!ch || ch->root() != dev)
                continue;
            QJsonObject state;
            get_state(state, ch);
            // states, m_channels and m_previous grow together, so one channel number serves for
            // all three.
            states.append(state);
            m_channels.push_back(ch);
            // A direct connection runs stop() before the emitter goes on, so the pointer is out of
            // m_channels before the channel is gone.
            connect(ch, &kvr::data_model_node::deleting, this, &recorder::stop, Qt::DirectConnection);
            m_previous.push_back(0.0);
        }
    }
    if (!dev) {
        kvr::logger::warning(log_tag, QStringLiteral("nothing record"));
        return;
    }
    m_device.store(dev, std::memory_order_release);
    m_device_info = QJsonObject{{QStringLiteral("name"), dev->name()},
                                {QStringLiteral("rate"), dev->rate()},
                                {QStringLiteral("channels"), states}};
    // The ring's size depends on m_channels, so this follows the loop; it comes before the
    // connections so that the first block finds the ring ready.
    init_prehistory(truncated_frames(dev->rate() * prehistory_seconds));
    connect(dev, &kvr::device::recieved_data, this, &recorder::device_recieved_data, Qt::DirectConnection);
    connect(dev, &kvr::device::rate_changed, this, &recorder::stop, Qt::DirectConnection);
    connect(dev, &kvr::data_model_node::deleting, this, &recorder::reset_device, Qt::DirectConnection);
}

recorder::~recorder()
{
    // stop() returns early without a device or channels, so close_file() follows to free whatever
    // is left.
    if (m_stop_on_destruction)
        stop();
    close_file();
}

double recorder::rate() const
{
    const kvr::device* dev = device();
    return dev ? dev->rate() / m_step : 0.0;
}

void recorder::set_samples_step(int step)
{
    m_step = std::max(step, 1);
}

double recorder::time() const
{
    const kvr::device* dev = device();
    if (!dev || dev->rate() == 0.0)
        return 0.0;
    return double(samples()) / dev->rate();
}

// Names the file being written, which changes with each fragment, and is empty while none is open;
// m_path stays the first file's name.
QString recorder::path() const
{
    const QMutexLocker lock(&m_name_lock);
    return m_open_name;
}

void recorder::set_open_name(const QString& name)
{
    const QMutexLocker lock(&m_name_lock);
    m_open_name = name;
}

// Nests the ancestors under "parent" by recursion. A node without a parent adds nothing, so the
// root is left out: a channel below an input below the device gives the channel with the input as
// its parent.
void recorder::get_state(QJsonObject& state, kvr::data_model_node* node)
{
    if (!node || !node->parent_node())
        return;
    node->get_state(state);
    QJsonObject parent;
    get_state(parent, node->parent_node());
    if (!parent.isEmpty())
        state.insert(QStringLiteral("parent"), parent);
}

// An empty name keeps the old one, and surplus names are ignored. The change reaches sidecars
// written by a later start().
void recorder::set_channel_names(const QStringList& names)
{
    QJsonArray states = m_device_info.value(QStringLiteral("channels")).toArray();
    for (qsizetype i = 0; i < states.size() && i < names.size(); ++i) {
        if (names.at(i).isEmpty())
            continue;
        QJsonObject state = states.at(i).toObject();
        state.insert(QStringLiteral("name"), names.at(i));
        states.replace(i, state);
    }
    if (!m_device_info.isEmpty())
        m_device_info.insert(QStringLiteral("channels"), states);
}

void recorder::init_prehistory(quint64 frames)
{
    // The ring holds at most 2^27 values (1 GiB of doubles). A longer
    // pre-history could not be allocated, or its size would overflow: the
    // recorder then keeps none rather than ending the program.
    constexpr quint64 max_values = quint64(1) << 27;
    const quint64 channels = std::max<quint64>(m_channels.size(), 1);
    // Dividing the limit avoids a product that could overflow. Eight channels allow 16777216
    // frames.
    if (frames > max_values / channels) {
        kvr::logger::warning(
            log_tag, QStringLiteral("prehistory of %1 frames cannot be held; none is kept").arg(frames));
        frames = 0;
    }
    // An unchanged length keeps the ring and what it has gathered, so arming again does not lose
    // the pre-history. Another length begins with zeros.
    if (frames == m_prehistory)
        return;
    m_prehistory = frames;
    m_history.assign(frames * m_channels.size(), 0.0);
    m_write_pos = 0;
}

bool recorder::start(double time, QString comment, QString dir, QString file_name)
{
    return start(QJsonObject{{QStringLiteral("dir"), dir},
                             {QStringLiteral("file_name"), file_name},
                             {QStringLiteral("comment"), comment},
                             {QStringLiteral("time"), time}});
}

// True means armed, not writing: the file is opened while a later block is handled. The sidecar,
// however, is written here.
bool recorder::start(const QJsonObject& config)
{
    kvr::device* dev = device();
    if (!dev) {
        kvr::logger::info(log_tag, QStringLiteral("nothing record"));
        finish_writing(true);
        return false;
    }
    if (m_file) {
        kvr::logger::warning(log_tag, QStringLiteral("file already recording"));
        return false;
    }
    const QString file_name = config.value(QStringLiteral("file_name")).toString();
    if (!is_bare_name(file_name)) {
        kvr::logger::error(log_tag, QStringLiteral("invalid file name: ") + file_name);
        return false;
    }
    m_id = QUuid::createUuid();

    const QString dir_name = config.value(QStringLiteral("dir")).toString();
    const QString comment = config.value(QStringLiteral("comment")).toString();
    m_time = config.value(QStringLiteral("time")).toDouble();
    m_fragment_time = config.value(QStringLiteral("fragment_time")).toDouble();
    QDir().mkpath(dir_name);

    const QDir dir(dir_name);
    QString name = file_name + u'.' + m_suffix;
    // If "rec.wav" exists, "rec (1).wav" is tried, then "rec (2).wav", until a name is free.
    for (int k = 1; dir.exists(name); ++k)
        name = file_name + QStringLiteral(" (") + QString::number(k) + QStringLiteral(").") + m_suffix;
    m_path = dir.absoluteFilePath(name);

    // A sidecar that cannot be written does not stop the recording.
    player_info_file::write_json(
        m_path + QStringLiteral(".info"),
        QJsonObject{{QStringLiteral("hw"), m_device_info}, {QStringLiteral("comment"), comment}});

    const double rate = dev->rate();
    const int count = int(m_channels.size());
    const auto read_trigger = [count](const QJsonObject& object, trigger& t) {
        t = trigger();
        t.enabled = !object.isEmpty();
        t.channel = object.value(QStringLiteral("channel")).toInt();
        t.level = object.value(QStringLiteral("level")).toDouble();
        t.front = object.value(QStringLiteral("front")).toBool();
        // A trigger on a channel outside the list is ignored.
        if (t.channel < 0 || t.channel >= count)
            t.enabled = false;
    };
    const QJsonObject start_trigger = config.value(QStringLiteral("start_trigger")).toObject();
    read_trigger(start_trigger, m_start);
    // Only a "history" key resizes the ring; without one it keeps the length given by the
    // constructor or an earlier start.
    if (start_trigger.contains(QStringLiteral("history"))) {
        m_start.history =
            frames_from_seconds(start_trigger.value(QStringLiteral("history")).toDouble(), rate);
        init_prehistory(m_start.history);
    }
    const QJsonObject stop_trigger = config.value(QStringLiteral("stop_trigger")).toObject();
    read_trigger(stop_trigger, m_stop);
    m_stop.history = frames_from_seconds(stop_trigger.value(QStringLiteral("history")).toDouble(), rate);

    m_counter.store(0, std::memory_order_relaxed);
    // Arming comes last, after the paths, triggers and counter are set, because the next block may
    // open the file.
    m_armed = true;
    return true;
}

// Detects a crossing, not a level. With front set and level 1.0, going from 0.9 to 1.0 fires, but
// from 1.0 to 1.2 does not. It relies on m_previous holding the frame just before this one.
bool recorder::fires(const trigger& t, size_t frame) const
{
    const double v = (*m_channels[size_t(t.channel)])[frame];
    const double p = m_previous[size_t(t.channel)];
    return t.front ? (v >= t.level && p < t.level) : (v <= t.level && p > t.level);
}

// Takes whole runs where nothing but storing is due, and single frames otherwise. In the
// single-frame path the start is checked before the frame enters the ring, so the pre-history ends
// just before the trigger frame, which then becomes the first live one.
void recorder::device_recieved_data()
{
    const size_t count = m_channels.size();
    if (count == 0)
        return;
    // Blocks have one length on every channel; the shortest bounds the walk
    // all the same, so that no channel is read beyond its block.
    size_t frames = m_channels.front()->size();
    for (const kvr::analog_data* ch : m_channels)
        frames = std::min(frames, ch->size());

    const size_t ring = m_history.size();
    const auto step = quint64(m_step);
    for (size_t i = 0; i < frames;) {
        if (const size_t run = plain_run(frames - i); run > 0) {
            write_run(i, run);
            i += run;
            continue;
        }

        bool start_fired = false;
        if (m_armed && !m_file && m_counter.load(std::memory_order_relaxed) == 0) {
            if (!m_start.enabled) {
                start_writing();
            } else if (fires(m_start, i)) {
                // Remembered so that the frame that starts the recording cannot also stop it when
                // both triggers watch the same crossing.
                start_fired = true;
                start_writing();
            }
        }

        quint64 counter = m_counter.load(std::memory_order_relaxed);
        // Read after start_writing(), which leaves no file when opening or the first write fails.
        const bool open = m_file != nullptr;
        // With a step of 4, the frames at counter 3, 7 and 11 are stored. The pre-history uses the
        // same rule, so the spacing stays even where the two meet.
        const bool store = open && counter < m_limit && (counter + 1) % step == 0;
        for (size_t c = 0; c < count; ++c) {
            const double v = (*m_channels[c])[i];
            // The ring is fed whether or not a file is open; otherwise there would be no past to
            // write when a trigger fires.
            if (ring != 0) {
                m_history[m_write_pos] = v;
                if (++m_write_pos == ring)
                    m_write_pos = 0;
            }
            if (store)
                write(v);
        }

        if (open && counter < m_limit) {
            ++counter;
            m_counter.store(counter, std::memory_order_relaxed);
            // The next file is opened as soon as one is full: with a length of 1000, fragment 1
            // opens at counter 1000. At the limit none is opened, which would only leave a file
            // without frames.
            if (counter < m_limit && m_fragment_length != 0 && counter % m_fragment_length == 0) {
                if (!new_fragment(counter / m_fragment_length)) {
                    // Puts the counter at the limit so that no further frame is taken for storing.
                    counter = m_limit;
                    m_counter.store(counter, std::memory_order_relaxed);
                }
            }
            if (m_stop.enabled && !start_fired && fires(m_stop, i)) {
                // The trigger works once. counter already includes this frame, so 5000 with a
                // history of 200 ends the recording at 5200, unless the time limit comes first.
                m_stop.enabled = false;
                m_limit = std::min(m_limit, saturating_add(counter, m_stop.history));
            }
        }

        // Only the trigger channels' previous values are read per frame; the
        // others are brought up to date after the block.
        if (m_start.enabled)
            m_previous[size_t(m_start.channel)] = (*m_channels[size_t(m_start.channel)])[i];
        if (m_stop.enabled)
            m_previous[size_t(m_stop.channel)] = (*m_channels[size_t(m_stop.channel)])[i];
        ++i;
    }
    // The last frame becomes the previous one for the next block, so a crossing between two blocks
    // is still seen.
    if (frames > 0) {
        for (size_t c = 0; c < count; ++c)
            m_previous[c] = (*m_channels[c])[frames - 1];
    }

    const quint64 counter = m_counter.load(std::memory_order_relaxed);
    emit progress(m_limit == 0 ? 0.0 : double(counter) / double(m_limit));
    // Errors and the limit are acted on once per block; frames past the limit have already been
    // left out above.
    if (m_file && (write_failed() || counter >= m_limit))
        finish_writing(true);
}

size_t recorder::plain_run(size_t available) const
{
    // While a file is open without a stop trigger or sample step, frames are
    // only stored and written until the limit or the frame that opens the
    // next fragment, which takes the general path.
    if (!m_file || m_stop.enabled || m_step != 1)
        return 0;
    const quint64 counter = m_counter.load(std::memory_order_relaxed);
    if (counter >= m_limit)
        return 0;
    quint64 run = std::min<quint64>(available, m_limit - counter);
    // Stops one frame short of the fragment's end, since the frame that completes it must open the
    // next file. With a length of 1000, a run from 0 has at most 999 frames, and at 999 the result
    // is 0.
    if (m_fragment_length != 0)
        run = std::min(run, m_fragment_length - counter % m_fragment_length - 1);
    // Bounds the size of m_run: eight channels give at most 32768 frames per run. The caller has
    // already returned if there are no channels.
    const quint64 most = std::max<quint64>(1, run_values / quint64(m_channels.size()));
    return size_t(std::min<quint64>(run, most));
}

void recorder::write_run(size_t first, size_t frames)
{
    const size_t count = m_channels.size();
    if (const size_t ring = m_history.size(); ring != 0) {
        // The run's values in frame order go round the ring; of a run longer
        // than the ring only the newest values stay.
        const size_t values = frames * count;
        // A ring of 6 values with 2 channels and a run of 5 frames skips 4 values and starts at
        // frame 2. The write position then goes once round and again marks the oldest value.
        size_t skip = values > ring ? values - ring : 0;
        size_t f = skip / count;
        size_t c = skip % count;
        for (; f < frames; ++f, c = 0)
            for (; c < count; ++c) {
                m_history[m_write_pos] = (*m_channels[c])[first + f];
                if (++m_write_pos == ring)
                    m_write_pos = 0;
            }
    }
    write_frames(first, frames);
    m_counter.store(m_counter.load(std::memory_order_relaxed) + frames, std::memory_order_relaxed);
}

// Turns the per-channel blocks into interleaved frames: with three channels, channel 1 fills
// places 1, 4, 7 and so on.
void recorder::write_frames(size_t first, size_t frames)
{
    const size_t count = m_channels.size();
    m_run.resize(frames * count);
    for (size_t c = 0; c < count; ++c) {
        const double* in = m_channels[c]->data() + first;
        double* out = m_run.data() + c;
        for (size_t f = 0; f < frames; ++f, out += count)
            *out = in[f];
    }
    write_values(m_run.data(), m_run.size());
}

void recorder::write_values(const double* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        write(values[i]);
}

QFile* recorder::file() const
{
    return m_file;
}

// m_file and m_stream exist even after a failure, so the caller must then call finish_writing(),
// which frees them. The precision setting makes the stream write floating-point values as 4-byte
// floats.
bool recorder::open_file(const QString& name)
{
    m_file = new recording_file(name);
    m_stream = new QDataStream(m_file);
    m_stream->setByteOrder(QDataStream::LittleEndian);
    m_stream->setFloatingPointPrecision(QDataStream::SinglePrecision);
    m_writing.store(true, std::memory_order_release);
    if (!m_file->open_for_writing()) {
        kvr::logger::error(log_tag, QStringLiteral("error creating file: ") + name);
        return false;
    }
    set_open_name(name);
    return true;
}

// Values still in the buffer are discarded, so flush_values() has to come first if they matter.
// The stream goes before the file it writes to.
void recorder::close_file()
{
    m_values_used = 0;
    delete m_stream;
    m_stream = nullptr;
    delete m_file;
    m_file = nullptr;
    m_writing.store(false, std::memory_order_release);
    set_open_name(QString());
}

void recorder::start_writing()
{
    const double rate = device() ? device()->rate() : 0.0;
    // A time of 0 gives no frames and is taken as no limit.
    m_limit = frames_from_seconds(m_time, rate);
    if (m_limit == 0)
        m_limit = no_limit;
    m_fragment_length = frames_from_seconds(m_fragment_time, rate);

    if (!open_file(m_path)) {
        finish_writing(true);
        return;
    }
    // Not every file system reports a birth time; the moment of creation is then the best there is.
    const QDateTime birth = QFileInfo(m_path).birthTime();
    m_creation_time.store(birth.isValid() ? birth.toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch(),
                          std::memory_order_relaxed);
    write_header();
    write_history();
    flush_values();
    // started is announced only after the header and pre-history have gone out without an error.
    if (!m_file->write_out() || write_failed()) {
        finish_writing(true);
        return;
    }
    emit started();
    emit progress(0.0);
}

// Writes the newest frames the limit allows: 1000 held with a limit of 300 skips the oldest 700.
// Places not yet filled by the device go out as the zeros set by init_prehistory().
void recorder::write_history()
{
    const size_t count = m_channels.size();
    quint64 h = m_prehistory;
    quint64 skip = 0;
    if (m_limit < h) {
        skip = h - m_limit;
        h = m_limit;
    }
    const quint64 ring = m_history.size();
    const auto step = quint64(m_step);
    if (ring != 0 && count != 0) {
        // Once the ring is full the write position is the oldest frame.
        quint64 at = (m_write_pos + skip * count) % ring;
        for (quint64 f = 1; f <= h; ++f) {
            // Decimated like the live frames, so that the stored rate is uniform.
            const bool keep = f % step == 0;
            for (size_t c = 0; c < count; ++c) {
                if (keep)
                    write(m_history[at]);
                if (++at == ring)
                    at = 0;
            }
        }
    }
    // The pre-history counts towards the time limit and the fragment length.
    m_counter.store(h, std::memory_order_relaxed);
}

// For "rec.wav", fragment 1 is named "rec.0001.wav". On false the recording has already been
// finished.
bool recorder::new_fragment(quint64 n)
{
    const QFileInfo first(m_path);
    const QString name = first.absolutePath() + u'/' + first.completeBaseName() + u'.' +
                         QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0')) + u'.' + m_suffix;
    // A file that could not be written ends the recording: the next one
    // would fail the same way.
    if (write_failed()) {
        finish_writing(true);
        return false;
    }
    finish_writing(false);

    const QString sidecar = name + QStringLiteral(".info");
    // Each fragment gets the first file's description, so it can be opened on its own; a sidecar
    // that exists is left as it is.
    if (!QFile::exists(sidecar))
        QFile::copy(m_path + QStringLiteral(".info"), sidecar);

    if (!open_file(name)) {
        finish_writing(true);
        return false;
    }
    write_header();
    flush_values();
    if (!m_file->write_out() || write_failed()) {
        finish_writing(true);
        return false;
    }
    emit started();
    return true;
}

// Without an open file this is false, so a failed opening has to be seen from the result of
// open_file().
bool recorder::write_failed() const
{
    return m_file && m_file->isOpen() &&
           (m_file->failed() || m_file->error() != QFileDevice::NoError ||
            m_stream->status() != QDataStream::Ok);
}

void recorder::recover_after_write_error(const QString& path)
{
    Q_UNUSED(path);
}

bool recorder::set_creation_time(const QDateTime& time)
{
    Q_UNUSED(time);
    return false;
}

void recorder::write(double value)
{
    put_value(value);
}

// A short write shows in the stream's status, which write_failed() reads. The buffer counts as
// empty afterwards in any case.
void recorder::flush_values()
{
    if (m_values_used != 0 && m_stream)
        m_stream->writeRawData(m_values.data(), int(m_values_used));
    m_values_used = 0;
}

// Adds nothing, so this plain form begins with the first sample value.
void recorder::write_header() {}

// With final set it also disarms, and reports finished if there was a file; a fragment change
// passes false and does neither.
void recorder::finish_writing(bool final)
{
    if (final)
        m_armed = false;
    if (!m_file)
        return;
    const bool opened = m_file->isOpen();
    bool failed = false;
    QString name;
    if (opened) {
        name = m_file->fileName();
        flush_values();
        // Must be asked before close(), because write_failed() considers only an open file. The
        // name was copied above since close_file() deletes m_file.
        failed = !m_file->write_out() || write_failed();
        m_file->close();
    }
    close_file();
    if (failed) {
        kvr::logger::error(log_tag, QStringLiteral("error writing file: ") + name);
        recover_after_write_error(name);
    }
    if (final)
        emit finished();
}

void recorder::stop()
{
    kvr::device* dev = device();
    if (m_channels.empty() || !dev)
        return;
    const kvr::device_hold lock(dev);
    // Later blocks return at once on the empty list, and a second stop() has nothing left to do.
    m_channels.clear();
    finish_writing(true);
}

void recorder::reset_device()
{
    kvr::device* dev = device();
    if (!dev)
        return;
    kvr::device_hold lock(dev);
    // Disconnected before the file is finished, so that no further block is handled for a device
    // that is going away.
    disconnect(dev, &kvr::device::recieved_data, this, &recorder::device_recieved_data);
    // The file is finished here: without a device no later stop() could.
    finish_writing(true);
    lock.unlock();
    // From here rate() and time() return 0 and start() refuses.
    m_device.store(nullptr, std::memory_order_release);
}

} // namespace kvr::hw
