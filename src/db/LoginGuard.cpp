#include "LoginGuard.h"

#include "SqlError.h"

#include <errmsg.h>
#include <mysql.h>
// The plugin header names Windows' HANDLE (for named pipes) without including where it is declared.
#ifdef _WIN32
#include <windows.h>
#endif
#include <mysql/plugin_auth.h>

#include <cstdarg>
#include <mutex>

namespace {

const char* const guardName = "vortan_login_guard";
const char* const guardKey = "vortan_login_guard";

// The plugins that hand the server the password itself, in clear text or encrypted to a key it chose.
bool handsOverPassword(const QByteArray& plugin)
{
    return plugin == "caching_sha2_password" || plugin == "sha256_password" || plugin == "mysql_clear_password" ||
           plugin == "dialog";
}

// An authentication plugin as the client library registers it. Debian's <mysql/client_plugin.h> includes a header
// the package does not ship, so the layout of that header's declaration is repeated here.
struct AuthenticationPlugin
{
    int type;
    unsigned int interfaceVersion;
    const char* name;
    const char* author;
    const char* description;
    unsigned int version[3];
    const char* license;
    void* mysqlApi;
    int (*init)(char*, size_t, int, va_list);
    int (*deinit)();
    int (*options)(const char*, const void*);
    int (*authenticateUser)(MYSQL_PLUGIN_VIO*, MYSQL*);
};

constexpr int authenticationPluginType = 2;
constexpr unsigned int authenticationInterfaceVersion = 0x0100;

void registerGuard(MYSQL* handle, int (*logIn)(MYSQL_PLUGIN_VIO*, MYSQL*))
{
    static AuthenticationPlugin plugin{authenticationPluginType,
                                       authenticationInterfaceVersion,
                                       guardName,
                                       "Vortan",
                                       "Refuses a login the link's TLS mode forbids, before anything is sent",
                                       {1, 0, 0},
                                       "GPL",
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [&] {
        plugin.authenticateUser = logIn;
        registered = mysql_client_register_plugin(handle, reinterpret_cast<st_mysql_client_plugin*>(&plugin));
    });
    // Without it the library would log in with whatever the server asks for, TLS or not.
    if (!registered)
        throw SqlError(SqlError::Origin::Link,
                       QStringLiteral("the login guard cannot be set up: ") + QString::fromUtf8(mysql_error(handle)),
                       mysql_errno(handle));
}

} // namespace

LoginGuard::LoginGuard(st_mysql* handle, TlsMode mode, bool tlsAsked) : m_mode(mode), m_tlsAsked(tlsAsked)
{
    registerGuard(handle, &LoginGuard::logIn);
    mysql_optionsv(handle, MARIADB_OPT_USERDATA, const_cast<char*>(guardKey), this);
    mysql_options(handle, MYSQL_DEFAULT_AUTH, guardName);
    // A server older than MySQL 5.5 names no plugin, so the library logs in with mysql_native_password at once and
    // the guard never runs: a challenge response, over TLS when the server offers it. The modes that need TLS
    // cannot know before the login whether such a server offers it, and refuse it.
    const QByteArray first = needsTls(mode) ? QByteArray(guardName) : QByteArray(guardName) + ",mysql_native_password";
    mysql_optionsv(handle, MARIADB_OPT_RESTRICTED_AUTH, first.constData());
}

int LoginGuard::logIn(MYSQL_PLUGIN_VIO* vio, MYSQL* handle)
{
    LoginGuard* guard = nullptr;
    if (mysql_get_optionv(handle, MARIADB_OPT_USERDATA, const_cast<char*>(guardKey), &guard) != 0 || guard == nullptr)
        return CR_ERROR;
    guard->m_ran = true;
    const bool tls = guard->m_tlsAsked && (handle->server_capabilities & CLIENT_SSL) != 0;
    if (needsTls(guard->m_mode) && !tls) {
        guard->m_refusedPlainLink = true;
        return CR_ERROR;
    }
    // The TLS handshake, and in the verifying modes the check of the certificate, happen as the library sends
    // this first packet and end the login when they fail: a server that switches plugins afterwards is on the link
    // the list was chosen for.
    const bool verified = tls && verifiesServer(guard->m_mode);
    mysql_optionsv(handle, MARIADB_OPT_RESTRICTED_AUTH, allowedPlugins(verified).constData());

    // The first read sends the empty login itself, since the greeting brought no data for this plugin; unless the
    // greeting named this very plugin (only an impostor would), whose data the read then hands over unsent.
    unsigned char* packet = nullptr;
    int length = vio->read_packet(vio, &packet);
    if (length > 0 && packet[0] != 0) {
        if (vio->write_packet(vio, nullptr, 0) != 0)
            return CR_ERROR;
        packet = nullptr;
        length = vio->read_packet(vio, &packet);
    }
    if (length < 0) {
        // A switch to the account's own plugin: the library runs it, if the list allows it, once this returns.
        // Its own text for a refusal names the plugin garbled, so the name is kept here.
        if (packet != nullptr && packet[0] == 254) {
            const char* name = reinterpret_cast<const char*>(packet) + 1;
            // The old servers' one-byte switch asks for their pre-4.1 password hash.
            guard->m_requestedPlugin = *name != '\0' ? QByteArray(name) : QByteArray("mysql_old_password");
        }
        return CR_ERROR;
    }
    // The server took the empty login as it was (an OK packet), which is its decision to make.
    return length > 0 && packet[0] == 0 ? CR_OK_HANDSHAKE_COMPLETE : CR_ERROR;
}

QString LoginGuard::refusal(unsigned int code) const
{
    if (m_refusedPlainLink)
        return tlsMissingText(m_mode);
    if (code != CR_PLUGIN_NOT_ALLOWED)
        return {};
    if (!m_ran)
        return QStringLiteral("The server names no login plugin (a server older than MySQL 5.5 or MariaDB 5.5), so "
                              "whether it offers TLS cannot be known before the login, which SSLMODE=%1 needs: set "
                              "SSLMODE=PREFERRED for such a server")
            .arg(tlsModeName(m_mode));
    return refusedPluginText(m_requestedPlugin, m_mode);
}

QByteArray LoginGuard::allowedPlugins(bool verified)
{
    // The library matches the plugin's name anywhere in this text. A name that only a part of it matches
    // ("password") is no plugin it has, and it answers that with empty packets.
    if (verified)
        return "mysql_native_password,client_ed25519,caching_sha2_password,sha256_password,mysql_clear_password,dialog";
    return "mysql_native_password,client_ed25519";
}

QString LoginGuard::refusedPluginText(const QByteArray& plugin, TlsMode mode)
{
    const QString name = QString::fromUtf8(plugin);
    if (!handsOverPassword(plugin))
        return QStringLiteral("The server asks for a login with %1, which this program does not give: have the "
                              "database account use mysql_native_password or ed25519")
            .arg(name);
    const QString what = plugin == "caching_sha2_password" || plugin == "sha256_password"
                             ? QStringLiteral("hands it the password itself")
                             : QStringLiteral("sends it the password in clear text");
    return QStringLiteral("The server asks for a login with %1, which %2; the password goes only to a server whose "
                          "certificate was verified, and SSLMODE=%3 verifies none: set SSLMODE=VERIFY_IDENTITY, or "
                          "VERIFY_CA with SSLCA naming the file of the CA that issued the server's certificate, or "
                          "have the database account use mysql_native_password")
        .arg(name, what, tlsModeName(mode));
}
