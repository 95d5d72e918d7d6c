#pragma once

#include "data_model_node.h"
#include "kvr_core_global.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>

namespace kvr {

class analog_data;

// The model-side face of one acquisition driver: root of the tree of the
// driver's input channels, owner of the recursive input lock that guards that
// tree while samples flow. Every request to the driver is a signal of the
// device, which the driver connects to its slots; requests that need an answer
// carry references that the slot fills in before the signal returns, so they
// are emitted from the device's thread.
class KVR_CORE_EXPORT device : public data_model_node
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id CONSTANT)

public:
    explicit device(kvr::data_model_node* parent = nullptr);
    ~device() override;

    // Inputs in port order; they are child nodes owned by the device.
    analog_data* ai(size_t i) const;
    size_t count_ai() const;
    void add_ai(kvr::analog_data* input);
    void clear();

    void lock_ai(const QString& tag = QString()) const;
    void unlock_ai(const QString& tag = QString()) const;

    QString id() const;
    void set_id(const QString& id);

    double rate() const { return m_rate.load(std::memory_order_relaxed); }
    void set_rate(double rate);

    int status_() const { return m_status.load(std::memory_order_acquire); }

    bool is_running();
    QString device_type();
    void emit_received_data();
    void reset_cnt();
    int received_blocks() const { return m_received.load(std::memory_order_relaxed); }

    void set_gui_config(const QJsonDocument& config);
    QJsonDocument get_gui_config() const;

    QVariant get_parameter(int index);
    void set_parameter(int index, const QVariant& value);
    double data_block();

    bool is_checkable() const override { return false; }
    void save(QDomElement& element) override;
    void load(const QDomElement& element) override;
    QJsonObject settings() const override;
    bool set_parameter(const QString& name, const QVariant& value) override;

public slots:
    virtual void set_settings(const QJsonObject& values);
    void set_status(int code);
    void set_data_block(double seconds);

signals:
    void save_device(QDomElement& root_element);
    void load_device(QDomElement root_element);
    void start(QString id, double rate);
    void restart();
    void suspend(bool);
    void stop();
    void recieved_data(kvr::device* sender);
    void dev_rate_changed(kvr::device* sender);
    void rate_changed();
    QString get_type();
    void get_device_parameter(int idx, QVariant& value);
    void set_device_parameter(int idx, const QVariant& value);
    void get_settings(QJsonObject& settings);
    void set_settings_values(const QJsonObject& settings);
    void set_setting_value(const QString& name, const QVariant& value, bool& res);
    void get_device_data_block(double& value);
    void set_device_data_block(double& value);
    void data_block_changed();
    void started();
    void stopped();
    void status_changed();
    void lost_buffer();
    void get_is_running_value(bool& value);
    void send_response_request_call_function(bool _is_succsess_call_function);
    void send_response_apply_gui_static_config(bool _is_succsess_apply);
    void send_create_gui_static_config(int result);
    void send_create_gui_dynamic_config(QStringList prmtrs_name, QStringList prmtrs);
    void request_call_function(const QString& function);
    void request_gui_static_config();
    void request_gui_dynamic_config();
    void apply_gui_static_config(QJsonDocument json_doc);
    void apply_first_config(QStringList);
    void data_discontinuity();

private:
    QList<analog_data*> m_inputs;
    mutable QRecursiveMutex m_lock;
    QString m_id;
    std::atomic<double> m_rate{0.0};
    std::atomic<int> m_received{0};
    QJsonDocument m_gui_config;
    std::atomic<int> m_status{-1};
};

} // namespace kvr

Q_DECLARE_METATYPE(kvr::device*)
