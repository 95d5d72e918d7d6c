#pragma once

#include "kvr_adc/module_main.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>

class QTcpSocket;
class QTimer;
class QUdpSocket;

// Our stand-in for the cluster units' ADC library. It speaks a protocol of its
// own with the units (and with the simulator in platform/adc/sim), written down
// here byte by byte. All integers are little-endian unless noted.
//
// Reaching a unit.
//   By address: setConnectionAddress("a.b.c.d") (four decimal numbers 0..255, read
//   once, never re-parsed), TCP port DefaultPort (or _setConnectionPort).
//   By serial: a UDP query to the limited broadcast 255.255.255.255 on
//   DefaultDiscoveryPort, or to the "host:port" that the environment variable
//   KVR_ADC_DISCOVERY names (the only environment read of the library; a
//   malformed value disables the discovery rather than fall back to the
//   broadcast). Serial 0 without an address takes the first unit that answers;
//   an unanswered query is retried like a failed connection.
//     query  (8 bytes):  "KVRq", version 1, 0, serial u16 (0 = any unit)
//     answer (16 bytes): "KVRa", version 1, 0, serial u16, model u16,
//                        IPv4 address (first octet first), TCP port u16
//   A unit answers a query for its serial or for 0.
//
// Frames on the TCP connection: length u32 (of what follows), type u8, body.
//   0x01 read request   tag u16, register u16
//   0x02 write request  tag u16, register u16, data
//   0x81 answer         tag u16, operation u8 (0 read, 1 write), register u16,
//                       status u8 (0 done, 1 refused), data (read: the value)
//   0x82 state report   module state u8 (sent on every change and after each
//                       write of register 203)
//   0x83 data packet    the packet below
//   A frame longer than MaxFrameBytes or of another type closes the connection.
//
// Registers (read r, write w):
//   0        rw  DHCP: 00 00 on, 01 00 off (static)
//   2, 3, 4  rw  default address, gateway, mask (4 bytes, first octet first)
//   5, 6, 7  rw  static address, gateway, mask
//   100      r   model code u16
//   101      r   serial u16
//   201      w   commit: 01 makes the unit restart on its new address
//                (static address when DHCP is off, else the default address)
//   202      rw  start settings: sync mode u8 (SYNCMode), start field u32
//   203      rw  run: 01 start, 00 stop
//   300      r   input channel count u16
//   301      r   tacho channel count u16 (0 or 1: one tacho bit field per packet)
//   302      r   DAC module present u16 (0 or 1)
//   303      r   sample rate u32, Hz
//   304      r   depth code u16 (0: 16-bit, 1 and 2: 24-bit samples)
//   305      r   samples per packet u16
//   306      r   module state u16
//   350      r   channel table: per channel (inputs, then tachos) 19 bytes:
//                kind u8 (ADCChannel), channel mode u8, IEPE u8,
//                calibration offset f64, calibration scale f64
//   351      w   channel mode: channel u8, channel mode u8 (0 coupled, 1 not), IEPE u8
//   352      r   TREMO module present u16 (0 or 1)
//   400-406  rw  DAC module registers; 502-526 rw TREMO module registers;
//   509      r   value-type mask u32
//
// Data packet of a unit with S samples per packet and N inputs:
//   counter u32 (start field + packet number since the start), ceil(S/8) bytes of
//   tacho bits (sample s is bit s % 8 of byte s / 8), then per input a status
//   byte (bit 0: overload) and S samples of 2 or 3 bytes, signed.
//   An input's value is calibrationOffset + calibrationScale x sample.
//
// Module states: 4 stopped, 5 started (synchronising), 9 acquiring. A slave is
// acquiring once started and streams only while its master runs.
//
// Requests. Every request gets a tag 1..65535 that its completion carries; 0 means
// refused (offline, or MaxPendingRequests in flight). A request unanswered within
// the request timeout completes with status Timeout; requests in flight when the
// connection ends complete with status Cancelled, before ADC_disconnected.
//
// Connection. start() connects and, after every connection, reads registers 100,
// 101, 300, 301, 303-306, 350, 0, 2-7 one after the other (each completion is
// reported), then emits ADC_configReadingFinished. While auto-reconnect is on,
// a failed attempt or a lost connection is retried after the reconnect interval.
//
// Start and stop. startADC writes 202 and then 203 (01); stopADC writes 203 (00).
// ADC_started follows once the writes are reported and the unit is acquiring;
// ADC_stopped once the write is reported and the unit is stopped. A refused
// write (status 1) ends the sequence and the signal follows at once; a request
// that times out leaves the unit's state unknown, so the signal waits for the
// unit's state report (a frozen unit sends no ADC_stopped). Offline, the signal
// follows at once with no write.
//
// Threads. An object is created, used and destroyed in one thread, whose event
// loop runs its sockets and timers.
namespace ADC {

// Synchronisation of a start (register 202).
enum SYNCMode : quint8
{
    SYNC_SLAVE = 0,
    SYNC_MASTER = 1,
    SYNC_SINGLE = 2,
};

class ADC : public QObject
{
    Q_OBJECT

public:
    enum RegisterOperation : quint8
    {
        Read = 0,
        Write = 1,
    };
    Q_ENUM(RegisterOperation)

    enum RegisterOperationStatus : quint8
    {
        Success = 0,
        DeviceError = 1,
        Timeout = 2,
        Cancelled = 3,
    };
    Q_ENUM(RegisterOperationStatus)

    static constexpr quint16 DefaultPort = 41500;
    static constexpr quint16 DefaultDiscoveryPort = 41501;
    static constexpr int DefaultRequestTimeoutMs = 2000;
    static constexpr int DefaultReconnectIntervalMs = 1000;
    static constexpr int DiscoveryWaitMs = 500;
    static constexpr int ConnectTimeoutMs = 2000;
    static constexpr int MaxPendingRequests = 64;
    static constexpr qint64 MaxFrameBytes = 128 * 1024;

    // serial 0 with no address: any unit that answers the discovery.
    explicit ADC(quint16 serial, QObject* parent = nullptr);
    ~ADC() override;

    // Selects the unit by IPv4 address; an empty or malformed text leaves the
    // object unable to connect.
    void setConnectionAddress(const QString& address);

    void start();
    void stop();
    void _setAutoReconnect(bool on);

    // Stand-in settings (tests shorten them).
    void _setRequestTimeout(int ms);
    void _setReconnectInterval(int ms);
    void _setConnectionPort(quint16 port);

    virtual quint16 requestRegisterRead(quint16 reg);
    virtual quint16 requestRegisterWrite(quint16 reg, const QByteArray& data);

    void debugPrint() const;

    void startADC(SYNCMode mode);
    void stopADC();
    bool isOnline() const;
    // Writes register 351; the channel object changes once the write is done.
    quint16 setChannelMODE(int channel, int channelMode, bool iepe);

    // Unit values, valid after ADC_configReadingFinished.
    quint16 serialNumber = 0; // 0 until register 101 is read on this connection
    quint16 modelCode = 0;
    QString currentAddress; // dotted address of the present (or last) connection
    modules::module_main mainModule;
    // Position of the unit in its cluster, written by the owner.
    int clusterIndex = 0;

signals:
    void ADC_connected();
    void ADC_disconnected();
    void ADC_configReadingFinished();
    void ADC_started();
    void ADC_stopped();
    void ADC_dataPacketReceived(QByteArray packet);
    void ADC_registerOperationFinished(quint16 tag, ::ADC::ADC::RegisterOperation operation, quint16 reg,
                                       ::ADC::ADC::RegisterOperationStatus status, QByteArray data);

private:
    enum class Link
    {
        Idle,
        Discovering,
        Connecting,
        Online,
    };
    enum class Purpose
    {
        User,
        Config,
        StartSettings,
        StartRun,
        StopRun,
        ChannelMode,
    };
    struct Pending
    {
        quint16 tag = 0;
        RegisterOperation operation = Read;
        quint16 reg = 0;
        Purpose purpose = Purpose::User;
        QByteArray data;
        qint64 deadline = 0;
    };

    quint16 send(RegisterOperation operation, quint16 reg, const QByteArray& data, Purpose purpose);
    quint16 nextTag();
    void armRequestTimer();
    void expireRequests();
    void cancelAll();

    void attempt();
    void discover();
    void readDiscovery();
    void connectTo(const QHostAddress& address, quint16 port);
    void onConnected();
    void onLinkLost();
    void dropLink();
    void retryLater();

    void readSocket();
    bool handleFrame(quint8 type, const char* body, qint64 size);
    void handleAnswer(const char* body, qint64 size);
    void handleState(quint8 state);
    void complete(const Pending& pending, RegisterOperationStatus status, const QByteArray& data);

    void readNextConfig();
    void storeConfig(quint16 reg, const QByteArray& data);
    void afterSequenceStep(const Pending& pending, RegisterOperationStatus status);
    void checkStartStop();
    void postSignalLater(void (ADC::*signal)());

    quint16 m_requestedSerial = 0;
    bool m_hasAddress = false;
    bool m_addressValid = false;
    quint32 m_address = 0;
    quint16 m_port = DefaultPort;
    bool m_started = false;
    bool m_autoReconnect = true;
    int m_requestTimeoutMs = DefaultRequestTimeoutMs;
    int m_reconnectIntervalMs = DefaultReconnectIntervalMs;

    Link m_link = Link::Idle;
    QTcpSocket* m_socket = nullptr;
    QUdpSocket* m_discovery = nullptr;
    QTimer* m_reconnectTimer = nullptr;
    QTimer* m_attemptTimer = nullptr;
    QTimer* m_requestTimer = nullptr;
    QByteArray m_rx;
    quint64 m_linkGeneration = 0;

    QList<Pending> m_pending;
    quint16 m_lastTag = 0;

    int m_configIndex = -1;
    bool m_startPending = false;
    bool m_startWritesDone = false;
    bool m_stopPending = false;
    bool m_stopWriteDone = false;
};

} // namespace ADC
