#pragma once

#include <QList>
#include <QPointer>
#include <QTcpServer>

namespace kvrd::engine::io::http {

class request_size_guard;

// The listener of the script HTTP server: every accepted connection gets its
// request_size_guard before the HTTP server sees the socket.
class capped_tcp_server : public QTcpServer
{
    Q_OBJECT

public:
    capped_tcp_server(qint64 cap, QObject* parent);

    // Call once the HTTP server is bound: each new connection's guard then
    // also follows the server's reads.
    void followServer();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void attachFollowers();

    const qint64 cap;
    QList<QPointer<request_size_guard>> waiting;
};

} // namespace kvrd::engine::io::http
