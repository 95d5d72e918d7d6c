/*
 * Gives scripts a restricted handle to a device in a project: they can read its automation status
 * and send a fixed set of commands. Commands go through one gate, which checks the device, the
 * connection, the permission flags and the value before setting a parameter. The handle follows
 * the device, the device collection and the data model, and drops its pointer when the device goes
 * away. From then on it reports an unavailable status and refuses commands.
 */
#include "kvr_script/project_device.h"

#include "kvr_script/project_devices.h"

#include <kvr_core/data_model.h>
#include <kvr_core/device.h>

#include <QJsonValue>
#include <QThread>

#include <cmath>

namespace kvr::scr::detail {

namespace {

const QString group_key = QStringLiteral("13_control");
const QString status_key = QStringLiteral("automation_status");

// The status flag that must be set for a command to be sent; the stop needs
// none, it is the safety action.
QString permission_of(const QString& command)
{
    if (command == QLatin1String("set_target_pressure"))
        return QStringLiteral("can_set_pressure");
    if (command == QLatin1String("drop_pressure"))
        return QStringLiteral("can_drop_pressure");
    if (command == QLatin1String("single_punch"))
        return QStringLiteral("can_punch");
    if (command == QLatin1String("resume_control"))
        return QStringLiteral("can_resume_control");
    // An unknown command has no permission flag, and command() refuses it for that reason.
    return QString();
}

// Pressure must be a finite number from 0 to 6, so 6.0 passes and 6.1 does not. A pulse must be a
// whole number from 1 to 60000, so 2.5 is refused. Other commands carry no quantity and need a
// value that reads as true.
bool value_acceptable(const QString& command, const QVariant& value)
{
    if (command == QLatin1String("set_target_pressure")) {
        bool ok = false;
        const double p = value.toDouble(&ok);
        return ok && std::isfinite(p) && p >= 0.0 && p <= 6.0;
    }
    if (command == QLatin1String("single_punch")) {
        bool ok = false;
        const double ms = value.toDouble(&ok);
        return ok && std::isfinite(ms) && ms >= 1.0 && ms <= 60000.0 && std::floor(ms) == ms;
    }
    return value.toBool();
}

} // namespace

project_device::project_device(project_devices* devices, kvr::device* device, QObject* parent)
    : QObject(parent), m_devices(devices), m_device(device), m_id(device ? device->id() : QString()),
      m_type(device ? device->device_type() : QString())
{
    if (devices)
        connect(devices, &project_devices::model_changed, this, &project_device::invalidate);
    if (device) {
        m_device_connections << connect(device, &kvr::data_model_node::deleting, this,
                                        &project_device::invalidate)
                             << connect(device, &QObject::destroyed, this,
                                        [this] {
                                            // Handled here rather than in invalidate(), which
                                            // returns without a signal when the pointer is already
                                            // null.
                                            m_device = nullptr;
                                            emit automation_status_changed();
                                        })
                             << connect(device, &kvr::data_model_node::parameter_changed, this,
                                        [this] { emit automation_status_changed(); })
                             << connect(device, &kvr::data_model_node::name_changed, this,
                                        [this] { emit automation_status_changed(); });
    }
    if (kvr::data_model* model = devices ? devices->model() : nullptr) {
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
            // The removed rows may belong to another device, so the handle is given up only if its
            // own device is no longer available.
            if (!available())
                invalidate();
        });
        connect(model, &QAbstractItemModel::modelReset, this, &project_device::invalidate);
        connect(model, &QObject::destroyed, this, &project_device::invalidate);
    }
}

bool project_device::set_target_pressure(double pressure)
{
    return command(QStringLiteral("set_target_pressure"), QVariant(pressure));
}

bool project_device::drop_pressure()
{
    return command(QStringLiteral("drop_pressure"), QVariant(true));
}

// Returns the punch number that the status shows right after the command was accepted. A result of
// 0 can mean that the command was refused, but also that it was sent and the status held no whole
// number from 1 to 4294967295.
unsigned int project_device::request_punch(double pulseMs)
{
    if (!command(QStringLiteral("single_punch"), QVariant(pulseMs)))
        return 0;
    const double id = automation_status().value(QStringLiteral("punch_id")).toDouble(0.0);
    if (!std::isfinite(id) || id <= 0.0 || id > 4294967295.0 || std::floor(id) != id)
        return 0;
    return static_cast<unsigned int>(id);
}

bool project_device::stop_installation()
{
    return command(QStringLiteral("stop_installation"), QVariant(true));
}

bool project_device::resume_control()
{
    return command(QStringLiteral("resume_control"), QVariant(true));
}

QString project_device::name() const
{
    return available() ? m_device->name() : QString();
}

// The order matters: the id is read and the collection asked only after the pointers are known to
// be set and both objects live in the same thread. The id is compared with the copy taken at
// construction.
bool project_device::available() const
{
    return m_devices && m_device && m_device->thread() == thread() && m_device->id() == m_id &&
           m_devices->contains(m_device);
}

QJsonObject project_device::read_status(kvr::device* device)
{
    if (!device)
        return QJsonObject();
    return device->settings().value(group_key).toObject().value(status_key).toObject();
}

QJsonObject project_device::automation_status() const
{
    const bool is_available = available();
    QJsonObject status;
    if (is_available && m_type == QLatin1String(controller_type))
        status = read_status(m_device);
    // Also reached when the device is present but has no status to offer. Callers then still find
    // the usual keys, with every permission off and a reason that tells the two cases apart.
    if (status.isEmpty()) {
        status = QJsonObject{
            {"connected", false},
            {"fresh_status", false},
            {"fresh_pressure", false},
            {"control_allowed", false},
            {"pressure", QJsonValue::Null},
            {"target_pressure", QJsonValue::Null},
            {"stop_state", QJsonValue::Null},
            {"errors", QJsonValue::Null},
            {"action_pending", false},
            {"command_accepted", false},
            {"can_set_pressure", false},
            {"can_drop_pressure", false},
            {"can_punch", false},
            {"can_resume_control", false},
            {"can_stop_installation", false},
            {"block_reason", is_available ? tr("Плагин не предоставляет API управления")
                                          : tr("Устройство больше недоступно в этом проекте")},
        };
    }
    // Written last, so the handle's own finding replaces an entry of that name in the device's
    // status.
    status.insert(QStringLiteral("available"), is_available);
    return status;
}

bool project_device::command(const QString& name, const QVariant& value)
{
    if (!available() || m_type != QLatin1String(controller_type))
        return false;
    const QJsonValue member = m_device->settings().value(group_key).toObject().value(status_key);
    if (!member.isObject())
        return false;
    const QJsonObject status = member.toObject();
    if (!status.value(QStringLiteral("connected")).toBool())
        return false;
    // Stopping skips the permission flags, but still needs an available device of the controller
    // type and a connected status.
    if (name != QLatin1String("stop_installation")) {
        const QString permission = permission_of(name);
        if (permission.isEmpty() || !status.value(QStringLiteral("control_allowed")).toBool() ||
            !status.value(permission).toBool())
            return false;
    }
    if (!value_acceptable(name, value))
        return false;
    return m_device->set_parameter(name, value);
}

void project_device::invalidate()
{
    // Several signals can report the same loss; after the first one the pointer is null, so
    // listeners are told once. Nothing here sets the pointer again, which makes the step final for
    // this handle.
    if (!m_device)
        return;
    disconnect(m_device.data(), nullptr, this, nullptr);
    m_device_connections.clear();
    m_device = nullptr;
    emit automation_status_changed();
}

} // namespace kvr::scr::detail
