#include "DelayProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <list>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void failWith(const std::string& what)
{
    throw std::runtime_error("delay proxy: " + what + ": " + std::strerror(errno));
}

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Non-blocking, and without Nagle's wait for the peer's acknowledgement before a small write: the server and the
// client library both switch it off, and the proxy must not add a wait of its own to theirs.
void prepareSocket(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// What one side sent, passed on to the other once it is due.
struct Chunk
{
    Clock::time_point due;
    std::vector<char> bytes;
};

// One direction of a forwarded connection.
struct Direction
{
    int from = -1;
    int to = -1;
    std::deque<Chunk> queue;
    std::size_t written = 0; // of the queue's first chunk
    bool ended = false;      // `from` will send no more
    bool shut = false;       // `to` was told so, once the queue was empty
    bool failed = false;

    bool due(Clock::time_point now) const { return !queue.empty() && queue.front().due <= now; }

    // Returns how many bytes came.
    ssize_t receive(Clock::time_point due)
    {
        char buffer[65536];
        const ssize_t got = recv(from, buffer, sizeof buffer, 0);
        if (got > 0)
            queue.push_back({due, std::vector<char>(buffer, buffer + got)});
        else if (got == 0 || (errno != EAGAIN && errno != EINTR))
            ended = true;
        return got;
    }

    void deliver(Clock::time_point now)
    {
        while (due(now)) {
            const std::vector<char>& bytes = queue.front().bytes;
            const ssize_t sent = send(to, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
            if (sent < 0) {
                failed = errno != EAGAIN && errno != EINTR;
                return;
            }
            written += static_cast<std::size_t>(sent);
            if (written < bytes.size())
                return;
            queue.pop_front();
            written = 0;
        }
        if (ended && queue.empty() && !shut) {
            shutdown(to, SHUT_WR);
            shut = true;
        }
    }
};

struct Link
{
    Direction up;   // client to server
    Direction down; // server to client
    // The client has sent something since the server last answered (the server's greeting answers nothing).
    bool clientSpoke = false;
    bool finished() const { return up.failed || down.failed || (up.shut && down.shut); }
};

short eventsFor(const Direction& reading, const Direction& writing, Clock::time_point now)
{
    return static_cast<short>((reading.ended ? 0 : POLLIN) | (writing.due(now) ? POLLOUT : 0));
}

} // namespace

DelayProxy::DelayProxy(int targetPort, std::chrono::milliseconds oneWayDelay)
    : m_targetPort(targetPort), m_delay(oneWayDelay)
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        failWith("socket");
    sockaddr_in address = loopback(0);
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_listener, 16) != 0)
        failWith("cannot listen on 127.0.0.1");
    socklen_t size = sizeof address;
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    int wake[2];
    if (pipe2(wake, O_CLOEXEC) != 0)
        failWith("pipe");
    m_wakeRead = wake[0];
    m_wakeWrite = wake[1];
    m_thread = std::thread([this] { run(); });
}

DelayProxy::~DelayProxy()
{
    const char stop = 's';
    while (write(m_wakeWrite, &stop, 1) < 0 && errno == EINTR) {
    }
    m_thread.join();
    close(m_wakeRead);
    close(m_wakeWrite);
    close(m_listener);
}

void DelayProxy::run()
{
    std::list<Link> links;
    std::vector<pollfd> polled;
    for (;;) {
        Clock::time_point now = Clock::now();
        int timeout = -1;
        polled.assign({{m_wakeRead, POLLIN, 0}, {m_listener, POLLIN, 0}});
        for (const Link& link : links) {
            polled.push_back({link.up.from, eventsFor(link.up, link.down, now), 0});
            polled.push_back({link.down.from, eventsFor(link.down, link.up, now), 0});
            for (const Direction* direction : {&link.up, &link.down}) {
                if (!direction->queue.empty() && !direction->due(now)) {
                    // Rounded up: waking a little late costs a fraction of a millisecond, early a busy loop.
                    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(direction->queue.front().due - now);
                    timeout = timeout < 0 ? static_cast<int>(wait.count())
                                          : std::min(timeout, static_cast<int>(wait.count()));
                }
            }
        }
        if (poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR)
            break;
        if (polled[0].revents != 0)
            break;
        now = Clock::now();
        const Clock::time_point due = now + m_delay.load();
        if (polled[1].revents & POLLIN) {
            const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in target = loopback(m_targetPort);
            if (client >= 0 && server >= 0 &&
                connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
                prepareSocket(client);
                prepareSocket(server);
                Link& link = links.emplace_back();
                link.up.from = link.down.to = client;
                link.up.to = link.down.from = server;
            } else {
                if (client >= 0)
                    close(client);
                if (server >= 0)
                    close(server);
            }
        }
        std::size_t at = 2;
        for (Link& link : links) {
            // Links accepted in this round were not polled yet.
            if (at >= polled.size())
                break;
            const short clientEvents = polled[at++].revents;
            const short serverEvents = polled[at++].revents;
            // The server answers what the client sent: one round trip more. Only the turns are seen, never the
            // bytes, which TLS hides. What a client sends to a server that is gone (its goodbye) waits for nothing.
            if (!link.up.ended && (clientEvents & (POLLIN | POLLHUP | POLLERR)) && link.up.receive(due) > 0)
                link.clientSpoke = true;
            if (!link.down.ended && (serverEvents & (POLLIN | POLLHUP | POLLERR)) && link.down.receive(due) > 0 &&
                link.clientSpoke) {
                ++m_roundTrips;
                link.clientSpoke = false;
            }
            link.up.deliver(now);
            link.down.deliver(now);
        }
        for (auto link = links.begin(); link != links.end();) {
            if (link->finished()) {
                close(link->up.from);
                close(link->up.to);
                link = links.erase(link);
            } else {
                ++link;
            }
        }
    }
    for (const Link& link : links) {
        close(link.up.from);
        close(link.up.to);
    }
}
