#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

#include <memory>
#include <vector>

class Zevaziru_refused_port;

class QTcpSocket;

// One data port of the simulated service: every accepted connection gets its
// own stream of big-endian float32 frames from frame 0, paced to the rate by
// the wall clock since the connection was accepted. Value k of frame j is
//   sine:    amplitude_k * sin(2 pi frequency_k j / rate)
//   counter: (j * channels + k) mod 2^24 (exact in a float), so a lost or
//            misaligned frame shows.
// Lives on the simulator's thread; listens on 127.0.0.1 only.
class Zevaziru_slot_server : public QObject
{
    Q_OBJECT

public:
    enum class Signal
    {
        sine,
        counter
    };

    Zevaziru_slot_server(int channels, Signal signal, QObject* parent = nullptr);
    ~Zevaziru_slot_server() override;

    // 0 takes an ephemeral port; the port listened on, 0 when it failed.
    quint16 listen(quint16 port);
    quint16 port() const { return m_port; }
    int channels() const { return m_channels; }
    void set_rate(double rate) { m_rate = rate; }
    void set_sine(int channel, double frequency, double amplitude);
    double frequency(int channel) const { return m_frequency.at(size_t(channel)); }
    double amplitude(int channel) const { return m_amplitude.at(size_t(channel)); }

    // While stalled nothing is written; the clock runs on, so the frames due
    // meanwhile go out at once afterwards.
    void set_stalled(bool stalled) { m_stalled = stalled; }
    // Closes every open data connection.
    void drop();
    // Stops listening (connections are refused) or listens again on the port;
    // the port stays bound meanwhile, so the system gives it to no other service.
    void set_refusing(bool refusing);
    // Writes are cut at multiples of this many bytes, not at frames (0: at
    // frames); the rest goes with a later write.
    void set_split(int bytes) { m_split = bytes; }
    // Each connection accepted from now on is closed this long after it was
    // accepted (-1: kept).
    void set_close_after(int ms) { m_close_after = ms; }
    // Writes the first half of the next frame to every connection, then closes.
    void end_with_partial_frame();

    int connections_accepted() const { return m_accepted; }
    int open_connections() const;
    qint64 frames_sent() const { return m_frames_sent; }

    // The stream's value k of frame j, as a float.
    static float value(Signal signal, qint64 frame, int channel, int channels, double rate, double frequency,
                       double amplitude);

private:
    struct client
    {
        QTcpSocket* socket = nullptr;
        QElapsedTimer clock;
        qint64 frames = 0;
        QByteArray pending;
        // Set by the socket's disconnected(), which a write can emit at once;
        // closed clients are removed after the pass over them.
        bool closed = false;
    };

    void accept();
    void tick();
    void append_frames(client& c, qint64 count);
    void flush(client& c);
    void remove_closed();

    const int m_channels;
    const Signal m_signal;
    double m_rate = 1000;
    std::vector<double> m_frequency;
    std::vector<double> m_amplitude;
    QTcpServer m_server{this};
    quint16 m_port = 0;
    // Holds the port while refusing.
    std::unique_ptr<Zevaziru_refused_port> m_refused;
    QTimer m_timer{this};
    std::vector<client> m_clients;
    bool m_stalled = false;
    int m_split = 0;
    int m_close_after = -1;
    int m_accepted = 0;
    qint64 m_frames_sent = 0;
};
