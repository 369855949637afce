#pragma once

#include "ServerThread.h"

#include <atomic>
#include <chrono>

// A slow link on loopback: listens on 127.0.0.1 on a free port and forwards every connection to a server on
// 127.0.0.1:targetPort, holding back what it receives in each direction for the one-way delay before passing it
// on. A client that waits for each answer thus pays twice the delay per exchange, as over a distant network.
//
// It counts the round trips: each time the server answers after a client sent it something, which is what a
// client that waits for each answer waits for. It reads no byte of what it forwards, so an encrypted link counts as
// a plain one; a query with its answer is one round trip, a login several.
//
// It forwards in a thread of its own; the destructor stops it and closes every connection.
class DelayProxy
{
public:
    // Throws std::runtime_error when it cannot listen.
    DelayProxy(int targetPort, std::chrono::milliseconds oneWayDelay);
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    int port() const { return m_port; }
    // Applies to what arrives from then on.
    void setDelay(std::chrono::milliseconds oneWayDelay) { m_delay = oneWayDelay; }
    // Round trips of all clients so far, counted as the answers reach the proxy.
    int roundTrips() const { return m_roundTrips.load(); }

private:
    int m_port = 0;
    std::atomic<std::chrono::milliseconds> m_delay;
    std::atomic<int> m_roundTrips{0};
    // Last, so that it stops first, before what its connections use goes.
    ServerThread m_thread;
};
