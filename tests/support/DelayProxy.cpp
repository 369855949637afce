#include "DelayProxy.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <deque>
#include <optional>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

// What one side sent, passed on to the other once it is due.
struct Chunk
{
    Clock::time_point due;
    QByteArray bytes;
};

// One direction of a forwarded connection.
struct Direction
{
    QTcpSocket* from = nullptr;
    QTcpSocket* to = nullptr;
    std::deque<Chunk> queue;
    bool ended = false;  // `from` will send no more
    bool closed = false; // `to` was closed once the queue was empty

    bool due(Clock::time_point now) const { return !queue.empty() && queue.front().due <= now; }
};

// A client's connection and the proxy's own to the server, each direction held back by the delay.
class Link : public QObject
{
public:
    Link(qintptr client, int targetPort, const std::atomic<std::chrono::milliseconds>& delay,
         std::atomic<int>& roundTrips, QObject* parent)
        : QObject(parent), m_delay(delay), m_roundTrips(roundTrips)
    {
        auto* clientSocket = new QTcpSocket(this);
        auto* serverSocket = new QTcpSocket(this);
        m_up.from = m_down.to = clientSocket;
        m_up.to = m_down.from = serverSocket;
        m_timer.setSingleShot(true);
        // Waking a little late costs a fraction of a millisecond; a coarse timer could cost several.
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &Link::deliver);
        for (Direction* direction : {&m_up, &m_down}) {
            connect(direction->from, &QTcpSocket::readyRead, this, [this, direction] { receive(*direction); });
            connect(direction->from, &QTcpSocket::stateChanged, this,
                    [this, direction](QAbstractSocket::SocketState state) {
                        if (state == QAbstractSocket::UnconnectedState)
                            end(*direction);
                    });
        }
        // Without Nagle's wait for the peer's acknowledgement before a small write: the server and the client
        // library both switch it off, and the proxy must not add a wait of its own to theirs.
        connect(serverSocket, &QTcpSocket::connected, this,
                [serverSocket] { serverSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
        if (clientSocket->setSocketDescriptor(client)) {
            clientSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            serverSocket->connectToHost(QHostAddress::LocalHost, quint16(targetPort));
        } else {
            deleteLater();
        }
    }

private:
    void receive(Direction& direction)
    {
        const QByteArray bytes = direction.from->readAll();
        if (bytes.isEmpty())
            return;
        // The server answers what the client sent: one round trip more. Only the turns are seen, never the bytes,
        // which TLS hides; the server's greeting answers nothing.
        if (&direction == &m_up) {
            m_clientSpoke = true;
        } else if (m_clientSpoke) {
            ++m_roundTrips;
            m_clientSpoke = false;
        }
        direction.queue.push_back({Clock::now() + m_delay.load(), bytes});
        deliver();
    }

    // The side is gone (or could not be reached): what it sent last still goes, and then the other side is closed.
    void end(Direction& direction)
    {
        receive(direction);
        direction.ended = true;
        deliver();
    }

    void deliver()
    {
        const Clock::time_point now = Clock::now();
        std::optional<Clock::time_point> next;
        for (Direction* direction : {&m_up, &m_down}) {
            while (direction->due(now)) {
                // What goes to a side that is gone is dropped, as the network would.
                if (direction->to->state() != QAbstractSocket::UnconnectedState)
                    direction->to->write(direction->queue.front().bytes);
                direction->queue.pop_front();
            }
            if (direction->ended && direction->queue.empty() && !direction->closed) {
                direction->closed = true;
                direction->to->disconnectFromHost();
            }
            if (!direction->queue.empty() && (!next || direction->queue.front().due < *next))
                next = direction->queue.front().due;
        }
        if (next)
            m_timer.start(std::chrono::ceil<std::chrono::milliseconds>(*next - now));
        if (m_up.closed && m_down.closed && m_up.from->state() == QAbstractSocket::UnconnectedState &&
            m_down.from->state() == QAbstractSocket::UnconnectedState)
            deleteLater();
    }

    const std::atomic<std::chrono::milliseconds>& m_delay;
    std::atomic<int>& m_roundTrips;
    Direction m_up;   // client to server
    Direction m_down; // server to client
    // The client has sent something since the server last answered.
    bool m_clientSpoke = false;
    QTimer m_timer;
};

class Listener : public QTcpServer
{
public:
    Listener(int targetPort, const std::atomic<std::chrono::milliseconds>& delay, std::atomic<int>& roundTrips,
             QObject* parent)
        : QTcpServer(parent), m_targetPort(targetPort), m_delay(delay), m_roundTrips(roundTrips)
    {}

protected:
    void incomingConnection(qintptr client) override { new Link(client, m_targetPort, m_delay, m_roundTrips, this); }

private:
    int m_targetPort;
    const std::atomic<std::chrono::milliseconds>& m_delay;
    std::atomic<int>& m_roundTrips;
};

} // namespace

DelayProxy::DelayProxy(int targetPort, std::chrono::milliseconds oneWayDelay) : m_delay(oneWayDelay)
{
    QString error;
    m_thread.call([&] {
        auto* listener = new Listener(targetPort, m_delay, m_roundTrips, m_thread.root());
        if (listener->listen(QHostAddress::LocalHost))
            m_port = listener->serverPort();
        else
            error = listener->errorString();
    });
    if (m_port == 0)
        throw std::runtime_error("delay proxy: cannot listen on 127.0.0.1: " + error.toStdString());
}
