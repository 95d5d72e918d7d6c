#pragma once

#include "kvr_adc_sim/fault.h"
#include "kvr_adc_sim/log_entry.h"
#include "kvr_adc_sim/unit_config.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QThread;

namespace kvr::adc_sim {

class sim_engine;

// Simulated cluster units for tests: each unit listens on its own loopback
// address and speaks the unit protocol of kvr_adc (register file, state reports,
// data packets); one discovery answerer listens on 127.0.0.1. Everything runs on
// the simulator's own thread; every call here blocks until that thread has
// carried it out, so calls come from any other thread, never from its own.
// A slave (started with sync mode 0) streams only while a master of the same
// simulator runs, with the master's packet numbers.
class adc_simulator : public QObject
{
    Q_OBJECT

public:
    explicit adc_simulator(QObject* parent = nullptr);
    ~adc_simulator() override;

    // Starts the thread and the units; false (and stopped) when an address is not
    // loopback (for a unit without any_address) or a bind fails. discovery_port 0 takes an ephemeral port.
    bool start(const QList<unit_config>& units, quint16 discovery_port = 0);
    void stop();
    bool running() const { return m_engine != nullptr; }

    quint16 discovery_port() const;
    // "127.0.0.1:port", the value for KVR_ADC_DISCOVERY.
    QString discovery_endpoint() const;
    int unit_count() const;
    QString unit_address(int unit) const;
    quint16 unit_port(int unit) const;
    quint8 unit_state(int unit) const;
    quint64 packets_sent(int unit) const;

    void arm(int unit, const fault& f);
    void clear_faults(int unit);
    // The next count data packets are not sent (their numbers are used up).
    void drop_packets(int unit, int count);
    // A frozen unit reads, answers and sends nothing until thawed.
    void set_frozen(int unit, bool frozen);
    // Restarts the unit with another configuration on its present address and port.
    void reconfigure(int unit, const unit_config& config);
    void disconnect_unit(int unit);

    QList<log_entry> request_log(int unit) const;
    void clear_log(int unit);
    QByteArray register_value(int unit, quint16 reg) const;
    void set_register(int unit, quint16 reg, const QByteArray& value);

private:
    void call(const std::function<void(sim_engine&)>& f) const;

    QThread* m_thread = nullptr;
    sim_engine* m_engine = nullptr;
};

} // namespace kvr::adc_sim
