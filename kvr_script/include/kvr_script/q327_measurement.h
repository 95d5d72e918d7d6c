#pragma once

#include "kvr_script_global.h"

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>

#include <QElapsedTimer>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>

class QJSEngine;

namespace kvr::scr::detail {

class project_device;
class project_devices;
class q327_measurement_lease;
struct q327_capture;
struct q327_verdict;
enum class q327_state : unsigned char;

// One supervised impact measurement on a pressure-test controller: commands
// the pressure, waits for it to settle, records the ADC channels around a
// single valve punch and turns the recording into a result document, or ends
// with a coded failure report at the first fault. Lives in the engine's
// thread; the recording is taken in the acquisition thread.
class KVR_SCRIPT_EXPORT q327_measurement : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString state READ state NOTIFY state_changed)
    Q_PROPERTY(bool running READ running NOTIFY state_changed)
    Q_PROPERTY(QString error READ error NOTIFY state_changed)
    Q_PROPERTY(QJsonObject result READ result NOTIFY state_changed)
    Q_PROPERTY(int configuration_version READ configuration_version CONSTANT)

public:
    ~q327_measurement() override;

    // The checked construction from a script's options; null with a message.
    static q327_measurement* create(project_devices* devices, QJSEngine* engine, const QJSValue& options,
                                    QObject* parent, QString& error);

    // The log line of a failure: message, code, phase and the stop outcome.
    static QString failure_text(const QString& message, const QJsonObject& report);

    QString state() const;
    bool running() const { return m_running; }
    QString error() const { return m_error; }
    QJsonObject result() const { return m_result; }
    int configuration_version() const { return 4; }

    // A failure with signals while running, nothing otherwise.
    void interrupt(const QString& code, const QString& message);

    // Samples per channel the recording may hold.
    std::uint64_t capacity() const { return m_capacity; }
    std::uint64_t pre_samples() const { return m_pre_samples; }
    double duration() const { return m_duration; }
    double commanded_pressure() const { return m_pressure; }

signals:
    void state_changed();
    void finished(QJsonObject result);
    void failed(QString error);

public slots:
    bool start();
    void cancel();

private:
    explicit q327_measurement(QObject* parent);

    void fail(const QString& code, const QString& message, bool signal);
    void transition(q327_state state);
    void release();
    void prepare_recording();
    void tick();
    // The work of each supervised state after the status checks passed.
    void tick_stabilizing(const q327_verdict& verdict);
    void tick_preparing_recording(std::uint64_t length);
    void tick_capturing(const q327_verdict& verdict);
    void process_result();
    void go_processing();
    void disconnect_data();
    void finish_capture_by_scenario(const QString& reason);
    QJsonObject build_result() const;

    QPointer<project_devices> m_devices;
    QPointer<project_device> m_proxy;
    QPointer<kvr::device> m_adc;
    QPointer<kvr::device> m_controller;
    QPointer<q327_measurement_lease> m_lease;
    QList<QPointer<kvr::analog_data>> m_channels;
    std::shared_ptr<q327_capture> m_capture;
    QMetaObject::Connection m_block_connection;
    QMetaObject::Connection m_gap_connection;
    QList<QMetaObject::Connection> m_watch_connections;
    // Children of the measurement, so that an owner watching its children's
    // timer events sees them.
    QTimer m_tick{this};
    QTimer m_retry{this};
    QElapsedTimer m_state_timer, m_fresh_timer, m_stability_timer, m_total_timer;

    q327_state m_state{}; // idle
    QString m_error;
    QString m_device_id;
    QJsonObject m_result;

    bool m_running = false;
    bool m_started = false;
    bool m_pressure_commanded = false;
    bool m_first_stamp_seen = false;
    bool m_acknowledged = false;
    bool m_hit_confirmed = false;
    bool m_stop_after_capture = false;

    unsigned int m_punch_id = 0;
    double m_pressure = 0.0;
    double m_duration = 0.0;
    double m_rate = 0.0;
    double m_error_revision = 0.0;
    double m_first_stamp = 0.0;
    double m_tolerance = 0.015;
    int m_pulse_ms = 0;
    int m_pressure_timeout_ms = 30000;
    int m_data_timeout_ms = 5000;
    int m_ack_timeout_ms = 3000;
    int m_hit_timeout_ms = 0;
    int m_stabilization_ms = 100;
    bool m_pre_record = false;
    bool m_auto_capture = false;
    std::uint64_t m_pre_samples = 0;
    std::uint64_t m_duration_samples = 0;
    std::uint64_t m_capacity = 0;

    // Processing, one channel at a time in steps.
    int m_proc_channel = 0;
    std::uint64_t m_proc_done = 0;
    QJsonArray m_proc_samples;
    double m_proc_min = 0.0, m_proc_max = 0.0;
    long double m_proc_mean = 0.0L, m_proc_sum = 0.0L;
    double m_proc_scale = 0.0;
    QJsonArray m_channel_results;
};

} // namespace kvr::scr::detail
