#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace kvr::adc_sim {

// One request as a simulated unit received it; order counts over the whole simulator.
struct log_entry
{
    quint64 order = 0;
    quint16 reg = 0;
    bool write = false;
    QByteArray data;
};

} // namespace kvr::adc_sim
