#pragma once

#include <QByteArray>
#include <QList>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

// Someone on the restaurant's network who answers as the ERP's server: listens on loopback, greets a client as a
// MySQL server does (protocol 10), and records every byte the client sends it, read after its TLS layer where
// there is one. It never knows the password: whatever login it gets, it refuses in the end with "Access denied".
//
// What it tries, as its script says: a greeting with or without TLS, TLS with a self-signed certificate of its
// own, a TLS handshake it breaks on purpose (and on every later connection no TLS offered at all), an
// authentication switch to the plugin of its choice (mysql_clear_password, dialog, caching_sha2_password's full
// login), or a greeting that names such a plugin at once, or no plugin at all as an old server's does.
class ImpostorServer
{
public:
    enum class Tls
    {
        None,       // the greeting offers no TLS
        SelfSigned, // TLS with the impostor's own certificate, which no CA of the client's issued
        Broken,     // the first connection offers TLS and fails the handshake; the ones after offer none
    };

    struct Script
    {
        Tls tls = Tls::None;
        // The plugin the greeting names; empty: a greeting without plugin authentication, as before MySQL 5.5.
        QByteArray greetingPlugin = "mysql_native_password";
        // The plugin the impostor switches to once it has the login packet; empty: no switch.
        QByteArray switchTo;
    };

    // port 0: a free port.
    explicit ImpostorServer(const Script& script, int port = 0);
    ~ImpostorServer();
    ImpostorServer(const ImpostorServer&) = delete;
    ImpostorServer& operator=(const ImpostorServer&) = delete;

    int port() const { return m_port; }
    // The challenge it sends with its greeting and its switches, the same every time.
    static QByteArray challenge();

    // Everything the clients sent, each packet's payload in order, after TLS where it was on.
    QByteArray received() const;
    int connections() const { return m_connections.load(); }
    // Login packets (the handshake response with the user name) that reached it.
    int logins() const { return m_logins.load(); }
    // Links on which the TLS handshake with its certificate succeeded.
    int tlsLinks() const { return m_tlsLinks.load(); }
    // Packets the clients sent after its authentication switch: the answers to the plugin it asked for.
    int answersToSwitch() const { return m_answersToSwitch.load(); }

private:
    void run();
    void serve(qintptr socket, int index);
    void record(const QByteArray& bytes);

    Script m_script;
    QTemporaryDir m_certificateDir;
    qintptr m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    QByteArray m_received;
    std::atomic<int> m_connections{0};
    std::atomic<int> m_logins{0};
    std::atomic<int> m_tlsLinks{0};
    std::atomic<int> m_answersToSwitch{0};
    std::thread m_thread;
};
