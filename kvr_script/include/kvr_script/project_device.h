#pragma once

#include "kvr_script_global.h"

#include <kvr_core/device.h>

#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

namespace kvr::scr::detail {

class project_devices;

// Script-side proxy of one project device. For a "Q327" controller it
// publishes the automation status from the driver's settings group
// "13_control" and sends the controller's commands as settings writes.
class KVR_SCRIPT_EXPORT project_device : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString type READ type CONSTANT)
    Q_PROPERTY(QString name READ name NOTIFY automation_status_changed)
    Q_PROPERTY(bool available READ available NOTIFY automation_status_changed)
    Q_PROPERTY(QJsonObject automation_status READ automation_status NOTIFY automation_status_changed)

public:
    static constexpr char controller_type[] = "Q327";

    project_device(project_devices* devices, kvr::device* device, QObject* parent = nullptr);

signals:
    void automation_status_changed();

public:
    Q_INVOKABLE bool set_target_pressure(double pressure);
    Q_INVOKABLE bool drop_pressure();
    // The ID of the punch the controller published, or 0.
    Q_INVOKABLE unsigned int request_punch(double pulseMs);
    Q_INVOKABLE bool stop_installation();
    Q_INVOKABLE bool resume_control();

    QString id() const { return m_id; }
    QString type() const { return m_type; }
    QString name() const;
    bool available() const;
    QJsonObject automation_status() const;

    // The only road of every command. Besides the proxy's availability and
    // the status group, the controller's status must report a live link and,
    // for every command except the stop, remote control allowed and the
    // command's own "can_*" flag; values out of range are refused.
    bool command(const QString& name, const QVariant& value);
    void invalidate();

    kvr::device* device() const { return m_device; }

    // "13_control" / "automation_status" of the device's settings, or an
    // empty object when the device publishes none.
    static QJsonObject read_status(kvr::device* device);

private:
    QPointer<project_devices> m_devices;
    QPointer<kvr::device> m_device;
    QList<QMetaObject::Connection> m_device_connections;
    const QString m_id;
    const QString m_type;
};

} // namespace kvr::scr::detail
