#pragma once

#include <QByteArray>
#include <QObject>

class QTcpSocket;

namespace kvrd::engine::io::http {

// Watches the bytes of one HTTP connection ahead of the server that reads
// them and ends the connection with 413 when a request would exceed the body
// cap: a Content-Length over the cap, a head over headAllowance, or more than
// cap + headAllowance bytes of one request (chunked bodies, whose length is
// not announced). It reads nothing itself (peek), except that it drops what
// arrives after a refusal. Its readyRead slot runs before the server's and
// follow() connects a second one after it, which notes what the server left
// unread: the bytes beyond that are the new ones.
class request_size_guard : public QObject
{
    Q_OBJECT

public:
    request_size_guard(QTcpSocket* socket, qint64 cap);

    static constexpr qint64 headAllowance = 64 * 1024;

    // Connects the slot that runs after the server's own readyRead slot.
    void follow();

private:
    void readyRead();
    void afterServer();
    void responded();
    // Consumes the new bytes; false when the request is too large.
    bool feed(QByteArray data);
    bool parseHead();
    void refuse();

    QTcpSocket* socket;
    const qint64 cap;
    QByteArray head;
    bool inBody = false;
    // Body bytes still due for a Content-Length request; -1 when the length is
    // not announced (chunked): the request then ends with the server's answer.
    qint64 bodyLeft = 0;
    qint64 requestBytes = 0;
    bool refused = false;
    // Bytes that were buffered, and so already fed, when the server's slot ended.
    qint64 unread = 0;
};

} // namespace kvrd::engine::io::http
