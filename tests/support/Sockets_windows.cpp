/*
 * Implements Sockets over Winsock; a Handle is a SOCKET widened to qintptr. listenOnLoopback is
 * the only call that starts Winsock, so it must come first in the process. The other calls work on
 * a listener it made or on connections accepted from one.
 */
#include "Sockets.h"

#include <winsock2.h>

#include <stdexcept>

namespace Sockets {

namespace {

// Winsock wants to be started once per process before its first call.
void startWinsock()
{
    // A failed start is remembered too: every later listen throws again without retrying.
    static const bool started = [] {
        WSADATA data;
        // MAKEWORD(2, 2) asks for Winsock 2.2.
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started)
        throw std::runtime_error("WSAStartup failed");
}

std::string lastError()
{
    // WSAGetLastError holds the calling thread's last error, so this must follow the failed call
    // on the same thread, before any other Winsock call.
    return "Winsock error " + std::to_string(WSAGetLastError());
}

} // namespace

Handle listenOnLoopback(int port)
{
    startWinsock();
    const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET)
        throw std::runtime_error("socket: " + lastError());
    // Not SO_REUSEADDR, which lets another program take the port on Windows; a port is its own alone.
    const BOOL on = TRUE;
    setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 8) != 0) {
        // Taken before closesocket, which may set a new last error.
        const std::string why = lastError();
        closesocket(listener);
        throw std::runtime_error("listen on 127.0.0.1:" + std::to_string(port) + ": " + why);
    }
    return Handle(listener);
}

int localPort(Handle socket)
{
    sockaddr_in address{};
    int length = sizeof address;
    if (getsockname(SOCKET(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

bool waitReadable(Handle socket, int timeoutMs)
{
    // POLLRDNORM reports normal data to read, a connection waiting on a listener, or the peer's
    // close.
    WSAPOLLFD poll{SOCKET(socket), POLLRDNORM, 0};
    return WSAPoll(&poll, 1, timeoutMs) > 0;
}

Handle accept(Handle listener)
{
    const SOCKET connection = ::accept(SOCKET(listener), nullptr, nullptr);
    return connection == INVALID_SOCKET ? none : Handle(connection);
}

qint64 receive(Handle socket, char* buffer, qint64 size)
{
    return ::recv(SOCKET(socket), buffer, int(size), 0);
}

qint64 send(Handle socket, const char* bytes, qint64 size)
{
    // Windows raises no signal for a closed peer, so no flag is needed; the call returns
    // SOCKET_ERROR.
    return ::send(SOCKET(socket), bytes, int(size), 0);
}

void close(Handle socket)
{
    closesocket(SOCKET(socket));
}

} // namespace Sockets
