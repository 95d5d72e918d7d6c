/*
 * Joins a driver thread to a kvr::device: the device's signals are served by the slots here, and
 * samples travel from set_ai_data() through the buffer to pop_data(), which feeds the analog
 * inputs and then lets the device announce the block. set_channel_count() and load() change only
 * the stored count; set_ai() must follow to build that many inputs and size the buffer, and
 * apply_config() needs those inputs to exist. stop() clears the running flag before it joins the
 * thread. The buffer and the device are owned here and are destroyed in that order.
 */
#include "kvr_hw/adc.h"

#include "kvr_hw/analog_input.h"
#include "kvr_hw/buffer.h"

#include <kvr_core/thread_sanitizer.h>

#include <kvr_core/device.h>
#include <kvr_core/device_hold.h>
#include <kvr_core/logger.h>
#include <kvr_core/setting_entry.h>

#include <QJsonArray>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace kvr::hw {

namespace {

// Run by Q_CONSTRUCTOR_FUNCTION while the library is being loaded, so both pointer types are known
// by name before any adc exists.
void register_types()
{
    qRegisterMetaType<kvr::hw::adc*>("kvr::hw::adc*");
    qRegisterMetaType<kvr::hw::analog_input*>("kvr::hw::analog_input*");
}
Q_CONSTRUCTOR_FUNCTION(register_types)

} // namespace

// The null config makes apply_config() do nothing until set_config() supplies an array, and the
// random uuid stands until load() finds a stored one.
adc::adc(QObject* parent, bool synchronous)
    : QThread(parent), m_config(QJsonValue::Null), m_uuid(QUuid::createUuid())
{
    m_buffer = new buffer(synchronous, this);
    // Direct, so the block is handled in the thread that emits pop. The signal carries a bare
    // pointer, and a queued call would read it after the emission had returned.
    connect(m_buffer, &buffer::pop, this, &adc::pop_data, Qt::DirectConnection);
    connect(m_buffer, &buffer::lost_data, this, &adc::lost_buffer);

    // Created without a parent, so the destructor has to delete it.
    m_device = new kvr::device(nullptr);
    using kvr::device;
    // Direct, so the gap is marked in the emitting thread before that thread goes on. The other
    // two lost_data connections are automatic and may arrive later through an event loop.
    connect(m_buffer, &buffer::lost_data, m_device, &device::data_discontinuity, Qt::DirectConnection);
    connect(m_device, &device::get_type, this, &adc::type);
    connect(m_device, &device::deleting, this, &adc::stop);
    connect(m_device, &device::start, this, &adc::start);
    connect(m_device, &device::stop, this, &adc::stop);
    connect(m_device, &device::restart, this, &adc::restart);
    connect(m_device, &device::suspend, this, &adc::suspend);
    // Queries like this one answer through a reference argument, so the caller has its answer only
    // if the slot runs within the emission.
    connect(m_device, &device::get_is_running_value, this, &adc::is_running);
    connect(m_device, &device::save_device, this, &adc::save);
    connect(m_device, &device::load_device, this, &adc::load);
    connect(m_device, &device::get_device_parameter, this, &adc::get_parameter);
    connect(m_device, &device::set_device_parameter, this, &adc::set_parameter);
    connect(m_device, &device::get_settings, this, &adc::get_settings);
    connect(m_device, &device::set_settings_values, this, &adc::set_settings);
    connect(m_device, &device::set_setting_value, this, &adc::set_setting_value);
    connect(m_device, &device::get_device_data_block, this, &adc::get_device_data_block);
    connect(m_device, &device::set_device_data_block, this, &adc::set_device_data_block);
    connect(this, &adc::data_block_changed, m_device, &device::data_block_changed);
    connect(this, &QThread::started, m_device, &device::started);
    connect(this, &QThread::finished, m_device, &device::stopped);
    connect(m_buffer, &buffer::lost_data, m_device, &device::lost_buffer);
    connect(m_device, &device::request_call_function, this, &adc::call_function);
    connect(m_device, &device::request_gui_static_config, this, &adc::get_gui_static_config);
    connect(m_device, &device::request_gui_dynamic_config, this, &adc::get_gui_dynamic_config);
    connect(m_device, &device::apply_gui_static_config, this, &adc::apply_new_gui_static_config);
    connect(m_device, &device::apply_first_config, this, &adc::apply_new_first_config);
    announce_join();
}

// Derived parts are already destroyed when this runs, so a subclass whose run() uses its own
// members must have stopped the thread in its own destructor.
adc::~adc()
{
    adc::stop();
    // The buffer joins its own thread, so no block is in flight when the
    // device and its inputs go.
    delete m_buffer;
    m_buffer = nullptr;
    // Signals the device emits while it is being destroyed, such as deleting, must no longer reach
    // the slots of this half-destroyed object.
    disconnect(m_device, nullptr, this, nullptr);
    delete m_device;
    m_device = nullptr;
}

analog_input* adc::ai(int index) const
{
    if (index < 0)
        return nullptr;
    return qobject_cast<analog_input*>(m_device->ai(size_t(index)));
}

QUuid adc::uuid() const
{
    return m_uuid;
}

QObjectList adc::analog_inputs() const
{
    QObjectList list;
    const int n = channel_count();
    for (int i = 0; i < n; ++i)
        list.append(ai(i));
    return list;
}

void adc::set_channel_count(qint64 count)
{
    const int clamped = int(std::clamp<qint64>(count, 0, max_channels));
    if (clamped != count)
        kvr::logger::warning(QStringLiteral("adc"),
                             QStringLiteral("channel count %1 out of range 0..%2, using %3")
                                 .arg(count)
                                 .arg(max_channels)
                                 .arg(clamped));
    m_channel_count.store(clamped, std::memory_order_relaxed);
}

// Inputs are rebuilt only when their number differs from the stored count. With an equal number
// the existing objects, and whatever was set on them, stay. If create_ai() returned null for a
// port, the numbers still differ and the next call rebuilds the list.
void adc::set_ai()
{
    const int n = channel_count();
    if (int(m_device->count_ai()) != n) {
        clear_ai();
        for (int i = 0; i < n; ++i) {
            analog_input* input = create_ai(i);
            if (!input)
                continue;
            connect(input, &analog_input::iepe_changed, this, &adc::ai_iepe_changed);
            connect(input, &analog_input::coupling_changed, this, &adc::ai_coupling_changed);
            m_device->add_ai(input);
        }
    }
    // Done even when the inputs were kept, because the rate or the block length may have changed.
    m_buffer->set(rate(), m_buffer_length, n);
}

void adc::clear_ai()
{
    m_device->clear();
}

void adc::set_ai_data(double* data, int count)
{
    m_buffer->push(data, count);
}

void adc::pop_data(qreal* data, int size)
{
    const kvr::device_hold lock(m_device);
    const size_t n = m_device->count_ai();
    // These cases go straight to set_data(): a single input has nothing to interleave, and an
    // incomplete block has no whole number of frames. With 4 inputs and 10 values, 10 % 4 leaves
    // 2, so each input sorts out its own share. The block is announced even with no inputs at all.
    if (n < 2 || !data || size <= 0 || size_t(size) % n != 0) {
        for (size_t i = 0; i < n; ++i)
            if (auto* input = qobject_cast<analog_input*>(m_device->ai(i)))
                input->set_data(data, size, int(i), int(n));
        emit_received_data();
        return;
    }
    // Whole frames: every input's column is converted first, in one pass over
    // the block a few hundred frames at a time, instead of one pass per input
    // through the whole block. The inputs then publish in port order as
    // before; one whose parameters changed meanwhile (a receiver of an
    // earlier input's block set them) converts its raw values again, as it
    // would have at its turn.
    const int frames = size / int(n);
    m_column_inputs.resize(n);
    m_column_parameters.resize(n);
    m_columns.resize(n);
    for (size_t i = 0; i < n; ++i) {
        // Stays null for an entry that is not an analog_input; both loops below skip such a port.
        m_column_inputs[i] = qobject_cast<analog_input*>(m_device->ai(i));
        if (m_column_inputs[i])
            m_column_parameters[i] = m_column_inputs[i]->conversion_parameters();
        m_columns[i].resize(size_t(frames));
    }
    constexpr int tile = 256;
    // With 1000 frames the passes start at 0, 256, 512 and 768, and the last one covers the
    // remaining 232.
    for (int first = 0; first < frames; first += tile) {
        const int count = std::min(tile, frames - first);
        // Start of this pass in the interleaved block. With 4 inputs and first = 256 it is value
        // 1024, so input 2 reads values 1026, 1030, 1034 and on, into its column from index 256.
        const double* in = data + size_t(first) * n;
        for (size_t i = 0; i < n; ++i)
            if (m_column_inputs[i])
                analog_input::convert_values(m_column_parameters[i], in + i, count, int(n),
                                             m_columns[i].data() + first);
    }
    for (size_t i = 0; i < n; ++i) {
        // The list is walked by position, as the inputs are fed: a receiver
        // that replaced an input gets the new one fed from the raw values.
        auto* input = qobject_cast<analog_input*>(m_device->ai(i));
        if (!input)
            continue;
        // The pointer remembered from the first loop is only compared here, never followed, since
        // a receiver may have deleted that input by now.
        if (input == m_column_inputs[i] && input->conversion_parameters().same_as(m_column_parameters[i]))
            input->publish_converted(m_columns[i]);
        else
            input->set_data(data, size, int(i), int(n));
    }
    emit_received_data();
}

void adc::emit_received_data()
{
    m_device->emit_received_data();
}

double adc::data_block() const
{
    return m_buffer ? m_buffer->data_block() : 0.0;
}

void adc::set_data_block(double value)
{
    // The negated comparison also turns away NaN: any comparison with it is false, so the call
    // returns. Changes of up to 1e-9 count as none and emit nothing.
    if (!m_buffer || !(std::abs(value - data_block()) > 1e-9))
        return;
    m_buffer->set_data_block(value);
    emit data_block_changed();
}

void adc::get_device_data_block(qreal& value)
{
    if (m_buffer)
        value = m_buffer->data_block();
}

// The argument works both ways: it brings the requested length and returns the one the buffer
// reports. Unlike set_data_block(), this does not emit data_block_changed itself.
void adc::set_device_data_block(qreal& value)
{
    if (m_buffer)
        value = m_buffer->set_data_block(value);
}

void adc::is_running(bool& value)
{
    value = isRunning();
}

// Only stores the flag. The relaxed order publishes no other data along with it, so a reader must
// not infer anything else from seeing it change.
void adc::suspend(bool value)
{
    m_suspended.store(value, std::memory_order_relaxed);
}

double adc::rate() const
{
    return m_device ? m_device->rate() : 1.0;
}

void adc::set_config(const QJsonValue& config)
{
    m_config = config;
    emit config_changed();
}

analog_input* adc::create_ai(int index)
{
    return new analog_input(QStringLiteral("intput ") + QString::number(index), m_default_iepe,
                            m_default_coupling, m_device);
}

QJsonObject adc::get_rate_setting_object() const
{
    return setting_entry::caption(QString::number(rate(), 'f', 2), tr("Rate"));
}

void adc::set_rate(double rate)
{
    m_device->set_rate(rate);
    m_buffer->set(rate, m_buffer_length, channel_count());
}

// Copies stored settings onto the existing inputs, matched by port number rather than by place in
// the array. A key that is absent leaves the input's present value, but one of the wrong JSON type
// is applied as that type's default: a sensitivity given as text becomes 0.
void adc::apply_config()
{
    if (!m_config.isArray())
        return;
    const QJsonArray elements = m_config.toArray();
    const int n = channel_count();
    for (int i = 0; i < n; ++i) {
        QJsonObject element;
        for (const QJsonValue& v : elements) {
            const QJsonObject o = v.toObject();
            // A missing or non-integer port number becomes -1 and matches no input. Of two
            // elements with the same port, the first wins.
            const int port = o.value(QStringLiteral("portNumber")).toInt(-1);
            if (port >= 0 && port == i) {
                element = o;
                break;
            }
        }
        analog_input* input = ai(i);
        if (element.isEmpty() || !input)
            continue;
        // Keeps iepe_changed and coupling_changed from reaching the slots connected in set_ai()
        // while the values are loaded. Other listeners of the input hear nothing either.
        const QSignalBlocker blocker(input);
        if (element.contains(QStringLiteral("units")))
            input->set_unit(element.value(QStringLiteral("units")).toString());
        if (element.contains(QStringLiteral("name")))
            input->set_name(element.value(QStringLiteral("name")).toString());
        if (element.contains(QStringLiteral("sensitivity")))
            input->set_sensitivity(element.value(QStringLiteral("sensitivity")).toDouble());
        if (element.contains(QStringLiteral("gain")))
            input->set_gain(element.value(QStringLiteral("gain")).toDouble());
        if (element.contains(QStringLiteral("offset")))
            input->set_offset(element.value(QStringLiteral("offset")).toDouble());
        if (element.contains(QStringLiteral("inverse")))
            input->set_inverting(element.value(QStringLiteral("inverse")).toBool());
        if (element.contains(QStringLiteral("iepe")))
            input->set_iepe(element.value(QStringLiteral("iepe")).toBool());
        if (element.contains(QStringLiteral("coupling")))
            input->set_coupling(element.value(QStringLiteral("coupling")).toBool());
        if (element.contains(QStringLiteral("color")))
            input->set_color(element.value(QStringLiteral("color")).toInt());
    }
}

void adc::start_thread(QThread::Priority priority)
{
    announce_join();
    // Qualified because start() with an id and a rate, as restart() calls it, is a different
    // function.
    QThread::start(priority);
}

// Direct receivers run in the order they were connected, so dropping the old connection and making
// a new one moves it to the end. On the first call there is nothing to drop and the disconnect has
// no effect.
void adc::announce_join()
{
    // The finished thread's last act, for the sanitizer: its finished()
    // handlers run in it and may still touch the device (a queued emission
    // allocates its argument types there, and a merger's players post their
    // ends). The release is therefore connected anew behind every handler
    // connected so far; stop() acquires it after the join.
    disconnect(m_join_release);
    m_join_release = connect(
        this, &QThread::finished, this, [this] { KVR_TSAN_RELEASE(this); }, Qt::DirectConnection);
}

// Returns true in both cases, but only a call from another thread guarantees that the driver
// thread has ended. Called from the driver thread, it merely asks for the end.
bool adc::stop()
{
    // Must come before wait(), which would otherwise block on a loop that has not been told to
    // end.
    set_running_flag(false);
    // A stop requested from the driver thread itself cannot wait for it.
    if (QThread::currentThread() != this) {
        wait();
        KVR_TSAN_ACQUIRE(this);
    }
    return true;
}

void adc::restart()
{
    stop();
    start(m_id, rate());
}

void adc::get_parameter(int idx, QVariant& value)
{
    Q_UNUSED(idx);
    Q_UNUSED(value);
}

void adc::set_parameter(int idx, const QVariant& value)
{
    Q_UNUSED(idx);
    Q_UNUSED(value);
}

// QJsonObject keeps its keys sorted, so the numeric prefixes fix the order of the entries.
void adc::get_settings(QJsonObject& settings) const
{
    settings.insert(QStringLiteral("00_name"), setting_entry::caption(m_id, tr("ID")));
    settings.insert(QStringLiteral("01_rate"), get_rate_setting_object());
    if (m_buffer)
        settings.insert(QStringLiteral("03_data_block"),
                        setting_entry::number(data_block(), 0.001, 100, 3,
                                              tr("Data block size") + QStringLiteral(", ") + tr("sec")));
}

// The last argument is read as well as written: true on entry means the value has already been
// applied, so it is only announced and not set a second time.
void adc::set_setting_value(const QString& name, const QVariant& value, bool& handled)
{
    // A subclass that applied the setting calls here to have it announced.
    if (handled) {
        emit m_device->parameter_changed(name);
        return;
    }
    if (name == QLatin1String("data_block")) {
        // Without a buffer the setting stays unhandled.
        if (m_buffer) {
            m_buffer->set_data_block(value.toDouble());
            handled = true;
        }
        return;
    }
    if (name == QLatin1String("rate")) {
        // Applied, but not reported as handled.
        set_rate(value.toDouble());
        return;
    }
    handled = false;
}

// Keys come in sorted order, so data_block is applied before rate. Each starts with a fresh flag
// whose result is dropped, so an unknown key is passed over silently.
void adc::set_settings(const QJsonObject& settings)
{
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        bool handled = false;
        set_setting_value(it.key(), it.value().toVariant(), handled);
    }
}

void adc::save(QDomElement& root_element)
{
    root_element.setAttribute(QStringLiteral("type"), type());
    root_element.setAttribute(QStringLiteral("id"), m_id);
    // The shortest text that reads back as exactly the same double, so saving does not round the
    // rate.
    root_element.setAttribute(QStringLiteral("rate"),
                              QString::number(rate(), 'g', QLocale::FloatingPointShortest));
    root_element.setAttribute(QStringLiteral("is_running"), isRunning() ? 1 : 0);
    root_element.setAttribute(QStringLiteral("count_ai"), channel_count());
    root_element.setAttribute(QStringLiteral("uuid"), m_uuid.toString());
}

// Restores the count and the uuid; the other attributes written by save() are not read here. An
// absent attribute leaves the current value.
void adc::load(const QDomElement& root_element)
{
    if (root_element.hasAttribute(QStringLiteral("count_ai"))) {
        // A stored count is outside input: it is bounded before anything is
        // built from it.
        bool ok = false;
        const qint64 count = root_element.attribute(QStringLiteral("count_ai")).toLongLong(&ok);
        // Text that is no integer, such as "12.5", or a number too large for 64 bits gives 0
        // channels; a negative one is clamped to 0.
        set_channel_count(ok ? count : 0);
    }
    if (root_element.hasAttribute(QStringLiteral("uuid")))
        m_uuid = QUuid::fromString(root_element.attribute(QStringLiteral("uuid")));
}

} // namespace kvr::hw
