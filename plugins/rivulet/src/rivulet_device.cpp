/*
 * Turns a zevaziru service's HTTP configuration and its data port into input samples. start()
 * prepares the requests, timers and thread; an accepted reply in _httpStage() stores the data port
 * and channel list and moves the stage to configured. run() then opens the socket, _stageStep()
 * sets up the inputs once it is connected, and _readFrames() passes on decoded blocks while
 * streaming. A failed or lost connection ends in disconnected, from which _stageStep() clears the
 * channels and asks for the configuration again. The two threads hand work over through _stage
 * alone, so data has to be written before the stage that announces it.
 */
#include "rivulet_device.h"

#include "rivulet_address.h"
#include "rivulet_analog_input.h"
#include "rivulet_frames.h"

#include <kvr_core/device.h>

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTime>
#include <QTimer>

namespace {

constexpr int stage_interval_ms = 100;
constexpr int retry_interval_ms = 1000;
constexpr int poll_interval_ms = 1000;
constexpr int transfer_timeout_ms = 5000;
constexpr int connect_timeout_ms = 5000;
constexpr int pass_sleep_ms = 10;
constexpr int default_data_port = 7001;

QString tr_adc(const char* text)
{
    return QCoreApplication::translate("kvr::hw::adc", text);
}

// "HH:mm:ss [Rivulet] <text>": time and tag plain, the text quoted.
QDebug log_line(const char* text)
{
    // A const char* is streamed as it is while a QString is quoted, hence the conversion of the
    // time. Copies of a QDebug share one message, written when the last copy goes, so callers can
    // still append values to the returned stream.
    QDebug d = qDebug();
    d << QTime::currentTime().toString(QStringLiteral("HH:mm:ss")).toLatin1().constData() << "[Rivulet]"
      << tr_adc(text);
    return d;
}

QNetworkRequest json_get(const QUrl& url)
{
    QNetworkRequest request(url);
    // A request that stalls for 5000 ms finishes with an error, so a silent service still reaches
    // the retry in _httpStage().
    request.setTransferTimeout(transfer_timeout_ms);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // The service's replies are taken from the address asked, never elsewhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

} // namespace

Rivulet_device::Rivulet_device(QObject* parent) : adc(parent, false)
{
    _stageTimer = new QTimer(this);
    _retryTimer = new QTimer(this);
    _pollTimer = new QTimer(this);
    _zevaziruInfo = QStringLiteral("IDLE");
    _config = QJsonValue(QJsonValue::Null);
    set_channel_count(0);
    log_line(QT_TRANSLATE_NOOP("kvr::hw::adc", "Created"));
}

Rivulet_device::~Rivulet_device()
{
    // Cut before anything is torn down, so that no reply calls into a half-destroyed driver.
    QObject::disconnect(_finishedConnection);
    _stageTimer->stop();
    _retryTimer->stop();
    _pollTimer->stop();
    // The stage has to be stopped before adc::stop(): run() leaves its loop on this value alone,
    // and the thread must have ended before the members it uses are destroyed.
    _stage.store(stopped, std::memory_order_release);
    adc::stop();
    log_line(QT_TRANSLATE_NOOP("kvr::hw::adc", "Deleted"));
}

kvr::hw::analog_input* Rivulet_device::create_ai(int index)
{
    return new Rivulet_analog_input(tr_adc("intput") + QLatin1Char(' ') + QString::number(index),
                                    kvr_device());
}

int Rivulet_device::channels()
{
    return channel_count();
}

double Rivulet_device::max_amplitude() const
{
    return 10;
}

QString Rivulet_device::type() const
{
    return QStringLiteral("Rivulet");
}

void Rivulet_device::restart() {}

void Rivulet_device::get_settings(QJsonObject& settings) const
{
    adc::get_settings(settings);
    settings.insert(QStringLiteral("0_zevaziru_info"),
                    QJsonObject{{QStringLiteral("value"), _zevaziruInfo},
                                {QStringLiteral("label"), QStringLiteral("Zevaziru info")}});
}

// Moves the stage on if it is still `from` and tells whether it did. The strong form never fails
// spuriously, so callers take false to mean that the stage has changed and do not try again. A
// failed exchange writes the current stage into the local copy of `from`, which the caller does
// not see.
bool Rivulet_device::_advance(int from, int to)
{
    return _stage.compare_exchange_strong(from, to, std::memory_order_acq_rel, std::memory_order_acquire);
}

bool Rivulet_device::start(QString identifier, double rate)
{
    // Hosts make a new driver per connection; a running one keeps its stream.
    if (isRunning() || stage() != stopped)
        return true;
    kvr::device* device = kvr_device();
    device->set_status(1);

    const Rivulet_address address = Rivulet_address::parse(identifier, 0);
    _host = address.host;
    // An address that may not be sent to does not fail the start: the driver runs, and each
    // attempt ends as "Connection error" with another one a second later.
    _sendable = address.sendable();
    set_id(address.canonical());
    device->set_id(address.canonical());
    device->set_name(address.canonical());

    // Set before the thread starts, because run() would end at once if it still read stopped.
    _stage.store(configuring, std::memory_order_release);
    _stageTimer->setInterval(stage_interval_ms);
    _retryTimer->setSingleShot(true);
    _retryTimer->setInterval(retry_interval_ms);
    _pollTimer->setInterval(poll_interval_ms);

    _configRequest = json_get(address.config_url);
    _slotRequest = json_get(address.slot_url);

    // A start after stop() begins on a fresh manager and fresh connections.
    QObject::disconnect(_finishedConnection);
    // Null on the first start, which delete accepts. Pending replies are children of the manager
    // and go with it, so none from an earlier start can be taken for one of this start.
    delete _manager;
    _manager = new QNetworkAccessManager(this);
    for (QTimer* timer : {_stageTimer, _retryTimer, _pollTimer}) {
        timer->stop();
        // The timers outlive a stop, and _connectHandlers() connects them anew; with the old
        // connections left in place, a timeout would run both the old and the new handlers, the
        // old ones with the earlier rate.
        QObject::disconnect(timer, &QTimer::timeout, this, nullptr);
    }
    // The request may go out before the reply handler is connected, since its result is delivered
    // by the event loop, after this call.
    _sendConfig();
    _connectHandlers(address.slot, rate);
    start_thread(QThread::HighestPriority);

    device->set_name(address.canonical());
    _changeZevaziruInfoString(tr_adc("Connecting"));
    return true;
}

void Rivulet_device::_connectHandlers(int slot, double start_rate)
{
    connect(_pollTimer, &QTimer::timeout, this, &Rivulet_device::_sendSlotState);
    connect(_retryTimer, &QTimer::timeout, this, [this] {
        _sendConfig();
        _changeZevaziruInfoString(tr_adc("Repeat connection attempt"));
    });
    // Covers the first request: without a reply within a second, a second request is sent. The
    // timer is single-shot, so later attempts wait until _httpStage() has seen a result and
    // restarts it.
    _retryTimer->start();

    // Replies are told apart by the URL they were sent to.
    _finishedConnection =
        connect(_manager, &QNetworkAccessManager::finished, this, [this, slot](QNetworkReply* reply) {
            const QUrl url = reply->request().url();
            if (url == _configRequest.url())
                _httpStage(reply, slot);
            else if (url == _slotRequest.url())
                _slotState(reply);
            else
                reply->deleteLater();
        });

    connect(_stageTimer, &QTimer::timeout, this, [this, start_rate] { _stageStep(start_rate); });
    _stageTimer->start();
}

bool Rivulet_device::stop()
{
    _stageTimer->stop();
    _stage.store(stopped, std::memory_order_release);
    adc::stop();
    return true;
}

void Rivulet_device::_sendConfig()
{
    if (_sendable) {
        _manager->get(_configRequest);
        return;
    }
    // Nothing is sent to a refused address; it fails like an unreachable one,
    // as a reply would: after the current call.
    QTimer::singleShot(0, this, &Rivulet_device::_configFailed);
}

void Rivulet_device::_sendSlotState()
{
    if (_sendable)
        _manager->get(_slotRequest);
}

// Uses the null reply to take the same error branch as a failed request; the slot number is not
// reached on that path.
void Rivulet_device::_configFailed()
{
    _httpStage(nullptr, 0);
}

// Checks a configuration reply step by step. Every refusal restarts the retry timer and leaves the
// stage at configuring, so the next request gets the same treatment; only the last line lets the
// data thread go on.
void Rivulet_device::_httpStage(QNetworkReply* reply, int slot)
{
    // Deletion is deferred to the event loop, so the reply can still be read below, and late
    // replies dropped by the stage check are released too.
    if (reply)
        reply->deleteLater();
    // A reply to a repeated request may come after another was accepted: only
    // the configuring stage takes one.
    if (stage() != configuring)
        return;
    _retryTimer->stop();

    if (!reply || reply->error() != QNetworkReply::NoError) {
        _changeZevaziruInfoString(QStringLiteral("Connection error"));
        _retryTimer->start();
        log_line(QT_TRANSLATE_NOOP("kvr::hw::adc", "HTTP stage: unknown error"));
        return;
    }

    // A body that is not a JSON object gives an empty one: its missing status passes the next
    // check and its missing rate reads as 0, so it ends as "Rate error".
    const QJsonObject config = QJsonDocument::fromJson(reply->readAll()).object();
    const QString status = config.value(QStringLiteral("status")).toString();
    // A service that reports no status is accepted. The comparison is case-sensitive, so "running"
    // is refused.
    if (!status.isEmpty() && status != QLatin1String("RUNNING") &&
        status != QLatin1String("RUNNING_DEGRADED")) {
        log_line(QT_TRANSLATE_NOOP("kvr::hw::adc", "HTTP stage: bad zevaziru status:")) << status;
        _retryTimer->start();
        _changeZevaziruInfoString(tr_adc("Bad status : ") + status);
        return;
    }

    set_rate(config.value(QStringLiteral("rate")).toDouble(0));
    // A rate that is not a positive number is as unusable as 0.
    if (!(rate() > 0) || !std::isfinite(rate())) {
        log_line(QT_TRANSLATE_NOOP("kvr::hw::adc", "HTTP stage: rate error"));
        _retryTimer->start();
        _changeZevaziruInfoString(tr_adc("Rate error"));
        return;
    }
    // Kept apart from rate(), which goes back to the host's start rate on a disconnect;
    // _stageStep() applies this one once connected.
    _serviceRate = rate();

    const QJsonArray slot_list = config.value(QStringLiteral("slots")).toArray();
    // With two slots in the list, slot 2 gives an empty object here and is refused below as "Slot
    // error".
    const QJsonObject slot_object =
        slot >= 0 && slot < slot_list.size() ? slot_list.at(slot).toObject() : QJsonObject();
    const QJsonArray channels = slot_object.value(QStringLiteral("channels")).toArray();
    // The driver takes at most max_channels inputs; a wider frame could not
    // be decoded in step.
    if (slot >= slot_list.size() || channels.size() > max_channels) {
        _changeZevaziruInfoString(tr_adc("Slot error"));
        log_line(QT_TRANSLATE_NOOP("kvr::hw::adc", "HTTP stage: slot not found"));
        _retryTimer->start();
        return;
    }

    _changeZevaziruInfoString(tr_adc("Config success"));
    log_line(QT_TRANSLATE_NOOP("kvr::hw::adc", "HTTP stage: success"));
    // A dataPort that is missing or not an integer becomes 7001. Numbers outside the port range
    // are kept and turned away in run().
    _dataPort = slot_object.value(QStringLiteral("dataPort")).toInt(default_data_port);
    _channels = channels;
    // Has to come last: once the stage is configured, the data thread may read _dataPort at any
    // moment.
    _advance(configuring, configured);
}

// Runs every 100 ms and acts on the two stages in which the data thread waits for the GUI thread.
// The other stages need nothing here, so a tick in them does nothing.
void Rivulet_device::_stageStep(double start_rate)
{
    switch (stage()) {
    case disconnected:
        set_rate(start_rate);
        _changeZevaziruInfoString(tr_adc("Disconnected"));
        set_channel_count(0);
        set_ai();
        if (!_advance(disconnected, configuring))
            return;
        // Sent once the stage is configuring, as _httpStage() drops a result that arrives in any
        // other stage.
        _sendConfig();
        kvr_device()->set_status(4);
        _pollTimer->stop();
        return;
    case connected:
        // The samples carry the service's rate; setting it also empties the ring.
        set_rate(_serviceRate);
        _changeZevaziruInfoString(tr_adc("Connected"));
        set_channel_count(_channels.size());
        set_ai();
        _config = config();
        _setUpChannels();
        // A connection lost meanwhile (stage 6) is handled by the next step.
        if (!_advance(connected, streaming))
            return;
        kvr_device()->set_status(2);
        // The first poll tick is a second away, so the states are asked for once right now.
        _sendSlotState();
        _pollTimer->start();
        return;
    default:
        return;
    }
}

// Fills the inputs from one of two sources. A configuration array set on the driver takes
// precedence and is matched by portNumber, so its order does not matter and ports it does not name
// are left alone; otherwise the service's channel list is applied by position.
void Rivulet_device::_setUpChannels()
{
    const int n = channel_count();
    if (_config.isArray()) {
        for (const QJsonValue& value : _config.toArray()) {
            const QJsonObject e = value.toObject();
            const int port = e.value(QStringLiteral("portNumber")).toInt(0);
            if (port < 0 || port >= n)
                continue;
            auto* input = ai(port);
            if (!input)
                continue;
            const QJsonObject c = _channels.at(port).toObject();
            // The configured name is followed by the service's own: "Left" on a channel called
            // "z2" gives "Left [z2]", and "Left [-]" if the service names none.
            input->set_name(e.value(QStringLiteral("name")).toString() + QStringLiteral(" [") +
                            c.value(QStringLiteral("name")).toString(QStringLiteral("-")) + QLatin1Char(']'));
            input->set_color(e.value(QStringLiteral("color")).toInt(0));
            input->set_sensitivity(e.value(QStringLiteral("sensitivity")).toDouble(1.0));
            input->set_offset(e.value(QStringLiteral("offset")).toDouble(0.0));
            input->set_gain(e.value(QStringLiteral("gain")).toDouble(1.0));
            input->set_inverting(e.value(QStringLiteral("inverse")).toBool(false));
            input->set_reference(e.value(QStringLiteral("reference")).toDouble(1.0));
            input->set_scale(e.value(QStringLiteral("scale")).toDouble(1.0));
            input->set_unit(e.value(QStringLiteral("unit")).toString());
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        auto* input = ai(i);
        if (!input)
            continue;
        const QJsonObject c = _channels.at(i).toObject();
        input->set_name(c.value(QStringLiteral("name")).toString());
        input->set_sensitivity(c.value(QStringLiteral("sensitivity")).toDouble(1.0));
        // Without a colour from the service the input keeps the one it has.
        input->set_color(c.value(QStringLiteral("color")).toInt(input->color()));
        input->set_offset(c.value(QStringLiteral("offset")).toDouble(0.0));
        input->set_gain(c.value(QStringLiteral("gain")).toDouble(1.0));
        input->set_inverting(c.value(QStringLiteral("inverse")).toBool(false));
        input->set_reference(c.value(QStringLiteral("reference")).toDouble(1.0));
        input->set_scale(c.value(QStringLiteral("scale")).toDouble(1.0));
        input->set_unit(c.value(QStringLiteral("unit")).toString());
    }
}

void Rivulet_device::_slotState(QNetworkReply* reply)
{
    reply->deleteLater();
    // A failed poll leaves the last known states on the inputs; the next tick asks again.
    if (reply->error() != QNetworkReply::NoError)
        return;
    const QJsonArray states =
        QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("channels")).toArray();
    const int n = channel_count();
    // Bounded by both counts: with 4 inputs and 2 states, inputs 0 and 1 are updated. A reply that
    // arrives after a disconnect finds no channels and changes nothing.
    for (int i = 0; i < n && i < states.size(); ++i) {
        auto* input = dynamic_cast<Rivulet_analog_input*>(ai(i));
        if (!input)
            continue;
        const QJsonObject s = states.at(i).toObject();
        input->setAdcSN(s.value(QStringLiteral("sn")).toInt(0));
        input->setAdcPort(s.value(QStringLiteral("adcPort")).toInt(-1));
        input->setPortState(s.value(QStringLiteral("portState")).toString(QStringLiteral("UNDEFINED")));
        input->setAdcOnline(s.value(QStringLiteral("isOnline")).toBool(false));
    }
}

void Rivulet_device::_changeZevaziruInfoString(const QString& text)
{
    // Stored before the signal, because listeners read the text back through zevaziru_info() while
    // handling it.
    _zevaziruInfo = text;
    emit kvr_device()->parameter_changed(QStringLiteral("zevaziru_info"));
}

void Rivulet_device::run()
{
    // The socket belongs to this thread; the loop's event processing serves it.
    // The address of the attempt is copied at stage 2, so the handlers never
    // read what the GUI thread rewrites once the stage has left this thread.
    auto* socket = new QTcpSocket;
    QString host;
    int port = 0;
    connect(
        socket, &QTcpSocket::connected, socket,
        [this, &host, &port] {
            if (_advance(connecting, connected))
                log_line(QT_TRANSLATE_NOOP("kvr::hw::adc", "Connected:")) << host << ":" << port;
        },
        Qt::DirectConnection);
    connect(
        socket, &QTcpSocket::disconnected, socket,
        [this] {
            if (_advance(streaming, disconnected) || _advance(connected, disconnected))
                log_line(QT_TRANSLATE_NOOP("kvr::hw::adc", "Disconnected"));
        },
        Qt::DirectConnection);
    // An attempt that never connects emits no disconnected(): it takes the
    // same way back to the configuration.
    connect(
        socket, &QTcpSocket::errorOccurred, socket,
        [this, socket] {
            // An error on an open stream is left to the disconnected() handler: the exchange from
            // connecting fails for it.
            if (socket->state() == QAbstractSocket::UnconnectedState && _advance(connecting, disconnected))
                log_line(QT_TRANSLATE_NOOP("kvr::hw::adc", "Disconnected")) << socket->errorString();
        },
        Qt::DirectConnection);

    QElapsedTimer attempt;
    for (int s = stage(); s != stopped; s = stage()) {
        if (s == configured) {
            host = _host;
            port = _dataPort;
            if (_advance(configured, connecting)) {
                // Drops what is left of the previous connection, unread bytes included, so the new
                // stream starts on a frame boundary. A disconnected() raised here changes nothing,
                // as its handler acts on connected and streaming alone.
                socket->abort();
                attempt.start();
                // Host names are resolved, like the HTTP stage does.
                if (port > 0 && port <= 65535) {
                    // The range is checked first because the cast would wrap: 70000 would become
                    // port 4464.
                    socket->connectToHost(host, quint16(port), QIODevice::ReadOnly);
                    log_line(QT_TRANSLATE_NOOP("kvr::hw::adc", "Connecting"));
                } else if (_advance(connecting, disconnected)) {
                    log_line(QT_TRANSLATE_NOOP("kvr::hw::adc", "Disconnected")) << port;
                }
            }
        } else if (s == connecting && attempt.hasExpired(connect_timeout_ms)) {
            // The attempt clock was started in the pass that entered connecting, so it is valid
            // here. Expiry is checked once per pass and may be noticed slightly late.
            socket->abort();
            if (_advance(connecting, disconnected))
                log_line(QT_TRANSLATE_NOOP("kvr::hw::adc", "Disconnected")) << "timeout";
        } else if (s == streaming) {
            // Bytes that arrive while the GUI thread is still setting up the inputs wait in the
            // socket until this stage.
            _readFrames(*socket);
        }
        QThread::msleep(pass_sleep_ms);
        QCoreApplication::processEvents();
    }
    // Deleted while host and port, which its handlers refer to, still exist. The stage is stopped
    // by now, so a signal raised by the deletion cannot move it.
    delete socket;
    log_line(QT_TRANSLATE_NOOP("kvr::hw::adc", "End of run"));
}

void Rivulet_device::_readFrames(QTcpSocket& socket)
{
    const int channels = channel_count();
    // For example, 20 bytes with 2 channels at 1000 Hz: a frame is 8 bytes, so 2 frames are read,
    // 16 bytes or 4 values, and the last 4 bytes stay in the socket.
    const qint64 frames = rivulet_frames::frames_to_read(socket.bytesAvailable(), channels, rate());
    if (frames <= 0)
        return;
    const qint64 values = frames * channels;
    const qint64 bytes = values * rivulet_frames::value_bytes;
    _bytes.resize(size_t(bytes));
    if (socket.read(_bytes.data(), bytes) != bytes)
        return;
    _block.resize(size_t(values));
    rivulet_frames::decode(_bytes.data(), values, _block.data());
    // The block is interleaved, one value per channel and frame, and the count is of values, not
    // frames. It fits an int because frames_to_read() limits frames to INT_MAX / channels.
    set_ai_data(_block.data(), int(values));
}
