#pragma once

#include <QString>

// The six fields of the main window as they persist in ERP.INI, section [VORTAN], and the link's TLS, which the
// window shows no field for: an administrator sets it in the file.
struct Settings
{
    QString database = QStringLiteral("ERP");
    QString host = QStringLiteral("LOCALHOST");
    QString login = QStringLiteral("mevo");
    QString password;
    QString port = QStringLiteral("3306");
    QString timer = QStringLiteral("10000");
    // SSLMODE: DISABLED, PREFERRED, REQUIRED, VERIFY_CA or VERIFY_IDENTITY (any case); SSLCA: a CA file's path.
    QString sslMode = QStringLiteral("PREFERRED");
    QString sslCa;
};

// The monitoring interval in milliseconds, from the Timer text (10000 when it is no whole number). An interval
// of 0 or below means that no tick ever comes.
int monitorInterval(const Settings& settings);

// dir + "ERP.INI"; dir may come with or without its trailing separator.
QString settingsFilePath(const QString& dir);

// Reads the six keys in the order DATABASE, HOST, LOGIN, PASSWORD, PORT, TIMER, then SSLMODE and SSLCA; a
// missing file, section or key gives that field's default.
Settings loadSettings(const QString& iniPath);

// Writes the six keys (never SSLMODE or SSLCA, which stay as they are) one at a time in the same order, all in the
// encoding the file had when the save began; a key that already holds its value is left as it is. A key that cannot be
// written throws std::runtime_error("Unable to write to " + path); the keys before it stay written.
void saveSettings(const QString& iniPath, const Settings& settings);
