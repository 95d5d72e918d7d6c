/*
 * Plays the HTTP side of a zevaziru service for the tests and owns the slot servers that play its
 * data ports. Bytes of a connection are collected in read() until a request head is complete; the
 * request is recorded, answer() picks the reply and send() writes it. Replies can be scripted per
 * path, and otherwise the JSON documents are built from the current slots and settings. The
 * request record is guarded by m_mutex.
 */
#include "zevaziru_service.h"

#include <QJsonDocument>
#include <QMutexLocker>
#include <QTcpSocket>
#include <QTimer>

namespace {

constexpr qsizetype max_head_bytes = 64 * 1024;

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// The request line and the headers up to the blank line.
Zevaziru_request parse_head(const QByteArray& head)
{
    Zevaziru_request r;
    const QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Splitting at the line feed leaves the carriage return on the line; a bare line feed is
        // accepted as well.
        const QByteArray line = lines.at(i).endsWith('\r') ? lines.at(i).chopped(1) : lines.at(i);
        if (i == 0) {
            r.line = line;
            const QList<QByteArray> words = line.split(' ');
            // value() gives an empty array for a missing word, so a malformed request line is
            // still recorded. "GET /slotState?slot=1 HTTP/1.1" gives the path "/slotState" and the
            // query "slot=1".
            r.method = words.value(0);
            const QByteArray target = words.value(1);
            const qsizetype q = target.indexOf('?');
            r.path = q < 0 ? target : target.left(q);
            r.query = q < 0 ? QByteArray() : target.mid(q + 1);
            continue;
        }
        // Split at the first colon, so "Host: localhost:80" keeps "localhost:80" as its value.
        // Lines without a name, such as an empty one, are skipped.
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            r.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return r;
}

} // namespace

Zevaziru_service::Zevaziru_service(QObject* parent) : QObject(parent)
{
    connect(&m_http, &QTcpServer::newConnection, this, &Zevaziru_service::accept);
}

Zevaziru_service::~Zevaziru_service()
{
    // The HTTP sockets go before the record of their bytes does.
    for (QTcpSocket* socket : m_http.findChildren<QTcpSocket*>()) {
        // With its connections to this object cut, deleting the socket runs neither read() nor the
        // destroyed handler.
        socket->disconnect(this);
        delete socket;
    }
    for (Zevaziru_slot_server* s : m_slots)
        delete s;
}

quint16 Zevaziru_service::listen(quint16 port)
{
    // Port 0 lets the system choose, so the actual port is returned; 0 means that listening
    // failed.
    return m_http.listen(QHostAddress::LocalHost, port) ? m_http.serverPort() : 0;
}

// Returns the port listened on, or -1. A server is added to m_slots only once it listens, so a
// failure leaves no gap in the slot numbers, which are the positions in that list.
int Zevaziru_service::add_slot(int channels, Zevaziru_slot_server::Signal signal, quint16 port)
{
    auto* s = new Zevaziru_slot_server(channels, signal, this);
    s->set_rate(m_rate);
    const quint16 listened = s->listen(port);
    if (!listened) {
        delete s;
        return -1;
    }
    m_slots.push_back(s);
    return listened;
}

void Zevaziru_service::set_rate(double rate)
{
    // Remembered as well as passed on, so slots added later start with the same rate.
    m_rate = rate;
    for (Zevaziru_slot_server* s : m_slots)
        s->set_rate(rate);
}

void Zevaziru_service::set_channel_objects(int slot, const QJsonArray& channels)
{
    m_channel_objects.insert(slot, channels);
}

QJsonObject Zevaziru_service::config_document() const
{
    QJsonArray slot_list;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        QJsonArray channels = m_channel_objects.value(int(i));
        // Asks whether channels were set, not whether there are any: an array set empty stays
        // empty. Generated names look like "s0c1" for slot 0, channel 1.
        if (!m_channel_objects.contains(int(i)))
            for (int k = 0; k < m_slots[i]->channels(); ++k)
                channels.append(
                    QJsonObject{{QStringLiteral("name"), QStringLiteral("s%1c%2").arg(i).arg(k)}});
        QJsonObject slot{{QStringLiteral("channels"), channels}};
        // A port set for the slot replaces the real one in the document, and a negative one leaves
        // the key out, which makes the driver use its default port.
        const int port = m_data_ports.value(int(i), int(m_slots[i]->port()));
        if (port >= 0)
            slot.insert(QStringLiteral("dataPort"), port);
        slot_list.append(slot);
    }
    QJsonObject doc{{QStringLiteral("rate"), m_rate}, {QStringLiteral("slots"), slot_list}};
    if (!m_status.isNull())
        doc.insert(QStringLiteral("status"), m_status);
    return doc;
}

QJsonObject Zevaziru_service::slot_state_document() const
{
    // A separate flag, so that an empty list of states can be served too.
    if (m_states_set)
        return QJsonObject{{QStringLiteral("channels"), m_states}};
    QJsonArray states;
    // The generated states describe the first slot, whichever slot the request names; two channels
    // give sn 1000 and 1001.
    const int n = m_slots.empty() ? 0 : m_slots.front()->channels();
    for (int k = 0; k < n; ++k)
        states.append(QJsonObject{{QStringLiteral("sn"), 1000 + k},
                                  {QStringLiteral("adcPort"), k},
                                  {QStringLiteral("portState"), QStringLiteral("IEPE_OK")},
                                  {QStringLiteral("isOnline"), true}});
    return QJsonObject{{QStringLiteral("channels"), states}};
}

QList<Zevaziru_request> Zevaziru_service::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

int Zevaziru_service::request_count(const QByteArray& path) const
{
    QMutexLocker lock(&m_mutex);
    int n = 0;
    for (const Zevaziru_request& r : m_requests)
        n += r.path == path;
    return n;
}

void Zevaziru_service::accept()
{
    // One newConnection signal may stand for several waiting connections, so all of them are
    // taken.
    while (QTcpSocket* socket = m_http.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        // Deferred deletion keeps the socket and its buffer in place if the connection ends while
        // read() is still using them.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The buffer is keyed by the socket's address; without this removal, a later socket at the
        // same address would inherit leftover bytes.
        connect(socket, &QObject::destroyed, this, [this, socket] { m_received.remove(socket); });
    }
}

void Zevaziru_service::read(QTcpSocket* socket)
{
    // TCP keeps no message boundaries: a head may arrive in pieces or several at once, so the rest
    // after the last blank line stays for the next call.
    QByteArray& buffer = m_received[socket];
    buffer += socket->readAll();
    // Requests are GETs without a body; a client may keep the connection.
    for (qsizetype end = buffer.indexOf("\r\n\r\n"); end >= 0; end = buffer.indexOf("\r\n\r\n")) {
        const Zevaziru_request request = parse_head(buffer.left(end));
        buffer.remove(0, end + 4);
        {
            // Held for the append alone and released before the answer goes out.
            QMutexLocker lock(&m_mutex);
            m_requests.append(request);
        }
        answer(socket, request);
    }
    // Complete heads are gone by now, so this limits one unfinished head to 65536 bytes.
    if (buffer.size() > max_head_bytes)
        socket->abort();
}

// A queued reply is used up by one request and goes before the path's default. A path with neither
// gets a default-constructed reply, the service's own document with status 200.
void Zevaziru_service::answer(QTcpSocket* socket, const Zevaziru_request& request)
{
    Zevaziru_reply reply = m_default.value(request.path);
    auto queued = m_queued.find(request.path);
    if (queued != m_queued.end() && !queued->isEmpty())
        reply = queued->dequeue();
    if (reply.delay_ms > 0) {
        // The socket is the timer's context, so the call is dropped if the client's socket is
        // deleted first. The reply is taken from the queue before the wait, but a document is
        // built when it is sent and shows the settings of that moment.
        QTimer::singleShot(reply.delay_ms, socket,
                           [this, socket, reply, path = request.path] { send(socket, reply, path); });
        return;
    }
    send(socket, reply, request.path);
}

void Zevaziru_service::send(QTcpSocket* socket, const Zevaziru_reply& reply, const QByteArray& path)
{
    using Kind = Zevaziru_reply::Kind;
    switch (reply.kind) {
    case Kind::withhold:
        return;
    case Kind::close:
        socket->disconnectFromHost();
        return;
    case Kind::garbage:
        socket->write(reply.bytes.isEmpty() ? QByteArray("\x01\x02 garbage\r\n\r\n") : reply.bytes);
        socket->disconnectFromHost();
        return;
    case Kind::document:
    case Kind::body:
        break;
    }
    QByteArray body = reply.bytes;
    if (reply.kind == Kind::document) {
        // Any path other than /slotState gets the configuration.
        const QJsonObject doc = path == "/slotState" ? slot_state_document() : config_document();
        body = QJsonDocument(doc).toJson(QJsonDocument::Compact);
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    out += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n" + body;
    socket->write(out);
    // Closes once the written bytes have gone out, so the reply is not cut short.
    socket->disconnectFromHost();
}
