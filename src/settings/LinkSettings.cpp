/*
 * Turns the text values of the settings file into the typed link the connection uses. An empty
 * HOST gives a built-in connection, with fixed host, database and user and the default port.
 * Otherwise PORT is checked to fit 16 bits. The TLS mode is parsed and checked against the CA file
 * in both cases. A value that cannot be used throws std::runtime_error through refuse. defaultPort
 * and defaultTlsMode compute the typed defaults once, on first call, from the default texts in the
 * table of the keys.
 */
#include "LinkSettings.h"

#include "WholeNumber.h"

#include <array>
#include <stdexcept>
#include <utility>

namespace {

// One table serves both directions: tlsModeFromName searches it by name and tlsModeName by mode,
// so a name added here is accepted and printed alike.
constexpr std::array<std::pair<TlsMode, const char*>, 5> modeNames = {{
    {TlsMode::Disabled, "DISABLED"},
    {TlsMode::Preferred, "PREFERRED"},
    {TlsMode::Required, "REQUIRED"},
    {TlsMode::VerifyCa, "VERIFY_CA"},
    {TlsMode::VerifyIdentity, "VERIFY_IDENTITY"},
}};

[[noreturn]] void refuse(const QString& sentence)
{
    throw std::runtime_error(sentence.toStdString());
}

int portOf(const QString& text, const QString& settingsFile)
{
    // A text that is no whole number gives the default port, so "abc" connects to 3306.
    // Hexadecimal counts too: "$50" is 80. "-1" and "70000" are refused.
    const int port = toWholeNumber(text, defaultPort());
    // The client library would cut a larger number to 16 bits and reach another port than the one written.
    if (port < 0 || port > 65535)
        refuse(QStringLiteral("PORT=%1 in %2 is no TCP port: it is a number from 1 to 65535, or 0 for %3")
                   .arg(text, settingsFile)
                   .arg(defaultPort()));
    // 0 would let the client library pick its own default, which an environment variable can change.
    return port == 0 ? defaultPort() : port;
}

TlsSettings tlsOf(const SettingsValues& values, const QString& settingsFile)
{
    TlsSettings tls;
    tls.caFile = values.sslCa.trimmed();
    // Blanks are trimmed before the lookup, and an empty name keeps the mode TlsSettings starts
    // with. The error message quotes the untrimmed text as written.
    if (const QString name = values.sslMode.trimmed(); !name.isEmpty()) {
        const std::optional<TlsMode> mode = tlsModeFromName(name);
        if (!mode)
            refuse(QStringLiteral("SSLMODE=%1 in %2 means nothing: it is one of DISABLED, PREFERRED, REQUIRED, "
                                  "VERIFY_CA and VERIFY_IDENTITY")
                       .arg(values.sslMode, settingsFile));
        tls.mode = *mode;
    }
    // Without a CA file the library checks no certificate unless it checks the host name too: VERIFY_CA would
    // verify nothing.
    if (tls.mode == TlsMode::VerifyCa && tls.caFile.isEmpty())
        refuse(QStringLiteral("SSLMODE=VERIFY_CA in %1 needs SSLCA, the file of the CA that issued the server's "
                              "certificate")
                   .arg(settingsFile));
    return tls;
}

} // namespace

std::optional<TlsMode> tlsModeFromName(QStringView name)
{
    for (const auto& [mode, text] : modeNames) {
        // Case-insensitive, so "verify_ca" matches, but blanks are not ignored here: callers trim
        // first.
        if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0)
            return mode;
    }
    return std::nullopt;
}

QString tlsModeName(TlsMode mode)
{
    for (const auto& [candidate, text] : modeNames) {
        if (candidate == mode)
            return QString::fromLatin1(text);
    }
    return {};
}

int defaultPort()
{
    // Computed once, from the table's default text "3306", which gives 3306. The fallback of 0
    // applies only if that text were no number.
    static const int port = toWholeNumber(SettingsValues().port, 0);
    return port;
}

TlsMode defaultTlsMode()
{
    // value() throws std::bad_optional_access if the table's SSLMODE default were no mode name.
    // "PREFERRED" gives Preferred.
    static const TlsMode mode = tlsModeFromName(SettingsValues().sslMode).value();
    return mode;
}

LinkSettings linkSettingsOf(const SettingsValues& values, const QString& settingsFile, const LinkTimeouts& timeouts)
{
    LinkSettings link;
    // TLS is read before the host check, so a bad SSLMODE is refused even for the built-in
    // connection.
    link.tls = tlsOf(values, settingsFile);
    link.timeouts = timeouts;
    // With no host, the file's PORT, DATABASE, LOGIN and PASSWORD are neither used nor checked.
    if (values.host.isEmpty()) {
        link.host = QStringLiteral("localhost");
        link.port = defaultPort();
        link.database = QStringLiteral("erp");
        link.user = QStringLiteral("mevo");
        link.password = QStringLiteral("316258");
        return link;
    }
    link.host = values.host;
    link.port = portOf(values.port, settingsFile);
    link.database = values.database;
    link.user = values.login;
    link.password = values.password;
    return link;
}
