#pragma once

// Shared helpers of the kvr_adc tests: simulated units, library objects with
// short timeouts, and a recorder of everything an object reports.

#include "kvr_adc/adc.h"
#include "kvr_adc_sim/adc_simulator.h"

#include <QObject>
#include <QStringList>
#include <QTest>

#include <memory>

namespace adc_test {

inline constexpr int RequestTimeoutMs = 300;
inline constexpr int ReconnectMs = 100;
inline constexpr int WaitMs = 5000;

inline kvr::adc_sim::unit_config unit(quint16 serial, int octet)
{
    kvr::adc_sim::unit_config c;
    c.serial = serial;
    c.address = QStringLiteral("127.0.0.%1").arg(octet);
    return c;
}

// Discovery never leaves the loopback in a test: until a test points it at its
// simulator, the override names a port where nothing answers.
inline void keepDiscoveryLocal()
{
    qputenv("KVR_ADC_DISCOVERY", "127.0.0.1:9");
}

inline void quick(ADC::ADC& adc)
{
    adc._setRequestTimeout(RequestTimeoutMs);
    adc._setReconnectInterval(ReconnectMs);
}

// Points a new object at a simulated unit by its address and port.
template <class T = ADC::ADC>
std::unique_ptr<T> byAddress(const kvr::adc_sim::adc_simulator& sim, int index, quint16 serial = 0)
{
    auto adc = std::make_unique<T>(serial);
    quick(*adc);
    adc->setConnectionAddress(sim.unit_address(index));
    adc->_setConnectionPort(sim.unit_port(index));
    return adc;
}

struct completion
{
    quint16 tag;
    int operation;
    quint16 reg;
    int status;
    QByteArray data;
};

// Records the signals of one object in order: "connected", "config",
// "reg <w|r> <register> <status>", "started", "stopped", "disconnected".
class recorder : public QObject
{
public:
    explicit recorder(ADC::ADC& adc)
    {
        connect(&adc, &ADC::ADC::ADC_connected, this, [this] { events << QStringLiteral("connected"); });
        connect(&adc, &ADC::ADC::ADC_configReadingFinished, this,
                [this] { events << QStringLiteral("config"); });
        connect(&adc, &ADC::ADC::ADC_started, this, [this] { events << QStringLiteral("started"); });
        connect(&adc, &ADC::ADC::ADC_stopped, this, [this] { events << QStringLiteral("stopped"); });
        connect(&adc, &ADC::ADC::ADC_disconnected, this,
                [this] { events << QStringLiteral("disconnected"); });
        connect(&adc, &ADC::ADC::ADC_dataPacketReceived, this, [this](const QByteArray& p) { packets << p; });
        connect(&adc, &ADC::ADC::ADC_registerOperationFinished, this,
                [this](quint16 tag, ADC::ADC::RegisterOperation op, quint16 reg,
                       ADC::ADC::RegisterOperationStatus st, const QByteArray& data) {
                    completions.append({tag, int(op), reg, int(st), data});
                    events << QStringLiteral("reg %1 %2 %3")
                                  .arg(op == ADC::ADC::Write ? QStringLiteral("w") : QStringLiteral("r"))
                                  .arg(reg)
                                  .arg(int(st));
                });
    }

    int count(const QString& event) const { return int(events.count(event)); }
    // The completion of one tag; null when it has not come (yet).
    const completion* of(quint16 tag) const
    {
        for (const completion& c : completions)
            if (c.tag == tag)
                return &c;
        return nullptr;
    }
    // The events after the last "config", so a test looks at its own requests only.
    QStringList sinceConfig() const
    {
        const qsizetype at = events.lastIndexOf(QStringLiteral("config"));
        return at < 0 ? events : events.mid(at + 1);
    }

    QStringList events;
    QList<completion> completions;
    QList<QByteArray> packets;
};

} // namespace adc_test
