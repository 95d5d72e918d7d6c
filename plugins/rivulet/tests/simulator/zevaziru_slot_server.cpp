#include "zevaziru_slot_server.h"

#include "zevaziru_refused_port.h"

#include <QTcpSocket>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

Zevaziru_slot_server::Zevaziru_slot_server(int channels, Signal signal, QObject* parent)
    : QObject(parent), m_channels(channels), m_signal(signal), m_frequency(size_t(channels)),
      m_amplitude(size_t(channels))
{
    // Channel k: (k + 1) * 10 Hz with amplitude k + 1 unless set.
    for (int k = 0; k < channels; ++k) {
        m_frequency[size_t(k)] = 10.0 * (k + 1);
        m_amplitude[size_t(k)] = k + 1;
    }
    connect(&m_server, &QTcpServer::newConnection, this, &Zevaziru_slot_server::accept);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &Zevaziru_slot_server::tick);
    m_timer.start();
}

Zevaziru_slot_server::~Zevaziru_slot_server()
{
    for (client& c : m_clients)
        if (!c.closed) {
            c.socket->disconnect(this);
            delete c.socket;
        }
}

quint16 Zevaziru_slot_server::listen(quint16 port)
{
    if (!m_server.listen(QHostAddress::LocalHost, port))
        return 0;
    m_port = m_server.serverPort();
    return m_port;
}

void Zevaziru_slot_server::set_sine(int channel, double frequency, double amplitude)
{
    m_frequency.at(size_t(channel)) = frequency;
    m_amplitude.at(size_t(channel)) = amplitude;
}

void Zevaziru_slot_server::drop()
{
    std::vector<client> clients;
    clients.swap(m_clients);
    for (client& c : clients) {
        if (c.closed)
            continue;
        c.socket->disconnect(this);
        c.socket->disconnectFromHost();
        c.socket->deleteLater();
    }
}

void Zevaziru_slot_server::set_refusing(bool refusing)
{
    if (refusing) {
        if (!m_server.isListening())
            return;
        m_server.close();
        m_refused = std::make_unique<Zevaziru_refused_port>(m_port);
    } else if (!m_server.isListening()) {
        m_refused.reset();
        m_server.listen(QHostAddress::LocalHost, m_port);
    }
}

void Zevaziru_slot_server::end_with_partial_frame()
{
    for (client& c : m_clients) {
        if (c.closed)
            continue;
        const qsizetype whole = c.pending.size();
        append_frames(c, 1);
        c.pending.truncate(whole + 2 * m_channels);
        c.socket->write(c.pending);
        c.pending.clear();
    }
    drop();
}

float Zevaziru_slot_server::value(Signal signal, qint64 frame, int channel, int channels, double rate,
                                  double frequency, double amplitude)
{
    if (signal == Signal::counter)
        return float((frame * channels + channel) % (qint64(1) << 24));
    return float(amplitude * std::sin(2 * std::numbers::pi * frequency * double(frame) / rate));
}

void Zevaziru_slot_server::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        ++m_accepted;
        client c;
        c.socket = socket;
        c.clock.start();
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            for (client& c : m_clients)
                if (c.socket == socket && !c.closed) {
                    c.closed = true;
                    socket->deleteLater();
                }
        });
        m_clients.push_back(std::move(c));
        if (m_close_after >= 0)
            QTimer::singleShot(m_close_after, socket, [socket] { socket->disconnectFromHost(); });
    }
}

void Zevaziru_slot_server::tick()
{
    // Indexed: a write may close a client, never adds one.
    for (size_t i = 0; i < m_clients.size(); ++i) {
        client& c = m_clients[i];
        if (m_stalled || c.closed)
            continue;
        const qint64 due = qint64(double(c.clock.nsecsElapsed()) * m_rate / 1e9);
        if (due > c.frames)
            append_frames(c, due - c.frames);
        flush(c);
    }
    remove_closed();
}

void Zevaziru_slot_server::remove_closed()
{
    std::erase_if(m_clients, [](const client& c) { return c.closed; });
}

int Zevaziru_slot_server::open_connections() const
{
    return int(std::count_if(m_clients.begin(), m_clients.end(), [](const client& c) { return !c.closed; }));
}

void Zevaziru_slot_server::append_frames(client& c, qint64 count)
{
    const qsizetype at = c.pending.size();
    c.pending.resize(at + count * m_channels * 4);
    char* out = c.pending.data() + at;
    for (qint64 j = 0; j < count; ++j, ++c.frames)
        for (int k = 0; k < m_channels; ++k, out += 4) {
            const float v = value(m_signal, c.frames, k, m_channels, m_rate, m_frequency[size_t(k)],
                                  m_amplitude[size_t(k)]);
            qToBigEndian(std::bit_cast<quint32>(v), out);
        }
    m_frames_sent += count;
}

void Zevaziru_slot_server::flush(client& c)
{
    qsizetype n = c.pending.size();
    if (m_split > 0)
        n -= n % m_split;
    if (n <= 0)
        return;
    c.socket->write(c.pending.constData(), n);
    c.socket->flush();
    c.pending.remove(0, n);
}
