#pragma once

// A cluster driver in the test's thread against simulated units, requested
// through its device node as the program does.
#include "trellis_device.h"

#include "kvr_adc/adc.h"
#include "kvr_adc_sim/adc_simulator.h"

#include <kvr_core/device.h>
#include <kvr_hw/analog_input.h>

#include <QJsonArray>
#include <QMutex>
#include <QtTest>

#include <atomic>
#include <memory>

namespace devrig {

using kvr::adc_sim::adc_simulator;
using kvr::adc_sim::unit_config;

constexpr int WaitMs = 8000;

inline unit_config unit(quint16 serial, quint16 inputs = 2)
{
    unit_config u;
    u.serial = serial;
    u.inputs = inputs;
    u.samples = 100;
    return u;
}

// A unit reached by its address: it listens on the protocol's port.
inline unit_config addressed(quint16 serial, const QString& address)
{
    unit_config u = unit(serial);
    u.address = address;
    u.port = ADC::ADC::DefaultPort;
    return u;
}

// Frames seen by the inputs: every block is checked against the units'
// counter pattern (inputs, then one tacho port per unit, 24-bit samples).
struct frames
{
    QMutex mutex;
    qint64 count = 0;
    qint64 next = -1;
    QString fault;
    std::atomic<int> gaps{0};

    void check(Trellis_device& d, int units, int inputs)
    {
        QMutexLocker lock(&mutex);
        const int width = units * (inputs + 1);
        if (int(d.kvr_device()->count_ai()) != width) {
            fault = QStringLiteral("%1 inputs").arg(d.kvr_device()->count_ai());
            return;
        }
        const size_t n = d.ai(0)->size();
        for (size_t f = 0; f < n && fault.isEmpty(); ++f) {
            const qint64 sample = (qint64(d.ai(0)->at(f)) + (1 << 23)) / 16;
            if (next >= 0 && sample != next && gaps.load() == 0)
                fault = QStringLiteral("frame %1: n %2, expected %3").arg(count).arg(sample).arg(next);
            for (int u = 0; u < units; ++u) {
                for (int c = 0; c < inputs; ++c)
                    if (d.ai(u * (inputs + 1) + c)->at(f) !=
                        double((sample * 16 + c) % (1 << 24) - (1 << 23)))
                        fault = QStringLiteral("frame %1 unit %2 input %3").arg(count).arg(u).arg(c);
                if (d.ai(u * (inputs + 1) + inputs)->at(f) != double(sample % 2))
                    fault = QStringLiteral("tacho of frame %1 unit %2").arg(count).arg(u);
            }
            next = sample + 1;
            ++count;
        }
    }
    qint64 seen()
    {
        QMutexLocker lock(&mutex);
        return count;
    }
    QString why()
    {
        QMutexLocker lock(&mutex);
        return fault;
    }
};

struct rig
{
    adc_simulator sim;
    std::unique_ptr<Trellis_device> device = std::make_unique<Trellis_device>();
    frames seen;

    ~rig()
    {
        device.reset();
        sim.stop();
    }

    kvr::device* node() const { return device->kvr_device(); }

    bool begin(const QList<unit_config>& units)
    {
        if (!sim.start(units))
            return false;
        qputenv("KVR_ADC_DISCOVERY", sim.discovery_endpoint().toLatin1());
        return true;
    }
    // Counts and checks every block the inputs receive (in the buffer thread);
    // every port is configured to pass the raw values.
    void watch(int units, int inputs)
    {
        QJsonArray channels;
        for (int i = 0; i < units * (inputs + 1); ++i)
            channels.append(QJsonObject{{"portNumber", i}});
        device->set_config(channels);
        Trellis_device* d = device.get();
        QObject::connect(
            node(), &kvr::device::recieved_data, node(),
            [this, d, units, inputs] { seen.check(*d, units, inputs); }, Qt::DirectConnection);
        QObject::connect(
            node(), &kvr::device::data_discontinuity, node(), [this] { ++seen.gaps; }, Qt::DirectConnection);
    }
    static QString serials(const QList<unit_config>& units)
    {
        QStringList list;
        for (const unit_config& u : units)
            list.append(QString::number(u.serial));
        return list.join(u',');
    }
    bool running() const { return node()->status_() == 2; }
    QJsonObject memberOf(int i) const
    {
        return device->modulesSnapshot().value(u"members").toArray().at(i).toObject();
    }
};

} // namespace devrig
