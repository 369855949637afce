#include "ServiceSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>
#include <utility>

ServiceSettingsFile::ServiceSettingsFile(QString path, QString name, Log log)
    : m_path(std::move(path)), m_name(name.isEmpty() ? m_path : std::move(name)), m_log(std::move(log))
{}

ServiceSettings ServiceSettingsFile::read() const
{
    const SettingsFile file = readSettingsFile(m_path);
    if (!file.readError.isEmpty())
        throw std::runtime_error(
            QStringLiteral("Cannot read the settings file %1: %2").arg(m_name, file.readError).toStdString());
    warnOfUnknownKeys(file.keys);
    return {file.values, linkSettingsOf(file.values, m_name)};
}

ServiceSettings ServiceSettingsFile::readForRun() const
{
    ServiceSettings settings = read();
    if (monitorInterval(settings.values) <= 0)
        throw std::runtime_error(
            QStringLiteral("TIMER=%1 in %2 would never start a check: the interval must be 1 millisecond or more")
                .arg(settings.values.timer, m_name)
                .toStdString());
    return settings;
}

void ServiceSettingsFile::warnOfUnknownKeys(const QStringList& keys) const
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

bool ServiceSettingsFile::isCredentialCopy() const
{
    const QByteArray credentials = qgetenv("CREDENTIALS_DIRECTORY");
    return !credentials.isEmpty() && QFileInfo(m_path).absoluteDir() == QDir(QString::fromLocal8Bit(credentials));
}

void ServiceSettingsFile::warnIfReadableByOthers() const
{
    // systemd hands a credential to the service's user alone, by owner or by an access list whose mask then
    // shows in the group bits; those bits name no other reader there.
    if (isCredentialCopy())
        return;
    if (QFileInfo(m_path).permissions() & (QFile::ReadGroup | QFile::ReadOther))
        m_log.warning(QStringLiteral("The settings file %1 holds the database password and can be read by others "
                                     "than its owner: chmod 600 it")
                          .arg(m_name));
}
