/*
 * Holds the simulated units, answers discovery queries over UDP and drives all data streams from
 * one timer. setup binds the discovery socket, then the units, and starts the timer last; shutdown
 * deletes them all. Each tick looks for a running master, lets the units with a clock of their own
 * send what is due and brings the slaves up to the master's packet number.
 */
#include "sim_engine.h"

#include "sim_unit.h"
#include "wire.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>

namespace kvr::adc_sim {

namespace {

// The data rate does not hang on this interval: stream_own works out the due packets from elapsed
// time.
constexpr int TickMs = 2;

} // namespace

sim_engine::sim_engine(QObject* parent) : QObject(parent) {}

sim_engine::~sim_engine() = default;

bool sim_engine::setup(const QList<unit_config>& units, quint16 discovery_port)
{
    // Must run before a unit can start, as units stamp their start with now_ns.
    m_clock.start();
    m_discovery = new QUdpSocket(this);
    m_discovery->setProxy(QNetworkProxy::NoProxy);
    if (!m_discovery->bind(QHostAddress(QHostAddress::LocalHost), discovery_port))
        return false;
    connect(m_discovery, &QUdpSocket::readyRead, this, &sim_engine::answer_discovery);
    for (int i = 0; i < units.size(); ++i) {
        auto* unit = new sim_unit(*this, i, units[i], this);
        // Appended before listen, so that shutdown also deletes a unit whose bind failed.
        m_units.append(unit);
        if (!unit->listen())
            return false;
    }
    m_tick = new QTimer(this);
    m_tick->setTimerType(Qt::PreciseTimer);
    connect(m_tick, &QTimer::timeout, this, &sim_engine::tick);
    m_tick->start(TickMs);
    return true;
}

// Closes every socket in the simulator's thread, before the thread ends.
void sim_engine::shutdown()
{
    delete m_tick;
    m_tick = nullptr;
    qDeleteAll(m_units);
    m_units.clear();
    delete m_discovery;
    m_discovery = nullptr;
}

quint16 sim_engine::discovery_port() const
{
    return m_discovery ? m_discovery->localPort() : 0;
}

void sim_engine::answer_discovery()
{
    using namespace ADC::wire;
    while (m_discovery->hasPendingDatagrams()) {
        // Room for one byte too many, so that an overlong datagram fails the size test instead of
        // being cut to fit.
        const QNetworkDatagram query = m_discovery->receiveDatagram(QuerySize + 1);
        const QByteArray d = query.data();
        if (d.size() != QuerySize || !d.startsWith(QByteArray(QueryMagic, 4)) ||
            quint8(d[4]) != DiscoveryVersion)
            continue;
        // 0 asks for all units, another value for those with that serial; each sends its own
        // datagram.
        const quint16 wanted = quint16(le(d.constData() + 6, 2));
        for (const sim_unit* unit : std::as_const(m_units)) {
            if (unit->frozen() || (wanted != 0 && unit->config().serial != wanted))
                continue;
            QByteArray a(AnswerMagic, 4);
            a.append(char(DiscoveryVersion)).append('\0');
            putLe(a, unit->config().serial, 2);
            putLe(a, unit->config().model, 2);
            char address[4];
            qToBigEndian<quint32>(unit->address(), address);
            a.append(address, 4);
            putLe(a, unit->port(), 2);
            m_discovery->writeDatagram(a, query.senderAddress(), quint16(query.senderPort()));
        }
    }
}

void sim_engine::tick()
{
    const qint64 now = now_ns();
    const sim_unit* master = nullptr;
    for (const sim_unit* unit : std::as_const(m_units))
        if (!master && unit->sync_mode() == 1 && unit->state() == 9)
            master = unit;
    // Slaves take the master's packet number before it moves on, then follow it.
    for (sim_unit* unit : std::as_const(m_units)) {
        if (unit->sync_mode() != 0)
            continue;
        if (master)
            unit->follow(*master);
        else
            unit->unsync();
    }
    for (sim_unit* unit : std::as_const(m_units))
        if (unit->sync_mode() != 0)
            unit->stream_own(now);
    // If the master stood at 40 and has now sent 40 and 41, a slave that noted 40 above sends
    // these two here.
    if (master)
        for (sim_unit* unit : std::as_const(m_units))
            if (unit->sync_mode() == 0)
                unit->follow(*master);
}

} // namespace kvr::adc_sim
