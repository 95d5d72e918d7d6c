/*
 * Binds a loopback TCP socket and holds it, without listening, until destruction. m_port is set
 * only when every step has succeeded, so an early return leaves it 0.
 */
#include "zevaziru_refused_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

Zevaziru_refused_port::Zevaziru_refused_port(quint16 port)
{
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0)
        return;
    const int reuse = 1;
    if (port != 0 && ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    // For port 0 the system picks the number during bind, so it has to be read back.
    if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
}

Zevaziru_refused_port::~Zevaziru_refused_port()
{
    if (m_socket >= 0)
        ::close(m_socket);
}
