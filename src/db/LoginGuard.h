#pragma once

#include "Tls.h"

#include <QByteArray>
#include <QString>

struct st_mysql;
struct st_plugin_vio;

// Who gets the login, and in which form. The password, or anything from which it can be read, goes only to a
// server whose certificate was verified (VERIFY_CA, VERIFY_IDENTITY); any other server, over a plain link or TLS
// it did not prove, gets only a challenge response (mysql_native_password, client_ed25519), which an impostor can
// at most try to guess a weak password from.
//
// The client library answers whatever login plugin the server names unless it is given the list of those it may
// use, and it decides on TLS only as it sends the login. So every link first runs a login plugin of our own: it
// sees the server's greeting before anything has been sent, refuses a server that offers no TLS when the mode
// needs TLS (nothing has gone out then, not even the user name), and otherwise gives the library the list of
// plugins that suit what the link is about to be, and sends an empty login with its own plugin's name, over TLS
// where there is TLS. The server then switches to the account's own plugin, which the library runs if the list
// allows it. This costs one round trip at each connect.
class LoginGuard
{
public:
    // Sets the guard on a handle for one attempt to log in, with TLS asked for or not. The handle must not log in
    // after the guard is gone.
    LoginGuard(st_mysql* handle, TlsMode mode, bool tlsAsked);
    LoginGuard(const LoginGuard&) = delete;
    LoginGuard& operator=(const LoginGuard&) = delete;

    // After a login that failed: the failure in an administrator's words when the guard refused it, or nothing.
    QString refusal(unsigned int code) const;

    // The plugins a server may have the login use, as the client library reads the list.
    static QByteArray allowedPlugins(bool verified);
    // Why the login the server asked for was refused: the plugin named, and what would allow it.
    static QString refusedPluginText(const QByteArray& plugin, TlsMode mode);

private:
    static int logIn(st_plugin_vio* vio, st_mysql* handle);

    TlsMode m_mode;
    bool m_tlsAsked;
    bool m_ran = false;
    bool m_refusedPlainLink = false;
    QByteArray m_requestedPlugin;
};
