#pragma once

#include <kvr_hw/analog_input.h>

#include <QString>

#include <functional>

// One input of the cluster, the port at the same index of the topology's port
// list. Every input can switch its IEPE supply; only an analog port can switch
// AC coupling, so a speed-pulse (tacho) port offers the IEPE switch alone and
// always runs with coupling off. A mode change of the coupling choice goes to
// the cluster through the driver's callback before the input stores it.
class Trellis_analog_input : public kvr::hw::analog_input
{
public:
    // modeRequested(port, coupling, iepe) forwards a mode to the cluster; it
    // must be callable.
    Trellis_analog_input(QString name, kvr::device* device, int port,
                         std::function<void(int, bool, bool)> modeRequested, bool couplingSupported);
    ~Trellis_analog_input() override;

    int port() const { return m_port; }
    bool couplingSupported() const { return m_couplingSupported; }

    // Forwards (port, effective coupling, iepe) and stores both flags; the
    // effective coupling is off on a port without coupling.
    void set_mode(bool iepe, bool coupling) override;

private:
    int m_port;
    bool m_couplingSupported;
    std::function<void(int, bool, bool)> m_modeRequested;
};
