#pragma once

#include "ServerThread.h"

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>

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

    // Listens on 127.0.0.1:port (0: a free port) and answers from a thread of its own, while the client under test
    // blocks the test's thread. A port named here must be free; whether it was, listening() says.
    explicit ImpostorServer(const Script& script, int port = 0);
    ImpostorServer(const ImpostorServer&) = delete;
    ImpostorServer& operator=(const ImpostorServer&) = delete;

    bool listening() const { return m_port != 0; }
    // Why it does not listen, or empty.
    QString error() const { return m_error; }
    int port() const { return m_port; }
    // The challenge it sends with its greeting and its switches, the same every time.
    static QByteArray challenge();

    // What the clients did. Each waits first for the links it took to end (a few seconds at most), so that what a
    // client sent just before it gave up is counted too.
    //
    // Everything the clients sent, each packet's payload in order, after TLS where it was on.
    QByteArray received() const;
    int connections() const;
    // Login packets (the handshake response with the user name) that reached it.
    int logins() const;
    // Links on which the TLS handshake with its certificate succeeded.
    int tlsLinks() const;
    // Packets the clients sent after its authentication switch: the answers to the plugin it asked for.
    int answersToSwitch() const;

private:
    friend class ImpostorLink;

    // What one client's link did, told by the link in the server's thread.
    struct Tally
    {
        QByteArray received;
        int openLinks = 0;
        int connections = 0;
        int logins = 0;
        int tlsLinks = 0;
        int answersToSwitch = 0;
    };
    template <typename Change> void tell(Change&& change);
    // The tally once the links have ended, or as it stands after a few seconds.
    Tally settled() const;

    Script m_script;
    QSslConfiguration m_tls;
    int m_port = 0;
    QString m_error;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_linkEnded;
    Tally m_tally;
    // Last, so that it stops first, before what its links tell goes.
    ServerThread m_thread;
};
