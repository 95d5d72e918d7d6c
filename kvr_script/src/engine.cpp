#include "kvr_script/engine.h"
#include "kvr_script/ceps.h"
#include "kvr_script/plot_series.h"
#include "kvr_script/plot_spec_tools.h"
#include "kvr_script/project_device.h"
#include "kvr_script/project_devices.h"
#include "kvr_script/q327_measurement.h"
#include "kvr_script/spec.h"

#include "module_key.h"
#include "script_recorder.h"
#include "script_timer.h"

#include <kvr_core/analog_data.h>
#include <kvr_core/data_model.h>
#include <kvr_core/device.h>
#include <kvr_core/device_hold.h>
#include <kvr_core/device_pair_hold.h>
#include <kvr_core/logger.h>
#include <kvr_hw/adc.h>
#include <kvr_hw/hw.h>
#include <kvr_hw/player.h>
#include <kvr_math/delta_phase_spec.h>
#include <kvr_math/diff.h>
#include <kvr_math/fftw_afc.h>
#include <kvr_math/fftw_ausp.h>
#include <kvr_math/fftw_coh.h>
#include <kvr_math/fftw_corr.h>
#include <kvr_math/fftw_dbl.h>
#include <kvr_math/fftw_orsp.h>
#include <kvr_math/fftw_pfc.h>
#include <kvr_math/fftw_phase.h>
#include <kvr_math/fftw_psd.h>
#include <kvr_math/fftw_sngl.h>
#include <kvr_math/fftw_spen.h>
#include <kvr_math/filter_iir.h>
#include <kvr_math/instant_ampl.h>
#include <kvr_math/instant_avg.h>
#include <kvr_math/instant_crest.h>
#include <kvr_math/instant_delta_phase.h>
#include <kvr_math/instant_freq.h>
#include <kvr_math/instant_kurt.h>
#include <kvr_math/instant_max.h>
#include <kvr_math/instant_min.h>
#include <kvr_math/instant_offset.h>
#include <kvr_math/instant_peak.h>
#include <kvr_math/instant_peak_to_peak.h>
#include <kvr_math/instant_rms.h>
#include <kvr_math/instant_sum.h>
#include <kvr_math/instant_thd.h>
#include <kvr_math/instant_value.h>
#include <kvr_math/instant_var.h>
#include <kvr_math/intg.h>
#include <kvr_math/mathFunctions.h>
#include <kvr_math/moving_avg.h>
#include <kvr_math/moving_corr.h>
#include <kvr_math/moving_crest.h>
#include <kvr_math/moving_freq.h>
#include <kvr_math/moving_max.h>
#include <kvr_math/moving_median.h>
#include <kvr_math/moving_min.h>
#include <kvr_math/moving_offset.h>
#include <kvr_math/moving_peak_to_peak.h>
#include <kvr_math/moving_rms.h>
#include <kvr_math/moving_thresh.h>
#include <kvr_math/spec.h>

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QJsonArray>
#include <QMetaMethod>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <type_traits>

namespace kvr::scr {

QString engine::hw_path = QStringLiteral("./hw");
QList<QString> engine::import_paths;

namespace {

constexpr char script_tag[] = "script";

// Guards the steps of a ".kvrlib" import in the whole process.
std::recursive_mutex& kvrlib_lock()
{
    static std::recursive_mutex lock;
    return lock;
}

QString loader_folder()
{
    QString folder = engine::hw_path;
    if (QCoreApplication::instance() && QDir::isRelativePath(folder))
        folder = QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(folder));
    return folder;
}

kvr::device* device_of(kvr::analog_data* channel)
{
    return channel ? qobject_cast<kvr::device*>(channel->root()) : nullptr;
}

QJSValue null_value()
{
    return QJSValue(QJSValue::NullValue);
}

} // namespace

engine::engine(QObject* parent) : QObject(parent)
{
    m_hw = new kvr::hw::hw(loader_folder(), this);
    m_io = new kvr::scr::io_object(this);
    m_plots = new kvr::scr::plots(this);
    m_table = new kvr::scr::table(this);
    m_math = new kvr::scr::math(this);
    m_log = new kvr::scr::log(this);
    connect(m_log, &log::new_message, this, &engine::log_message);
    new detail::project_devices(this);
}

engine::~engine()
{
    detach_devices();
    set_file(QString());
    const std::lock_guard locker(m_script_lock);
    m_data_callback = QJSValue();
    m_interruptible.store(nullptr);
    delete m_qml_engine;
    m_qml_engine = nullptr;
}

// ---------------------------------------------------------------------------
// Runs

bool engine::evaluate(QString script)
{
    const std::lock_guard locker(m_script_lock);
    set_progress(0.0);

    if (player) {
        player->stop();
        player->set_parameter(2, QVariant(true));
        player->set_parameter(3, QVariant(1000.0));
    }

    clear_objects();
    if (m_plots->auto_clear())
        m_plots->clear();
    m_table->clear();
    m_plots->set_engine(nullptr);

    m_data_callback = QJSValue();
    m_interruptible.store(nullptr);
    delete m_qml_engine;
    m_qml_engine = new QQmlEngine(this);
    m_interruptible.store(m_qml_engine);

    init();

    // A thrown value that is not an Error object still leaves a stack trace.
    QStringList trace;
    const QJSValue result = m_qml_engine->evaluate(script, QString(), 1, &trace);
    const bool failed = result.isError() || !trace.isEmpty();
    if (failed) {
        const QJSValue line = result.property(QStringLiteral("lineNumber"));
        const QJSValue file = result.property(QStringLiteral("fileName"));
        emit error_line_number(line.toInt());
        kvr::logger::error(QString::fromLatin1(script_tag),
                           result.toString() + QLatin1Char(' ') + tr("at line") + QStringLiteral(": ") +
                               (line.isUndefined() ? QString() : line.toString()) + QLatin1Char(' ') +
                               tr("in file") + QStringLiteral(": ") +
                               (file.isUndefined() ? QString() : file.toString()));
        report_error(result);
    }

    m_data_callback = m_qml_engine->globalObject().property(QStringLiteral("device_recieved_data"));

    if (!failed) {
        if (player) {
            QVariant id;
            player->get_parameter(8, id);
            player->start(id.toString(), 0.0);
        }
        emit started();
    }
    return !failed;
}

void engine::init()
{
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    QJSValue kvr = m_qml_engine->newQObject(this);
    m_qml_engine->globalObject().setProperty(QStringLiteral("kvr"), kvr);

    kvr.setProperty(QStringLiteral("player"), player ? wrap(player) : null_value());
    // Enumerations of the classes scripts configure, as named constants.
    kvr.setProperty(QStringLiteral("align"), m_qml_engine->newQMetaObject(&engine::staticMetaObject));
    kvr.setProperty(QStringLiteral("filter_iir"),
                    m_qml_engine->newQMetaObject(&kvr::math::filter_iir::staticMetaObject));
    kvr.setProperty(QStringLiteral("spec"), m_qml_engine->newQMetaObject(&kvr::scr::spec::staticMetaObject));
    kvr.setProperty(QStringLiteral("phase"),
                    m_qml_engine->newQMetaObject(&kvr::math::fftw::phase::staticMetaObject));
    kvr.setProperty(QStringLiteral("corr"),
                    m_qml_engine->newQMetaObject(&kvr::math::moving::corr::staticMetaObject));
    kvr.setProperty(QStringLiteral("series"),
                    m_qml_engine->newQMetaObject(&kvr::scr::plot::series::staticMetaObject));
    kvr.setProperty(QStringLiteral("corr_fft"),
                    m_qml_engine->newQMetaObject(&kvr::math::fftw::corr::staticMetaObject));

    m_plots->set_engine(m_qml_engine);
}

void engine::stop()
{
    // Interrupting first lets a callback that holds the lock end soon.
    if (QQmlEngine* js = m_interruptible.load())
        js->setInterrupted(true);

    const std::lock_guard locker(m_script_lock);
    if (player)
        player->suspend(true);
    if (m_qml_engine)
        emit stoped();
    set_progress(1.0);
}

void engine::clear()
{
    const std::lock_guard locker(m_script_lock);
    clear_options();
    clear_objects();
    remove_all_ad();
}

void engine::clear_objects()
{
    const std::lock_guard locker(m_script_lock);
    // Deleting one object can take others out of the list: re-read it each time.
    for (;;) {
        QObject* object = nullptr;
        {
            const std::lock_guard lists(m_list_lock);
            if (m_created_objects.isEmpty())
                break;
            object = m_created_objects.takeFirst();
        }
        if (object)
            destroy_object(object);
    }
}

void engine::destroy_object(QObject* object)
{
    unwatch(object);
    if (object->thread() == QThread::currentThread())
        delete object;
    else
        object->deleteLater();
}

void engine::free(QJSValue object)
{
    QObject* target = object.toQObject();
    if (!target)
        return;
    const std::lock_guard locker(m_script_lock);
    {
        const std::lock_guard lists(m_list_lock);
        if (!m_created_objects.removeOne(target))
            return;
    }
    destroy_object(target);
}

QJSValue engine::own_object(QObject* object)
{
    if (!object)
        return null_value();
    if (!object->parent() && object->thread() != thread())
        object->moveToThread(thread());
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);

    // An object that announces its deletion leaves the list at once; any
    // object leaves it when destroyed, in whichever thread that happens.
    const int deleting = object->metaObject()->indexOfSignal("deleting()");
    if (deleting >= 0)
        QObject::connect(object, object->metaObject()->method(deleting), this,
                         staticMetaObject.method(staticMetaObject.indexOfSlot("deleting_object()")),
                         Qt::DirectConnection);
    connect(
        object, &QObject::destroyed, this, [this, object] { forget_object(object); }, Qt::DirectConnection);
    watch(object);
    {
        const std::lock_guard lists(m_list_lock);
        m_created_objects.append(object);
    }
    return wrap(object);
}

void engine::forget_object(QObject* object)
{
    const std::lock_guard lists(m_list_lock);
    m_created_objects.removeOne(object);
}

void engine::deleting_object()
{
    // sender() is only meaningful in the engine's thread; an object deleted
    // elsewhere leaves the list when it is destroyed.
    if (QThread::currentThread() == thread())
        forget_object(sender());
}

void engine::create_jsobject(QObject* object, QJSValue& out)
{
    out = wrap(object);
}

QJSValue engine::wrap(QObject* object) const
{
    if (!object || !m_qml_engine)
        return null_value();
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return m_qml_engine->newQObject(object);
}

QList<QObject*> engine::created_objects() const
{
    const std::lock_guard lists(m_list_lock);
    return m_created_objects;
}

bool engine::may_create_child_of(QObject* parent, const QString& what) const
{
    if (!parent || parent->thread() == QThread::currentThread())
        return true;
    kvr::logger::error(QString::fromLatin1(script_tag),
                       what + QStringLiteral(" can only be created in the thread of its source"));
    return false;
}

void engine::report_error(const QJSValue& error)
{
    if (QThread::currentThread() == thread()) {
        const std::lock_guard locker(m_script_lock);
        emit error_occured(error);
        return;
    }
    // The copy is released under the lock, as every script value must be.
    QMetaObject::invokeMethod(
        this,
        [this, value = error]() mutable {
            const std::lock_guard locker(m_script_lock);
            emit error_occured(value);
            value = QJSValue();
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------
// Options, results, progress and state

void engine::set_options(const QJsonObject& options)
{
    const std::lock_guard locker(m_script_lock);
    m_options = options;
    emit options_changed();
}

QJsonObject engine::get_options() const
{
    const std::lock_guard locker(m_script_lock);
    return m_options;
}

void engine::clear_options()
{
    const std::lock_guard locker(m_script_lock);
    m_options = QJsonObject();
}

void engine::set_results(QJsonObject results)
{
    const std::lock_guard locker(m_script_lock);
    m_results = results;
    emit results_changed();
}

void engine::get_results(QJsonObject& out) const
{
    const std::lock_guard locker(m_script_lock);
    out = m_results;
}

QJsonObject engine::get_results() const
{
    const std::lock_guard locker(m_script_lock);
    return m_results;
}

double engine::progress() const
{
    const std::lock_guard locker(m_script_lock);
    return m_progress;
}

void engine::set_progress(double value)
{
    const std::lock_guard locker(m_script_lock);
    // Exact comparison: a NaN always counts as a change.
    if (value == m_progress)
        return;
    m_progress = value;
    emit progress_changed();
}

void engine::get_state(QJsonObject& out) const
{
    const std::lock_guard locker(m_script_lock);
    QJsonArray base_indices;
    QJsonArray specs;
    for (QObject* object : created_objects()) {
        if (is_kvr_math_analog_value(object)) {
            const auto* measure = static_cast<kvr::math::instant::value*>(object);
            QJsonObject entry;
            entry.insert(measure->name(), measure->get_value());
            base_indices.append(entry);
        } else if (auto* spectrum = qobject_cast<kvr::scr::spec*>(object)) {
            QJsonObject entry;
            spectrum->get_state(entry);
            specs.append(entry);
        }
    }
    out.insert(QStringLiteral("base_indices"), base_indices);
    out.insert(QStringLiteral("specs"), specs);
    out.insert(QStringLiteral("plots"), m_plots->get_state());
}

bool engine::is_type(QObject* object, const QString& class_name) const
{
    if (!object)
        return false;
    for (const QMetaObject* mo = object->metaObject(); mo; mo = mo->superClass()) {
        if (QLatin1String(mo->className()) == class_name)
            return true;
    }
    return false;
}

bool engine::is_kvr_analog_data(QObject* object) const
{
    return is_type(object, QStringLiteral("kvr::analog_data"));
}

bool engine::is_kvr_math_analog_value(QObject* object) const
{
    return is_type(object, QStringLiteral("kvr::math::instant::value"));
}

bool engine::is_kvr_scr_spec(QObject* object) const
{
    return is_type(object, QStringLiteral("kvr::scr::spec"));
}

// ---------------------------------------------------------------------------
// Script entries through the event loop

bool engine::event(QEvent* event)
{
    if (event->type() == QEvent::MetaCall || event->type() == QEvent::Timer) {
        const std::lock_guard locker(m_script_lock);
        return QObject::event(event);
    }
    return QObject::event(event);
}

bool engine::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::MetaCall || type == QEvent::Timer || type == QEvent::DeferredDelete) &&
        is_watched(watched)) {
        const std::lock_guard locker(m_script_lock);
        watched->event(event);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void engine::watch(QObject* object)
{
    if (!object || object->thread() != thread())
        return;
    const std::lock_guard lists(m_list_lock);
    if (m_watched.contains(object))
        return;
    object->installEventFilter(this);
    m_watched.insert(object, connect(
                                 object, &QObject::destroyed, this,
                                 [this, object] {
                                     const std::lock_guard lists(m_list_lock);
                                     m_watched.remove(object);
                                 },
                                 Qt::DirectConnection));
}

void engine::watch_device(kvr::device* device)
{
    if (!device)
        return;
    watch(device);
    const auto watch_inputs = [this, device] {
        for (int i = 0; i < device->count(); ++i)
            watch(device->child(i));
    };
    watch_inputs();
    // Drivers make their inputs when they start; a new child is listed when
    // the insertion is announced.
    connect(device, &kvr::data_model_node::end_insert_children, this, watch_inputs);
}

void engine::unwatch(QObject* object)
{
    QMetaObject::Connection connection;
    {
        const std::lock_guard lists(m_list_lock);
        const auto it = m_watched.constFind(object);
        if (it == m_watched.cend())
            return;
        connection = it.value();
        m_watched.erase(it);
    }
    disconnect(connection);
    object->removeEventFilter(this);
}

bool engine::is_watched(QObject* object) const
{
    const std::lock_guard lists(m_list_lock);
    return m_watched.contains(object);
}

// ---------------------------------------------------------------------------
// Channels and devices

void engine::connect_device(kvr::device* device)
{
    if (device)
        connect(device, &kvr::device::recieved_data, this, &engine::device_recieved_data,
                Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
}

void engine::disconnect_device(kvr::device* device)
{
    if (device)
        disconnect(device, &kvr::device::recieved_data, this, &engine::device_recieved_data);
}

bool engine::has_device(kvr::device* device) const
{
    const std::lock_guard lists(m_list_lock);
    return device && m_input_devices.contains(device);
}

void engine::add_ad(kvr::analog_data* ad)
{
    if (!ad)
        return;
    kvr::device* device = device_of(ad);
    if (!has_device(device))
        connect_device(device);
    QJSEngine::setObjectOwnership(ad, QJSEngine::CppOwnership);
    bool first = false;
    {
        const std::lock_guard lists(m_list_lock);
        first = !m_analog_inputs.contains(ad);
        m_analog_inputs.append(ad);
        m_input_devices.append(device);
    }
    if (first) {
        // The channel is captured: it may be deleted in another thread, and
        // by then it has left its device's tree.
        connect(
            ad, &kvr::data_model_node::deleting, this,
            [this, ad] {
                while (remove_input(ad))
                    ;
            },
            Qt::DirectConnection);
        watch(ad);
    }
    emit analog_inputs_changed();
}

bool engine::remove_input(kvr::analog_data* ad)
{
    kvr::device* device = nullptr;
    bool found = false;
    bool last = false;
    bool device_left = false;
    {
        const std::lock_guard lists(m_list_lock);
        const qsizetype i = m_analog_inputs.indexOf(ad);
        if (i >= 0) {
            found = true;
            device = m_input_devices.at(i);
            m_analog_inputs.removeAt(i);
            m_input_devices.removeAt(i);
            last = !m_analog_inputs.contains(ad);
            device_left = device && !m_input_devices.contains(device);
        }
    }
    if (last) {
        disconnect(ad, nullptr, this, nullptr);
        unwatch(ad);
    }
    if (device_left)
        disconnect_device(device);
    emit analog_inputs_changed();
    return found;
}

void engine::remove_ad(kvr::analog_data* ad)
{
    remove_input(ad);
}

void engine::remove_all_ad()
{
    QList<QObject*> channels;
    QList<kvr::device*> devices;
    {
        const std::lock_guard lists(m_list_lock);
        channels.swap(m_analog_inputs);
        devices.swap(m_input_devices);
    }
    for (QObject* o : std::as_const(channels)) {
        disconnect(o, nullptr, this, nullptr);
        unwatch(o);
    }
    for (kvr::device* device : std::as_const(devices))
        disconnect_device(device);
    // A block in progress ends before the engine may go: the device's thread
    // calls it under its input lock.
    for (kvr::device* device : std::as_const(devices))
        const kvr::device_hold wait_for_delivery(device);
    emit analog_inputs_changed();
}

void engine::deleting_ad()
{
    if (QThread::currentThread() == thread())
        remove_ad(static_cast<kvr::analog_data*>(sender()));
}

int engine::count_ai() const
{
    const std::lock_guard lists(m_list_lock);
    return int(m_analog_inputs.size());
}

kvr::analog_data* engine::analog_input(int index) const
{
    const std::lock_guard lists(m_list_lock);
    if (index < 0 || index >= m_analog_inputs.size())
        return nullptr;
    return static_cast<kvr::analog_data*>(m_analog_inputs.at(index));
}

QVariant engine::get_analog_inputs() const
{
    const std::lock_guard lists(m_list_lock);
    return QVariant::fromValue(m_analog_inputs);
}

QJSValue engine::get_analog_input(const QString& name)
{
    const std::lock_guard locker(m_script_lock);
    kvr::analog_data* found = nullptr;
    {
        const std::lock_guard lists(m_list_lock);
        for (QObject* o : std::as_const(m_analog_inputs)) {
            auto* ad = static_cast<kvr::analog_data*>(o);
            if (ad->name() == name) {
                found = ad;
                break;
            }
        }
    }
    return found ? wrap(found) : null_value();
}

void engine::detach_devices()
{
    QList<kvr::device*> devices;
    {
        const std::lock_guard lists(m_list_lock);
        for (kvr::device* device : std::as_const(m_input_devices)) {
            if (device && !devices.contains(device))
                devices.append(device);
        }
        for (QObject* o : std::as_const(m_created_objects)) {
            if (auto* driver = qobject_cast<kvr::hw::adc*>(o)) {
                if (driver->kvr_device() && !devices.contains(driver->kvr_device()))
                    devices.append(driver->kvr_device());
            }
        }
    }
    for (kvr::device* device : std::as_const(devices))
        disconnect_device(device);
    // A block in progress ends before its device's input lock is free again.
    for (kvr::device* device : std::as_const(devices)) {
        const kvr::device_hold wait_for_delivery(device);
    }
}

void engine::device_recieved_data(kvr::device* sender)
{
    std::unique_lock<std::recursive_mutex> locker(m_script_lock, std::try_to_lock);
    if (!locker.owns_lock() || !m_qml_engine || !sender)
        return;
    if (m_data_callback.isCallable())
        m_data_callback.call(QJSValueList{QJSValue(sender->id())});
}

bool engine::set_file(const QString& path, const std::vector<int>& channels)
{
    const std::lock_guard locker(m_script_lock);
    clear();
    if (player) {
        unwatch(player);
        delete player;
        player = nullptr;
    }
    if (path.isEmpty())
        return true;

    player = new kvr::hw::player(this);
    QJSEngine::setObjectOwnership(player, QJSEngine::CppOwnership);
    watch(player);
    player->start(path, -1.0);
    load_sidecar(path + QStringLiteral(".conf"));

    kvr::device* device = player->kvr_device();
    const int count = device ? int(device->count_ai()) : 0;
    if (channels.empty()) {
        for (int i = 0; i < count; ++i)
            add_ad(device->ai(size_t(i)));
    } else {
        for (int index : channels) {
            if (index >= 0 && index < count)
                add_ad(device->ai(size_t(index)));
        }
    }
    emit analog_inputs_changed();
    return true;
}

void engine::load_sidecar(const QString& path)
{
    QFile file(path);
    if (!player || !player->kvr_device() || !file.open(QIODevice::ReadOnly))
        return;
    QDomDocument doc;
    if (!doc.setContent(&file))
        return;
    const QDomElement root = doc.elementsByTagName(QStringLiteral("root")).item(0).toElement();
    const QDomElement channels = root.firstChildElement(QStringLiteral("channels"));
    if (!channels.isNull())
        player->kvr_device()->load_childs(channels);
}

QJSValue engine::create_adc(const QString& type)
{
    const std::lock_guard locker(m_script_lock);
    // A driver and its device answer requests synchronously only in the
    // thread they belong to, which must be the engine's.
    if (QThread::currentThread() != thread()) {
        kvr::logger::error(QString::fromLatin1(script_tag),
                           QStringLiteral("error creating adc ") + type +
                               QStringLiteral(": drivers are created in the engine's thread only"));
        return null_value();
    }
    kvr::hw::adc* driver = m_hw->create_adc(type, this);
    if (!driver) {
        kvr::logger::error(QString::fromLatin1(script_tag), QStringLiteral("error creating adc ") + type);
        return null_value();
    }
    connect_device(driver->kvr_device());
    const QJSValue wrapped = own_object(driver);
    watch_device(driver->kvr_device());
    return wrapped;
}

QJSValue engine::get_device(const QString& id, const QString& type)
{
    const std::lock_guard locker(m_script_lock);
    if (!m_qml_engine || QThread::currentThread() != thread())
        return null_value();
    auto* devices = findChild<detail::project_devices*>(
        QString::fromLatin1(detail::project_devices::object_name), Qt::FindDirectChildrenOnly);
    QString error;
    QObject* device = devices ? devices->find(id, type, m_qml_engine, error) : nullptr;
    if (device)
        return m_qml_engine->newQObject(device);
    kvr::logger::warning(QString::fromLatin1(script_tag), error);
    return null_value();
}

QJSValue engine::create_q327_measurement(QJSValue options)
{
    const std::lock_guard locker(m_script_lock);
    if (!m_qml_engine || QThread::currentThread() != thread())
        return null_value();
    auto* devices = findChild<detail::project_devices*>(
        QString::fromLatin1(detail::project_devices::object_name), Qt::FindDirectChildrenOnly);
    const QString tag = QStringLiteral("Q327 measurement");
    QString error;
    detail::q327_measurement* measurement =
        detail::q327_measurement::create(devices, m_qml_engine, options, this, error);
    if (!measurement) {
        kvr::logger::error(tag, error);
        return null_value();
    }

    connect(measurement, &detail::q327_measurement::failed, this,
            [this, measurement, tag](const QString& text) {
                const QJsonObject report = measurement->result();
                set_results(report);
                kvr::logger::error(tag, detail::q327_measurement::failure_text(text, report));
            });
    connect(this, &engine::stoped, measurement, [measurement] {
        measurement->interrupt(QStringLiteral("script_stopped"),
                               detail::q327_measurement::tr("Сценарий измерения остановлен пользователем"));
    });
    connect(this, &engine::error_occured, measurement, [measurement](const QJSValue& failure) {
        measurement->interrupt(QStringLiteral("script_error"),
                               detail::q327_measurement::tr("Сценарий прерван из-за ошибки JavaScript: %1")
                                   .arg(failure.toString()));
    });
    // Its polling and processing timers enter script code through its signals.
    for (QTimer* timer : measurement->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        watch(timer);
    return own_object(measurement);
}

void engine::set_project_model(kvr::data_model* model)
{
    if (QThread::currentThread() != thread() || (model && model->thread() != thread())) {
        kvr::logger::error(QString::fromLatin1(script_tag),
                           QStringLiteral("Project model and script engine must share a thread"));
        return;
    }
    auto* devices = findChild<detail::project_devices*>(
        QString::fromLatin1(detail::project_devices::object_name), Qt::FindDirectChildrenOnly);
    if (devices)
        devices->set_model(model);
}

double engine::acq_time() const
{
    double result = 0.0;
    for (QObject* object : created_objects()) {
        if (is_type(object, QStringLiteral("kvr::math::fftw::sngl")))
            result = std::max(result, static_cast<kvr::math::fftw::sngl*>(object)->acq_time());
        if (is_type(object, QStringLiteral("kvr::math::fftw::dbl")))
            result = std::max(result, static_cast<kvr::math::fftw::dbl*>(object)->acq_time());
        else if (is_kvr_math_analog_value(object))
            result = std::max(result, static_cast<kvr::math::instant::value*>(object)->acq_time());
        else if (is_type(object, QStringLiteral("kvr::math::spec")))
            result = std::max(result, static_cast<kvr::math::spec*>(object)->acq_time());
    }
    return result;
}

// ---------------------------------------------------------------------------
// Modules

QFileInfo engine::get_import_file_info(const QString& file_name) const
{
    const QFileInfo direct(file_name);
    if (direct.isFile())
        return direct;
    QList<QString> folders;
    {
        const std::lock_guard locker(m_script_lock);
        folders = m_local_import_paths;
    }
    folders += import_paths;
    for (const QString& folder : std::as_const(folders)) {
        const QFileInfo candidate(folder + QLatin1Char('/') + file_name);
        if (candidate.isFile())
            return candidate;
    }
    return QFileInfo();
}

void engine::add_local_import_path(const QString& folder)
{
    const std::lock_guard locker(m_script_lock);
    m_local_import_paths.append(folder);
}

void engine::clear_local_import_paths()
{
    const std::lock_guard locker(m_script_lock);
    m_local_import_paths.clear();
}

QJSValue engine::import(const QString& file_name)
{
    const std::lock_guard locker(m_script_lock);
    if (!m_qml_engine)
        return QJSValue();
    const QFileInfo module = get_import_file_info(file_name);
    if (module.filePath().isEmpty()) {
        kvr::logger::error(QString::fromLatin1(script_tag), tr("can't find module file: ") + file_name);
        return QJSValue();
    }
    if (module.suffix().compare(QStringLiteral("kvrlib"), Qt::CaseInsensitive) != 0) {
        kvr::logger::info(QStringLiteral("script import"), module.absoluteFilePath());
        return m_qml_engine->importModule(module.absoluteFilePath());
    }
    return import_kvrlib(module, file_name);
}

QJSValue engine::import_kvrlib(const QFileInfo& module, const QString& file_name)
{
    QFile source(module.absoluteFilePath());
    if (!source.open(QIODevice::ReadOnly)) {
        kvr::logger::error(QString::fromLatin1(script_tag), tr("can't find module file: ") + file_name);
        return QJSValue();
    }
    QByteArray text = source.readAll();
    source.close();

    const std::lock_guard process(kvrlib_lock());
    // A folder of its own (owner-only, unpredictable name) holds the plain
    // text under the module's name for as long as the import takes.
    const QString temp_root = QStandardPaths::standardLocations(QStandardPaths::TempLocation).value(0);
    QTemporaryDir folder(QDir(temp_root).filePath(QStringLiteral("kvrlib-XXXXXX")));
    QFile copy(folder.isValid() ? folder.filePath(module.fileName()) : QString());
    if (!folder.isValid() || !copy.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                                        QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        kvr::logger::error(QString::fromLatin1(script_tag), tr("can't find decord file: ") + file_name);
        text.fill('\0');
        return QJSValue();
    }

    detail::scramble_module(text);
    copy.write(text);
    copy.flush();
    const qsizetype size = text.size();
    text.fill('\0');

    QJSValue result = m_qml_engine->importModule(copy.fileName());

    copy.seek(0);
    copy.write(QByteArray(size, '\0'));
    copy.flush();
    copy.close();
    copy.remove();

    kvr::logger::info(QStringLiteral("script import"), module.absoluteFilePath());
    return result;
}

// ---------------------------------------------------------------------------
// Timers

void engine::set_timeout(QJSValue fn, qlonglong timeout)
{
    start_one_shot(fn, timeout);
}

void engine::set_timeout(qlonglong timeout, QJSValue fn)
{
    start_one_shot(fn, timeout);
}

void engine::start_one_shot(QJSValue fn, qlonglong timeout)
{
    const std::lock_guard locker(m_script_lock);
    if (!m_qml_engine)
        return;
    auto* timer = new detail::script_timer(&m_script_lock, fn, true);
    timer->setSingleShot(true);
    timer->setTimerType(timeout >= 2000 ? Qt::CoarseTimer : Qt::PreciseTimer);
    timer->setInterval(int(timeout));
    // The timer is a child of the run's JavaScript engine, so a pending one
    // dies with it and never calls into a deleted engine.
    if (QThread::currentThread() == thread()) {
        timer->setParent(m_qml_engine);
        watch(timer);
        timer->start();
        return;
    }
    timer->moveToThread(thread());
    watch(timer);
    QMetaObject::invokeMethod(
        timer,
        [timer, js = QPointer<QQmlEngine>(m_qml_engine)] {
            if (!js) {
                delete timer;
                return;
            }
            timer->setParent(js);
            timer->start();
        },
        Qt::QueuedConnection);
}

QJSValue engine::set_timer(qlonglong timeout, QJSValue fn)
{
    const std::lock_guard locker(m_script_lock);
    auto* timer = new detail::script_timer(&m_script_lock, fn, false);
    timer->setInterval(int(timeout));
    return own_object(timer);
}

// ---------------------------------------------------------------------------
// Folders that scripts name

void engine::set_base_folder(const QString& folder)
{
    m_io->set_base_folder(folder);
}

QString engine::base_folder() const
{
    return m_io->base_folder();
}

QString engine::resolve_folder(const QString& folder) const
{
    const QString resolved = m_io->resolve_path(folder);
    return resolved.isEmpty() ? resolved : QDir::cleanPath(resolved);
}

// ---------------------------------------------------------------------------
// Analysis factories

namespace {

QJSValue refuse(const QString& text)
{
    kvr::logger::error(QString::fromLatin1(script_tag), text);
    return null_value();
}

QString src_text(const char* name)
{
    return QStringLiteral("error creating ") + QLatin1String(name) +
           QStringLiteral(" object: src is not kvr::analog_data object");
}

QString parent_text(const char* name)
{
    return QStringLiteral("error creating ") + QLatin1String(name) +
           QStringLiteral(" object: parent is not kvr::analog_data object");
}

QString argument_text(int which)
{
    return QStringLiteral("error creating delta_phase object: agr%1 is not kvr::analog_data object")
        .arg(which);
}

// The channel of a configuration entry {"ptr": identity}: the identity is
// looked up among the live channels of the process; an unknown or destroyed
// one, 0 and anything that is not a number name nothing.
kvr::analog_data* channel_of_entry(const QJsonValue& entry)
{
    const qint64 id = entry.toObject().value(QStringLiteral("ptr")).toInteger(0);
    return id > 0 ? kvr::analog_data::from_ptr(quint64(id)) : nullptr;
}

// Holds the input locks of the devices of up to two channels while an object
// that starts listening in its constructor is built, in the order of device
// identity (kvr_core/device_hold.h).
class construction_lock : public kvr::device_pair_hold
{
public:
    explicit construction_lock(kvr::analog_data* first, kvr::analog_data* second = nullptr)
        : device_pair_hold(first, second)
    {
    }
};

} // namespace

kvr::analog_data* engine::config_source(const QJsonObject& config, const QString& key) const
{
    kvr::analog_data* channel = channel_of_entry(config.value(key));
    return is_kvr_analog_data(channel) ? channel : nullptr;
}

kvr::analog_data* engine::value_source(const QJSValue& value) const
{
    QObject* object = value.toQObject();
    return is_kvr_analog_data(object) ? qobject_cast<kvr::analog_data*>(object) : nullptr;
}

template <typename Measure>
QJSValue engine::make_instant(const QJsonObject& config, const char* name)
{
    const std::lock_guard locker(m_script_lock);
    kvr::analog_data* source = config_source(config, QStringLiteral("src"));
    if (!source)
        return refuse(QStringLiteral("error creating_") + QLatin1String(name) +
                      QStringLiteral(" object: src is not kvr::analog_data object"));
    Measure* measure = nullptr;
    {
        const construction_lock lock(source);
        measure = new Measure(source, config);
    }
    return own_object(measure);
}

template <typename Measure>
QJSValue engine::make_value(const QJSValue& parent, const char* name)
{
    const std::lock_guard locker(m_script_lock);
    kvr::analog_data* source = value_source(parent);
    if (!source)
        return refuse(parent_text(name));
    Measure* measure = nullptr;
    {
        const construction_lock lock(source);
        measure = new Measure(source, QJsonObject());
    }
    const QJSValue wrapped = own_object(measure);
    emit base_index_created(measure);
    return wrapped;
}

QJSValue engine::add_value_sum(QJSValue parent)
{
    return make_value<kvr::math::instant::sum>(parent, "sum_value");
}

QJSValue engine::add_value_rms(QJSValue parent)
{
    return make_value<kvr::math::instant::rms>(parent, "rms_value");
}

QJSValue engine::add_value_avg(QJSValue parent)
{
    return make_value<kvr::math::instant::avg>(parent, "avg_value");
}

QJSValue engine::add_value_var(QJSValue parent)
{
    return make_value<kvr::math::instant::var>(parent, "var_value");
}

QJSValue engine::add_value_freq(QJSValue parent)
{
    return make_value<kvr::math::instant::freq>(parent, "freq_value");
}

QJSValue engine::add_value_ampl(QJSValue parent)
{
    return make_value<kvr::math::instant::ampl>(parent, "ampl_value");
}

QJSValue engine::add_value_peak_to_peak(QJSValue parent)
{
    return make_value<kvr::math::instant::peak_to_peak>(parent, "peak_to_peak");
}

QJSValue engine::add_value_kurt(QJSValue parent)
{
    return make_value<kvr::math::instant::kurt>(parent, "kurt_value");
}

QJSValue engine::add_delta_phase(QJSValue parent, QJSValue parent1)
{
    const std::lock_guard locker(m_script_lock);
    kvr::analog_data* first = value_source(parent);
    if (!first)
        return refuse(argument_text(1));
    kvr::analog_data* second = value_source(parent1);
    if (!second)
        return refuse(argument_text(2));
    kvr::math::instant::delta_phase* measure = nullptr;
    {
        const construction_lock lock(first, second);
        measure = new kvr::math::instant::delta_phase(first, second, QJsonObject());
    }
    return own_object(measure);
}

QJSValue engine::create_instant_sum(QJsonObject config)
{
    return make_instant<kvr::math::instant::sum>(config, "instant_sum");
}

QJSValue engine::create_instant_avg(QJsonObject config)
{
    return make_instant<kvr::math::instant::avg>(config, "instant_avg");
}

QJSValue engine::create_instant_rms(QJsonObject config)
{
    return make_instant<kvr::math::instant::rms>(config, "instant_rms");
}

QJSValue engine::create_instant_var(QJsonObject config)
{
    return make_instant<kvr::math::instant::var>(config, "instant_var");
}

QJSValue engine::create_instant_freq(QJsonObject config)
{
    return make_instant<kvr::math::instant::freq>(config, "instant_freq");
}

QJSValue engine::create_instant_ampl(QJsonObject config)
{
    return make_instant<kvr::math::instant::ampl>(config, "instant_ampl");
}

QJSValue engine::create_instant_peak_to_peak(QJsonObject config)
{
    return make_instant<kvr::math::instant::peak_to_peak>(config, "instant_peak_to_peak");
}

QJSValue engine::create_instant_kurt(QJsonObject config)
{
    return make_instant<kvr::math::instant::kurt>(config, "instant_kurt");
}

QJSValue engine::create_instant_thd(QJsonObject config)
{
    return make_instant<kvr::math::instant::thd>(config, "instant_thd");
}

QJSValue engine::create_instant_max(QJsonObject config)
{
    return make_instant<kvr::math::instant::max>(config, "instant_max");
}

QJSValue engine::create_instant_min(QJsonObject config)
{
    return make_instant<kvr::math::instant::min>(config, "instant_min");
}

QJSValue engine::create_instant_offset(QJsonObject config)
{
    return make_instant<kvr::math::instant::offset>(config, "instant_offset");
}

QJSValue engine::create_instant_peak(QJsonObject config)
{
    return make_instant<kvr::math::instant::peak>(config, "instant_peak");
}

QJSValue engine::create_instant_crest(QJsonObject config)
{
    return make_instant<kvr::math::instant::crest>(config, "instant_crest");
}

// FFT vovezeros take their device locks themselves.
template <typename Vovezero>
QJSValue engine::make_sngl(const QJsonObject& config, const char* name)
{
    const std::lock_guard locker(m_script_lock);
    kvr::analog_data* source = config_source(config, QStringLiteral("src"));
    if (!source)
        return refuse(src_text(name));
    return own_object(new Vovezero(source, config));
}

template <typename Vovezero>
QJSValue engine::make_dbl(const QJsonObject& config, const char* name)
{
    const std::lock_guard locker(m_script_lock);
    kvr::analog_data* source0 = config_source(config, QStringLiteral("src0"));
    kvr::analog_data* source1 = config_source(config, QStringLiteral("src1"));
    if (!source0 || !source1) {
        const QString which = !source0 && !source1
                                  ? QStringLiteral("src0 and src1 are not kvr::analog_data objects")
                              : !source0 ? QStringLiteral("src0 is not kvr::analog_data object")
                                         : QStringLiteral("src1 is not kvr::analog_data object");
        return refuse(QStringLiteral("error creating ") + QLatin1String(name) + QStringLiteral(" object: ") +
                      which);
    }
    return own_object(new Vovezero(source0, source1, config));
}

QJSValue engine::create_ausp(QJsonObject arg)
{
    return make_sngl<kvr::math::fftw::ausp>(arg, "ausp");
}

QJSValue engine::create_spen(QJsonObject arg)
{
    return make_sngl<kvr::math::fftw::spen>(arg, "spen");
}

QJSValue engine::create_phase(QJsonObject arg)
{
    return make_sngl<kvr::math::fftw::phase>(arg, "phase");
}

QJSValue engine::create_orsp(QJsonObject arg)
{
    return make_sngl<kvr::math::fftw::orsp>(arg, "orsp");
}

QJSValue engine::create_psd(QJsonObject arg)
{
    return make_sngl<kvr::math::fftw::psd>(arg, "psd");
}

QJSValue engine::create_coh(QJsonObject arg)
{
    return make_dbl<kvr::math::fftw::coh>(arg, "coh");
}

QJSValue engine::create_corr(QJsonObject arg)
{
    return make_dbl<kvr::math::fftw::corr>(arg, "corr");
}

QJSValue engine::create_afc(QJsonObject arg)
{
    return make_dbl<kvr::math::fftw::afc>(arg, "afc");
}

QJSValue engine::create_pfc(QJsonObject arg)
{
    return make_dbl<kvr::math::fftw::pfc>(arg, "delta_phase");
}

QJSValue engine::add_delta_phase_spec(QJSValue parent, QJSValue parent1)
{
    const std::lock_guard locker(m_script_lock);
    kvr::analog_data* first = value_source(parent);
    if (!first)
        return refuse(argument_text(1));
    kvr::analog_data* second = value_source(parent1);
    if (!second)
        return refuse(argument_text(2));
    // Its phase spectra are children of the two channels.
    const QString what = QStringLiteral("delta_phase");
    if (!may_create_child_of(first, what) || !may_create_child_of(second, what))
        return null_value();
    return own_object(new kvr::math::delta_phase_spec(first, second));
}

kvr::scr::spec* engine::new_spectrum(kvr::analog_data* source, int type, const QString& what) const
{
    if (!may_create_child_of(source, what))
        return nullptr;
    const construction_lock lock(source);
    return new kvr::scr::spec(kvr::math::spec::types(type), source);
}

QJSValue engine::adopt_spectrum(kvr::scr::spec* spectrum)
{
    const QJSValue wrapped = own_object(spectrum);
    // Direct: a spectrum called from a delivering thread hands its new
    // objects over at once; a queued call could not carry the reference.
    connect(spectrum, &kvr::scr::spec::create_engine_object, this, &engine::create_jsobject,
            Qt::DirectConnection);
    emit spec_created(spectrum);
    return wrapped;
}

QJSValue engine::add_ausp(QJSValue parent)
{
    const std::lock_guard locker(m_script_lock);
    kvr::analog_data* source = value_source(parent);
    if (!source)
        return refuse(parent_text("ausp"));
    kvr::scr::spec* spectrum = new_spectrum(source, kvr::math::spec::ausp, QStringLiteral("ausp"));
    return spectrum ? adopt_spectrum(spectrum) : null_value();
}

QJSValue engine::add_spen(QJSValue parent)
{
    const std::lock_guard locker(m_script_lock);
    kvr::analog_data* source = value_source(parent);
    if (!source)
        return refuse(parent_text("spen"));
    kvr::scr::spec* spectrum = new_spectrum(source, kvr::math::spec::spen, QStringLiteral("spen"));
    return spectrum ? adopt_spectrum(spectrum) : null_value();
}

QJSValue engine::add_psd(QJsonObject params)
{
    const std::lock_guard locker(m_script_lock);
    kvr::analog_data* source = config_source(params, QStringLiteral("src"));
    if (!source)
        return refuse(src_text("psd"));
    kvr::scr::spec* spectrum = new_spectrum(source, kvr::math::spec::psd, QStringLiteral("psd"));
    if (!spectrum)
        return null_value();
    // In the order of the member names; members that are absent keep the
    // spectrum's own defaults.
    for (auto it = params.begin(); it != params.end(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        if (key == QLatin1String("src"))
            continue;
        if (key == QLatin1String("name"))
            spectrum->set_name(value.toString());
        else if (key == QLatin1String("color"))
            spectrum->set_color(value.toInt(1));
        else if (key == QLatin1String("visible"))
            spectrum->set_visible(value.toBool(true));
        else if (key == QLatin1String("freq"))
            spectrum->set_frequency(value.toDouble(1000.0));
        else if (key == QLatin1String("resolution"))
            spectrum->set_resolution(value.toDouble(1.0));
        else if (key == QLatin1String("window"))
            spectrum->set_window(kvr::math::fft::windows(value.toInt(kvr::math::fft::rectangular)));
        else if (key == QLatin1String("average"))
            spectrum->set_average(value.toInt(1));
        else if (key == QLatin1String("overlap"))
            spectrum->set_overlap(value.toInt(0));
        else if (key == QLatin1String("units"))
            spectrum->set_unit(kvr::units(value.toInt(0)));
        else
            kvr::logger::warning(QString::fromLatin1(script_tag),
                                 QStringLiteral("unknown paramerter ") + key +
                                     QStringLiteral(" for creating psd object."));
    }
    return adopt_spectrum(spectrum);
}

QJSValue engine::add_ceps(QJsonObject params)
{
    const std::lock_guard locker(m_script_lock);
    kvr::analog_data* source = config_source(params, QStringLiteral("src"));
    if (!source)
        return refuse(QStringLiteral("error creating cepstrum object: src is not kvr::analog_data object"));
    if (!may_create_child_of(source, QStringLiteral("cepstrum")))
        return null_value();
    kvr::scr::ceps* cepstrum = nullptr;
    {
        const construction_lock lock(source);
        cepstrum = new kvr::scr::ceps(source);
    }
    // All six, present or not.
    cepstrum->set_name(params.value(QStringLiteral("name")).toString());
    cepstrum->set_color(params.value(QStringLiteral("color")).toInt(1));
    cepstrum->set_visible(params.value(QStringLiteral("visible")).toBool(true));
    cepstrum->set_time(params.value(QStringLiteral("time")).toDouble(1.0));
    cepstrum->set_frequency(params.value(QStringLiteral("freq")).toDouble(1000.0));
    cepstrum->set_window(
        kvr::math::fft::windows(params.value(QStringLiteral("window")).toInt(kvr::math::fft::rectangular)));
    const QJSValue wrapped = own_object(cepstrum);
    emit ceps_created(cepstrum);
    return wrapped;
}

namespace {

// Applies a moving statistic's configuration in the order of the member names
// (a JSON object keeps them sorted); members it does not take are reported.
template <typename Statistic>
void apply_moving_config(Statistic* statistic, const QJsonObject& params, const char* name)
{
    using namespace kvr::math::moving;
    for (auto it = params.begin(); it != params.end(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        if (key == QLatin1String("src"))
            continue;
        if (key == QLatin1String("name")) {
            statistic->set_name(value.toString());
            continue;
        }
        if (key == QLatin1String("color")) {
            statistic->set_color(value.toInt(1));
            continue;
        }
        if constexpr (!std::is_same_v<Statistic, corr>) {
            if (key == QLatin1String("time")) {
                statistic->set_time(value.toDouble(1.0));
                continue;
            }
        }
        if constexpr (std::is_same_v<Statistic, thresh>) {
            if (key == QLatin1String("level")) {
                statistic->set_level(value.toDouble(1.0));
                continue;
            }
        }
        if constexpr (std::is_same_v<Statistic, freq>) {
            if (key == QLatin1String("dc")) {
                statistic->set_dc(value.toDouble(std::numeric_limits<double>::infinity()));
                continue;
            }
        }
        if constexpr (std::is_same_v<Statistic, corr>) {
            if (key == QLatin1String("method")) {
                statistic->set_method(corr::methods(value.toInt(corr::fft)));
                continue;
            }
            if (key == QLatin1String("reference")) {
                statistic->set_reference(value.toArray());
                continue;
            }
        }
        kvr::logger::warning(QString::fromLatin1(script_tag),
                             QStringLiteral("unknown paramerter ") + key + QStringLiteral(" for creating ") +
                                 QLatin1String(name) + QStringLiteral(" object."));
    }
}

} // namespace

template <typename Statistic>
QJSValue engine::make_moving(const QJsonObject& params, const char* name, bool hidden)
{
    const std::lock_guard locker(m_script_lock);
    kvr::analog_data* source = config_source(params, QStringLiteral("src"));
    if (!source)
        return refuse(src_text(name));
    if (!may_create_child_of(source, QLatin1String(name)))
        return null_value();
    Statistic* statistic = nullptr;
    {
        const construction_lock lock(source);
        if constexpr (std::is_same_v<Statistic, kvr::math::moving::corr>)
            statistic = new Statistic(source, kvr::math::moving::corr::fft, hidden);
        else
            statistic = new Statistic(source, hidden);
    }
    apply_moving_config(statistic, params, name);
    return own_object(statistic);
}

QJSValue engine::create_moving_rms(QJsonObject params)
{
    return make_moving<kvr::math::moving::rms>(params, "moving_rms", true);
}

QJSValue engine::create_moving_avg(QJsonObject params)
{
    return make_moving<kvr::math::moving::avg>(params, "moving_avg", true);
}

QJSValue engine::create_moving_median(QJsonObject params)
{
    return make_moving<kvr::math::moving::median>(params, "moving_median", true);
}

QJSValue engine::create_moving_offset(QJsonObject params)
{
    return make_moving<kvr::math::moving::offset>(params, "moving_offset", true);
}

QJSValue engine::create_moving_freq(QJsonObject params)
{
    return make_moving<kvr::math::moving::freq>(params, "moving_freq", true);
}

QJSValue engine::create_moving_max(QJsonObject params)
{
    return make_moving<kvr::math::moving::max>(params, "moving_max", true);
}

QJSValue engine::create_moving_min(QJsonObject params)
{
    return make_moving<kvr::math::moving::min>(params, "moving_min", true);
}

QJSValue engine::create_moving_peak_to_peak(QJsonObject params)
{
    return make_moving<kvr::math::moving::peak_to_peak>(params, "moving_peak_to_peak", true);
}

QJSValue engine::create_moving_thresh(QJsonObject params)
{
    return make_moving<kvr::math::moving::thresh>(params, "moving_thresh", true);
}

QJSValue engine::create_moving_corr(QJsonObject params)
{
    return make_moving<kvr::math::moving::corr>(params, "moving_corr", true);
}

QJSValue engine::create_moving_crest(QJsonObject params)
{
    return make_moving<kvr::math::moving::crest>(params, "moving_crest", true);
}

QJSValue engine::add_rms_data(QJsonObject params)
{
    return make_moving<kvr::math::moving::rms>(params, "rms_data", false);
}

QJSValue engine::add_max_data(QJsonObject params)
{
    return make_moving<kvr::math::moving::max>(params, "max_data", false);
}

QJSValue engine::add_thresh_data(QJsonObject params)
{
    return make_moving<kvr::math::moving::thresh>(params, "thresh_data", false);
}

template <typename Channel>
QJSValue engine::make_derived(const QJSValue& parent)
{
    const std::lock_guard locker(m_script_lock);
    kvr::analog_data* source = value_source(parent);
    if (!source)
        return refuse(parent_text("filter"));
    if (!may_create_child_of(source, QStringLiteral("filter")))
        return null_value();
    Channel* channel = nullptr;
    {
        const construction_lock lock(source);
        channel = new Channel(source, true);
    }
    return own_object(channel);
}

QJSValue engine::add_filter_iir(QJSValue parent)
{
    return make_derived<kvr::math::filter_iir>(parent);
}

QJSValue engine::add_intg(QJSValue parent)
{
    return make_derived<kvr::math::intg>(parent);
}

QJSValue engine::add_diff(QJSValue parent)
{
    return make_derived<kvr::math::diff>(parent);
}

// ---------------------------------------------------------------------------
// Capture groups, recorder, spectrum tools

void engine::throw_error(const QString& text) const
{
    if (m_qml_engine)
        m_qml_engine->throwError(text);
}

bool engine::start_instant_group(QJSValue objects, double delay)
{
    const std::lock_guard locker(m_script_lock);
    if (!objects.isArray()) {
        throw_error(QStringLiteral("start_instant_group: expected an array"));
        return false;
    }
    const quint32 count = objects.property(QStringLiteral("length")).toUInt();
    const QList<QObject*> created = created_objects();
    QList<kvr::math::instant::value*> measures;
    for (quint32 i = 0; i < count; ++i) {
        QObject* object = objects.property(i).toQObject();
        auto* measure = qobject_cast<kvr::math::instant::value*>(object);
        if (!measure || !created.contains(object)) {
            throw_error(QStringLiteral("start_instant_group: invalid capture object"));
            return false;
        }
        measures.append(measure);
    }
    if (!kvr::math::instant::value::start_group(measures, delay)) {
        throw_error(
            QStringLiteral("start_instant_group: stopped captures with equal windows, rates and averaging "
                           "on one ADC and a finite nonnegative delay are required"));
        return false;
    }
    return true;
}

bool engine::start_history_capture_group(QJSValue sources, double duration)
{
    const std::lock_guard locker(m_script_lock);
    if (!sources.isArray()) {
        throw_error(QStringLiteral("start_history_capture_group: expected an array"));
        return false;
    }
    const quint32 count = sources.property(QStringLiteral("length")).toUInt();
    QList<kvr::analog_data*> channels;
    for (quint32 i = 0; i < count; ++i) {
        kvr::analog_data* channel = value_source(sources.property(i));
        if (!channel) {
            throw_error(QStringLiteral("start_history_capture_group: invalid analog source"));
            return false;
        }
        channels.append(channel);
    }
    if (!kvr::analog_data::start_history_capture_group(channels, duration)) {
        throw_error(
            QStringLiteral("start_history_capture_group: equal rates on one ADC and a positive finite "
                           "duration are required"));
        return false;
    }
    return true;
}

QJSValue engine::create_recorder(QJsonObject params)
{
    const std::lock_guard locker(m_script_lock);
    // The recorder is a child of the engine, which only its own thread may
    // give children.
    if (QThread::currentThread() != thread())
        return refuse(
            QStringLiteral("add_recorder error: recorders are created in the engine's thread only"));
    const QJsonArray sources = params.value(QStringLiteral("src")).toArray();
    std::vector<kvr::analog_data*> channels;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        kvr::analog_data* channel = channel_of_entry(sources.at(i));
        if (is_kvr_analog_data(channel))
            channels.push_back(channel);
        else
            kvr::logger::warning(QString::fromLatin1(script_tag),
                                 QStringLiteral("add_recorder warning: src[") + QString::number(i) +
                                     QStringLiteral("] is not kvr::analog_data object"));
    }
    const double prehistory = params.value(QStringLiteral("prehistory")).toDouble(0.0);
    const auto resolve = [this](const QString& folder) {
        return resolve_folder(folder);
    };
    // A prehistory too long to hold is the recorder's to refuse (it keeps none).
    auto* recorder = new detail::script_recorder(channels, prehistory, resolve, this);
    return own_object(recorder);
}

QJSValue engine::create_spec_tools(QJsonObject arg)
{
    const std::lock_guard locker(m_script_lock);
    auto* tools = new kvr::scr::plot::spec::tools(arg);
    const QJSValue wrapped = own_object(tools);
    connect(tools, &kvr::scr::plot::spec::tools::create_engine_object, this, &engine::create_jsobject,
            Qt::DirectConnection);
    return wrapped;
}

// ---------------------------------------------------------------------------
// Array statistics

namespace {

// The two ranges of the common rule, both cut to the shorter one. A range may
// begin before its array (those places read as 0) but never holds more values
// than its array has.
void common_ranges(const QJsonArray& x, int start_x, int count_x, const QJsonArray& y, int start_y,
                   int count_y, std::vector<double>& a, std::vector<double>& b)
{
    const auto length = [](const QJsonArray& v, qint64 start, qint64 count) {
        const qint64 size = qint64(v.size());
        return std::min(std::min(size, start + count) - start, size);
    };
    const qint64 n = std::min(length(x, start_x, count_x), length(y, start_y, count_y));
    a.clear();
    b.clear();
    if (n <= 0)
        return;
    const auto element = [](const QJsonArray& v, qint64 i) {
        return i >= 0 && i < qint64(v.size()) ? v.at(qsizetype(i)).toDouble(0.0) : 0.0;
    };
    a.resize(size_t(n));
    b.resize(size_t(n));
    for (qint64 k = 0; k < n; ++k) {
        a[size_t(k)] = element(x, start_x + k);
        b[size_t(k)] = element(y, start_y + k);
    }
}

std::vector<double> numbers_of(const QJsonArray& values)
{
    std::vector<double> out;
    out.reserve(size_t(values.size()));
    for (const QJsonValue& v : values)
        out.push_back(v.toDouble(0.0));
    return out;
}

int size_of(const QJsonArray& values)
{
    return int(std::min<qsizetype>(values.size(), std::numeric_limits<int>::max()));
}

} // namespace

QJsonArray engine::get_faltung(const QJsonArray& x, int start_x, int count_x, const QJsonArray& y,
                               int start_y, int count_y) const
{
    std::vector<double> a;
    std::vector<double> b;
    common_ranges(x, start_x, count_x, y, start_y, count_y, a, b);
    QJsonArray out;
    if (a.empty())
        return out;
    for (double c : mathFunctions::faltung(a, b))
        out.append(c);
    return out;
}

QJsonArray engine::get_faltung(const QJsonArray& x, const QJsonArray& y) const
{
    return get_faltung(x, 0, size_of(x), y, 0, size_of(y));
}

double engine::get_correl_factor(const QJsonArray& x, int start_x, int count_x, const QJsonArray& y,
                                 int start_y, int count_y) const
{
    std::vector<double> a;
    std::vector<double> b;
    common_ranges(x, start_x, count_x, y, start_y, count_y, a, b);
    if (a.empty())
        return 0.0;
    const double mean_a = mathFunctions::mean(a.cbegin(), a.cend());
    const double mean_b = mathFunctions::mean(b.cbegin(), b.cend());
    double s_ab = 0.0;
    double s_aa = 0.0;
    double s_bb = 0.0;
    for (size_t k = 0; k < a.size(); ++k) {
        const double da = a[k] - mean_a;
        const double db = b[k] - mean_b;
        s_ab += da * db;
        s_aa += da * da;
        s_bb += db * db;
    }
    return s_ab / std::sqrt(s_aa * s_bb);
}

double engine::get_correl_factor(const QJsonArray& x, const QJsonArray& y, int start, int count) const
{
    return get_correl_factor(x, start, count, y, start, count);
}

double engine::get_correl_factor(const QJsonArray& x, const QJsonArray& y) const
{
    return get_correl_factor(x, y, 0, size_of(x));
}

double engine::get_kurt_value(const QJsonArray& data_array) const
{
    const std::vector<double> values = numbers_of(data_array);
    return mathFunctions::kurt(values.cbegin(), values.cend());
}

double engine::get_var_value(const QJsonArray& data_array) const
{
    const std::vector<double> values = numbers_of(data_array);
    return mathFunctions::var(values.cbegin(), values.cend());
}

} // namespace kvr::scr
