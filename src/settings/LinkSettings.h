#pragma once

#include "Settings.h"

#include <QString>
#include <QStringView>

#include <optional>

// How the link to the server uses TLS, in the vocabulary of MySQL's own clients (--ssl-mode).
enum class TlsMode
{
    Disabled,       // a plain link, even to a server that offers TLS
    Preferred,      // TLS when the server offers it; a plain link when it offers none or the handshake fails
    Required,       // TLS or no link; the server's certificate is not checked
    VerifyCa,       // as Required, and the certificate must be issued by the CA given
    VerifyIdentity, // as VerifyCa, and the certificate must name the host connected to
};

// The mode a name gives, in any case ("verify_ca" as well as "VERIFY_CA"); nothing for a name that means none.
std::optional<TlsMode> tlsModeFromName(QStringView name);
QString tlsModeName(TlsMode mode);

// The port and the TLS mode a settings file that gives none stands for: PORT's and SSLMODE's defaults in the
// table of the keys (Settings.h), which states them.
int defaultPort();
TlsMode defaultTlsMode();

struct TlsSettings
{
    TlsMode mode = defaultTlsMode();
    // The CA file the verifying modes check the server's certificate against. Empty: VerifyIdentity trusts the
    // system's CAs; VerifyCa needs one. The other modes check nothing and do not read it.
    QString caFile;

    bool operator==(const TlsSettings&) const = default;
};

// How long the link may wait for the server: to connect, and for an answer on an open link. A read waits longer
// than the server's own lock wait (50 s), so a statement blocked on a row lock ends with the server's message
// rather than a lost link.
struct LinkTimeouts
{
    int connectSeconds = 10;
    int readSeconds = 60;
    int writeSeconds = 60;

    bool operator==(const LinkTimeouts&) const = default;
};

// Where the link goes and how, as the connection takes it.
struct LinkSettings
{
    QString host;
    int port = defaultPort();
    QString database;
    QString user;
    QString password;
    TlsSettings tls;
    LinkTimeouts timeouts;

    bool operator==(const LinkSettings&) const = default;
};

// The link the values of the settings file named make: an empty HOST gives the built-in connection of the ERP's
// own installation (localhost, the default port, database erp, user mevo with its password), to which the TLS keys
// apply as well; a PORT that is no whole number, or 0, is the default port; an empty SSLMODE is the default mode;
// blanks around SSLMODE and SSLCA do not count. A value that cannot be used throws std::runtime_error with the sentence
// that says why, naming the key and the file: a PORT outside 0 to 65535, an SSLMODE that means nothing, VERIFY_CA
// without SSLCA.
LinkSettings linkSettingsOf(const SettingsValues& values, const QString& settingsFile,
                            const LinkTimeouts& timeouts = {});
