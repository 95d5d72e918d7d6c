/*
 * Connects the script engine to what feeds it: events that may enter script code, the list of
 * input channels, and the devices, recordings and drivers behind them. The script lock is held
 * while script code may run, the list lock while the input or watched lists are touched; where
 * both are needed, the script lock comes first. add_ad and remove_input keep the channel and
 * device lists parallel, so that a device stays connected as long as one of its channels is
 * listed. Blocks then arrive in the delivering thread through device_recieved_data, which calls
 * the script's data callback.
 */
#include "kvr_script/engine.h"
#include "kvr_script/project_device.h"
#include "kvr_script/project_devices.h"
#include "kvr_script/q327_measurement.h"

#include "engine_shared.h"

#include <kvr_core/analog_data.h>
#include <kvr_core/data_model.h>
#include <kvr_core/device.h>
#include <kvr_core/device_hold.h>
#include <kvr_core/logger.h>
#include <kvr_hw/adc.h>
#include <kvr_hw/hw.h>
#include <kvr_hw/player.h>

#include <QDomDocument>
#include <QEvent>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <mutex>

namespace kvr::scr {

namespace {

using detail::null_value;
using detail::script_tag;

kvr::device* device_of(kvr::analog_data* channel)
{
    return channel ? qobject_cast<kvr::device*>(channel->root()) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Script entries through the event loop

bool engine::event(QEvent* event)
{
    // Queued slot calls and timer ticks can enter script code, so their whole handling runs under
    // the script lock. The mutex is recursive: a slot that locks it again does not block itself.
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
        // The event is delivered here, while the lock is held, and returning true keeps Qt from
        // delivering it a second time. After a deferred delete watched no longer exists, so
        // nothing below may touch it.
        watched->event(event);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void engine::watch(QObject* object)
{
    // An event filter works only if both objects live in the same thread, so objects of other
    // threads are passed over.
    if (!object || object->thread() != thread())
        return;
    const std::lock_guard lists(m_list_lock);
    if (m_watched.contains(object))
        return;
    object->installEventFilter(this);
    // The connection is kept as the map's value so that unwatch can cut it. Being direct, it
    // removes the entry in whichever thread destroys the object, before a new object can appear at
    // the same address.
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
    // The list lock is given back before eventFilter waits for the script lock. Holding it across
    // that wait could deadlock with get_analog_input, which takes the script lock first.
    const std::lock_guard lists(m_list_lock);
    return m_watched.contains(object);
}

// ---------------------------------------------------------------------------
// Channels and devices

void engine::connect_device(kvr::device* device)
{
    // Direct, so the handler runs in the delivering thread while the block is current. Unique,
    // because add_ad and create_adc may both ask for the same device, and a doubled connection
    // would call the script twice per block.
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

// Appends the channel and its device at the same index of two parallel lists. A channel may be
// listed more than once; its handlers are connected only for the first listing.
void engine::add_ad(kvr::analog_data* ad)
{
    if (!ad)
        return;
    kvr::device* device = device_of(ad);
    if (!has_device(device))
        connect_device(device);
    // Without this the script's garbage collector could claim a parentless channel that C++ code
    // still uses.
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

// Removes the first listing of ad and cuts only the connections that no listing needs any longer.
// Take a channel listed twice and a neighbour on the same device: the first removal just shortens
// the lists, the second disconnects the channel, and removing the neighbour disconnects the
// device.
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
        // The blanket disconnect above also cut the destroyed connection made by watch, so the
        // entry has to be taken out here. Left behind, it would make a later watch of an object at
        // the same address return early.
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

// Empties both lists in one step and then works on local copies. Disconnecting comes before
// waiting: in the other order a new block could start once the wait is over.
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
    // sender() is meaningful only for a slot called in the engine's own thread. A deletion in
    // another thread is covered by the lambda in add_ad, which captures the channel.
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
        // Names need not be unique: the channel listed first wins.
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

// Cuts the devices off but leaves the lists filled, unlike remove_all_ad; ~engine_diagnostic calls
// it before its members go. Null and repeated devices are left out.
void engine::detach_devices()
{
    QList<kvr::device*> devices;
    {
        const std::lock_guard lists(m_list_lock);
        for (kvr::device* device : std::as_const(m_input_devices)) {
            if (device && !devices.contains(device))
                devices.append(device);
        }
        // create_adc connects a driver's device even if none of its inputs is listed, so created
        // drivers are searched too.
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
    // The delivering thread holds the device's input lock here. Waiting could deadlock with a
    // thread that holds the script lock and wants that input lock, as engine_diagnostic::evaluate
    // does, so a block that meets a busy script is left out of the callback.
    std::unique_lock<std::recursive_mutex> locker(m_script_lock, std::try_to_lock);
    if (!locker.owns_lock() || !m_qml_engine || !sender)
        return;
    if (m_data_callback.isCallable())
        m_data_callback.call(QJSValueList{QJSValue(sender->id())});
}

// Replaces the current recording. An empty path only closes the old one. An empty channels list
// takes in all inputs of the recording; otherwise indices out of range are skipped, so with 4
// inputs {0, 5, 2} lists inputs 0 and 2.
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
    // The side file is optional: if it is absent or not well-formed XML, the device stays as the
    // player made it.
    if (!player || !player->kvr_device() || !file.open(QIODevice::ReadOnly))
        return;
    QDomDocument doc;
    if (!doc.setContent(&file))
        return;
    // Missing elements come back as null elements and pass through the chain, so one isNull test
    // covers a document without root or without channels.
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
    // Connected at once, so the data callback can fire for this driver before any of its inputs is
    // added.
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

    // The report becomes the script's results before the error is logged, so a failed measurement
    // still leaves its report.
    connect(measurement, &detail::q327_measurement::failed, this,
            [this, measurement, tag](const QString& text) {
                const QJsonObject report = measurement->result();
                set_results(report);
                kvr::logger::error(tag, detail::q327_measurement::failure_text(text, report));
            });
    // measurement is the receiver of this connection and the next, so both end with it and the
    // captured pointer is not used afterwards.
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

} // namespace kvr::scr
