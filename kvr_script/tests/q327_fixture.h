/*
 * Lets a test play the hardware side of a kvr::device. Each class owns a device and answers its
 * signals with lambdas that read the public fields at the time of the call, so a test changes the
 * behaviour by setting a field between calls. Commands to the controller arrive in write(), which
 * logs them and updates status, and the next settings request publishes the result. Samples take
 * the other direction: push() fills the channels and then has the device announce them.
 */
#pragma once

// Test stand-ins: a pressure-test controller driver publishing its automation
// status in "13_control", and a synchronous ADC whose blocks the test pushes
// by hand, both shown in one device model.

#include <kvr_core/analog_data.h>
#include <kvr_core/data_model.h>
#include <kvr_core/device.h>

#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

// The device asks its questions through signals whose return value or reference argument the
// lambdas fill in. They must therefore run before the emit returns, which needs the device and
// this object to live in the same thread.
class fake_controller : public QObject
{
public:
    explicit fake_controller(const QString& id = QStringLiteral("26001"),
                             const QString& type = QStringLiteral("Q327"))
        : dev(new kvr::device)
    {
        dev->set_name("ctrl" + id);
        dev->set_id(id);
        connect(dev.get(), &kvr::device::get_type, this, [type] { return type; });
        // Each request counts as a new status and advances the uptime by one: 1, 2, 3. With stale
        // set the uptime stands still and fresh_status turns false.
        connect(dev.get(), &kvr::device::get_settings, this, [this](QJsonObject& s) {
            if (stale)
                status["fresh_status"] = false;
            else
                status["status_uptime_ms"] = double(++uptime);
            if (!publish_group)
                return;
            // This flag comes from group_can_stop and is separate from the member of the same name
            // inside status, so a test can make the two differ.
            QJsonObject group{{"can_stop_installation", group_can_stop}};
            if (publish_status)
                group.insert("automation_status", status);
            s.insert("13_control", group);
        });
        connect(dev.get(), &kvr::device::set_setting_value, this,
                [this](const QString& name, const QVariant& value, bool& ok) { write(name, value, ok); });
    }

    void write(const QString& name, const QVariant& value, bool& ok)
    {
        // Logged before the reject check, so refused commands appear in the log too.
        log << name + "=" + value.toString();
        // A refused command leaves ok as the caller set it and does not touch status.
        if (reject.contains(name))
            return;
        ok = true;
        // With settle the pressure arrives at once: a target of 50 and an offset of 0.5 give 50.5.
        // Without it only the target changes.
        if (name == "set_target_pressure") {
            status["target_pressure"] = value.toDouble();
            if (settle)
                status["pressure"] = value.toDouble() + pressure_offset;
        } else if (name == "single_punch") {
            // The first published punch has id 1. Until then status has no punch_id at all.
            if (publish_punch)
                status["punch_id"] = double(++punches);
            // An ack_state of 0 leaves punch_state as it was.
            if (ack_state)
                status["punch_state"] = ack_state;
        } else if (name == "stop_installation") {
            status["stop_state"] = 2;
            status["action"] = "stop";
        }
    }

    // Status of a healthy, idle controller ready to take commands.
    QJsonObject status{
        {"connected", true},
        {"fresh_status", true},
        {"fresh_pressure", true},
        {"control_allowed", true},
        {"pressure", 0.0},
        {"target_pressure", 0.0},
        {"stop_state", 0},
        {"errors", 0},
        {"action_pending", false},
        {"command_accepted", true},
        {"can_set_pressure", true},
        {"can_drop_pressure", true},
        {"can_punch", true},
        {"can_resume_control", true},
        {"can_stop_installation", true},
        {"block_reason", ""},
        {"remote_armed", true},
        {"service_mode", false},
        {"pressure_stable", true},
        {"regulation_active", false},
        {"error_revision", 0},
    };
    std::unique_ptr<kvr::device> dev;
    QStringList log;
    QSet<QString> reject;
    bool publish_group = true;
    bool publish_status = true;
    bool group_can_stop = false;
    bool stale = false;
    bool settle = true;
    bool publish_punch = true;
    double pressure_offset = 0.0;
    int ack_state = 3;
    int punches = 0;
    qint64 uptime = 0;
};

class test_adc : public QObject
{
public:
    test_adc(const QString& name, int channels, double rate) : dev(new kvr::device)
    {
        dev->set_name(name);
        dev->set_id(name);
        dev->set_rate(rate);
        for (int i = 0; i < channels; ++i) {
            auto* in = new kvr::analog_data(dev.get(), false);
            in->set_name(QString("ai%1").arg(i));
            dev->add_ai(in);
        }
        connect(dev.get(), &kvr::device::get_type, this, [] { return QStringLiteral("test_adc"); });
        // Reads running at each query, so a test can stop the device at any time.
        connect(dev.get(), &kvr::device::get_is_running_value, this, [this](bool& v) { v = running; });
    }

    kvr::analog_data* ai(int i) const { return dev->ai(size_t(i)); }

    // One block of n samples per channel; sample(channel, index) gives the
    // values, index counting every sample pushed so far.
    void push(int n)
    {
        // The lock is held until the block is announced, so a reader that takes it finds the
        // channels equally long.
        dev->lock_ai();
        for (size_t ch = 0; ch < dev->count_ai(); ++ch) {
            std::vector<double> block(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                block[size_t(i)] = sample ? sample(int(ch), pushed + i) : 0.0;
            dev->ai(ch)->set_data(block.begin(), block.end());
        }
        // Advanced only after the channel loop, so the channels share the same indices: after
        // push(10), push(5) asks for samples 10 to 14.
        pushed += n;
        dev->emit_received_data();
        dev->unlock_ai();
    }

    std::unique_ptr<kvr::device> dev;
    // When empty, push() delivers zeros.
    std::function<double(int, qint64)> sample;
    qint64 pushed = 0;
    bool running = true;
};
