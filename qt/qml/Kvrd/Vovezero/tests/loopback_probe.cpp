/*
 * Listens from construction on and tallies incoming connections, closing each one at once. The
 * count only grows, so a test can compare it before and after an action.
 */
#include "loopback_probe.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QtQml/qqml.h>

namespace {

void registerLoopbackProbe()
{
    qmlRegisterType<LoopbackProbe>("Kvrd.Vovezero.Testing", 1, 0, "LoopbackProbe");
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(registerLoopbackProbe)

LoopbackProbe::LoopbackProbe(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackProbe::acceptPending);
    m_server.listen(QHostAddress::LocalHost, 0);
}

bool LoopbackProbe::listening() const
{
    return m_server.isListening();
}

int LoopbackProbe::port() const
{
    return m_server.isListening() ? m_server.serverPort() : 0;
}

int LoopbackProbe::connections() const
{
    return m_connections;
}

// Counts and drops every waiting connection; a client sees the peer close.
void LoopbackProbe::acceptPending()
{
    // Drains the queue, so three waiting connections raise the count by three but emit one signal.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        ++m_connections;
        socket->close();
        // The server owns its sockets and would otherwise keep them until it is destroyed.
        socket->deleteLater();
    }
    emit connectionsChanged();
}
