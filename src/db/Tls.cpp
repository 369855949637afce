/*
 * Turns the TLS settings and the client library's messages into sentences for an administrator,
 * and tells which modes need TLS or verify the server. tlsFailureText first catches a server
 * without TLS in any mode; otherwise, for the verifying modes only, verificationFailure matches
 * the message against known phrases in a fixed order. linkSecurityText describes the link that
 * opened last from its LinkSecurity. Every match is a case-insensitive substring test done by
 * saysAny.
 */
#include "Tls.h"

namespace {

// True as soon as one phrase occurs anywhere in the text, ignoring case; an empty phrase list
// gives false.
bool saysAny(const QString& text, std::initializer_list<const char*> phrases)
{
    for (const char* phrase : phrases) {
        if (text.contains(QLatin1String(phrase), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString caText(const TlsSettings& settings)
{
    // An empty caFile means the system's store was used, so the text reads "issued by the system's
    // CAs".
    return settings.caFile.isEmpty() ? QStringLiteral("the system's CAs") : settings.caFile;
}

// The words for the failures the verifying modes meet, OpenSSL's (Linux) and Schannel's with its error codes
// (Windows); a mode that verifies nothing may still get them after a handshake that failed for another reason, so
// only the verifying modes read them.
QString verificationFailure(const TlsSettings& settings, const QString& host, const QString& message)
{
    // The groups are tried in this order and the first match decides the sentence, so a message
    // holding phrases of two groups gets the earlier group's sentence.
    if (saysAny(message, {"No such file or directory", "no certificate or crl found", "Permission denied"}))
        return QStringLiteral("The CA file SSLCA=%1 cannot be read or holds no certificate").arg(settings.caFile);
    if (saysAny(message,
                {"unable to get local issuer certificate", "unable to get issuer certificate",
                 "self-signed certificate", "self signed certificate", "unable to verify the first certificate",
                 "certificate signature failure", "CERT_E_UNTRUSTEDROOT", "CERT_E_CHAINING", "CERT_E_UNTRUSTEDCA"})) {
        // With no SSLCA the system's CAs were used, so the advice is to set SSLCA rather than to
        // change it.
        if (settings.caFile.isEmpty())
            return QStringLiteral("The server's certificate is not issued by a CA this computer trusts (unknown "
                                  "issuer): set SSLCA to the file of the CA that issued it");
        return QStringLiteral("The server's certificate is not issued by the CA in SSLCA=%1 (unknown issuer): point "
                              "SSLCA at the file of the CA that issued it")
            .arg(settings.caFile);
    }
    if (saysAny(message, {"certificate has expired"}))
        return QStringLiteral("The server's certificate has expired: its administrator must renew it");
    // Schannel does not say which end of the period the certificate is past.
    if (saysAny(message, {"CERT_E_EXPIRED"}))
        return QStringLiteral("The server's certificate is outside its validity period: it has expired (its "
                              "administrator must renew it), or the clock of this computer or of the server is wrong");
    if (saysAny(message, {"certificate is not yet valid"}))
        return QStringLiteral("The server's certificate is not valid yet: check the clocks of this computer and of "
                              "the server");
    // The library's own check of the host name against the certificate, after the CA's; Schannel's.
    if (saysAny(message, {"Validation of SSL server certificate failed", "CERT_E_CN_NO_MATCH"}))
        return QStringLiteral("The server's certificate is not made for the host name %1 (host name mismatch): set "
                              "HOST to a name the certificate carries, or SSLMODE=VERIFY_CA to check the CA alone")
            .arg(host);
    // No known phrase: the empty text lets tlsFailureText use its generic sentence.
    return {};
}

} // namespace

// Required and both verifying modes refuse a plain link; Disabled and any other mode accept one.
bool needsTls(TlsMode mode)
{
    return mode == TlsMode::Required || verifiesServer(mode);
}

bool verifiesServer(TlsMode mode)
{
    return mode == TlsMode::VerifyCa || mode == TlsMode::VerifyIdentity;
}

QString tlsMissingText(TlsMode mode)
{
    return QStringLiteral("The server offers no TLS, which SSLMODE=%1 requires: turn TLS on at the server, or lower "
                          "SSLMODE")
        .arg(tlsModeName(mode));
}

QString tlsFailureText(const TlsSettings& settings, const QString& host, const QString& libraryMessage)
{
    QString sentence;
    // Checked before the mode, so any mode that reaches this message gets the missing-TLS text,
    // without the library message appended.
    if (saysAny(libraryMessage, {"server does not support it"}))
        return tlsMissingText(settings.mode);
    if (verifiesServer(settings.mode))
        sentence = verificationFailure(settings, host, libraryMessage);
    if (sentence.isEmpty())
        sentence = QStringLiteral("The TLS handshake with the server failed");
    // The library message always follows in parentheses, e.g. a verifying mode with "certificate
    // has expired" gives "The server's certificate has expired: its administrator must renew it
    // (certificate has expired)".
    return sentence + QStringLiteral(" (") + libraryMessage + u')';
}

QString linkSecurityText(const LinkSecurity& security, const TlsSettings& settings)
{
    // A recorded fallback reason wins over the mode, since a handshake was tried and failed.
    if (!security.encrypted()) {
        if (!security.fallbackReason.isEmpty())
            return QStringLiteral("not encrypted: the TLS handshake failed (%1), so the link fell back to plain text")
                .arg(security.fallbackReason);
        if (settings.mode == TlsMode::Disabled)
            return QStringLiteral("not encrypted (SSLMODE=DISABLED)");
        return QStringLiteral("not encrypted: the server offers no TLS");
    }
    QString verified = QStringLiteral("server not verified");
    // hostVerified is tested first, so a link with both flags set reads as host-checked.
    if (security.hostVerified)
        verified =
            QStringLiteral("server verified: its certificate is issued by %1 and names the host").arg(caText(settings));
    else if (security.caVerified)
        verified = QStringLiteral("server verified against %1, its host name not checked").arg(caText(settings));
    return QStringLiteral("encrypted with %1 (%2), %3").arg(security.tlsVersion, security.cipher, verified);
}
