#pragma once

// What the two tests of the settings file share: the fixtures' bytes and the save's outcome as text.

#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QMetaType>
#include <QStringList>

#include <stdexcept>

Q_DECLARE_METATYPE(Settings)

namespace IniFileTesting {

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QStringList entriesOf(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

inline QStringList fields(const Settings& settings)
{
    return {settings.database, settings.host, settings.login, settings.password, settings.port, settings.timer};
}

// The error text of a save, empty when it succeeded.
inline QString saveError(const QString& path, const Settings& settings)
{
    try {
        saveSettings(path, settings);
    } catch (const std::runtime_error& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

inline Settings customSettings()
{
    return {QStringLiteral("erp2"),   QStringLiteral("db.local"), QStringLiteral("anna"),
            QStringLiteral("p w\\d"), QStringLiteral("33o6"),     QStringLiteral("soon")};
}

inline QByteArray customLines(const QByteArray& eol)
{
    return "DATABASE=erp2" + eol + "HOST=db.local" + eol + "LOGIN=anna" + eol + "PASSWORD=p w\\d" + eol + "PORT=33o6" +
           eol + "TIMER=soon" + eol;
}

} // namespace IniFileTesting
