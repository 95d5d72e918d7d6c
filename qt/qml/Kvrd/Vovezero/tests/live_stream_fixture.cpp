/*
 * Runs at most one simulator and reports its state to QML. start() builds and sets up a new
 * simulator in a local pointer and stores it only when its slot has a port, so the getters never
 * show a half-made service. Without a simulator they give zero or an empty string.
 */
#include "live_stream_fixture.h"

#include "zevaziru_simulator.h"

#include <QtQml/qqml.h>

namespace {

void registerLiveStreamFixture()
{
    qmlRegisterType<LiveStreamFixture>("Kvrd.Vovezero.Testing", 1, 0, "LiveStreamFixture");
}

} // namespace

// Runs during static initialization, so the QML type is registered without a call from the test
// setup.
Q_CONSTRUCTOR_FUNCTION(registerLiveStreamFixture)

LiveStreamFixture::LiveStreamFixture(QObject* parent) : QObject(parent) {}

LiveStreamFixture::~LiveStreamFixture() = default;

bool LiveStreamFixture::running() const
{
    return m_simulator != nullptr;
}

int LiveStreamFixture::port() const
{
    return m_simulator ? m_simulator->http_port() : 0;
}

QString LiveStreamFixture::identifier() const
{
    return m_simulator ? m_simulator->identifier(0) : QString();
}

bool LiveStreamFixture::start()
{
    // Comes before the checks, so a start that fails also leaves nothing running.
    stop();
    if (m_channels < 1 || m_rate <= 0.0)
        return false;
    auto simulator = std::make_unique<Zevaziru_simulator>();
    if (simulator->http_port() == 0)
        return false;
    QList<double> frequencies;
    for (const QVariant& frequency : std::as_const(m_frequencies))
        frequencies.append(frequency.toDouble());
    if (frequencies.isEmpty())
        frequencies.append(50.0);
    const int channels = m_channels;
    const double rate = m_rate;
    // The lambda captures locals by reference and its result, the slot's port, comes back through
    // call().
    const int dataPort = simulator->call([&](Zevaziru_service& service) {
        service.set_rate(rate);
        const int slotPort = service.add_slot(channels, Zevaziru_slot_server::Signal::sine);
        if (slotPort > 0) {
            for (int c = 0; c < channels; ++c)
                service.slot(0)->set_sine(c, frequencies.at(c % frequencies.size()), 1.0);
        }
        return slotPort;
    });
    if (dataPort <= 0)
        return false;
    m_simulator = std::move(simulator);
    emit runningChanged();
    return true;
}

void LiveStreamFixture::stop()
{
    if (!m_simulator)
        return;
    // Reset before the signal, so handlers already read running as false and port as 0.
    m_simulator.reset();
    emit runningChanged();
}

int LiveStreamFixture::requestCount(const QString& path) const
{
    return m_simulator ? m_simulator->request_count(path.toUtf8()) : 0;
}
