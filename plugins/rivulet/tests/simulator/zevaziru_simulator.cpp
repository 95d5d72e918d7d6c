#include "zevaziru_simulator.h"

Zevaziru_simulator::Zevaziru_simulator(quint16 http_port)
{
    m_thread.setObjectName(QStringLiteral("zevaziru simulator"));
    m_service = new Zevaziru_service;
    m_service->moveToThread(&m_thread);
    m_thread.start();
    m_http_port = call([http_port](Zevaziru_service& s) { return s.listen(http_port); });
}

Zevaziru_simulator::~Zevaziru_simulator()
{
    // The service and its sockets go on their own thread: a thread that ends
    // runs its deferred deletions.
    m_service->deleteLater();
    m_thread.quit();
    m_thread.wait();
}

QString Zevaziru_simulator::identifier(int slot) const
{
    return QStringLiteral("127.0.0.1:%1::%2").arg(m_http_port).arg(slot);
}
