#pragma once

#include "settings/LinkSettings.h"

#include <QString>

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

// Whether the mode refuses a link without TLS; whether it checks the server's certificate against a CA.
bool needsTls(TlsMode mode);
bool verifiesServer(TlsMode mode);

// The failure of a mode that needs TLS on a server that offers none.
QString tlsMissingText(TlsMode mode);

// The sentence, for an administrator, of a TLS failure of the client library (its message as it gave it) on a
// link to host in the given mode.
QString tlsFailureText(const TlsSettings& settings, const QString& host, const QString& libraryMessage);

// What the link is, as the service's log names it: "encrypted with TLSv1.3 (TLS_AES_256_GCM_SHA384), server not
// verified", "... server verified against CA-FILE, its host name not checked", or why it is "not encrypted".
QString linkSecurityText(const LinkSecurity& security, const TlsSettings& settings);
