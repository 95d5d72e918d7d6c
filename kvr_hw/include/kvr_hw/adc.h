#pragma once

#include "analog_input.h"
#include "kvr_hw_global.h"

#include <QDomElement>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>
#include <QUuid>
#include <QVariant>

#include <atomic>
#include <vector>

namespace kvr {
class device;
} // namespace kvr

namespace kvr::hw {

class analog_input;
class buffer;

// Base of every acquisition driver. The driver is a thread whose run()
// produces interleaved frames and hands them to set_ai_data(); the ring buffer
// cuts them into blocks, and every block is distributed to the inputs in port
// order under the device's input lock, followed by the device's
// recieved_data(). The device facade is the driver's face to the rest of the
// system: its requests are connected to the slots below.
//
// A subclass supplies start(), type() and run(), stops its own thread in its
// destructor with adc::stop() (before its own members go), and sets the
// channel count before set_ai(). Its start() starts the thread with
// start_thread(priority): QThread::start(Priority) is hidden by
// start(QString, double).
class KVR_HW_EXPORT adc : public QThread
{
    Q_OBJECT
    Q_PROPERTY(QJsonValue config READ config WRITE set_config NOTIFY config_changed)
    Q_PROPERTY(double data_block READ data_block WRITE set_data_block NOTIFY data_block_changed)
    Q_PROPERTY(QObjectList analog_inputs READ analog_inputs CONSTANT)
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString type READ type CONSTANT)

public:
    // Most inputs a driver takes from a stored model or a configuration.
    static constexpr int max_channels = 1024;

    adc(QObject* parent, bool synchronous);
    ~adc() override;

    QString id() const { return m_id; }
    kvr::device* kvr_device() const { return m_device; }
    QJsonValue config() const { return m_config; }
    analog_input* ai(int index) const;
    QObjectList analog_inputs() const;
    int channel_count() const { return m_channel_count.load(std::memory_order_relaxed); }
    // The device's identity: new for a new driver, saved as "uuid" and
    // restored by load(); null after loading an unreadable attribute.
    QUuid uuid() const;

    // Makes the device's inputs match the channel count (inputs are kept when
    // the count already agrees) and restarts the ring buffer.
    void set_ai();
    void clear_ai();
    // Hands count interleaved values (whole frames) to the ring buffer; the
    // driver thread calls it.
    void set_ai_data(double* data, int count);
    void emit_received_data();

    double data_block() const;

    virtual double rate() const;
    virtual void set_config(const QJsonValue& config);
    virtual bool is_support_dac() const { return false; }
    virtual analog_input* create_ai(int index);
    virtual QJsonObject get_rate_setting_object() const;
    virtual void set_rate(double rate);
    virtual void apply_config();

public slots:
    virtual bool start(QString id, double rate) = 0;
    virtual bool stop();
    virtual void restart();
    void suspend(bool value);
    virtual void get_parameter(int idx, QVariant& value);
    virtual void set_parameter(int idx, const QVariant& value);
    virtual QString type() const = 0;
    void set_data_block(double value);
    virtual void get_settings(QJsonObject& settings) const;
    virtual void set_setting_value(const QString& name, const QVariant& value, bool& handled);
    virtual void set_settings(const QJsonObject& settings);

signals:
    void error(QString title, QString message);
    void channels_changed();
    void remove_channel(int idx);
    void rate_changed();
    void begin_reset();
    void end_reset();
    void set_channels_sensitivity(double);
    void name_changed();
    void config_changed();
    void lost_buffer();
    void data_block_changed();
    void send_response_request_call_function(bool _is_succsess_call_function);
    void send_response_apply_gui_config(bool _is_succsess_apply);
    void send_gui_config(bool _is_read_timeout);

protected:
    // The run loop's condition and the pause flag, read by the driver thread.
    bool is_running_flag() const { return m_running.load(std::memory_order_acquire); }
    void set_running_flag(bool value) { m_running.store(value, std::memory_order_release); }
    bool is_suspended() const { return m_suspended.load(std::memory_order_relaxed); }
    void set_id(const QString& id) { m_id = id; }
    // Clamped to [0, max_channels]; an out-of-range request is logged.
    void set_channel_count(qint64 count);
    void set_default_iepe(bool capable) { m_default_iepe = capable; }
    void set_default_coupling(bool capable) { m_default_coupling = capable; }
    double buffer_length() const { return m_buffer_length; }
    buffer* ring_buffer() const { return m_buffer; }
    QJsonDocument& gui_config() { return m_gui_config; }
    // Also makes the join in stop() visible to the thread sanitizer, ordered
    // after every finished() handler connected before the start.
    void start_thread(QThread::Priority priority);

protected slots:
    virtual void ai_iepe_changed() {}
    virtual void ai_coupling_changed() {}
    virtual void save(QDomElement& root_element);
    virtual void load(const QDomElement& root_element);

private slots:
    void pop_data(qreal* data, int size);
    void get_device_data_block(qreal& value);
    void set_device_data_block(qreal& value);
    void is_running(bool& value);
    virtual void get_gui_static_config() {}
    virtual void get_gui_dynamic_config() {}
    virtual void apply_new_gui_static_config(QJsonDocument) {}
    virtual void apply_new_first_config(QList<QString>) {}
    virtual void call_function(const QString&) {}

private:
    void announce_join();

    kvr::device* m_device = nullptr;
    QString m_id;
    std::atomic<int> m_channel_count{0};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_suspended{false};
    QJsonDocument m_gui_config;
    QJsonValue m_config;
    QUuid m_uuid;
    buffer* m_buffer = nullptr;
    double m_buffer_length = 10.0;
    bool m_default_iepe = false;
    bool m_default_coupling = false;
    QMetaObject::Connection m_join_release;
    // The inputs' columns of the block being delivered, converted in one
    // pass over the frames, and the parameters they were converted with.
    std::vector<std::vector<double>> m_columns;
    std::vector<analog_input*> m_column_inputs;
    std::vector<analog_input::conversion> m_column_parameters;
};

} // namespace kvr::hw

Q_DECLARE_METATYPE(kvr::hw::adc*)
