/*
 * Forwards the public calls to a sim_engine living in a thread of its own, so that units, sockets
 * and timers are touched by that thread alone. call hands a function to the engine and waits until
 * it has run; on_unit picks the unit by index. start creates thread and engine, stop takes both
 * down, and while there is no engine call returns at once, so a getter gives back the value its
 * local started with.
 */
#include "kvr_adc_sim/adc_simulator.h"

#include "sim_engine.h"
#include "sim_unit.h"
#include "wire.h"

#include <QThread>

namespace kvr::adc_sim {

adc_simulator::adc_simulator(QObject* parent) : QObject(parent) {}

adc_simulator::~adc_simulator()
{
    stop();
}

bool adc_simulator::start(const QList<unit_config>& units, quint16 discovery_port)
{
    // A second start replaces the running units instead of adding to them.
    stop();
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("adc_simulator"));
    // Has no parent, because Qt does not move an object with a parent to another thread.
    m_engine = new sim_engine;
    m_engine->moveToThread(m_thread);
    m_thread->start();
    bool ok = false;
    // Sockets and timer must be created in the thread that serves them, so setup runs there, after
    // the move.
    call([&](sim_engine& e) { ok = e.setup(units, discovery_port); });
    // A failed setup may leave some units bound; stop closes them.
    if (!ok)
        stop();
    return ok;
}

void adc_simulator::stop()
{
    if (!m_thread)
        return;
    // The engine goes in its own thread (deferred deletions run as the thread
    // finishes), and the thread ends its own loop: nothing is posted to it after
    // this call, whose wake-up it reads before it closes its dispatcher.
    call([](sim_engine& e) {
        e.shutdown();
        e.deleteLater();
        QThread::currentThread()->quit();
    });
    // The thread must have ended before the delete, since destroying a running QThread ends the
    // program.
    m_thread->wait();
    delete m_thread;
    m_engine = nullptr;
    m_thread = nullptr;
}

void adc_simulator::call(const std::function<void(sim_engine&)>& f) const
{
    if (!m_engine)
        return;
    sim_engine* engine = m_engine;
    // Capturing f by reference holds only because the blocking connection keeps the caller here
    // until f has run; from the engine's own thread it would deadlock.
    QMetaObject::invokeMethod(
        engine, [engine, &f] { f(*engine); }, Qt::BlockingQueuedConnection);
}

quint16 adc_simulator::discovery_port() const
{
    quint16 port = 0;
    call([&](sim_engine& e) { port = e.discovery_port(); });
    return port;
}

QString adc_simulator::discovery_endpoint() const
{
    return QStringLiteral("127.0.0.1:%1").arg(discovery_port());
}

int adc_simulator::unit_count() const
{
    int count = 0;
    call([&](sim_engine& e) { count = int(e.units().size()); });
    return count;
}

namespace {

// Runs f on one unit; an index out of range does nothing.
template <class F>
void on_unit(sim_engine& e, int unit, F&& f)
{
    if (unit >= 0 && unit < e.units().size())
        f(*e.units()[unit]);
}

} // namespace

QString adc_simulator::unit_address(int unit) const
{
    QString address;
    call([&](sim_engine& e) {
        on_unit(e, unit, [&](sim_unit& u) { address = ADC::wire::ipv4Text(u.address()); });
    });
    return address;
}

quint16 adc_simulator::unit_port(int unit) const
{
    quint16 port = 0;
    call([&](sim_engine& e) { on_unit(e, unit, [&](sim_unit& u) { port = u.port(); }); });
    return port;
}

quint8 adc_simulator::unit_state(int unit) const
{
    // 0 stands for no such unit or no engine; the states a unit sets are 4, 5 and 9.
    quint8 state = 0;
    call([&](sim_engine& e) { on_unit(e, unit, [&](sim_unit& u) { state = u.state(); }); });
    return state;
}

quint64 adc_simulator::packets_sent(int unit) const
{
    quint64 sent = 0;
    call([&](sim_engine& e) { on_unit(e, unit, [&](sim_unit& u) { sent = u.packets_sent(); }); });
    return sent;
}

void adc_simulator::arm(int unit, const fault& f)
{
    call([&](sim_engine& e) { on_unit(e, unit, [&](sim_unit& u) { u.arm(f); }); });
}

void adc_simulator::clear_faults(int unit)
{
    call([&](sim_engine& e) { on_unit(e, unit, [&](sim_unit& u) { u.clear_faults(); }); });
}

void adc_simulator::drop_packets(int unit, int count)
{
    call([&](sim_engine& e) { on_unit(e, unit, [&](sim_unit& u) { u.drop_packets(count); }); });
}

void adc_simulator::set_frozen(int unit, bool frozen)
{
    call([&](sim_engine& e) { on_unit(e, unit, [&](sim_unit& u) { u.set_frozen(frozen); }); });
}

void adc_simulator::reconfigure(int unit, const unit_config& config)
{
    call([&](sim_engine& e) { on_unit(e, unit, [&](sim_unit& u) { u.reconfigure(config); }); });
}

void adc_simulator::disconnect_unit(int unit)
{
    call([&](sim_engine& e) { on_unit(e, unit, [&](sim_unit& u) { u.disconnect_client(); }); });
}

QList<log_entry> adc_simulator::request_log(int unit) const
{
    QList<log_entry> log;
    // Copied in the engine's thread, so no request is appended meanwhile; the returned list does
    // not follow later ones.
    call([&](sim_engine& e) { on_unit(e, unit, [&](sim_unit& u) { log = u.log(); }); });
    return log;
}

void adc_simulator::clear_log(int unit)
{
    call([&](sim_engine& e) { on_unit(e, unit, [&](sim_unit& u) { u.clear_log(); }); });
}

QByteArray adc_simulator::register_value(int unit, quint16 reg) const
{
    // Stays empty for an unknown register as well as for an unknown unit.
    QByteArray value;
    call([&](sim_engine& e) { on_unit(e, unit, [&](sim_unit& u) { value = u.register_value(reg); }); });
    return value;
}

void adc_simulator::set_register(int unit, quint16 reg, const QByteArray& value)
{
    call([&](sim_engine& e) { on_unit(e, unit, [&](sim_unit& u) { u.set_register(reg, value); }); });
}

} // namespace kvr::adc_sim
