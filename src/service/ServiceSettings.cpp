#include "ServiceSettings.h"

#include "FileReaders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>
#include <utility>

ServiceSettingsReader::ServiceSettingsReader(QString path, QString name, Log log)
    : m_path(std::move(path)), m_name(name.isEmpty() ? m_path : std::move(name)), m_log(std::move(log))
{}

ServiceSettings ServiceSettingsReader::read() const
{
    const SettingsRead read = readSettingsFile(m_path);
    if (!read.readError.isEmpty())
        throw std::runtime_error(
            QStringLiteral("Cannot read the settings file %1: %2").arg(m_name, read.readError).toStdString());
    warnOfUnknownKeys(read.keys);
    return {read.values, linkSettingsOf(read.values, m_name)};
}

ServiceSettings ServiceSettingsReader::readForRun() const
{
    ServiceSettings settings = read();
    if (monitorInterval(settings.values) <= 0)
        throw std::runtime_error(
            QStringLiteral("TIMER=%1 in %2 would never start a check: the interval must be 1 millisecond or more")
                .arg(settings.values.timer, m_name)
                .toStdString());
    return settings;
}

void ServiceSettingsReader::warnOfUnknownKeys(const QStringList& keys) const
{
    // A key spelt wrong leaves its setting at the default without a word; it is said every time the file is read.
    for (const UnknownKey& unknown : unknownKeys(keys)) {
        const QString which =
            QStringLiteral("%1 in %2 is no key vortand reads, so it changes nothing").arg(unknown.key, m_name);
        if (unknown.probablyMeant.isEmpty())
            m_log.warning(
                which +
                QStringLiteral(" (the keys of [VORTAN] are %1)").arg(knownSettingsKeys().join(QStringLiteral(", "))));
        else
            m_log.warning(which + QStringLiteral(": did you mean %1?").arg(unknown.probablyMeant));
    }
}

bool ServiceSettingsReader::isCredentialCopy() const
{
    const QByteArray credentials = qgetenv("CREDENTIALS_DIRECTORY");
    return !credentials.isEmpty() && QFileInfo(m_path).absoluteDir() == QDir(QString::fromLocal8Bit(credentials));
}

void ServiceSettingsReader::warnIfReadableByOthers() const
{
    // systemd hands a credential to the service's user alone, by owner or by an access list whose mask then
    // shows in the group bits; those bits name no other reader there.
    if (isCredentialCopy())
        return;
    if (othersCanRead(m_path))
        m_log.warning(QStringLiteral("The settings file %1 holds the database password and can be read by others "
                                     "than its owner: %2")
                          .arg(m_name, keepOthersOutAdvice()));
}
