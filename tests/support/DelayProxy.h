#pragma once

#include <atomic>
#include <chrono>
#include <thread>

// A slow link on loopback: listens on 127.0.0.1 on a free port and forwards every connection to a server on
// 127.0.0.1:targetPort, holding back what it receives in each direction for the one-way delay before passing it
// on. A client that waits for each answer thus pays twice the delay per exchange, as over a distant network.
//
// It counts the round trips: each time the server answers after a client sent it something, which is what a
// client that waits for each answer waits for. It reads no byte of what it forwards, so an encrypted link counts as
// a plain one; a query with its answer is one round trip, a login several.
//
// The destructor stops the forwarding thread and closes every socket.
class DelayProxy
{
public:
    DelayProxy(int targetPort, std::chrono::milliseconds oneWayDelay);
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    int port() const { return m_port; }
    // Applies to what arrives from then on.
    void setDelay(std::chrono::milliseconds oneWayDelay) { m_delay = oneWayDelay; }
    // Round trips of all clients so far, counted as the answers reach the proxy.
    int roundTrips() const { return m_roundTrips.load(); }

private:
    void run();

    int m_targetPort;
    std::atomic<std::chrono::milliseconds> m_delay;
    int m_listener = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    int m_port = 0;
    std::atomic<int> m_roundTrips{0};
    std::thread m_thread;
};
