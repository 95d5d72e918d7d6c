/*
 * Passes an input's mode to the cluster through a callback and then stores it, with coupling
 * forced off where the port lacks it.
 */
#include "trellis_analog_input.h"

#include <utility>

Trellis_analog_input::Trellis_analog_input(QString name, kvr::device* device, int port,
                                           std::function<void(int, bool, bool)> modeRequested,
                                           bool couplingSupported)
    : kvr::hw::analog_input(std::move(name), true, couplingSupported, device), m_port(port),
      m_couplingSupported(couplingSupported), m_modeRequested(std::move(modeRequested))
{
}

Trellis_analog_input::~Trellis_analog_input() = default;

void Trellis_analog_input::set_mode(bool iepe, bool coupling)
{
    const bool effective = m_couplingSupported && coupling;
    // The callback takes coupling first and the base takes iepe first; both are bool, so a swap
    // would compile.
    m_modeRequested(m_port, effective, iepe);
    kvr::hw::analog_input::set_mode(iepe, effective);
}
