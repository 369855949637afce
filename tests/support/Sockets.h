#pragma once

#include <QtGlobal>

#include <string>

// The few TCP calls the tests' own servers make on loopback, the same on Linux and Windows (a file each), so that
// the impostor runs under wine as it does here. Every handle is a listening or a connected socket.
namespace Sockets {

using Handle = qintptr;
constexpr Handle none = -1;

// A socket listening on 127.0.0.1:port (0: a free port); throws std::runtime_error naming what failed.
Handle listenOnLoopback(int port);
int localPort(Handle socket);
// Whether the socket has something to read (a connection to accept, bytes, or the peer's close) within the time.
bool waitReadable(Handle socket, int timeoutMs);
// A connection the listener has waiting, or none.
Handle accept(Handle listener);
// The bytes read or sent, 0 for a closed peer, below 0 for a failure; never a signal for a closed peer.
qint64 receive(Handle socket, char* buffer, qint64 size);
qint64 send(Handle socket, const char* bytes, qint64 size);
void close(Handle socket);

} // namespace Sockets
