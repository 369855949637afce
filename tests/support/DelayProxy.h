#pragma once

#include <atomic>
#include <chrono>
#include <thread>

// A slow link on loopback: listens on 127.0.0.1 on a free port and forwards every connection to a server on
// 127.0.0.1:targetPort, holding back what it receives in each direction for the one-way delay before passing it
// on. A client that waits for each answer thus pays twice the delay per exchange, as over a distant network.
//
// It counts the clients' queries: the packets of the MySQL protocol that start a new exchange with the server
// (sequence number 0, where the login's packets continue the server's greeting) with the command COM_QUERY. A
// client that sends its next query only after the answer to the last waits one round trip per query.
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
    // Queries sent by all clients so far, counted as they reach the proxy.
    int queries() const { return m_queries.load(); }

private:
    void run();

    int m_targetPort;
    std::atomic<std::chrono::milliseconds> m_delay;
    int m_listener = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    int m_port = 0;
    std::atomic<int> m_queries{0};
    std::thread m_thread;
};
