/*
 * Runs one supervised pressure and impact measurement for scripts, from option checks to the
 * result object. After create and start, a 20 ms tick asks q327_fault_check for a verdict and then
 * does the work of the current state: wait for steady pressure, fill the pre-record, request the
 * punch, wait for the recording. Samples reach the shared capture record through direct
 * connections, so access to it is locked until those connections are cut. Processing then runs in
 * small steps on the event loop. A failure ends in fail, which releases everything and requests a
 * stop where one is due.
 */
#include "kvr_script/q327_measurement.h"

#include "kvr_script/project_device.h"
#include "kvr_script/project_devices.h"
#include "kvr_script/q327_capture.h"
#include "kvr_script/q327_measurement_lease.h"
#include "q327_fault_check.h"

#include <kvr_core/analog_data.h>
#include <kvr_core/data_model.h>
#include <kvr_core/device.h>

#include <QJSEngine>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kvr::scr::detail {

namespace {

// Limit over all channels together: 2 channels may hold 2000000 samples each, 64 channels 62500
// each.
constexpr double max_total_samples = 4000000.0;
const QString group_key = QStringLiteral("13_control");
const QString status_key = QStringLiteral("automation_status");

bool is_whole(double v)
{
    return std::isfinite(v) && std::floor(v) == v;
}

// A timeout option: its default when absent; -1 when given but not a whole
// number of 100 to 300000 ms.
int timeout_option(const QJSValue& options, const char* name, int fallback)
{
    const QJSValue v = options.property(QLatin1String(name));
    if (v.isUndefined())
        return fallback;
    // Text that is no number becomes NaN here and is refused by the whole-number test, giving -1
    // like an out-of-range value.
    const double ms = v.toNumber();
    return is_whole(ms) && ms >= 100.0 && ms <= 300000.0 ? static_cast<int>(ms) : -1;
}

// Reads of the controller's status with the defaults the checks use.
struct status_view
{
    // A copy, so the view can be built from a returned temporary.
    QJsonObject object;
    bool flag(const char* key) const { return object.value(QLatin1String(key)).toBool(false); }
    double number(const char* key, double fallback) const
    {
        const QJsonValue v = object.value(QLatin1String(key));
        return v.isDouble() ? v.toDouble() : fallback;
    }
    QString text(const char* key) const { return object.value(QLatin1String(key)).toString(); }
};

} // namespace

q327_measurement::q327_measurement(QObject* parent) : QObject(parent)
{
    m_tick.setInterval(20);
    connect(&m_tick, &QTimer::timeout, this, &q327_measurement::tick);
    // Single shot: process_result arms it again each time it has to wait for a fresh status.
    m_retry.setSingleShot(true);
    m_retry.setInterval(20);
    connect(&m_retry, &QTimer::timeout, this, &q327_measurement::process_result);
}

q327_measurement::~q327_measurement()
{
    // Without signals, since listeners should not be called from a destructor; fail still stores
    // the report and requests a stop if one is due.
    if (m_running)
        fail(QStringLiteral("disposed"), tr("Сценарий измерения закрыт"), false);
    release();
}

// Builds the script-facing message from the report written by fail, so the keys read here must
// match the ones set there.
QString q327_measurement::failure_text(const QString& message, const QJsonObject& report)
{
    const QJsonValue code = report.value(QStringLiteral("error_code"));
    return tr("%1 [код: %2; этап: %3]. %4")
        .arg(message, code.toString(), report.value(QStringLiteral("phase")).toString(),
             report.value(QStringLiteral("stop_completed")).toBool()
                 ? tr("Остановка установки подтверждена.")
                 : tr("Остановка установки не подтверждена."));
}

// Checks the options and the project's devices before anything is allocated, then builds the
// measurement and its capture record. A refusal returns null with the reason in error. No command
// is sent to the controller here; that begins in start.
q327_measurement* q327_measurement::create(project_devices* devices, QJSEngine* engine,
                                           const QJSValue& options, QObject* parent, QString& error)
{
    if (!devices || !devices->model() || !options.isObject()) {
        error = tr("Не заданы проект или параметры измерения");
        return nullptr;
    }
    auto given = [&](const char* name) {
        return !options.property(QLatin1String(name)).isUndefined();
    };
    auto number = [&](const char* name, double fallback) {
        const QJSValue v = options.property(QLatin1String(name));
        return v.isUndefined() ? fallback : v.toNumber();
    };
    // Required options default to NaN, so leaving one out fails the finite checks below without a
    // separate test.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double pressure = number("pressure", nan);
    const double pulse = number("pulse_ms", nan);
    const bool auto_capture = options.property(QStringLiteral("auto_capture")).toBool();
    // Automatic capture ignores the duration option and records for at most 60 s, less if the
    // buffers cannot hold that.
    const double duration = auto_capture ? 60.0 : number("duration", nan);
    const bool pre_given = auto_capture || given("pre_record");
    const double pre_raw = number("pre_record", 0.0);
    // Automatic capture needs background before the impact, so a pre-record of 0 or 0.02 s becomes
    // 0.05 s. The raw value is still checked below, so raising it does not hide a negative number.
    const double pre = auto_capture && std::isfinite(pre_raw) && pre_raw <= 0.05 ? 0.05 : pre_raw;
    const double stabilization = number("stabilization_ms", 100.0);

    if (!(std::isfinite(pre_raw) && pre_raw >= 0.0) || !(std::isfinite(pre) && pre >= 0.0 && pre <= 60.0) ||
        !is_whole(stabilization) || stabilization < 0.0 || stabilization > 300000.0) {
        error = tr("Некорректные предзапись или выдержка стабилизации");
        return nullptr;
    }

    const double tolerance = number("pressure_tolerance", 0.015);
    // The plain mode has neither pre-record nor automatic end. Its recording must cover the pulse:
    // a 500 ms pulse with a duration of 0.3 s is refused.
    const bool plain = !pre_given && !auto_capture;
    if (!(std::isfinite(pressure) && pressure >= 0.0 && pressure <= 6.0) ||
        !(is_whole(pulse) && pulse >= 1.0 && pulse <= 60000.0) ||
        !(std::isfinite(duration) && duration > 0.0 && duration <= 60.0) ||
        (plain && pulse / 1000.0 > duration) ||
        !(std::isfinite(tolerance) && tolerance > 0.0 && tolerance < 1.0)) {
        error = tr("Нужны давление 0..6 атм, целый импульс 1..60000 мс и положительная запись до 60 с; "
                   "для прежнего сценария запись не короче импульса");
        return nullptr;
    }

    const QJSValue sources = options.property(QStringLiteral("sources"));
    const quint32 count = sources.isArray() ? sources.property(QStringLiteral("length")).toUInt() : 0;
    if (count < 1 || count > 64) {
        error = tr("Укажите от 1 до 64 каналов записи");
        return nullptr;
    }
    // The first source is the reference and the second the device under test; baselines, triggers
    // and reports use this order.
    if (auto_capture && count != 2) {
        error = tr("Автоматическая запись требует ровно два канала: REF и DUT");
        return nullptr;
    }

    const QJSValue id_value = options.property(QStringLiteral("device_id"));
    const QString device_id = id_value.isUndefined() ? QStringLiteral("26001") : id_value.toString();
    project_device* proxy =
        devices->find(device_id, QLatin1String(project_device::controller_type), engine, error);
    if (!proxy)
        return nullptr;

    kvr::data_model* model = devices->model();
    // Channels must live in the thread where the measurement will live, since its connections and
    // checks use them from there.
    QThread* home = parent ? parent->thread() : QThread::currentThread();
    QList<kvr::analog_data*> channels;
    for (quint32 i = 0; i < count; ++i) {
        const QJSValue source = sources.property(i);
        // A source may be given as a node path or id string resolved by the model, or as the
        // channel object itself.
        QObject* object = source.isString() ? model->node(source.toString()) : source.toQObject();
        auto* channel = qobject_cast<kvr::analog_data*>(object);
        auto* root = channel ? qobject_cast<kvr::device*>(channel->root()) : nullptr;
        if (!channel || !root || !devices->contains(root) || channel->thread() != home ||
            channels.contains(channel)) {
            error = tr("Каналы должны принадлежать текущему проекту и не повторяться");
            return nullptr;
        }
        channels.append(channel);
    }
    auto* adc = qobject_cast<kvr::device*>(channels.front()->root());
    const double rate = channels.front()->get_rate();
    for (kvr::analog_data* channel : std::as_const(channels)) {
        // One converter and one rate are what make equal sample indices mean equal times. A NaN
        // rate is refused too, as it differs even from itself.
        if (channel->root() != adc || channel->get_rate() != rate || !std::isfinite(rate) || rate <= 0.0) {
            error = tr("Для синхронной записи нужны каналы одного АЦП с одинаковой частотой");
            return nullptr;
        }
    }

    const int pressure_timeout = timeout_option(options, "pressure_timeout_ms", 30000);
    const int data_timeout = timeout_option(options, "data_timeout_ms", 5000);
    const int ack_timeout = timeout_option(options, "ack_timeout_ms", 3000);
    // Zero switches the hit timeout off. Automatic capture gets at least 10 s and at least the
    // pulse: a 15000 ms pulse gives 15000.
    int hit_timeout = auto_capture ? std::max(10000, static_cast<int>(pulse)) : 0;
    if (given("hit_timeout_ms")) {
        hit_timeout = timeout_option(options, "hit_timeout_ms", 0);
        if (hit_timeout < 0 || hit_timeout < pulse) {
            error = tr("Тайм-аут ударного события должен быть не короче импульса клапана");
            return nullptr;
        }
    }
    // The hold must fit within the pressure timeout, otherwise the stabilizing state would time
    // out before the hold could be completed.
    if (std::max(pressure_timeout, 0) <= stabilization) {
        error = tr("Выдержка стабилизации должна быть меньше тайм-аута давления");
        return nullptr;
    }
    if (pressure_timeout < 0 || data_timeout < 0 || ack_timeout < 0) {
        error = tr("Тайм-ауты должны быть целыми от 100 до 300000 мс");
        return nullptr;
    }

    const double n = static_cast<double>(channels.size());
    double pre_samples = std::ceil(pre * rate);
    // The baseline needs enough samples for a usable noise estimate. At 100 Hz, 0.05 s is 5
    // samples, so 32 are taken.
    if (auto_capture)
        pre_samples = std::max(pre_samples, 32.0);
    const double duration_samples = std::round(rate * duration);
    double capacity = 0.0;
    // The plain mode also records while it waits for the acknowledgement, so the buffer covers
    // both timeouts, the duration and one spare second. With 5000 and 3000 ms, 2 s and 1000 Hz
    // that is 11000 samples. A pre-record of 0.5 s instead needs 500 + 2000 = 2500, because the
    // ring discards older samples.
    if (plain)
        capacity = std::ceil(((data_timeout + ack_timeout) / 1000.0 + duration + 1.0) * rate);
    else if (!auto_capture)
        capacity = duration_samples + pre_samples;
    else
        capacity = std::min(std::trunc(max_total_samples / n), duration_samples + pre_samples);
    if (duration_samples < 1.0 || !std::isfinite(capacity) || n * capacity > max_total_samples) {
        error = tr("Запись слишком велика: лимит буферов — 4000000 отсчётов суммарно по каналам");
        return nullptr;
    }
    // After the baseline there must be room for the pulse, or at least 0.2 s, plus 0.15 s of quiet
    // and tail. At 1000 Hz with a 100 ms pulse that is about 350 samples.
    if (auto_capture && capacity - pre_samples < std::ceil((std::max(pulse / 1000.0, 0.2) + 0.15) * rate)) {
        error = tr("Буфер не вмещает предзапись, импульс клапана и участок затухания; уменьшите частоту "
                   "АЦП или импульс клапана");
        return nullptr;
    }

    auto* m = new q327_measurement(parent);
    m->m_devices = devices;
    m->m_proxy = proxy;
    m->m_adc = adc;
    for (kvr::analog_data* channel : std::as_const(channels))
        m->m_channels.append(channel);
    m->m_device_id = proxy->id();
    // Rounded to three decimals by way of float, so the commanded value, the tolerance checks and
    // the report use the same number.
    m->m_pressure = QString::number(static_cast<float>(pressure), 'f', 3).toDouble();
    m->m_rate = rate;
    m->m_tolerance = tolerance;
    m->m_pulse_ms = static_cast<int>(pulse);
    m->m_pressure_timeout_ms = pressure_timeout;
    m->m_data_timeout_ms = data_timeout;
    m->m_ack_timeout_ms = ack_timeout;
    m->m_hit_timeout_ms = hit_timeout;
    m->m_stabilization_ms = static_cast<int>(stabilization);
    m->m_pre_record = pre_given;
    m->m_auto_capture = auto_capture;
    m->m_pre_samples = static_cast<std::uint64_t>(pre_samples);
    m->m_duration_samples = static_cast<std::uint64_t>(duration_samples);
    m->m_capacity = static_cast<std::uint64_t>(capacity);
    // The time left after the baseline in automatic mode. With 2000000 samples, 2500 of them
    // baseline, at 50000 Hz it is 39.95 s; the final deadline and the report use it.
    m->m_duration = auto_capture ? (capacity - pre_samples) / rate : duration;

    auto cap = std::make_shared<q327_capture>();
    for (kvr::analog_data* channel : std::as_const(channels))
        cap->channels.append(channel);
    cap->buffers.resize(channels.size());
    // Memory is reserved up front so that appending in the data handler does not reallocate.
    for (std::vector<double>& buffer : cap->buffers)
        buffer.reserve(m->m_capacity);
    cap->rate = rate;
    cap->capacity = m->m_capacity;
    // Any pre-record starts in ring mode, so waiting for the punch cannot fill the buffer.
    cap->ring_mode = pre_given;
    cap->auto_capture = auto_capture;
    // At least one slot, because the ring index is taken modulo this size and a pre-record of 0
    // would otherwise divide by zero.
    cap->ring_size = std::max<std::uint64_t>(1, m->m_pre_samples);
    cap->quiet_samples = static_cast<std::uint64_t>(std::ceil(0.1 * rate));
    cap->tail_samples = static_cast<std::uint64_t>(std::ceil(0.05 * rate));
    cap->min_post_samples = static_cast<std::uint64_t>(std::ceil(0.2 * rate));
    cap->pulse_samples = static_cast<std::uint64_t>(std::ceil(pulse * rate / 1000.0));
    cap->hit_samples = static_cast<std::uint64_t>(std::ceil(hit_timeout * rate / 1000.0));
    m->m_capture = std::move(cap);
    // The script engine must not collect the object while a measurement runs.
    QJSEngine::setObjectOwnership(m, QJSEngine::CppOwnership);
    return m;
}

// Takes the controller for this measurement, connects the watches and commands the pressure. It
// works once per object: a second call returns false and changes nothing. Other refusals go
// through fail, so they leave a report and emit the failure signals.
bool q327_measurement::start()
{
    if (m_started)
        return false;
    m_running = true;
    m_started = true;
    m_total_timer.start();

    if (!m_proxy || !m_proxy->available() || !m_adc || !m_devices || !m_devices->contains(m_adc)) {
        fail(QStringLiteral("device_unavailable"), tr("Устройство или АЦП удалены из проекта"), true);
        return false;
    }
    const status_view status{m_proxy->automation_status()};
    if (!m_adc->is_running()) {
        fail(QStringLiteral("adc_stopped"), tr("АЦП не запущен; измерение не начато"), true);
        return false;
    }
    if (!status.flag("can_set_pressure")) {
        const QString reason = status.text("block_reason");
        fail(QStringLiteral("not_ready"),
             reason.isEmpty() ? tr("Q327 занят или не готов к измерению")
                              : tr("Q327 не готов к измерению: %1").arg(reason),
             true);
        return false;
    }

    m_controller = m_proxy->device();
    q327_measurement_lease* lease = nullptr;
    // The lease is a child of the controller device, so measurements started from different
    // engines or parents find the same one and exclude each other.
    for (QObject* child : m_controller->children()) {
        if ((lease = qobject_cast<q327_measurement_lease*>(child)))
            break;
    }
    if (!lease)
        lease = new q327_measurement_lease(m_controller);
    else if (lease->holder) {
        // The lease is not stored in m_lease before this point, so the cleanup inside fail leaves
        // the current holder in place.
        fail(QStringLiteral("busy"), tr("Для этого Q327 уже выполняется измерение"), true);
        return false;
    }
    lease->holder = this;
    m_lease = lease;

    for (const QPointer<kvr::analog_data>& channel : std::as_const(m_channels)) {
        // Checked again because the project may have changed between create and start.
        if (!channel || channel->root() != m_adc || channel->get_rate() != m_rate) {
            fail(QStringLiteral("channels_changed"), tr("Изменились каналы или частота записи"), true);
            return false;
        }
        {
            QMutexLocker locker(&m_capture->lock);
            m_capture->names.append(channel->name());
            m_capture->paths.append(channel->path());
            m_capture->units.append(channel->unit());
        }
        // A changed scale, unit or rate would mix values of different meaning in one record, so it
        // ends the measurement. These connections may outlive the run, since interrupt does
        // nothing once it is over.
        auto changed = [this] {
            interrupt(QStringLiteral("channels_changed"),
                      tr("Канал записи удалён или изменены его параметры"));
        };
        m_watch_connections << connect(channel, &kvr::data_model_node::deleting, this, changed)
                            << connect(channel, &kvr::analog_data::rate_changed, this, changed)
                            << connect(channel, &kvr::analog_data::scale_changed, this, changed)
                            << connect(channel, &kvr::analog_data::unit_changed, this, changed);
    }
    m_watch_connections << connect(m_adc, &QObject::destroyed, this, [this] {
        interrupt(QStringLiteral("device_unavailable"), tr("АЦП удалён во время измерения"));
    });
    // Reacts to the loss of the controller as soon as the proxy reports a change, without waiting
    // for the next tick.
    m_watch_connections << connect(m_proxy, &project_device::automation_status_changed, this, [this] {
        if (m_running && (!m_proxy || !m_proxy->available()))
            fail(QStringLiteral("device_unavailable"), tr("Q327 удалён из проекта"), true);
    });

    m_error_revision = status.number("error_revision", 0.0);
    m_fresh_timer.start();
    transition(q327_state::stabilizing);

    // Listeners of the state change may have cancelled the measurement, in which case no pressure
    // must be commanded.
    if (m_running) {
        // Set before the command is sent, so that even a rejected command or a failure raised
        // during the call leads to a stop request in fail.
        m_pressure_commanded = true;
        if (!m_proxy->set_target_pressure(m_pressure)) {
            fail(QStringLiteral("pressure_rejected"), tr("Команда давления отклонена"), true);
        } else if (m_running) {
            // Supervision begins after the command went through and the measurement is still
            // running.
            m_tick.start();
            return true;
        }
    }
    return false;
}

void q327_measurement::cancel()
{
    interrupt(QStringLiteral("cancelled"), tr("Измерение отменено"));
}

void q327_measurement::interrupt(const QString& code, const QString& message)
{
    if (m_running)
        fail(code, message, true);
}

QString q327_measurement::state() const
{
    return q327_state_name(m_state);
}

void q327_measurement::transition(q327_state state)
{
    // The state and its timer are set before the signal, so listeners see the new state and the
    // timeouts count from the moment of entry.
    m_state = state;
    m_state_timer.start();
    emit state_changed();
}

void q327_measurement::disconnect_data()
{
    disconnect(m_block_connection);
    disconnect(m_gap_connection);
}

// Ends supervision and data capture and frees the controller for another measurement. It may be
// called repeatedly: the holder is cleared when it is still this object, so a later owner keeps
// the lease.
void q327_measurement::release()
{
    m_tick.stop();
    m_retry.stop();
    disconnect_data();
    if (m_capture) {
        QMutexLocker locker(&m_capture->lock);
        m_capture->active = false;
    }
    if (m_lease && m_lease->holder == this)
        m_lease->holder = nullptr;
}

void q327_measurement::prepare_recording()
{
    {
        // The record is made active and its clock started before the connections exist, so the
        // first block is accepted and the silence check has a valid starting time.
        QMutexLocker locker(&m_capture->lock);
        m_capture->clock.start();
        m_capture->last_block = 0;
        m_capture->active = true;
    }
    // The handlers hold their own share of the record, so one that is still running when the
    // measurement is destroyed has valid memory to write to.
    std::shared_ptr<q327_capture> cap = m_capture;
    // A direct connection runs the handler within the emission, while the channels still hold the
    // block. It therefore runs in the emitting thread and must touch nothing but the locked
    // record.
    m_block_connection = connect(
        m_adc, &kvr::device::recieved_data, m_adc, [cap](kvr::device* d) { cap->capture_block(d); },
        Qt::DirectConnection);
    m_gap_connection = connect(
        m_adc, &kvr::device::data_discontinuity, m_adc, [cap] { cap->discontinuity(); },
        Qt::DirectConnection);
    transition(q327_state::preparing_recording);
}

// The one way into the failed state. The first call wins: m_running is cleared at once, so
// failures raised by the cleanup, the stop command or listeners return without effect.
void q327_measurement::fail(const QString& code, const QString& message, bool signal)
{
    if (!m_running)
        return;
    m_running = false;
    m_error = message;
    // Taken before the state changes, so that the report names the phase in which the failure
    // happened.
    const QString phase = q327_state_name(m_state);

    QJsonObject group;
    QJsonObject controller_status;
    // The status is read before the stop is requested, so the report shows the situation at the
    // failure. If the controller device is not known yet, the proxy supplies it.
    if (m_controller) {
        group = m_controller->settings().value(group_key).toObject();
        controller_status = group.value(status_key).toObject();
    } else if (m_proxy) {
        controller_status = m_proxy->automation_status();
    }
    release();

    const status_view status{controller_status};
    // A stop that is under way or finished is not requested again. A missing stop state reads as
    // -1 and does not count as active.
    const bool stop_active =
        status.number("stop_state", -1.0) > 0.0 || status.text("action") == QLatin1String("stop");
    bool stop_requested = false;
    // A stop is requested once pressure was commanded. A start refused before that, for example
    // because the controller is busy, must not stop an installation that another measurement is
    // using.
    if (m_pressure_commanded && m_controller && !stop_active) {
        // The stop is the safety action: either place the driver may grant it counts.
        const bool permitted = group.value(QStringLiteral("can_stop_installation")).toBool(false) ||
                               status.flag("can_stop_installation");
        if (permitted)
            stop_requested = m_controller->set_parameter(QStringLiteral("stop_installation"), true);
    }

    m_result = QJsonObject{
        {"ok", false},
        {"error_code", code},
        {"error", message},
        {"phase", phase},
        {"device_id", m_device_id},
        {"elapsed_ms", static_cast<double>(m_total_timer.isValid() ? m_total_timer.elapsed() : 0)},
        {"punch_id", static_cast<double>(m_punch_id)},
        {"pulse_ms", m_pulse_ms},
        {"pressure", m_pressure},
        {"controller_status", controller_status},
        {"stop_requested", stop_requested},
        {"stop_already_active", stop_active},
        {"stop_completed", status.number("stop_state", -1.0) == 2.0 && status.flag("fresh_status")},
    };
    // State and result are both in place before the signals, so listeners can read them.
    m_state = q327_state::failed;
    if (signal) {
        emit state_changed();
        emit failed(message);
    }
}

// Ends the recording because a deadline passed. If several pass in the same tick the first reason
// stays, since a completed record is not finished again. The flag makes the result incomplete and
// leads to a stop request.
void q327_measurement::finish_capture_by_scenario(const QString& reason)
{
    QMutexLocker locker(&m_capture->lock);
    if (!m_capture->complete)
        m_capture->finish(reason);
    m_stop_after_capture = true;
}

// One supervision step: the pure status checks decide whether the measurement
// fails or stays; the state's own function then does its work.
void q327_measurement::tick()
{
    // An incomplete recording is processed without supervision: the stop requested for it would
    // otherwise be reported as a failure and lose the data.
    if (!m_running || (m_state == q327_state::processing && m_stop_after_capture))
        return;
    if (!m_proxy || !m_proxy->available() || !m_adc || !m_devices || !m_devices->contains(m_adc)) {
        fail(QStringLiteral("device_unavailable"), tr("Устройство или АЦП удалены из проекта"), true);
        return;
    }

    // The timers and the record are copied into one input, so the checks work on one set of values
    // while blocks keep arriving.
    q327_fault_input in;
    in.adc_running = m_adc->is_running();
    in.error_revision = m_error_revision;
    in.commanded = m_pressure;
    in.tolerance = m_tolerance;
    in.fresh_ms = m_fresh_timer.elapsed();
    in.state_ms = m_state_timer.elapsed();
    in.pressure_timeout_ms = m_pressure_timeout_ms;
    in.stamp_seen = m_first_stamp_seen;
    in.first_stamp = m_first_stamp;
    in.stability_ms = m_stability_timer.isValid() ? m_stability_timer.elapsed() : 0;
    in.stabilization_ms = m_stabilization_ms;
    in.data_timeout_ms = m_data_timeout_ms;
    in.auto_capture = m_auto_capture;
    in.punch_id = m_punch_id;
    if (m_state != q327_state::stabilizing) {
        QMutexLocker locker(&m_capture->lock);
        in.capture_error = m_capture->error;
        // Silence counts while recording is active. A finished record receives no more blocks and
        // must not be taken for a lost data stream.
        in.data_silent =
            m_capture->active && m_capture->clock.elapsed() - m_capture->last_block >= m_data_timeout_ms;
    }

    const q327_verdict verdict = q327_fault_check(m_state, m_proxy->automation_status(), in);
    // Restarted before the failure branch, as some failures also come with a fresh status.
    if (verdict.fresh)
        m_fresh_timer.start();
    if (verdict.next == q327_state::failed) {
        fail(verdict.code, verdict.message, true);
        return;
    }
    // Invalidated here and started in tick_stabilizing, so any interruption makes the hold count
    // again from zero.
    if (verdict.stability == q327_stability::reset)
        m_stability_timer.invalidate();

    switch (m_state) {
    case q327_state::stabilizing:
        tick_stabilizing(verdict);
        return;
    case q327_state::preparing_recording:
    case q327_state::capturing:
    case q327_state::processing:
        break;
    case q327_state::idle:
    case q327_state::completed:
    case q327_state::failed:
        return;
    }
    // A held verdict means the status was not fresh; the work of the state waits for the next
    // tick.
    if (verdict.hold)
        return;

    std::uint64_t length = 0;
    {
        QMutexLocker locker(&m_capture->lock);
        // The data stopped during an automatic capture: it ends incomplete,
        // unless it completed since the check.
        if (verdict.data_stalled && m_capture->active) {
            m_capture->finish(tr("Данные АЦП перестали поступать до завершения записи"));
            m_stop_after_capture = true;
        }
        length = m_capture->length();
    }
    if (m_state == q327_state::preparing_recording)
        tick_preparing_recording(length);
    else if (m_state == q327_state::capturing)
        tick_capturing(verdict);
}

// Carries out the verdict's bookkeeping. The stability timer is started on the first steady status
// and left running after that; restarting it each tick would keep the hold from ever being
// reached.
void q327_measurement::tick_stabilizing(const q327_verdict& verdict)
{
    if (verdict.store_stamp) {
        m_first_stamp_seen = true;
        m_first_stamp = verdict.stamp;
    }
    // With a hold of 100 ms and ticks of 20 ms, the timer starts at one tick and the verdict moves
    // on about five ticks later.
    if (verdict.stability == q327_stability::run && !m_stability_timer.isValid())
        m_stability_timer.start();
    if (verdict.next == q327_state::preparing_recording)
        prepare_recording();
}

void q327_measurement::tick_preparing_recording(std::uint64_t length)
{
    // At least one sample proves that data is flowing even without a pre-record; otherwise the
    // whole pre-record must be present before the punch.
    if (length < 1 || length < m_pre_samples)
        return;
    if (m_auto_capture) {
        bool ok = false;
        {
            QMutexLocker locker(&m_capture->lock);
            // Done just before the punch request, so the baseline holds the most recent background
            // and everything after it counts as response.
            ok = m_capture->take_baseline(m_pre_samples);
        }
        if (!ok) {
            fail(QStringLiteral("baseline_invalid"),
                 tr("Не удалось подготовить фоновые уровни REF/DUT до удара"), true);
            return;
        }
    }
    // Sent once per measurement. The call may bring about a failure through the status signals, so
    // the running flag is checked before the id is used.
    m_punch_id = m_proxy->request_punch(m_pulse_ms);
    if (!m_running)
        return;
    if (m_punch_id == 0)
        fail(QStringLiteral("punch_rejected"), tr("Импульс отклонён"), true);
    else
        transition(q327_state::capturing);
}

// Waits for the acknowledgement, the end of the pulse and a full recording, each with its own
// limit. A missed limit fails a measurement of fixed length, whereas automatic capture keeps its
// data and goes on to processing as incomplete.
void q327_measurement::tick_capturing(const q327_verdict& verdict)
{
    if (verdict.punch_state) {
        const double punch_state = *verdict.punch_state;
        // States 1, 2 and 3 all show that the controller took the punch; a quick pulse may first
        // be seen in state 3. The anchor is set on the first of them and not moved afterwards.
        if (!m_acknowledged && (punch_state == 1.0 || punch_state == 2.0 || punch_state == 3.0)) {
            m_acknowledged = true;
            QMutexLocker locker(&m_capture->lock);
            m_capture->anchor(m_pre_record, m_pre_samples, m_duration_samples);
        }
        // State 3 is needed besides a complete recording, so a recording that ends early still
        // waits for the valve pulse to be confirmed.
        m_hit_confirmed = punch_state == 3.0;
    }

    const qint64 delay = m_state_timer.elapsed();
    bool to_processing = false;
    if (m_hit_timeout_ms != 0 && !m_hit_confirmed && delay >= m_hit_timeout_ms) {
        if (!m_auto_capture) {
            fail(QStringLiteral("hit_timeout"),
                 tr("Нет подтверждённого завершения ударного импульса №%1 за %2 мс")
                     .arg(m_punch_id)
                     .arg(m_hit_timeout_ms),
                 true);
            return;
        }
        finish_capture_by_scenario(tr("Истёк срок подтверждения завершения импульса клапана"));
        to_processing = true;
    }
    if (!m_acknowledged && delay >= m_ack_timeout_ms) {
        if (!m_auto_capture) {
            fail(QStringLiteral("ack_timeout"),
                 tr("Нет подтверждения импульса №%1 за %2 мс; повтор не отправляется")
                     .arg(m_punch_id)
                     .arg(m_ack_timeout_ms),
                 true);
            return;
        }
        finish_capture_by_scenario(tr("Нет подтверждения импульса клапана; повтор не отправляется"));
        to_processing = true;
    }
    // The overall limit is the sum of what may happen in turn: a pulse of 100 ms, 3000 ms for the
    // acknowledgement, 5000 ms for data and 2 s of recording give 10100 ms.
    const qint64 deadline = static_cast<qint64>(m_pulse_ms) + m_ack_timeout_ms + m_data_timeout_ms +
                            static_cast<qint64>(std::ceil(m_duration * 1000.0));
    if (delay >= deadline) {
        if (!m_auto_capture) {
            fail(QStringLiteral("completion_timeout"),
                 tr("Истёк срок ожидания завершения импульса №%1 или полной записи").arg(m_punch_id), true);
            return;
        }
        // The detection flags are read under the lock and used after it is released, because
        // finish_capture_by_scenario locks the record itself.
        bool ref = false, dut = false;
        {
            QMutexLocker locker(&m_capture->lock);
            ref = m_capture->detected[0];
            dut = m_capture->detected[1];
        }
        finish_capture_by_scenario(q327_capture::decay_limit_reason(
            ref, dut, tr("Истёк предел ожидания полного затухания REF/DUT")));
        to_processing = true;
    }
    if (!to_processing) {
        QMutexLocker locker(&m_capture->lock);
        // An incomplete record goes on without the confirmation, which may not come.
        to_processing = m_capture->complete && (m_hit_confirmed || m_capture->ended_incomplete);
    }
    if (to_processing)
        go_processing();
}

void q327_measurement::go_processing()
{
    // Cut before the record is examined, so that no new blocks are delivered while its error and
    // completeness are read.
    disconnect_data();
    QString error;
    bool incomplete = false;
    {
        QMutexLocker locker(&m_capture->lock);
        // The anchor must sit exactly at the end of the pre-record; another position means the
        // ring was not full or was not cut to size.
        if (m_pre_record && !m_auto_capture && m_capture->ack_sample != m_pre_samples)
            m_capture->error = tr("Недостаточный участок предзаписи");
        error = m_capture->error;
        incomplete = m_capture->ended_incomplete;
    }
    if (!error.isEmpty()) {
        fail(QStringLiteral("pre_record_incomplete"), error, true);
        return;
    }
    m_stop_after_capture = m_stop_after_capture || incomplete;
    // An incomplete automatic recording leaves the installation in an unknown phase, so a stop is
    // requested, but just when the status shows none in progress. A missing stop state reads as -1
    // and sends nothing.
    if (m_stop_after_capture && m_controller) {
        const status_view status{project_device::read_status(m_controller)};
        if (status.text("action") != QLatin1String("stop") && status.number("stop_state", -1.0) == 0.0)
            m_controller->set_parameter(QStringLiteral("stop_installation"), true);
    }
    transition(q327_state::processing);
    // Queued, so the state listeners return first; process_result checks again whether one of them
    // cancelled.
    QTimer::singleShot(0, this, &q327_measurement::process_result);
}

// Works through one slice of one channel per call and queues itself until all channels are done.
// The position and running sums are kept in members between calls.
void q327_measurement::process_result()
{
    if (!m_running || m_state != q327_state::processing)
        return;
    // A full recording is delivered after the controller has been checked once more. If the status
    // is stale the step is retried after 20 ms, and the fault check ends the wait at 1000 ms.
    if (!m_stop_after_capture) {
        tick();
        if (!m_running)
            return;
        const status_view status{m_proxy ? m_proxy->automation_status() : QJsonObject()};
        if (!status.flag("fresh_status") || !status.flag("fresh_pressure")) {
            m_retry.start();
            return;
        }
    }

    // The data connections are cut: the buffers are read without the lock.
    const std::vector<std::vector<double>>& buffers = m_capture->buffers;
    if (m_proc_channel < static_cast<int>(buffers.size())) {
        const std::vector<double>& samples = buffers[m_proc_channel];
        const std::uint64_t n = samples.size();
        // At most 4096 samples per call keep the event loop responsive: 10000 samples take three
        // calls, ending at 4096, 8192 and 10000.
        const std::uint64_t end = std::min<std::uint64_t>(n, m_proc_done + 4096);
        for (; m_proc_done < end; ++m_proc_done) {
            const double x = samples[m_proc_done];
            const std::uint64_t k = m_proc_done + 1;
            m_proc_samples.append(x);
            if (k == 1) {
                m_proc_min = x;
                m_proc_max = x;
            } else {
                m_proc_min = std::min(m_proc_min, x);
                m_proc_max = std::max(m_proc_max, x);
            }
            // Running mean: each sample moves it by its difference divided by the count, so no
            // large total builds up.
            m_proc_mean += (static_cast<long double>(x) - m_proc_mean) / static_cast<long double>(k);
            // Sum of squares scaled by the largest magnitude so far: no overflow.
            const double a = std::fabs(x);
            // For samples 3 and 4: the first sets scale 3 and sum 1, the second rescales to 1 +
            // 9/16 = 1.5625 with scale 4. The result 4 * sqrt(1.5625 / 2) is about 3.536, the same
            // as sqrt(25 / 2). Zeros at the start leave scale and sum at 0.
            if (a <= m_proc_scale && m_proc_scale != 0.0) {
                const long double r = static_cast<long double>(x) / m_proc_scale;
                m_proc_sum += r * r;
            } else if (a > m_proc_scale) {
                if (m_proc_scale == 0.0) {
                    m_proc_sum = 1.0L;
                } else {
                    const long double r = static_cast<long double>(m_proc_scale) / a;
                    m_proc_sum = 1.0L + m_proc_sum * r * r;
                }
                m_proc_scale = a;
            }
        }
        if (m_proc_done >= n) {
            const double rms =
                static_cast<double>(m_proc_scale * std::sqrt(m_proc_sum / static_cast<long double>(n)));
            const double mean = static_cast<double>(m_proc_mean);
            // An empty buffer also ends here, since dividing zero by zero gives NaN.
            if (!std::isfinite(rms) || !std::isfinite(m_proc_max - m_proc_min) || !std::isfinite(mean)) {
                fail(QStringLiteral("processing_error"),
                     tr("Не удалось вычислить конечные показатели сигнала"), true);
                return;
            }
            m_channel_results.append(QJsonObject{
                {"name", m_capture->names.value(m_proc_channel)},
                {"path", m_capture->paths.value(m_proc_channel)},
                {"unit", m_capture->units.value(m_proc_channel)},
                {"samples", m_proc_samples},
                {"min", m_proc_min},
                {"max", m_proc_max},
                {"peak", std::max(std::fabs(m_proc_max), std::fabs(m_proc_min))},
                {"peak_to_peak", m_proc_max - m_proc_min},
                {"rms", rms},
                {"mean", mean},
            });
            // The accumulators are cleared for the next channel; the first-sample branch sets
            // minimum and maximum anew.
            ++m_proc_channel;
            m_proc_done = 0;
            m_proc_samples = QJsonArray();
            m_proc_min = m_proc_max = 0.0;
            m_proc_mean = m_proc_sum = 0.0L;
            m_proc_scale = 0.0;
        }
    }
    if (m_proc_channel >= static_cast<int>(buffers.size())) {
        // The result is stored and the controller released before the signals, so a listener can
        // read the result or start another measurement at once.
        m_result = build_result();
        m_running = false;
        release();
        transition(q327_state::completed);
        emit finished(m_result);
        return;
    }
    QTimer::singleShot(0, this, &q327_measurement::process_result);
}

// Collects the report after the data connections are cut, which is why the record is read without
// its lock. Sample positions become doubles, as JSON numbers are, and divide by the rate to give
// seconds.
QJsonObject q327_measurement::build_result() const
{
    const q327_capture& c = *m_capture;
    const double len = static_cast<double>(c.length());
    const double ack = static_cast<double>(c.ack_sample);
    QJsonObject r{
        {"ok", !m_stop_after_capture},
        {"device_id", m_device_id},
        {"pressure", m_pressure},
        {"punch_id", static_cast<double>(m_punch_id)},
        {"pulse_ms", m_pulse_ms},
        {"rate", m_rate},
        {"sample_count", len},
        {"duration", len / m_rate},
        {"post_ack_duration", (len - ack) / m_rate},
        {"ack_sample", ack},
        {"pre_record_duration", (m_auto_capture ? static_cast<double>(c.baseline_end) : ack) / m_rate},
        {"recording_finished_monotonic_ms", static_cast<double>(c.finish_time)},
        {"trigger_event", !m_auto_capture ? QStringLiteral("controller_punch_ack")
                          : c.detected[0] ? QStringLiteral("ref_signal")
                                          : QStringLiteral("controller_punch_request")},
        {"physical_hit_confirmed", false},
        {"channels", m_channel_results},
    };
    if (m_auto_capture) {
        r.insert("auto_capture", true);
        r.insert("recording_complete", !m_stop_after_capture);
        r.insert("incomplete_reason", c.incomplete_reason);
        r.insert("signal_hit_detected", c.detected[0]);
        r.insert("signal_detected", QJsonArray{c.detected[0], c.detected[1]});
        r.insert("request_sample", static_cast<double>(c.baseline_end));
        r.insert("recording_anchor", QStringLiteral("controller_punch_request"));
        r.insert("maximum_post_duration", m_duration);
        // Null rather than 0 when nothing triggered, as 0 is a valid sample index.
        r.insert("signal_trigger_sample", c.detected[0] ? QJsonValue(static_cast<double>(c.trigger_sample[0]))
                                                        : QJsonValue(QJsonValue::Null));
        r.insert("baseline", QJsonArray{c.baseline[0], c.baseline[1]});
        r.insert("noise_rms", QJsonArray{c.noise[0], c.noise[1]});
        r.insert("decay_threshold", QJsonArray{c.decay_threshold(0), c.decay_threshold(1)});
        // These four constants repeat the spans set in create and the factors used by detect and
        // decay_threshold; a change there must be made here too.
        r.insert("quiet_duration", 0.1);
        r.insert("tail_duration", 0.05);
        r.insert("trigger_noise_multiplier", 8);
        r.insert("quiet_noise_multiplier", 6);
        r.insert("plot_first_sample", static_cast<double>(c.plot_first));
        r.insert("plot_last_sample", static_cast<double>(c.plot_last));
    }
    return r;
}

} // namespace kvr::scr::detail
