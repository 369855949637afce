#include "TlsSettings.h"

#include "settings/Settings.h"

std::variant<TlsSettings, QString> tlsSettingsOf(const TlsKeys& keys, const QString& file)
{
    TlsSettings tls;
    tls.caFile = keys.sslCa.trimmed();
    if (!keys.sslMode.trimmed().isEmpty()) {
        const std::optional<TlsMode> mode = tlsModeFromName(keys.sslMode.trimmed());
        if (!mode)
            return QStringLiteral("SSLMODE=%1 in %2 means nothing: it is one of DISABLED, PREFERRED, REQUIRED, "
                                  "VERIFY_CA and VERIFY_IDENTITY")
                .arg(keys.sslMode, file);
        tls.mode = *mode;
    }
    // Without a CA file the library checks no certificate unless it checks the host name too: VERIFY_CA would
    // verify nothing.
    if (tls.mode == TlsMode::VerifyCa && tls.caFile.isEmpty())
        return QStringLiteral("SSLMODE=VERIFY_CA in %1 needs SSLCA, the file of the CA that issued the server's "
                              "certificate")
            .arg(file);
    return tls;
}
