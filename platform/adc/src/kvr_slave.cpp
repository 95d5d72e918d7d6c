/*
 * Passes serial and parent to the base class, adding nothing.
 */
#include "kvr_adc/kvr_slave.h"

namespace WRAPPERS::KVR {

kvr_slave::kvr_slave(quint16 serial, QObject* parent) : ::ADC::ADC(serial, parent) {}

} // namespace WRAPPERS::KVR
