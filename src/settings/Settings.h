#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The six fields of the main window as they persist in ERP.INI, section [VORTAN].
struct Settings
{
    QString database = QStringLiteral("ERP");
    QString host = QStringLiteral("LOCALHOST");
    QString login = QStringLiteral("mevo");
    QString password;
    QString port = QStringLiteral("3306");
    QString timer = QStringLiteral("10000");
};

// The link's TLS, from the SSLMODE and SSLCA keys of the same section. An administrator sets them in the file: the
// window shows no field for them, and saveSettings() never writes them.
struct TlsKeys
{
    // DISABLED, PREFERRED, REQUIRED, VERIFY_CA or VERIFY_IDENTITY, in any case.
    QString sslMode = QStringLiteral("PREFERRED");
    // The file of the CA that issued the server's certificate.
    QString sslCa;

    bool operator==(const TlsKeys&) const = default;
};

// The fields the link uses: these, or for an empty HOST the built-in connection of the ERP's own installation
// (localhost, port 3306, database erp, user mevo with its password). The TLS keys apply to either.
Settings connectionFields(const Settings& settings);

// The monitoring interval in milliseconds, from the Timer text (10000 when it is no whole number). An interval
// of 0 or below means that no tick ever comes.
int monitorInterval(const Settings& settings);

// dir + "ERP.INI"; dir may come with or without its trailing separator.
QString settingsFilePath(const QString& dir);

// Reads the six keys in the order DATABASE, HOST, LOGIN, PASSWORD, PORT, TIMER; a missing file, section or key
// gives that field's default.
Settings loadSettings(const QString& iniPath);

// Reads SSLMODE and SSLCA as loadSettings() reads the six.
TlsKeys loadTlsKeys(const QString& iniPath);

// A key of [VORTAN] that nothing reads, with the key it probably stands for (empty when none comes close):
// "SSL_MODE" for SSLMODE, "PASSWROD" for PASSWORD, "USER" for LOGIN.
struct UnknownKey
{
    QString key;
    QString probablyMeant;

    bool operator==(const UnknownKey&) const = default;
};

// The eight keys of [VORTAN] that Vortan reads, in the order of the file Vortan writes, then the TLS keys.
QStringList knownSettingsKeys();

// The keys among these that are none of the eight that Vortan reads, each with its likely meaning.
QList<UnknownKey> unknownKeys(const QStringList& keys);

// The keys of the file's [VORTAN] section, as written.
QStringList settingsKeys(const QString& iniPath);

// Writes the six keys one at a time in the same order, all in the encoding the file had when the save began; a
// key that already holds its value is left as it is. A key that cannot be written throws
// std::runtime_error("Unable to write to " + path); the keys before it stay written.
void saveSettings(const QString& iniPath, const Settings& settings);
