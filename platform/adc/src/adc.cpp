/*
 * Keeps one TCP link to a unit and runs register requests, configuration reading and start/stop
 * sequences over it, all driven by Qt signals and timers. An attempt finds the unit by UDP query
 * or uses a given address, connects, then reads the configuration registers one by one. Requests
 * wait in m_pending under a tag until an answer, a timeout or a lost link hands them to
 * complete(), which reports them and moves their sequence on. Slots may stop or delete the object
 * during a signal, so code that continues after an emit checks a QPointer, m_linkGeneration or the
 * sequence flags.
 */
#include "kvr_adc/adc.h"

#include "wire.h"

#include <QDebug>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>

#include <array>
#include <chrono>
#include <limits>
#include <type_traits>

namespace ADC {

namespace {

// The configuration reading, in this order after every connection.
constexpr std::array<quint16, 16> ConfigRegisters = {100, 101, 300, 301, 303, 304, 305, 306,
                                                     350, 0,   2,   3,   4,   5,   6,   7};

// Milliseconds on a monotonic clock, so a change of the system time neither expires a request
// early nor keeps it waiting.
qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct Endpoint
{
    QHostAddress address;
    quint16 port = 0;
};

// KVR_ADC_DISCOVERY="a.b.c.d:port" replaces the limited broadcast; a malformed
// value gives no endpoint at all, so a mistyped test setting never broadcasts.
std::optional<Endpoint> discoveryEndpoint()
{
    // Unset and empty are treated alike: both give the broadcast address with the default port.
    const QByteArray env = qgetenv("KVR_ADC_DISCOVERY");
    if (env.isEmpty())
        return Endpoint{QHostAddress(QHostAddress::Broadcast), ADC::DefaultDiscoveryPort};
    const QString text = QString::fromLatin1(env);
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon < 0)
        return std::nullopt;
    const auto host = wire::parseIpv4(text.left(colon));
    bool ok = false;
    // Parsed as a wider integer and range-checked below, so 70000 is refused instead of wrapping
    // to port 4464. A missing number fails through ok.
    const uint port = text.mid(colon + 1).toUInt(&ok);
    if (!host || !ok || port == 0 || port > 65535)
        return std::nullopt;
    return Endpoint{QHostAddress(*host), quint16(port)};
}

} // namespace

// Creates three single-shot timers and opens no connection. One spaces the attempts, one limits a
// running discovery or connect, and one fires at the nearest request deadline. The work begins
// with start().
ADC::ADC(quint16 serial, QObject* parent) : QObject(parent), m_requestedSerial(serial)
{
    m_reconnectTimer = new QTimer(this);
    m_reconnectTimer->setSingleShot(true);
    connect(m_reconnectTimer, &QTimer::timeout, this, &ADC::attempt);
    m_attemptTimer = new QTimer(this);
    m_attemptTimer->setSingleShot(true);
    connect(m_attemptTimer, &QTimer::timeout, this, [this] {
        // The timer serves both phases, and a timeout that finds the link already Idle or Online
        // does nothing.
        if (m_link == Link::Discovering || m_link == Link::Connecting)
            onLinkLost();
    });
    m_requestTimer = new QTimer(this);
    m_requestTimer->setSingleShot(true);
    connect(m_requestTimer, &QTimer::timeout, this, &ADC::expireRequests);
}

ADC::~ADC()
{
    // Nothing is reported from a dying object.
    blockSignals(true);
    m_started = false;
    dropLink();
}

// Only stores the address for the next attempt; an existing link stays as it is. An empty address
// selects discovery. One that doesn't parse is remembered as given but invalid, so a typing error
// doesn't fall back to discovering some other unit.
void ADC::setConnectionAddress(const QString& address)
{
    m_hasAddress = !address.isEmpty();
    const auto parsed = wire::parseIpv4(address);
    m_addressValid = parsed.has_value();
    m_address = parsed.value_or(0);
}

// Also restarts the attempts of an object whose connection was lost while
// auto-reconnect was off.
void ADC::start()
{
    m_started = true;
    // With a retry already scheduled the wait runs on; otherwise attempt() acts at once, and does
    // nothing unless the link is Idle.
    if (!m_reconnectTimer->isActive())
        attempt();
}

void ADC::stop()
{
    // Cleared before dropLink(), whose signals run user slots: a slot that switches auto-reconnect
    // on again then can't schedule a new attempt.
    m_started = false;
    m_reconnectTimer->stop();
    dropLink();
}

void ADC::_setAutoReconnect(bool on)
{
    // Switching off cancels a scheduled retry but leaves a running attempt or an open link alone.
    // Switching on schedules a retry if the object is started and idle.
    m_autoReconnect = on;
    if (!on)
        m_reconnectTimer->stop();
    else
        retryLater();
}

void ADC::_setRequestTimeout(int ms)
{
    // Applies to requests sent from now on; those already pending keep the deadline they were
    // given. The minimum is 1 ms.
    m_requestTimeoutMs = qMax(1, ms);
}

void ADC::_setReconnectInterval(int ms)
{
    m_reconnectIntervalMs = qMax(1, ms);
}

void ADC::_setConnectionPort(quint16 port)
{
    m_port = port;
}

// Returns the tag that ADC_registerOperationFinished will carry for this request, or 0 if nothing
// was sent.
quint16 ADC::requestRegisterRead(quint16 reg)
{
    return send(Read, reg, {}, Purpose::User);
}

quint16 ADC::requestRegisterWrite(quint16 reg, const QByteArray& data)
{
    return send(Write, reg, data, Purpose::User);
}

void ADC::debugPrint() const
{
    qDebug().noquote() << QStringLiteral("ADC SN %1 model %2 at %3 (index %4): %5 inputs, %6 tacho, %7 Hz, "
                                         "depth %8, %9 samples per packet, state %10")
                              .arg(serialNumber)
                              .arg(modelCode)
                              .arg(currentAddress)
                              .arg(clusterIndex)
                              .arg(mainModule.inputChannels)
                              .arg(mainModule.tachoChannels)
                              .arg(mainModule.sampleRate)
                              .arg(mainModule.depthCode)
                              .arg(mainModule.samplesPerPacket)
                              .arg(mainModule.state);
}

// Start takes two writes: the settings to register 202 here, then the run command to 203 once the
// settings have succeeded. ADC_started reports the end of the sequence, also after a refusal, so a
// listener has to look at mainModule.state for the outcome. A stop still in progress is superseded
// and its ADC_stopped is not emitted.
void ADC::startADC(SYNCMode mode)
{
    m_stopPending = false;
    m_startPending = true;
    m_startWritesDone = false;
    // Five bytes: the mode, then startField in four.
    QByteArray settings(1, char(mode));
    wire::putLe(settings, mainModule.startField, 4);
    if (send(Write, 202, settings, Purpose::StartSettings) == 0) {
        m_startPending = false;
        // Posted and not emitted here, so the caller gets the signal after startADC() has
        // returned, as it would for a request that was sent.
        postSignalLater(&ADC::ADC_started);
    }
}

// Mirror of startADC() with a single write of 0 to register 203. It withdraws a pending start, so
// a settings answer that arrives later no longer triggers the run command.
void ADC::stopADC()
{
    m_startPending = false;
    m_stopPending = true;
    m_stopWriteDone = false;
    if (send(Write, 203, QByteArray(1, '\0'), Purpose::StopRun) == 0) {
        m_stopPending = false;
        postSignalLater(&ADC::ADC_stopped);
    }
}

bool ADC::isOnline() const
{
    return m_link == Link::Online;
}

// Sends three bytes, for example 2, 1, 1 for channel 2 in mode 1 with IEPE on. The local channel
// entry changes only when the unit confirms the write, in complete(). Returns 0 for arguments out
// of range as well as for a request that can't be sent.
quint16 ADC::setChannelMODE(int channel, int channelMode, bool iepe)
{
    if (channel < 0 || channel > 255 || channelMode < 0 || channelMode > 1)
        return 0;
    QByteArray data;
    data.append(char(channel)).append(char(channelMode)).append(char(iepe ? 1 : 0));
    return send(Write, 351, data, Purpose::ChannelMode);
}

// Requests.

quint16 ADC::send(RegisterOperation operation, quint16 reg, const QByteArray& data, Purpose purpose)
{
    // Offline or with the queue full nothing is written and no signal follows; the 0 returned is
    // the caller's only notice.
    if (m_link != Link::Online || m_pending.size() >= MaxPendingRequests)
        return 0;
    const quint16 tag = nextTag();
    QByteArray body;
    wire::putLe(body, tag, 2);
    wire::putLe(body, reg, 2);
    if (operation == Write)
        body.append(data);
    m_socket->write(wire::frame(operation == Write ? wire::FrameWrite : wire::FrameRead, body));
    m_pending.append(Pending{tag, operation, reg, purpose, data, nowMs() + m_requestTimeoutMs});
    armRequestTimer();
    return tag;
}

// Tags count upwards, skipping 0, which means "not sent", and those still pending, which would
// make an answer ambiguous. The limit on pending requests in send() keeps free tags available.
quint16 ADC::nextTag()
{
    for (;;) {
        ++m_lastTag;
        if (m_lastTag == 0)
            m_lastTag = 1;
        const quint16 tag = m_lastTag;
        if (std::none_of(m_pending.cbegin(), m_pending.cend(),
                         [tag](const Pending& p) { return p.tag == tag; }))
            return tag;
    }
}

void ADC::armRequestTimer()
{
    if (m_pending.isEmpty()) {
        m_requestTimer->stop();
        return;
    }
    qint64 first = m_pending.first().deadline;
    for (const Pending& p : m_pending)
        first = qMin(first, p.deadline);
    // An overdue deadline gives 0, so the timer fires at once. The upper bound matters after the
    // timeout was shortened: with 4000 ms left and a new timeout of 1000, the timer fires after
    // 1000, expireRequests() finds nothing due and arms it again.
    m_requestTimer->start(int(qBound(qint64(0), first - nowMs(), qint64(m_requestTimeoutMs))));
}

void ADC::expireRequests()
{
    const QPointer<ADC> self(this);
    const quint64 generation = m_linkGeneration;
    for (;;) {
        const qint64 now = nowMs();
        // The search starts afresh each round because complete() runs user slots, which may add
        // requests and invalidate any iterator into m_pending.
        const auto it = std::find_if(m_pending.begin(), m_pending.end(),
                                     [now](const Pending& p) { return p.deadline <= now; });
        if (it == m_pending.end())
            break;
        const Pending expired = *it;
        m_pending.erase(it);
        complete(expired, Timeout, {});
        // The object is gone or the link was dropped, and cancelAll() has then dealt with the
        // remaining requests.
        if (!self || generation != m_linkGeneration)
            return;
    }
    armRequestTimer();
}

void ADC::cancelAll()
{
    QList<Pending> cancelled;
    // The list is emptied before the first signal, so slots see no pending requests and can't
    // disturb this loop.
    cancelled.swap(m_pending);
    m_requestTimer->stop();
    const QPointer<ADC> self(this);
    for (const Pending& p : cancelled) {
        complete(p, Cancelled, {});
        if (!self)
            return;
    }
}

// Common end of a request, whether answered, timed out or cancelled. Local values are updated
// first, so a slot on the signal already sees them; the sequence moves on last, and only if the
// object survived the signal.
void ADC::complete(const Pending& pending, RegisterOperationStatus status, const QByteArray& data)
{
    if (status == Success && pending.purpose == Purpose::Config)
        storeConfig(pending.reg, data);
    if (status == Success && pending.purpose == Purpose::ChannelMode) {
        const int channel = quint8(pending.data[0]);
        // The channel list is empty until register 350 has been read, so a write confirmed before
        // that changes nothing here.
        if (channel < mainModule.channels.size()) {
            mainModule.channels[channel].channelMode = quint8(pending.data[1]);
            mainModule.channels[channel].iepe = pending.data[2] != 0;
        }
    }
    const QPointer<ADC> self(this);
    emit ADC_registerOperationFinished(pending.tag, pending.operation, pending.reg, status, data);
    if (self)
        afterSequenceStep(pending, status);
}

// Connection.

void ADC::attempt()
{
    // Makes the call harmless from any place: a second attempt can't start beside a running one or
    // an open link.
    if (!m_started || m_link != Link::Idle)
        return;
    if (!m_hasAddress) {
        discover();
    } else if (m_addressValid) {
        connectTo(QHostAddress(m_address), m_port);
    } else {
        // The address may be corrected by the time the timer fires, so the object keeps trying at
        // the normal interval.
        retryLater();
    }
}

void ADC::discover()
{
    const auto target = discoveryEndpoint();
    if (!target) {
        retryLater();
        return;
    }
    m_link = Link::Discovering;
    m_discovery = new QUdpSocket(this);
    m_discovery->setProxy(QNetworkProxy::NoProxy);
    // A loopback target is queried from a loopback socket; otherwise the socket listens on all
    // IPv4 interfaces. Port 0 lets the system choose a free port, to which the answers return.
    const bool loopback = target->address.isLoopback();
    m_discovery->bind(loopback ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(QHostAddress::AnyIPv4),
                      0);
    connect(m_discovery, &QUdpSocket::readyRead, this, &ADC::readDiscovery);
    // Eight bytes: magic (4), version (1), a zero byte, and the wanted serial (2), where 0 accepts
    // any unit. A query that is lost or unanswered ends with the attempt timer.
    QByteArray query(wire::QueryMagic, 4);
    query.append(char(wire::DiscoveryVersion)).append('\0');
    wire::putLe(query, m_requestedSerial, 2);
    m_discovery->writeDatagram(query, target->address, target->port);
    m_attemptTimer->start(DiscoveryWaitMs);
}

void ADC::readDiscovery()
{
    while (m_discovery && m_discovery->hasPendingDatagrams()) {
        // Reading one byte more than a valid answer makes an oversized datagram fail the size
        // check instead of passing in truncated form.
        const QByteArray d = m_discovery->receiveDatagram(wire::AnswerSize + 1).data();
        if (d.size() != wire::AnswerSize || !d.startsWith(QByteArray(wire::AnswerMagic, 4)) ||
            quint8(d[4]) != wire::DiscoveryVersion)
            continue;
        const quint16 serial = quint16(wire::le(d.constData() + 6, 2));
        if (m_requestedSerial != 0 && serial != m_requestedSerial)
            continue;
        // The address is stored in network byte order, unlike the serial and port, which go
        // through wire::le.
        const quint32 address = qFromBigEndian<quint32>(d.constData() + 10);
        const quint16 port = quint16(wire::le(d.constData() + 14, 2));
        if (port == 0)
            continue;
        // The first matching answer wins. The socket is released with deleteLater() because this
        // runs inside its own readyRead signal.
        m_discovery->disconnect(this);
        m_discovery->deleteLater();
        m_discovery = nullptr;
        m_attemptTimer->stop();
        m_link = Link::Idle;
        connectTo(QHostAddress(address), port);
        return;
    }
}

void ADC::connectTo(const QHostAddress& address, quint16 port)
{
    m_link = Link::Connecting;
    // Each link gets its own number, which the lambdas below capture. A failure can raise both
    // errorOccurred and disconnected; the first raises the number through dropLink(), so the
    // second is ignored.
    const quint64 generation = ++m_linkGeneration;
    m_socket = new QTcpSocket(this);
    // The units are reached directly, never through a proxy of the desktop's settings.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    connect(m_socket, &QTcpSocket::connected, this, [this, generation] {
        if (generation == m_linkGeneration)
            onConnected();
    });
    connect(m_socket, &QTcpSocket::disconnected, this, [this, generation] {
        if (generation == m_linkGeneration)
            onLinkLost();
    });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this, generation] {
        if (generation == m_linkGeneration)
            onLinkLost();
    });
    connect(m_socket, &QTcpSocket::readyRead, this, [this, generation] {
        if (generation == m_linkGeneration)
            readSocket();
    });
    // Restarts the attempt timer, so a connect after discovery gets its full time.
    m_attemptTimer->start(ConnectTimeoutMs);
    m_socket->connectToHost(address, port);
}

void ADC::onConnected()
{
    m_attemptTimer->stop();
    m_link = Link::Online;
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    currentAddress = wire::ipv4Text(m_socket->peerAddress().toIPv4Address());
    serialNumber = 0;
    modelCode = 0;
    // startField is the caller's setting for startADC() and has to outlive the reset. The rest
    // describes the unit, and a different one may have answered this time.
    const quint32 startField = mainModule.startField;
    mainModule = modules::module_main{};
    mainModule.startField = startField;
    m_startPending = m_stopPending = false;
    const QPointer<ADC> self(this);
    const quint64 generation = m_linkGeneration;
    emit ADC_connected();
    if (!self || generation != m_linkGeneration)
        return;
    // Reading starts after the signal, so requests made by slots on ADC_connected are sent before
    // it.
    m_configIndex = 0;
    readNextConfig();
}

void ADC::onLinkLost()
{
    const QPointer<ADC> self(this);
    dropLink();
    if (self)
        retryLater();
}

// Brings any link state back to Idle and is harmless when already there. It schedules no retry;
// that is left to onLinkLost(), so stop() can use it too. ADC_disconnected is emitted only if the
// link had been Online.
void ADC::dropLink()
{
    const bool wasOnline = m_link == Link::Online;
    ++m_linkGeneration;
    m_attemptTimer->stop();
    if (m_discovery) {
        m_discovery->disconnect(this);
        m_discovery->close();
        m_discovery->deleteLater();
        m_discovery = nullptr;
    }
    if (m_socket) {
        // Disconnected first, since abort() can emit signals synchronously and would lead back
        // into onLinkLost(). deleteLater() is needed because the call may come from one of the
        // socket's own signals.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    m_link = Link::Idle;
    m_rx.clear();
    if (!wasOnline)
        return;
    // State and sequence flags are reset before cancelAll() emits, so slots already find the
    // object offline and no sequence continues.
    mainModule.state = modules::module_main::StateUnknown;
    m_configIndex = -1;
    m_startPending = m_stopPending = false;
    const QPointer<ADC> self(this);
    cancelAll();
    if (self)
        emit ADC_disconnected();
}

void ADC::retryLater()
{
    // A retry already running is not restarted, so repeated calls don't push the next attempt
    // further away.
    if (m_started && m_autoReconnect && m_link == Link::Idle && !m_reconnectTimer->isActive())
        m_reconnectTimer->start(m_reconnectIntervalMs);
}

// Frames.

void ADC::readSocket()
{
    const QPointer<ADC> self(this);
    const quint64 generation = m_linkGeneration;
    m_rx.append(m_socket->readAll());
    qint64 pos = 0;
    // A frame is a four-byte length, a type byte and a body; the length counts type and body but
    // not itself. An answer with two data bytes has a body of 8, so length 9 and 13 bytes in all.
    // An incomplete frame stays in m_rx for the next call.
    while (m_rx.size() - pos >= 4) {
        const qint64 length = wire::le(m_rx.constData() + pos, 4);
        // After a bad length there is no way to find the next frame boundary, so the link is given
        // up and built anew.
        if (length < 1 || length > MaxFrameBytes) {
            onLinkLost();
            return;
        }
        if (m_rx.size() - pos - 4 < length)
            break;
        const char* frame = m_rx.constData() + pos + 4;
        pos += 4 + length;
        if (!handleFrame(quint8(frame[0]), frame + 1, length - 1)) {
            if (self && generation == m_linkGeneration)
                onLinkLost();
            return;
        }
        // dropLink() has cleared m_rx, so pos no longer fits it and must not be used for the
        // removal below.
        if (!self || generation != m_linkGeneration)
            return;
    }
    m_rx.remove(0, pos);
}

// The body points into m_rx: every field is taken out before anything is emitted.
bool ADC::handleFrame(quint8 type, const char* body, qint64 size)
{
    switch (type) {
    case wire::FrameAnswer:
        handleAnswer(body, size);
        return true;
    case wire::FrameState:
        if (size >= 1)
            handleState(quint8(body[0]));
        return true;
    case wire::FrameData:
        // The constructor makes a deep copy, so receivers may keep the packet after m_rx changes.
        emit ADC_dataPacketReceived(QByteArray(body, size));
        return true;
    default:
        return false;
    }
}

void ADC::handleAnswer(const char* body, qint64 size)
{
    // Fixed part of an answer: tag (2), operation (1), register (2), status (1). What follows is
    // the register data, possibly empty.
    if (size < 6)
        return;
    const quint16 tag = quint16(wire::le(body, 2));
    const quint8 operation = quint8(body[2]);
    const quint16 reg = quint16(wire::le(body + 3, 2));
    const quint8 status = quint8(body[5]);
    const auto it =
        std::find_if(m_pending.begin(), m_pending.end(), [tag](const Pending& p) { return p.tag == tag; });
    // A late answer (its request timed out) or one that does not match its request is dropped.
    if (it == m_pending.end() || it->reg != reg || it->operation != operation)
        return;
    // Copied and removed before complete(), whose slots may send requests and so change m_pending.
    const Pending answered = *it;
    m_pending.erase(it);
    const QByteArray data(body + 6, size - 6);
    armRequestTimer();
    complete(answered, status == 0 ? Success : DeviceError, data);
}

void ADC::handleState(quint8 state)
{
    mainModule.state = state;
    checkStartStop();
}

// Sequences: configuration reading, start and stop.

void ADC::readNextConfig()
{
    if (m_configIndex < 0)
        return;
    if (m_configIndex >= int(ConfigRegisters.size())) {
        m_configIndex = -1;
        emit ADC_configReadingFinished();
        return;
    }
    if (send(Read, ConfigRegisters[m_configIndex], {}, Purpose::Config) == 0) {
        m_configIndex = -1;
        emit ADC_configReadingFinished();
    }
}

void ADC::storeConfig(quint16 reg, const QByteArray& data)
{
    const char* d = data.constData();
    // A two-byte value; one too large for its field saturates, so it never reads as valid.
    const auto u16 = [&](auto& field) {
        using T = std::remove_reference_t<decltype(field)>;
        // Data of another size leaves the field untouched. For a one-byte field, 300 becomes 255
        // instead of wrapping to 44.
        if (data.size() == 2)
            field = T(qMin<quint32>(wire::le(d, 2), std::numeric_limits<T>::max()));
    };
    switch (reg) {
    case 100:
        u16(modelCode);
        break;
    case 101:
        u16(serialNumber);
        break;
    case 300:
        u16(mainModule.inputChannels);
        break;
    case 301:
        u16(mainModule.tachoChannels);
        break;
    case 303:
        if (data.size() == 4)
            mainModule.sampleRate = wire::le(d, 4);
        break;
    case 304:
        u16(mainModule.depthCode);
        break;
    case 305:
        u16(mainModule.samplesPerPacket);
        break;
    case 306:
        u16(mainModule.state);
        break;
    case 350: {
        mainModule.channels.clear();
        // Depends on registers 300 and 301 having been stored, which is why they come before 350
        // in ConfigRegisters. With 4 inputs and 1 tacho, exactly 5 entries are expected; any other
        // size leaves the list empty.
        const int count = mainModule.inputChannels + mainModule.tachoChannels;
        if (data.size() != qsizetype(count) * wire::ChannelEntrySize)
            break;
        for (int i = 0; i < count; ++i) {
            const char* e = d + i * wire::ChannelEntrySize;
            ADCChannel channel;
            channel.kind = quint8(e[0]);
            channel.channelMode = quint8(e[1]);
            channel.iepe = e[2] != 0;
            channel.calibrationOffset = wire::getDouble(e + 3);
            channel.calibrationScale = wire::getDouble(e + 11);
            mainModule.channels.append(channel);
        }
        break;
    }
    default:
        break;
    }
}

void ADC::afterSequenceStep(const Pending& pending, RegisterOperationStatus status)
{
    // The link is gone and dropLink() has already reset the sequences.
    if (status == Cancelled)
        return;
    switch (pending.purpose) {
    case Purpose::Config:
        // Errors and timeouts also advance, so one unreadable register doesn't hold up the rest.
        // The index is -1 if a slot has dropped the link meanwhile.
        if (m_configIndex >= 0) {
            ++m_configIndex;
            readNextConfig();
        }
        break;
    case Purpose::StartSettings:
        if (!m_startPending)
            break;
        if (status == Success) {
            if (send(Write, 203, QByteArray(1, '\1'), Purpose::StartRun) == 0) {
                m_startPending = false;
                emit ADC_started();
            }
        } else if (status == DeviceError) {
            m_startPending = false;
            emit ADC_started();
        }
        break;
    case Purpose::StartRun:
        if (!m_startPending)
            break;
        if (status == DeviceError) {
            m_startPending = false;
            emit ADC_started();
        } else {
            // A timeout lands here too: the write may have taken effect although its answer is
            // missing, so the reported state decides.
            m_startWritesDone = true;
            checkStartStop();
        }
        break;
    case Purpose::StopRun:
        if (!m_stopPending)
            break;
        if (status == DeviceError) {
            m_stopPending = false;
            emit ADC_stopped();
        } else {
            m_stopWriteDone = true;
            checkStartStop();
        }
        break;
    case Purpose::User:
    case Purpose::ChannelMode:
        break;
    }
}

void ADC::checkStartStop()
{
    // The write's completion and the state report can come in either order, so both callers check
    // here and the later one ends the sequence. Without the writes-done flag, a state left from an
    // earlier run would end it too early.
    if (m_startPending && m_startWritesDone && mainModule.state == modules::module_main::StateAcquiring) {
        // Cleared before the signal, so a slot may start or stop again at once.
        m_startPending = false;
        emit ADC_started();
    } else if (m_stopPending && m_stopWriteDone && mainModule.state == modules::module_main::StateStopped) {
        m_stopPending = false;
        emit ADC_stopped();
    }
}

void ADC::postSignalLater(void (ADC::*signal)())
{
    // Runs from the event loop; with this as context, the call is dropped if the object is deleted
    // first.
    QTimer::singleShot(0, this, [this, signal] { emit(this->*signal)(); });
}

} // namespace ADC
