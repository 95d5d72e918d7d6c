#pragma once

#include "kvr_adc_sim/fault.h"
#include "kvr_adc_sim/log_entry.h"
#include "kvr_adc_sim/unit_config.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>

class QTcpServer;
class QTcpSocket;

namespace kvr::adc_sim {

class sim_engine;

// One simulated unit in the simulator's thread: its listening socket, one client
// connection at a time (a new one replaces the old), its register file, faults,
// request log and data stream.
class sim_unit : public QObject
{
    Q_OBJECT

public:
    sim_unit(sim_engine& engine, int index, const unit_config& config, QObject* parent = nullptr);
    ~sim_unit() override;

    bool listen();
    void reconfigure(const unit_config& config);
    void disconnect_client();

    const unit_config& config() const { return m_config; }
    quint32 address() const { return m_address; }
    quint16 port() const { return m_port; }
    quint8 state() const { return m_state; }
    quint8 sync_mode() const { return m_sync; }
    bool frozen() const { return m_frozen; }
    quint64 packets_sent() const { return m_packets_sent; }
    quint64 next_packet() const { return m_next_packet; }

    void arm(const fault& f) { m_faults.append(f); }
    void clear_faults() { m_faults.clear(); }
    void drop_packets(int count) { m_drop += count; }
    void set_frozen(bool frozen);
    QList<log_entry> log() const { return m_log; }
    void clear_log() { m_log.clear(); }
    QByteArray register_value(quint16 reg) const;
    void set_register(quint16 reg, const QByteArray& value) { m_registers[reg] = value; }

    // Streaming, driven by the engine's tick. A single unit or a master streams
    // by its own clock; a slave follows its master's packet number.
    void stream_own(qint64 now_ns);
    void follow(const sim_unit& master);
    void unsync() { m_synced = false; }

private:
    void on_connection();
    void read_client();
    bool handle_request(quint8 type, const QByteArray& body);
    bool apply_write(quint16 reg, const QByteArray& data);
    QByteArray read_register(quint16 reg, bool* ok) const;
    void answer(quint16 tag, bool write, quint16 reg, bool ok, const QByteArray& data);
    void set_state(quint8 state);
    void report_state();
    void commit();
    void reset_registers();
    void send_packet(quint64 number);
    fault* match_fault(quint16 reg, bool write);
    void answer_status(quint16 tag, bool write, quint16 reg, quint8 status, const QByteArray& data);
    void carry_out_late(quint16 tag, bool write, quint16 reg, const QByteArray& data);

    sim_engine& m_engine;
    int m_index = 0;
    unit_config m_config;
    quint32 m_address = 0;
    quint16 m_port = 0;
    QTcpServer* m_server = nullptr;
    QTcpSocket* m_client = nullptr;
    QByteArray m_rx;
    QMap<quint16, QByteArray> m_registers;
    QList<fault> m_faults;
    QList<log_entry> m_log;
    int m_requests = 0;
    bool m_frozen = false;

    quint8 m_state = 4;
    quint8 m_sync = 2;
    quint32 m_start_field = 0;
    qint64 m_start_ns = 0;
    quint64 m_next_packet = 0;
    quint64 m_packets_sent = 0;
    int m_drop = 0;
    bool m_synced = false;
};

} // namespace kvr::adc_sim
