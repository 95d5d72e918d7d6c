#pragma once
// A server on 127.0.0.1 for the fuzz targets of a client's server answers:
// it answers the requests, in the order they come, with the answers of one
// input, one request per connection.
//
// An input holds the answers separated by lines "%%". An answer that begins
// with three digits and a line feed has that HTTP status and the rest as its
// body; an answer that begins with "HTTP/1.1 " goes out as it stands, with
// its own headers; any other answer is a 200 with the answer as body. Once
// the answers run out every request gets a 200 with an empty body. Made
// answers go out as well-formed HTTP responses of type "application/json"
// with their length.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <cctype>
#include <memory>

namespace kvrd_fuzz {

class answer_peer
{
public:
    answer_peer()
    {
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                serve(socket);
        });
    }

    bool listen() { return server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return server.serverPort(); }

    // The answers of `input`, the first of them next.
    void setInput(const QByteArray& input)
    {
        answers.clear();
        next = 0;
        if (input.isEmpty())
            return;
        answers.append(QByteArray());
        bool first = true;
        for (const QByteArray& line : input.split('\n')) {
            if (line == "%%") {
                answers.append(QByteArray());
                first = true;
                continue;
            }
            if (!first)
                answers.last() += '\n';
            answers.last() += line;
            first = false;
        }
    }

private:
    QByteArray response()
    {
        const QByteArray answer = next < answers.size() ? answers.at(next++) : QByteArray();
        if (answer.startsWith("HTTP/1.1 "))
            return answer;
        int status = 200;
        QByteArray body = answer;
        if (answer.size() >= 4 && answer.at(3) == '\n' && std::isdigit(uchar(answer.at(0))) &&
            std::isdigit(uchar(answer.at(1))) && std::isdigit(uchar(answer.at(2)))) {
            status = answer.left(3).toInt();
            body = answer.mid(4);
        }
        if (status < 100)
            status = 200;
        return QByteArray("HTTP/1.1 ") + QByteArray::number(status) + " Answer\r\n" +
               "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    // Answers the first complete request (head and Content-Length body) of
    // the connection, then closes it.
    void serve(QTcpSocket* socket)
    {
        auto held = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, held, answered] {
            if (*answered) {
                socket->readAll();
                return;
            }
            *held += socket->readAll();
            const qsizetype end = held->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            qint64 length = 0;
            for (const QByteArray& line : held->left(end).split('\n')) {
                const QByteArray trimmed = line.trimmed();
                if (trimmed.toLower().startsWith("content-length:"))
                    length = trimmed.mid(15).trimmed().toLongLong();
            }
            if (held->size() < end + 4 + length)
                return;
            *answered = true;
            held->clear();
            socket->write(response());
            socket->disconnectFromHost();
        });
    }

    QTcpServer server;
    QList<QByteArray> answers;
    qsizetype next = 0;
};

} // namespace kvrd_fuzz
