#pragma once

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

struct TlsSettings
{
    TlsMode mode = TlsMode::Preferred;
    // The CA file the verifying modes check the server's certificate against. Empty: VerifyIdentity trusts the
    // system's CAs; VerifyCa needs one. The other modes check nothing and do not read it.
    QString caFile;
};

// What the link that opened last turned out to be.
struct LinkSecurity
{
    QString tlsVersion; // "TLSv1.3"...; empty on a plain link
    QString cipher;
    bool caVerified = false;   // the certificate was checked against a CA
    bool hostVerified = false; // ... and against the host name
    // Why the TLS handshake failed when the link fell back to plain text; empty otherwise.
    QString fallbackReason;

    bool encrypted() const { return !tlsVersion.isEmpty(); }
};

// The link's TLS from the SSLMODE and SSLCA keys of the settings file named, which an administrator writes: an empty
// SSLMODE is the default, PREFERRED; blanks around either value do not count. Keys that cannot be used throw
// std::runtime_error with the sentence that says why, naming the key and the file.
TlsSettings tlsSettingsOf(const QString& sslMode, const QString& sslCa, const QString& settingsFile);

// Whether the mode refuses a link without TLS; whether it checks the server's certificate against a CA.
bool needsTls(TlsMode mode);
bool verifiesServer(TlsMode mode);

// The mode a name gives, in any case ("verify_ca" as well as "VERIFY_CA"); nothing for a name that means none.
std::optional<TlsMode> tlsModeFromName(QStringView name);
QString tlsModeName(TlsMode mode);

// The failure of a mode that needs TLS on a server that offers none.
QString tlsMissingText(TlsMode mode);

// The sentence, for an administrator, of a TLS failure of the client library (its message as it gave it) on a
// link to host in the given mode.
QString tlsFailureText(const TlsSettings& settings, const QString& host, const QString& libraryMessage);

// What the link is, as the service's log names it: "encrypted (TLSv1.3), server verified ..." or "not encrypted".
QString linkSecurityText(const LinkSecurity& security, const TlsSettings& settings);
