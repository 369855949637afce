/*
 * Implements Sockets with plain POSIX calls; a Handle is the file descriptor itself, cast to and
 * from qintptr. Each socket, listening or accepted, is made close-on-exec, so a child process the
 * tests start inherits none.
 */
#include "Sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace Sockets {

Handle listenOnLoopback(int port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    const int on = 1;
    // SO_REUSEADDR lets a fixed port be bound again while a connection that used it lingers in
    // TIME_WAIT.
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 8) != 0) {
        // errno is kept before close, which may change it.
        const std::string why = std::strerror(errno);
        ::close(listener);
        throw std::runtime_error("listen on 127.0.0.1:" + std::to_string(port) + ": " + why);
    }
    return listener;
}

int localPort(Handle socket)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // 0 stands for a port that cannot be read.
    if (getsockname(int(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

bool waitReadable(Handle socket, int timeoutMs)
{
    pollfd poll{int(socket), POLLIN, 0};
    int ready;
    do
        ready = ::poll(&poll, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

Handle accept(Handle listener)
{
    const int connection = ::accept4(int(listener), nullptr, nullptr, SOCK_CLOEXEC);
    return connection < 0 ? none : connection;
}

qint64 receive(Handle socket, char* buffer, qint64 size)
{
    return ::recv(int(socket), buffer, size_t(size), 0);
}

qint64 send(Handle socket, const char* bytes, qint64 size)
{
    // MSG_NOSIGNAL makes a send to a closed peer return -1 with EPIPE instead of raising SIGPIPE,
    // which would end the process.
    return ::send(int(socket), bytes, size_t(size), MSG_NOSIGNAL);
}

void close(Handle socket)
{
    ::close(int(socket));
}

} // namespace Sockets
