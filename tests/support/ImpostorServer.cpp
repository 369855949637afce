#include "ImpostorServer.h"

#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>

#include <chrono>
#include <stdexcept>
#include <string>

namespace {

// The capability flags of the protocol that the impostor's greeting speaks of.
constexpr quint32 longPassword = 1;
constexpr quint32 foundRows = 2;
constexpr quint32 longFlag = 4;
constexpr quint32 connectWithDb = 8;
constexpr quint32 protocol41 = 512;
constexpr quint32 ssl = 2048;
constexpr quint32 transactions = 8192;
constexpr quint32 secureConnection = 32768;
constexpr quint32 multiStatements = 1u << 16;
constexpr quint32 multiResults = 1u << 17;
constexpr quint32 pluginAuth = 1u << 19;
constexpr quint32 pluginAuthLenencData = 1u << 21;

QByteArray littleEndian(quint32 value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
    return out;
}

quint32 readLittleEndian(const QByteArray& bytes, int at, int size)
{
    quint32 value = 0;
    for (int i = 0; i < size && at + i < bytes.size(); ++i)
        value |= quint32(quint8(bytes[at + i])) << (8 * i);
    return value;
}

// A packet of the protocol: its payload's size (three bytes), its sequence number, the payload.
QByteArray packet(int sequence, const QByteArray& payload)
{
    return littleEndian(quint32(payload.size()), 3) + char(sequence & 0xFF) + payload;
}

// A scramble as a server makes it: printable, no NUL.
QByteArray scramble(int size)
{
    QByteArray out;
    for (int i = 0; i < size; ++i)
        out += char('A' + (i * 7 + 3) % 26);
    return out;
}

// A client that gives up says goodbye: COM_QUIT is no answer to anything.
bool isQuit(const QByteArray& payload)
{
    return payload == QByteArray(1, '\x01');
}

QByteArray greeting(const ImpostorServer::Script& script, bool offerTls)
{
    quint32 capabilities = longPassword | foundRows | longFlag | connectWithDb | protocol41 | transactions |
                           secureConnection | multiStatements | multiResults;
    if (offerTls)
        capabilities |= ssl;
    const bool plugins = !script.greetingPlugin.isEmpty();
    if (plugins)
        capabilities |= pluginAuth | pluginAuthLenencData;
    const QByteArray salt = scramble(20);
    QByteArray packet;
    packet += char(10);
    packet += QByteArray("8.0.36") + '\0';
    packet += littleEndian(42, 4);
    packet += salt.left(8) + '\0';
    packet += littleEndian(capabilities & 0xFFFF, 2);
    packet += char(45);           // utf8mb4
    packet += littleEndian(2, 2); // autocommit
    packet += littleEndian(capabilities >> 16, 2);
    packet += char(plugins ? 21 : 0);
    packet += QByteArray(10, '\0');
    packet += salt.mid(8) + '\0';
    if (plugins)
        packet += script.greetingPlugin + '\0';
    return packet;
}

// What the impostor sends with its switch: what the plugin it names expects from a server first.
QByteArray switchRequest(const QByteArray& plugin)
{
    QByteArray data;
    if (plugin == "dialog")
        data = QByteArray("\x05") + "Password: "; // a password question, the last one
    else if (plugin != "mysql_clear_password")
        data = scramble(20) + '\0';
    return char(0xFE) + plugin + '\0' + data;
}

QByteArray accessDenied()
{
    return char(0xFF) + littleEndian(1045, 2) + QByteArray("#28000") + QByteArray("Access denied for user");
}

void makeCertificate(const QString& dir)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"), QStringLiteral("-keyout"),
                   dir + QStringLiteral("/key.pem"), QStringLiteral("-out"), dir + QStringLiteral("/cert.pem")});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        throw std::runtime_error("impostor server: openssl made no certificate: " +
                                 openssl.readAllStandardError().toStdString());
}

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("impostor server: cannot read " + path.toStdString());
    return file.readAll();
}

// The impostor's listener: each client it takes gets a link of its own.
class ImpostorListener : public QTcpServer
{
public:
    ImpostorListener(ImpostorServer& server, QObject* parent) : QTcpServer(parent), m_server(server) {}

protected:
    void incomingConnection(qintptr socket) override;

private:
    ImpostorServer& m_server;
};

} // namespace

// One client's link, the impostor's script played packet by packet as the client's arrive. The socket is a
// QSslSocket, plain until the client asks for TLS.
class ImpostorLink : public QObject
{
public:
    ImpostorLink(ImpostorServer& server, qintptr socket, QObject* parent)
        : QObject(parent), m_server(server), m_socket(new QSslSocket(this))
    {
        int index = 0;
        m_server.tell([&](ImpostorServer::Tally& tally) {
            index = tally.connections++;
            ++tally.openLinks;
        });
        const ImpostorServer::Tls tls = m_server.m_script.tls;
        m_offerTls = tls == ImpostorServer::Tls::SelfSigned || (tls == ImpostorServer::Tls::Broken && index == 0);
        connect(m_socket, &QSslSocket::readyRead, this, &ImpostorLink::readPackets);
        connect(m_socket, &QSslSocket::encrypted, this, [this] {
            m_server.tell([](ImpostorServer::Tally& tally) { ++tally.tlsLinks; });
            m_stage = Stage::Login;
            readPackets();
        });
        connect(m_socket, &QSslSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
            if (state == QAbstractSocket::UnconnectedState)
                end();
        });
        // Unbuffered: the plain socket reads no byte past the packet asked for, so that a TLS handshake that
        // follows finds the client's first bytes, which come right behind its request for TLS, still unread.
        if (!m_socket->setSocketDescriptor(socket, QAbstractSocket::ConnectedState,
                                           QIODevice::ReadWrite | QIODevice::Unbuffered)) {
            end();
            return;
        }
        m_socket->write(packet(0, greeting(m_server.m_script, m_offerTls)));
    }

private:
    enum class Stage
    {
        Greeted,     // waits for the login packet, or the request for TLS
        Handshaking, // TLS
        Login,       // waits for the login packet, over TLS
        Switched,    // waits for the answer to the plugin it switched to
        FullLogin,   // waits for caching_sha2_password's full login
        Done,
    };

    void readPackets()
    {
        while (m_stage != Stage::Handshaking && m_stage != Stage::Done) {
            if (m_header.size() < 4) {
                m_header += m_socket->read(4 - m_header.size());
                if (m_header.size() < 4)
                    return;
            }
            const qsizetype size = qsizetype(readLittleEndian(m_header, 0, 3));
            m_payload += m_socket->read(size - m_payload.size());
            if (m_payload.size() < size)
                return;
            const int sequence = quint8(m_header[3]);
            const QByteArray payload = m_payload;
            m_header.clear();
            m_payload.clear();
            take(sequence, payload);
        }
    }

    void take(int sequence, const QByteArray& payload)
    {
        m_sequence = sequence + 1;
        switch (m_stage) {
        case Stage::Greeted:
            // A request for TLS is the login packet's first 32 bytes alone, with the TLS flag set.
            if (payload.size() == 32 && (readLittleEndian(payload, 0, 4) & ssl)) {
                record(payload);
                startTls();
                return;
            }
            login(payload);
            return;
        case Stage::Login:
            login(payload);
            return;
        case Stage::Switched:
        case Stage::FullLogin:
            if (isQuit(payload)) {
                close();
                return;
            }
            m_server.tell([&](ImpostorServer::Tally& tally) {
                ++tally.answersToSwitch;
                tally.received += payload;
            });
            // The scramble did not match any cached password: "perform full authentication", which hands the
            // server the password itself.
            if (m_stage == Stage::Switched && m_server.m_script.switchTo == "caching_sha2_password") {
                send(QByteArray::fromHex("0104"));
                m_stage = Stage::FullLogin;
                return;
            }
            refuse();
            return;
        case Stage::Handshaking:
        case Stage::Done:
            return;
        }
    }

    void startTls()
    {
        if (!m_offerTls) {
            close();
        } else if (m_server.m_script.tls == ImpostorServer::Tls::Broken) {
            // A TLS alert, "handshake failure", where the client waits for the server's hello.
            m_socket->write(QByteArray::fromHex("15030100020228"));
            close();
        } else {
            m_stage = Stage::Handshaking;
            m_socket->setSslConfiguration(m_server.m_tls);
            m_socket->startServerEncryption();
        }
    }

    void login(const QByteArray& payload)
    {
        m_server.tell([&](ImpostorServer::Tally& tally) {
            ++tally.logins;
            tally.received += payload;
        });
        if (m_server.m_script.switchTo.isEmpty()) {
            refuse();
            return;
        }
        send(switchRequest(m_server.m_script.switchTo));
        m_stage = Stage::Switched;
    }

    void record(const QByteArray& payload)
    {
        m_server.tell([&](ImpostorServer::Tally& tally) { tally.received += payload; });
    }

    void send(const QByteArray& payload) { m_socket->write(packet(m_sequence, payload)); }

    void refuse()
    {
        send(accessDenied());
        close();
    }

    // What was written still goes.
    void close()
    {
        m_stage = Stage::Done;
        m_socket->disconnectFromHost();
    }

    void end()
    {
        if (m_ended)
            return;
        m_ended = true;
        m_stage = Stage::Done;
        m_server.tell([](ImpostorServer::Tally& tally) { --tally.openLinks; });
        deleteLater();
    }

    ImpostorServer& m_server;
    QSslSocket* m_socket;
    bool m_offerTls = false;
    Stage m_stage = Stage::Greeted;
    QByteArray m_header;
    QByteArray m_payload;
    int m_sequence = 0;
    bool m_ended = false;
};

void ImpostorListener::incomingConnection(qintptr socket)
{
    new ImpostorLink(m_server, socket, this);
}

ImpostorServer::ImpostorServer(const Script& script, int port) : m_script(script)
{
    if (m_script.tls == Tls::SelfSigned) {
        const QTemporaryDir certificateDir;
        makeCertificate(certificateDir.path());
        m_tls = QSslConfiguration::defaultConfiguration();
        m_tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_tls.setLocalCertificate(QSslCertificate(fileContent(certificateDir.filePath("cert.pem"))));
        m_tls.setPrivateKey(QSslKey(fileContent(certificateDir.filePath("key.pem")), QSsl::Ec));
    }
    m_thread.call([&] {
        auto* listener = new ImpostorListener(*this, m_thread.root());
        if (!listener->listen(QHostAddress::LocalHost, quint16(port))) {
            m_error = QStringLiteral("the impostor server cannot listen on 127.0.0.1:%1: %2")
                          .arg(port)
                          .arg(listener->errorString());
            return;
        }
        // A port the test names is one a client finds by the name localhost, which may mean ::1 first: the
        // impostor holds it there too, where the system has IPv6, so that nobody else answers there.
        if (port != 0) {
            auto* listenerIPv6 = new ImpostorListener(*this, m_thread.root());
            if (!listenerIPv6->listen(QHostAddress::LocalHostIPv6, quint16(port)) &&
                listenerIPv6->serverError() == QAbstractSocket::AddressInUseError) {
                m_error = QStringLiteral("the impostor server cannot listen on [::1]:%1: %2")
                              .arg(port)
                              .arg(listenerIPv6->errorString());
                return;
            }
        }
        m_port = listener->serverPort();
    });
    // The port a test names is the built-in connection's, where a developer's own server often listens.
    if (!m_error.isEmpty() && port != 0)
        m_error += QStringLiteral(". The port must be free of any other server: scripts/test runs the tests in a "
                                  "network namespace of their own, where it is (see the README).");
}

QByteArray ImpostorServer::challenge()
{
    return scramble(20);
}

template <typename Change> void ImpostorServer::tell(Change&& change)
{
    {
        const std::lock_guard lock(m_mutex);
        change(m_tally);
    }
    m_linkEnded.notify_all();
}

ImpostorServer::Tally ImpostorServer::settled() const
{
    std::unique_lock lock(m_mutex);
    m_linkEnded.wait_for(lock, std::chrono::seconds(5), [this] { return m_tally.openLinks == 0; });
    return m_tally;
}

QByteArray ImpostorServer::received() const
{
    return settled().received;
}

int ImpostorServer::connections() const
{
    return settled().connections;
}

int ImpostorServer::logins() const
{
    return settled().logins;
}

int ImpostorServer::tlsLinks() const
{
    return settled().tlsLinks;
}

int ImpostorServer::answersToSwitch() const
{
    return settled().answersToSwitch;
}
