/*
 * Runs two sngl transforms on channels of one device and combines their frames into one result.
 * Signals of either transform end up in fft_event(), which lets an event through only when both
 * have reached the same point, then has update() compute the output and passes the signal on.
 * Settings go to both transforms, while the forwarded figures come from the first. The device lock
 * guards the pair's pointers and counters, and forget_pair() detaches both transforms before the
 * pair is given up.
 */
#include "kvr_math/fftw_dbl.h"

#include "fftw_util.h"

#include "kvr_core/analog_data.h"
#include "kvr_core/device.h"
#include "kvr_core/device_hold.h"

#include <limits>

namespace kvr::math::fftw {

namespace {

// The device is the root of the channel's tree. The result is null for a null channel and for a
// root that is no kvr::device.
kvr::device* device_of(const kvr::analog_data* channel)
{
    return channel ? qobject_cast<kvr::device*>(channel->root()) : nullptr;
}

} // namespace

// Both channels must belong to one device. Transforms passed in are then configured and kept, and
// missing ones are created here. Otherwise nothing is connected, the ones passed in are stopped
// and missing ones stay null, which later calls check for.
dbl::dbl(kvr::analog_data* source0, kvr::analog_data* source1, QJsonObject config, sngl* fft0, sngl* fft1)
    : m_fft0(fft0), m_fft1(fft1)
{
    kvr::device* d = device_of(source0);
    if (d && device_of(source1) == d) {
        m_device = d;
        const kvr::device_hold lock(m_device.data());
        if (m_fft0)
            m_fft0->init(config);
        else
            m_fft0 = new sngl(source0, config);
        if (m_fft1)
            m_fft1->init(config);
        else
            m_fft1 = new sngl(source1, config);
        // The derived part does not exist yet, so a derived init() cannot run from here.
        dbl::init();
        connect_pair();
    } else {
        // Nobody can see what the kind's vovezeros would compute.
        if (m_fft0)
            m_fft0->stop();
        if (m_fft1)
            m_fft1->stop();
    }
    // A missing average, or one that is no whole number, becomes 1.
    m_average = config.value(QLatin1String("average")).toInt(1);
}

// Takes ownership of two transforms that may still lack a source. m_device stays null until one of
// the source setters supplies a device.
dbl::dbl(sngl* fft0, sngl* fft1, QJsonObject config) : m_fft0(fft0), m_fft1(fft1)
{
    if (m_fft0)
        m_fft0->init(config);
    if (m_fft1)
        m_fft1->init(config);
    m_average = config.value(QLatin1String("average")).toInt(1);
    dbl::init();
    connect_pair();
}

dbl::~dbl()
{
    // Collected before forget_pair() clears the members. A transform that died elsewhere reads as
    // null here, and deleting null does nothing.
    std::vector<QPointer<sngl>> owned = std::move(m_orphans);
    owned.push_back(m_fft0);
    owned.push_back(m_fft1);
    // Waits for a block in progress, which may be pairing right now.
    kvr::device_hold lock(m_device.data());
    // Without this the deletes below would call fft_deleted() on an object that is being
    // destroyed.
    forget_pair();
    lock.unlock();
    emit deleting();
    for (const QPointer<sngl>& s : owned)
        delete s.data();
}

void dbl::connect_pair()
{
    // Qt::UniqueConnection cannot recognise repeated lambdas, so m_connected keeps a second call
    // from doubling the handlers, which would run update() twice per frame.
    if (!m_fft0 || !m_fft1 || m_connected)
        return;
    m_connected = true;
    const std::array<sngl*, 2> ffts{m_fft0.data(), m_fft1.data()};
    for (int i = 0; i < 2; ++i) {
        sngl* s = ffts[std::size_t(i)];
        // A direct connection handles the frame in the thread that completed it, before that
        // thread goes on to another one.
        connect(
            s, &sngl::changed, this, [this, i] { fft_event(event_changed, i); }, Qt::DirectConnection);
        connect(
            s, &sngl::finished, this, [this, i] { fft_event(event_finished, i); }, Qt::DirectConnection);
        connect(
            s, &sngl::progress_changed, this, [this, i] { fft_event(event_progress, i); },
            Qt::DirectConnection);
        connect(
            s, &sngl::inited, this, [this, i] { fft_event(event_inited, i); }, Qt::DirectConnection);
        connect(s, &sngl::deleting, this, [this, i] { fft_deleted(i); });
        connect(s, &sngl::source_changed, this, &dbl::source_changed);
    }
    if (m_device)
        connect(m_device.data(), &kvr::data_model_node::deleting, this, &dbl::device_deleted,
                Qt::UniqueConnection);
}

void dbl::forget_pair()
{
    if (m_fft0)
        disconnect(m_fft0.data(), nullptr, this, nullptr);
    if (m_fft1)
        disconnect(m_fft1.data(), nullptr, this, nullptr);
    // The pointers are only dropped, not deleted; both callers copy what they still need
    // beforehand.
    m_fft0 = nullptr;
    m_fft1 = nullptr;
    m_connected = false;
}

void dbl::fft_event(event e, int which)
{
    // Blocks arrive with the lock held; a view setter announces from its own
    // thread without it.
    const kvr::device_hold lock(m_device.data());
    const sngl* f0 = m_fft0.data();
    const sngl* f1 = m_fft1.data();
    if (!f0 || !f1)
        return;
    if (e == event_inited) {
        // Resets come in step from both: every second one counts.
        ++m_inited[std::size_t(which)];
        // After a reset of the first transform the counts are 1 and 0, and nothing is sent. The
        // second one makes them 1 and 1, and inited() goes out once.
        if (m_inited[0] != m_inited[1])
            return;
    } else if (f0->m_frames_done != f1->m_frames_done) {
        // Only when both hold their frame of the same time; a frame of one
        // alone waits for the other's, and extra announcements of one (a view
        // change) neither shift nor stop the pairing.
        return;
    }
    // If the first transform announces frame 7 while the second is at 6, the event ended above.
    // When the second reaches 7, its own announcement gets here and update() sees both frames 7.
    switch (e) {
    case event_changed:
        // Runs before the signal, so that listeners read the new output.
        update();
        emit changed();
        break;
    case event_finished:
        emit finished();
        break;
    case event_progress:
        emit progress_changed();
        break;
    case event_inited:
        emit inited();
        break;
    }
}

void dbl::fft_deleted(int which)
{
    const kvr::device_hold lock(m_device.data());
    // The partner is stopped and kept, so that it neither runs unseen nor
    // leaks; the pair is inert from now on.
    const QPointer<sngl> partner = which == 0 ? m_fft1 : m_fft0;
    forget_pair();
    if (partner) {
        partner->stop();
        // The destructor deletes the orphans; until then the partner stays alive but detached.
        m_orphans.push_back(partner);
    }
}

void dbl::device_deleted()
{
    // A null source is the detach path: it drops the device connection and leaves both transforms
    // in place.
    set_source_0(nullptr, {});
    m_device = nullptr;
}

// ---- forwarded to the vovezeros

std::size_t dbl::samples() const
{
    return m_fft0 ? m_fft0->samples() : 0;
}

double dbl::frequency() const
{
    return m_fft0 ? m_fft0->frequency() : 0.0;
}

double dbl::progress() const
{
    return m_fft0 ? m_fft0->progress() : 0.0;
}

double dbl::acq_time() const
{
    return m_fft0 ? m_fft0->acq_time() : 0.0;
}

double dbl::resolution() const
{
    return m_fft0 ? m_fft0->resolution() : 0.0;
}

QJsonObject dbl::config() const
{
    return m_fft0 ? m_fft0->config() : QJsonObject();
}

QJsonArray dbl::parameter_keys() const
{
    return m_fft0 ? m_fft0->parameter_keys() : QJsonArray();
}

QJsonObject dbl::parameter(const QString& name) const
{
    return m_fft0 ? m_fft0->parameter(name) : QJsonObject();
}

kvr::analog_data* dbl::source_0() const
{
    return m_fft0 ? m_fft0->source() : nullptr;
}

kvr::analog_data* dbl::source_1() const
{
    return m_fft1 ? m_fft1->source() : nullptr;
}

QJsonArray dbl::data_array() const
{
    return util::to_json(begin(), end());
}

void dbl::lock_device_data() const
{
    // Each lock needs its matching unlock_device_data(); without a device both do nothing.
    if (m_device)
        m_device->lock_ai(QString());
}

void dbl::unlock_device_data() const
{
    if (m_device)
        m_device->unlock_ai(QString());
}

// Zeroes the output at the first transform's size, then points a and b at the newest kept frame of
// each transform. On false they are left untouched, for example when an average of 0 keeps no
// frames. The pointers lead into the frame deques, so they are valid only until the next frame is
// stored.
bool dbl::newest_spectra(const sngl::complex_frame*& a, const sngl::complex_frame*& b)
{
    const sngl* f0 = m_fft0.data();
    const sngl* f1 = m_fft1.data();
    if (!f0 || !f1)
        return false;
    assign(f0->size(), 0.0);
    const auto& frames0 = frames_of(f0);
    const auto& frames1 = frames_of(f1);
    if (frames0.empty() || frames1.empty() || frames0.back().empty() || frames1.back().empty())
        return false;
    a = &frames0.back();
    b = &frames1.back();
    return true;
}

// ---- configuration

void dbl::init()
{
    if (!m_fft0)
        return;
    assign(m_fft0->samples(), 0.0);
    // Both counters restart together: a leftover 1 against 0 would stay unequal through later
    // resets of the pair and hold back inited().
    m_inited = {};
}

void dbl::init(const QJsonObject& config)
{
    if (!m_fft0 || !m_fft1)
        return;
    const kvr::device_hold lock(m_device.data());
    m_fft0->init(config);
    m_fft1->init(config);
    // Read back from the first transform, which has already checked the value. init() follows
    // because the frame length may have changed.
    m_average = qint64(m_fft0->avg());
    init();
    emit changed();
}

bool dbl::set_parameter(const QString& name, const QVariant& value)
{
    if (!m_fft0 || !m_fft1)
        return false;
    kvr::device_hold lock(m_device.data());
    // The first transform decides. A value it refuses never reaches the second, so the two stay
    // configured alike.
    const bool accepted = m_fft0->set_parameter(name, value);
    if (accepted) {
        m_fft1->set_parameter(name, value);
        m_average = qint64(m_fft0->avg());
        init();
        emit changed();
    }
    lock.unlock();
    return accepted;
}

void dbl::start()
{
    // NaN tells the transforms to keep the delay they have.
    start(std::numeric_limits<double>::quiet_NaN());
}

void dbl::start(double delay)
{
    if (!m_fft0 || !m_fft1)
        return;
    const kvr::device_hold lock(m_device.data());
    m_fft0->start(delay);
    m_fft1->start(delay);
    init();
}

void dbl::stop()
{
    if (m_fft0)
        m_fft0->stop();
    if (m_fft1)
        m_fft1->stop();
}

void dbl::set_source_0(kvr::analog_data* source, const QJsonObject& config)
{
    if (!source) {
        if (m_device)
            disconnect(m_device.data(), nullptr, this, nullptr);
        m_device = nullptr;
        return;
    }
    if (!m_fft0 || !m_fft1)
        return;
    kvr::device* d = device_of(source);
    // The old device is disconnected first, or its later deletion would detach the pair from the
    // new one.
    if (m_device && m_device != d)
        disconnect(m_device.data(), nullptr, this, nullptr);
    m_device = d;
    kvr::device_hold lock(m_device.data());
    // The first transform takes the new channel before its partner is looked at, so both end up on
    // the same device.
    m_fft0->set_source(source, config);
    // The partner follows the same channel until it is given one of this device.
    if (device_of(m_fft1->source()) == d && d)
        m_fft1->init(config);
    else
        m_fft1->set_source(source, config);
    init();
    lock.unlock();
    if (d) {
        connect(d, &kvr::data_model_node::deleting, this, &dbl::device_deleted, Qt::UniqueConnection);
        connect_pair();
    }
}

void dbl::set_source_1(kvr::analog_data* source, const QJsonObject& config)
{
    // Unlike in set_source_0(), null is ignored here and does not detach the device.
    if (!source || !m_fft0 || !m_fft1)
        return;
    kvr::device* d = device_of(source);
    m_device = d;
    kvr::device_hold lock(m_device.data());
    m_fft1->set_source(source, config);
    if (device_of(m_fft0->source()) == d && d)
        m_fft0->init(config);
    else
        m_fft0->set_source(source, config);
    init();
    lock.unlock();
    if (d)
        connect_pair();
}

} // namespace kvr::math::fftw
