#pragma once

#include <QtGlobal>

#include <vector>

// A port on 127.0.0.1 that never answers a connection attempt: it listens
// with an accept queue of one that is filled at once and never accepted, so
// the kernel drops further SYNs and a client's connect hangs until it gives up.
class Zevaziru_unanswered_port
{
public:
    Zevaziru_unanswered_port();
    ~Zevaziru_unanswered_port();
    Zevaziru_unanswered_port(const Zevaziru_unanswered_port&) = delete;
    Zevaziru_unanswered_port& operator=(const Zevaziru_unanswered_port&) = delete;

    // 0 when the port could not be set up.
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    std::vector<int> m_fillers;
    quint16 m_port = 0;
};
