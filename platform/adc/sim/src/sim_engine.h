#pragma once

#include "kvr_adc_sim/unit_config.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>

class QTimer;
class QUdpSocket;

namespace kvr::adc_sim {

class sim_unit;

// The simulator's objects in its thread: the units, the discovery answerer on
// 127.0.0.1 and the streaming tick.
class sim_engine : public QObject
{
    Q_OBJECT

public:
    explicit sim_engine(QObject* parent = nullptr);
    ~sim_engine() override;

    bool setup(const QList<unit_config>& units, quint16 discovery_port);
    void shutdown();

    quint16 discovery_port() const;
    QList<sim_unit*>& units() { return m_units; }
    quint64 next_order() { return ++m_order; }
    qint64 now_ns() const { return m_clock.nsecsElapsed(); }

private:
    void answer_discovery();
    void tick();

    QList<sim_unit*> m_units;
    QUdpSocket* m_discovery = nullptr;
    QTimer* m_tick = nullptr;
    QElapsedTimer m_clock;
    quint64 m_order = 0;
};

} // namespace kvr::adc_sim
