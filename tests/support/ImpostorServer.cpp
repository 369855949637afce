#include "ImpostorServer.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

#include "Sockets.h"

#include <optional>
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

constexpr int readTimeoutMs = 5000;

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

// A scramble as a server makes it: printable, no NUL.
QByteArray scramble(int size)
{
    QByteArray out;
    for (int i = 0; i < size; ++i)
        out += char('A' + (i * 7 + 3) % 26);
    return out;
}

// One client's connection: plain bytes on the socket until the client asks for TLS, then a QSslSocket on it.
class Channel
{
public:
    explicit Channel(Sockets::Handle socket) : m_socket(socket) {}
    ~Channel()
    {
        if (m_tls)
            m_tls->abort();
        else
            Sockets::close(m_socket);
    }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    bool read(QByteArray& out, int size)
    {
        out.clear();
        if (m_tls) {
            while (m_tls->bytesAvailable() < size) {
                if (!m_tls->waitForReadyRead(readTimeoutMs))
                    return false;
            }
            out = m_tls->read(size);
            return out.size() == size;
        }
        // Exactly the bytes asked for, so that a TLS handshake that follows finds its first bytes unread.
        while (out.size() < size) {
            if (!Sockets::waitReadable(m_socket, readTimeoutMs))
                return false;
            char buffer[4096];
            const qint64 got =
                Sockets::receive(m_socket, buffer, std::min<qint64>(size - out.size(), qint64(sizeof buffer)));
            if (got <= 0)
                return false;
            out.append(buffer, got);
        }
        return true;
    }

    bool write(const QByteArray& bytes)
    {
        if (m_tls) {
            m_tls->write(bytes);
            while (m_tls->bytesToWrite() > 0) {
                if (!m_tls->waitForBytesWritten(readTimeoutMs))
                    return false;
            }
            return true;
        }
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const qint64 done = Sockets::send(m_socket, bytes.constData() + sent, bytes.size() - sent);
            if (done <= 0)
                return false;
            sent += done;
        }
        return true;
    }

    bool startTls(const QSslConfiguration& configuration)
    {
        m_tls = std::make_unique<QSslSocket>();
        if (!m_tls->setSocketDescriptor(m_socket))
            return false;
        m_tls->setSslConfiguration(configuration);
        m_tls->startServerEncryption();
        return m_tls->waitForEncrypted(readTimeoutMs);
    }

private:
    Sockets::Handle m_socket;
    std::unique_ptr<QSslSocket> m_tls;
};

struct Packet
{
    int sequence = 0;
    QByteArray payload;
};

std::optional<Packet> readPacket(Channel& channel)
{
    QByteArray header;
    if (!channel.read(header, 4))
        return std::nullopt;
    const int size = int(readLittleEndian(header, 0, 3));
    Packet packet;
    packet.sequence = quint8(header[3]);
    if (size > 0 && !channel.read(packet.payload, size))
        return std::nullopt;
    return packet;
}

// A client that gives up says goodbye: COM_QUIT is no answer to anything.
bool isQuit(const Packet& packet)
{
    return packet.payload == QByteArray(1, '\x01');
}

bool writePacket(Channel& channel, int sequence, const QByteArray& payload)
{
    return channel.write(littleEndian(quint32(payload.size()), 3) + char(sequence & 0xFF) + payload);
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

} // namespace

ImpostorServer::ImpostorServer(const Script& script, int port) : m_script(script)
{
    if (m_script.tls == Tls::SelfSigned)
        makeCertificate(m_certificateDir.path());

    try {
        m_listener = Sockets::listenOnLoopback(port);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(std::string("impostor server: ") + error.what());
    }
    m_port = Sockets::localPort(m_listener);
    m_thread = std::thread([this] { run(); });
}

ImpostorServer::~ImpostorServer()
{
    m_stopping = true;
    m_thread.join();
    Sockets::close(m_listener);
}

QByteArray ImpostorServer::challenge()
{
    return scramble(20);
}

QByteArray ImpostorServer::received() const
{
    const std::lock_guard lock(m_mutex);
    return m_received;
}

void ImpostorServer::record(const QByteArray& bytes)
{
    const std::lock_guard lock(m_mutex);
    m_received += bytes;
}

void ImpostorServer::run()
{
    // It looks for its end between two waits: a tenth of a second at most.
    for (int index = 0; !m_stopping;) {
        if (!Sockets::waitReadable(m_listener, 100))
            continue;
        const Sockets::Handle connection = Sockets::accept(m_listener);
        if (connection == Sockets::none)
            continue;
        ++m_connections;
        serve(connection, index++);
    }
}

void ImpostorServer::serve(qintptr socket, int index)
{
    Channel channel(socket);
    const bool offerTls = m_script.tls == Tls::SelfSigned || (m_script.tls == Tls::Broken && index == 0);
    if (!writePacket(channel, 0, greeting(m_script, offerTls)))
        return;
    std::optional<Packet> packet = readPacket(channel);
    if (!packet)
        return;
    // A request for TLS is the login packet's first 32 bytes alone, with the TLS flag set.
    if (packet->payload.size() == 32 && (readLittleEndian(packet->payload, 0, 4) & ssl)) {
        record(packet->payload);
        if (!offerTls)
            return;
        if (m_script.tls == Tls::Broken) {
            // A TLS alert, "handshake failure", where the client waits for the server's hello.
            channel.write(QByteArray::fromHex("15030100020228"));
            return;
        }
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        configuration.setLocalCertificate(QSslCertificate(fileContent(m_certificateDir.filePath("cert.pem"))));
        configuration.setPrivateKey(QSslKey(fileContent(m_certificateDir.filePath("key.pem")), QSsl::Ec));
        if (!channel.startTls(configuration))
            return;
        ++m_tlsLinks;
        packet = readPacket(channel);
        if (!packet)
            return;
    }
    ++m_logins;
    record(packet->payload);
    int sequence = packet->sequence + 1;
    // Asks the client for more of its login and records what it answers; false when it answers nothing.
    const auto ask = [&](const QByteArray& request) {
        if (!writePacket(channel, sequence, request))
            return false;
        packet = readPacket(channel);
        if (!packet || isQuit(*packet))
            return false;
        ++m_answersToSwitch;
        record(packet->payload);
        sequence = packet->sequence + 1;
        return true;
    };
    if (!m_script.switchTo.isEmpty()) {
        if (!ask(switchRequest(m_script.switchTo)))
            return;
        // The scramble did not match any cached password: "perform full authentication", which hands the server
        // the password itself.
        if (m_script.switchTo == "caching_sha2_password" && !ask(QByteArray::fromHex("0104")))
            return;
    }
    writePacket(channel, sequence, accessDenied());
}
