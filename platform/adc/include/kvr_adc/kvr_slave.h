#pragma once

#include "kvr_adc/adc.h"

namespace WRAPPERS::KVR {

// A slave of a cluster: started with SYNC_SLAVE, its packets go to the master's
// collectSlavePacket.
class kvr_slave : public ::ADC::ADC
{
    Q_OBJECT

public:
    explicit kvr_slave(quint16 serial, QObject* parent = nullptr);
};

} // namespace WRAPPERS::KVR
