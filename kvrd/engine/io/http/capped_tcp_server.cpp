#include "capped_tcp_server.h"

#include "request_size_guard.h"

#include <QTcpSocket>

namespace kvrd::engine::io::http {

capped_tcp_server::capped_tcp_server(qint64 cap, QObject* parent) : QTcpServer(parent), cap(cap) {}

void capped_tcp_server::incomingConnection(qintptr descriptor)
{
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    waiting.append(new request_size_guard(socket, cap));
    addPendingConnection(socket);
}

void capped_tcp_server::followServer()
{
    // Connected after the HTTP server's own slot: it runs once the server has
    // taken the new sockets and connected to them.
    connect(this, &QTcpServer::newConnection, this, &capped_tcp_server::attachFollowers);
}

void capped_tcp_server::attachFollowers()
{
    for (const QPointer<request_size_guard>& guard : std::as_const(waiting)) {
        if (guard)
            guard->follow();
    }
    waiting.clear();
}

} // namespace kvrd::engine::io::http
