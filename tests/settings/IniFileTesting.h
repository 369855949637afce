#pragma once

// What the two tests of the settings file share: the fixtures' bytes and the save's outcome as text.

#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QStringList>

#include <stdexcept>

Q_DECLARE_METATYPE(SettingsValues)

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

// The window's six fields, in the order of the file.
inline QStringList fields(const SettingsValues& values)
{
    return {values.database, values.host, values.login, values.password, values.port, values.timer};
}

inline SettingsValues withFields(const QStringList& fields)
{
    SettingsValues values;
    values.database = fields.value(0);
    values.host = fields.value(1);
    values.login = fields.value(2);
    values.password = fields.value(3);
    values.port = fields.value(4);
    values.timer = fields.value(5);
    return values;
}

// What a save that fails says: the file's full path, in the system's own way of writing it.
inline QString unableToWrite(const QString& path)
{
    return QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// The error text of a save, empty when it succeeded.
inline QString saveError(const QString& path, const SettingsValues& values)
{
    try {
        saveSettings(path, values);
    } catch (const std::runtime_error& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

inline SettingsValues customSettings()
{
    return withFields({"erp2", "db.local", "anna", "p w\\d", "33o6", "soon"});
}

inline QByteArray customLines(const QByteArray& eol)
{
    return "DATABASE=erp2" + eol + "HOST=db.local" + eol + "LOGIN=anna" + eol + "PASSWORD=p w\\d" + eol + "PORT=33o6" +
           eol + "TIMER=soon" + eol;
}

} // namespace IniFileTesting
