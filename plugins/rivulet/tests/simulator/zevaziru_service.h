#pragma once

#include "zevaziru_reply.h"
#include "zevaziru_request.h"
#include "zevaziru_slot_server.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QQueue>
#include <QTcpServer>

#include <vector>

class QTcpSocket;

// A zevaziru service in one object: a minimal HTTP/1.1 responder for
// "/zevaziruConfig" and "/slotState" and one data server per slot, all on
// 127.0.0.1. Each request is answered by the next scripted reply queued for its
// path, else by the path's default reply (the service's own document unless
// set otherwise), and recorded. Everything but requests() runs on the thread
// the service lives on (Zevaziru_simulator's).
class Zevaziru_service : public QObject
{
    Q_OBJECT

public:
    explicit Zevaziru_service(QObject* parent = nullptr);
    ~Zevaziru_service() override;

    // 0 takes an ephemeral port; the port listened on, 0 when it failed.
    quint16 listen(quint16 port);
    quint16 http_port() const { return m_http.serverPort(); }

    // A new slot; its data port (0: ephemeral) or -1 when it cannot listen.
    int add_slot(int channels, Zevaziru_slot_server::Signal signal, quint16 port = 0);
    Zevaziru_slot_server* slot(int index) const { return m_slots.at(size_t(index)); }
    int slot_count() const { return int(m_slots.size()); }

    double rate() const { return m_rate; }
    void set_rate(double rate);
    void set_status(const QString& status) { m_status = status; }
    // The slot's "channels" array in the configuration; by default one
    // {"name": "s<slot>c<k>"} per channel.
    void set_channel_objects(int slot, const QJsonArray& channels);
    // The slot's "dataPort" in the configuration: another port, or none (-1);
    // clear_data_port() returns to the slot server's own.
    void set_data_port(int slot, int port) { m_data_ports.insert(slot, port); }
    void clear_data_port(int slot) { m_data_ports.remove(slot); }
    // The slot-state document's "channels"; by default one IEPE_OK, online
    // state per channel with "sn" 1000 + k and "adcPort" k.
    void set_slot_states(const QJsonArray& states)
    {
        m_states = states;
        m_states_set = true;
    }

    QJsonObject config_document() const;
    QJsonObject slot_state_document() const;

    void queue_reply(const QByteArray& path, const Zevaziru_reply& reply) { m_queued[path].enqueue(reply); }
    void set_default_reply(const QByteArray& path, const Zevaziru_reply& reply) { m_default[path] = reply; }

    // Thread-safe.
    QList<Zevaziru_request> requests() const;
    int request_count(const QByteArray& path) const;

private:
    void accept();
    void read(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Zevaziru_request& request);
    void send(QTcpSocket* socket, const Zevaziru_reply& reply, const QByteArray& path);

    QTcpServer m_http{this};
    std::vector<Zevaziru_slot_server*> m_slots;
    QHash<int, QJsonArray> m_channel_objects;
    QHash<int, int> m_data_ports;
    QJsonArray m_states;
    bool m_states_set = false;
    double m_rate = 1000;
    QString m_status = QStringLiteral("RUNNING");
    QHash<QByteArray, QQueue<Zevaziru_reply>> m_queued;
    QHash<QByteArray, Zevaziru_reply> m_default;
    QHash<QTcpSocket*, QByteArray> m_received;
    mutable QMutex m_mutex;
    QList<Zevaziru_request> m_requests;
};
