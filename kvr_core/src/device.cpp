/*
 * Keeps a device's channel list, rate, status and id, and leaves the hardware-specific work to
 * whoever is connected to its signals. Queries such as is_running(), settings() and data_block()
 * emit a signal with a reference to a local default, which a directly connected handler fills in
 * before the emit returns; without a handler the default is the answer. The channel list is
 * changed under m_lock, taken through device_hold, while rate, status and the block counter are
 * atomics readable without it.
 */
#include "kvr_core/device.h"

#include "kvr_core/analog_data.h"
#include "kvr_core/device_hold.h"
#include "kvr_core/thread_sanitizer.h"

#include <QCoreApplication>
#include <QResource>
#include <QThread>

namespace kvr {

namespace {

// Codes without a case of their own get the ok icon: 2 and 6 both do, while 3 to 5 share the fail
// icon and -1 has none.
QString status_icon_path(int code)
{
    switch (code) {
    case -1:
        return QString();
    case 0:
        return QStringLiteral(":/icon/device_idle");
    case 1:
        return QStringLiteral(":/icon/device_init");
    case 3:
    case 4:
    case 5:
        return QStringLiteral(":/icon/device_fail");
    default:
        return QStringLiteral(":/icon/device_ok");
    }
}

QByteArray status_icon(int code)
{
    const QString path = status_icon_path(code);
    if (path.isEmpty())
        return QByteArray();
    QResource res(path);
    return res.isValid() ? res.uncompressedData() : QByteArray();
}

} // namespace

device::device(kvr::data_model_node* parent) : data_model_node(device_node, parent, false) {}

device::~device()
{
    // A block distribution in progress finishes first.
    {
        // The inner scope gives the lock back before prepare_deleting() and the stop() handlers
        // run.
        const device_hold wait_for_delivery(this);
    }
    prepare_deleting();
    emit stop();
}

// Takes no lock: a caller on another thread needs a device_hold for as long as it uses the
// pointer. An index past the end gives null.
analog_data* device::ai(size_t i) const
{
    return i < size_t(m_inputs.size()) ? m_inputs.at(qsizetype(i)) : nullptr;
}

size_t device::count_ai() const
{
    return size_t(m_inputs.size());
}

void device::add_ai(kvr::analog_data* input)
{
    if (!input)
        return;
    const device_hold locker(this);
    // An input deleted on its own leaves the list, so ai() never hands out a
    // dangling channel. It announces deleting() under this lock.
    connect(
        input, &data_model_node::deleting, this, [this, input] { m_inputs.removeAll(input); },
        Qt::DirectConnection);
    m_inputs.append(input);
}

void device::clear()
{
    const device_hold locker(this);
    // Each channel leaves the list before its delete, so the deleting() handler from add_ai()
    // finds nothing more to remove. The removeAll() drops repeated entries: with [a, b, a], a is
    // taken, [b] remains, and a is deleted once.
    while (!m_inputs.isEmpty()) {
        analog_data* input = m_inputs.takeFirst();
        m_inputs.removeAll(input);
        delete input;
    }
}

void device::lock_ai(const QString& tag) const
{
    Q_UNUSED(tag);
    m_lock.lock();
    // Qt's mutex is not instrumented: tell the thread sanitizer what it orders.
    KVR_TSAN_ACQUIRE(&m_lock);
}

void device::unlock_ai(const QString& tag) const
{
    Q_UNUSED(tag);
    // Announced while the mutex is still held; after the unlock another thread could acquire first
    // and the sanitizer would miss the ordering.
    KVR_TSAN_RELEASE(&m_lock);
    m_lock.unlock();
}

QString device::id() const
{
    return m_id;
}

void device::set_id(const QString& id)
{
    m_id = id;
}

void device::set_rate(double rate)
{
    // Exact comparison: a NaN always counts as a change.
    if (rate == m_rate.load(std::memory_order_relaxed))
        return;
    const device_hold locker(this);
    // Stored before the loop, so a channel that asks for the rate in update_rate() gets the new
    // one. The signals below go out with the lock still held.
    m_rate.store(rate, std::memory_order_relaxed);
    for (qsizetype i = 0; i < m_inputs.size(); ++i) {
        analog_data* input = m_inputs.at(i);
        input->purge();
        input->update_rate();
    }
    emit rate_changed();
    emit dev_rate_changed(this);
}

void device::set_status(int code)
{
    if (code == m_status.load(std::memory_order_acquire))
        return;
    // The new code is stored before the signals, so handlers that read the status see it. The
    // empty name in parameter_changed() singles out no parameter.
    m_status.store(code, std::memory_order_release);
    set_icon(status_icon(code));
    emit status_changed();
    emit parameter_changed(QString());
}

bool device::is_running()
{
    bool running = false;
    emit get_is_running_value(running);
    return running;
}

QString device::device_type()
{
    // The signal's return value comes from the connected slot; with none connected it is an empty
    // string.
    return emit get_type();
}

void device::emit_received_data()
{
    // Counted before the signal, so a direct handler already finds this block included.
    m_received.fetch_add(1, std::memory_order_relaxed);
    emit recieved_data(this);
}

void device::reset_cnt()
{
    m_received.store(0, std::memory_order_relaxed);
}

void device::set_gui_config(const QJsonDocument& config)
{
    m_gui_config = config;
}

QJsonDocument device::get_gui_config() const
{
    return m_gui_config;
}

QJsonObject device::settings() const
{
    QJsonObject s;
    emit const_cast<device*>(this)->get_settings(s);
    return s;
}

void device::set_settings(const QJsonObject& values)
{
    emit set_settings_values(values);
}

bool device::set_parameter(const QString& name, const QVariant& value)
{
    // Stays false unless a handler accepts the value, and only then is parameter_changed() sent.
    // The overload by index reports neither.
    bool result = false;
    emit set_setting_value(name, value, result);
    if (result)
        emit parameter_changed(name);
    return result;
}

QVariant device::get_parameter(int index)
{
    QVariant value;
    emit get_device_parameter(index, value);
    return value;
}

void device::set_parameter(int index, const QVariant& value)
{
    emit set_device_parameter(index, value);
}

double device::data_block()
{
    double seconds = 0;
    emit get_device_data_block(seconds);
    return seconds;
}

void device::set_data_block(double seconds)
{
    emit set_device_data_block(seconds);
}

void device::save(QDomElement& element)
{
    emit save_device(element);
    data_model_node::save(element);
}

void device::load(const QDomElement& element)
{
    const int was_running = element.attribute(QStringLiteral("is_running"), QStringLiteral("0")).toInt();
    m_id = element.attribute(QStringLiteral("id"));
    // Written directly instead of through set_rate(), so no channel is purged and no rate signal
    // is sent here.
    m_rate.store(element.attribute(QStringLiteral("rate"), QStringLiteral("0")).toDouble(),
                 std::memory_order_relaxed);

    emit load_device(element);
    emit start(m_id, rate());

    // A driver that initialises through the event loop gets up to 5 s.
    for (int i = 0; i < 500 && status_() == 1; ++i) {
        QThread::msleep(10);
        // Delivers the events such a driver depends on. The loop ends as soon as the status is no
        // longer 1, whether that means success or failure.
        QCoreApplication::processEvents();
    }

    data_model_node::load(element);

    // With this property set the device stays as start() left it, whatever is_running said.
    if (property("connection_only").toBool())
        return;
    if (was_running != 0)
        emit restart();
    else
        emit stop();
}

} // namespace kvr
