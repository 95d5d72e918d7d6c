#include "zevaziru_unanswered_port.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

Zevaziru_unanswered_port::Zevaziru_unanswered_port()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listener < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 0) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    // A backlog of 0 queues one connection; the second filler is left hanging.
    for (int i = 0; i < 2; ++i) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        if (s < 0)
            return;
        ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
        const int r = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
        m_fillers.push_back(s);
        if (r != 0 && errno != EINPROGRESS)
            return;
    }
    // Let the first handshake complete before the port is handed out.
    ::usleep(50 * 1000);
    m_port = ntohs(address.sin_port);
}

Zevaziru_unanswered_port::~Zevaziru_unanswered_port()
{
    for (int s : m_fillers)
        ::close(s);
    if (m_listener >= 0)
        ::close(m_listener);
}
