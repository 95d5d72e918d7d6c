/*
 * Follows the requests of one connection through peeked bytes: they collect in head up to the
 * blank line, parseHead sets bodyLeft from the headers, and the body is counted down before the
 * next head starts. readyRead passes feed only bytes it has not had yet, relying on the count that
 * afterServer takes. When feed returns false, refuse answers and closes.
 */
#include "request_size_guard.h"

#include <QList>
#include <QTcpSocket>

namespace kvrd::engine::io::http {

request_size_guard::request_size_guard(QTcpSocket* socket, qint64 cap)
    : QObject(socket), socket(socket), cap(cap)
{
    connect(socket, &QTcpSocket::readyRead, this, &request_size_guard::readyRead);
    connect(socket, &QTcpSocket::bytesWritten, this, &request_size_guard::responded);
}

void request_size_guard::follow()
{
    connect(socket, &QTcpSocket::readyRead, this, &request_size_guard::afterServer);
}

void request_size_guard::readyRead()
{
    if (refused) {
        socket->readAll();
        return;
    }
    const qint64 buffered = socket->bytesAvailable();
    // With 100 bytes left unread earlier and 150 buffered now, only the last 50 are fed.
    const QByteArray fresh = socket->peek(buffered).mid(qMin(unread, buffered));
    unread = buffered;
    if (!feed(fresh))
        refuse();
}

void request_size_guard::afterServer()
{
    unread = socket->bytesAvailable();
}

void request_size_guard::responded()
{
    // An answer ends a request whose length was not announced.
    if (inBody && bodyLeft < 0) {
        inBody = false;
        head.clear();
        requestBytes = 0;
    }
}

bool request_size_guard::feed(QByteArray data)
{
    while (!data.isEmpty()) {
        if (!inBody) {
            const qsizetype before = head.size();
            head.append(data);
            const qsizetype end = head.indexOf("\r\n\r\n");
            if (end < 0) {
                // Blank lines before a request line are skipped by HTTP parsers.
                if (head.size() > headAllowance)
                    return false;
                return true;
            }
            const qsizetype headSize = end + 4;
            // Only part of data may belong to this head: with 10 bytes held before and a head of
            // 30, the first 20 are cut off and the rest is body or the next request.
            data = data.mid(headSize - before);
            head.truncate(headSize);
            if (headSize > headAllowance || !parseHead())
                return false;
            inBody = true;
            requestBytes = headSize;
            head.clear();
            if (bodyLeft == 0)
                inBody = false;
            continue;
        }
        // The end of a chunked body is not searched for, so everything that arrives counts. The
        // head is included: one of 200 bytes leaves cap + 65336 for the rest.
        if (bodyLeft < 0) {
            requestBytes += data.size();
            return requestBytes <= cap + headAllowance;
        }
        const qint64 taken = qMin<qint64>(bodyLeft, data.size());
        bodyLeft -= taken;
        data = data.mid(taken);
        if (bodyLeft == 0)
            inBody = false;
    }
    return true;
}

bool request_size_guard::parseHead()
{
    bodyLeft = 0;
    const QList<QByteArray> lines = head.split('\n');
    // Starts at 1 to skip the request line, whose target may contain a colon.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Takes precedence over an accepted Content-Length, whichever of the two comes first.
        if (name == "transfer-encoding") {
            bodyLeft = -1;
            return true;
        }
        if (name == "content-length") {
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            if (!ok || length < 0 || length > cap)
                return false;
            bodyLeft = length;
        }
    }
    return true;
}

void request_size_guard::refuse()
{
    refused = true;
    // Emptying the buffer keeps these bytes from the server's slot, which runs next.
    socket->readAll();
    socket->write(QByteArrayLiteral("HTTP/1.1 413 Payload Too Large\r\n"
                                    "Content-Type: application/json\r\n"
                                    "Content-Length: 0\r\n"
                                    "Connection: close\r\n\r\n"));
    // Qt closes only after the pending bytes are written, so the 413 still goes out.
    socket->disconnectFromHost();
}

} // namespace kvrd::engine::io::http
