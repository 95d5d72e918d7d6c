/*
 * Makes one TCP connection attempt at a time and reports its outcome once. Connection, socket
 * error and timer all end in finish(), where the first to arrive wins and the rest find the probe
 * no longer running. The socket is reused, so its signals are blocked around each abort.
 */
#include "recorder/address_probe.h"

#include <QTcpSocket>

AddressProbe::AddressProbe(QObject* parent) : QObject(parent), m_socket(new QTcpSocket(this))
{
    m_timer.setSingleShot(true);
    // Whole seconds by integer division: a limit of 1500 ms is reported as 1.
    connect(&m_timer, &QTimer::timeout, this,
            [this] { finish(false, tr("узел %1 не ответил за %2 с").arg(m_host).arg(m_timeoutMs / 1000)); });
    connect(m_socket, &QTcpSocket::connected, this, [this] { finish(true, QString()); });
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            finish(false, tr("в соединении отказано: по этому адресу служба не запущена"));
            break;
        case QAbstractSocket::HostNotFoundError:
            finish(false, tr("узел «%1» не найден").arg(m_host));
            break;
        case QAbstractSocket::SocketTimeoutError:
            finish(false, tr("узел %1 не ответил за %2 с").arg(m_host).arg(m_timeoutMs / 1000));
            break;
        case QAbstractSocket::NetworkError:
            finish(false, tr("сеть недоступна (%1)").arg(m_socket->errorString()));
            break;
        default:
            finish(false, m_socket->errorString());
            break;
        }
    });
}

AddressProbe::~AddressProbe()
{
    // Aborting could otherwise call the handlers while the object is being destroyed.
    m_socket->blockSignals(true);
    m_socket->abort();
}

void AddressProbe::check(const QString& host, quint16 port, int timeoutMs)
{
    // The abandoned attempt must not report anything; only the new check may.
    m_socket->blockSignals(true);
    m_socket->abort();
    m_socket->blockSignals(false);
    // Stored before connecting, because the handlers put the host and the limit into their
    // messages.
    m_host = host;
    m_timeoutMs = timeoutMs;
    m_running = true;
    m_timer.start(timeoutMs);
    m_socket->connectToHost(host, port);
}

void AddressProbe::finish(bool reachable, const QString& reason)
{
    if (!m_running)
        return;
    m_running = false;
    m_timer.stop();
    m_socket->blockSignals(true);
    m_socket->abort();
    m_socket->blockSignals(false);
    // Emitted last, with the state already reset, so a listener may start another check from its
    // slot.
    emit finished(reachable, reason);
}
