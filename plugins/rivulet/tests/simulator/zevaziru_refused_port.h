#pragma once

#include <QtGlobal>

// A port on 127.0.0.1 that refuses every connection attempt for as long as
// the object lives: a socket is bound to it and never listens. A port that was
// listened on and then closed would do the same only until a service of a test
// beside this one is given it, and the system hands a closed port out again.
// While the socket is bound, the system gives the port to nobody else.
class Zevaziru_refused_port
{
public:
    // With 0 the system picks a free port, bound exclusively: nothing can
    // listen there meanwhile. A given port is one just listened on; it is
    // bound with SO_REUSEADDR, since its connections may still be closing.
    explicit Zevaziru_refused_port(quint16 port = 0);
    ~Zevaziru_refused_port();
    Zevaziru_refused_port(const Zevaziru_refused_port&) = delete;
    Zevaziru_refused_port& operator=(const Zevaziru_refused_port&) = delete;

    // 0 when the port could not be bound.
    quint16 port() const { return m_port; }

private:
    int m_socket = -1;
    quint16 m_port = 0;
};
