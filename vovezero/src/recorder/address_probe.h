#pragma once

// Whether a host answers on a TCP port: one connection attempt, given up
// after a time limit, told in the user's words. The recorder controller asks
// it why a stream device's service cannot be reached, since the driver only
// reports that its request failed. The connection is closed as soon as it is
// made; nothing is sent.
//
// Threads: GUI thread only. A new check replaces a running one; destroying
// the object aborts its attempt without a signal.

#include <QObject>
#include <QString>
#include <QTimer>

class QTcpSocket;

class AddressProbe : public QObject
{
    Q_OBJECT

public:
    explicit AddressProbe(QObject* parent = nullptr);
    ~AddressProbe() override;

    void check(const QString& host, quint16 port, int timeoutMs);
    bool running() const { return m_running; }

signals:
    // `reachable`: the port accepted the connection; otherwise `reason` says
    // why not ("в соединении отказано", "узел «…» не найден", ...).
    void finished(bool reachable, const QString& reason);

private:
    void finish(bool reachable, const QString& reason);

    QTcpSocket* m_socket = nullptr;
    QTimer m_timer;
    QString m_host;
    int m_timeoutMs = 0;
    bool m_running = false;
};
