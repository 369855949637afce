#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

// The values of the keys of ERP.INI's section [VORTAN], as texts: as the file holds them, or the window's fields.
// A default-made one holds every key's default.
struct SettingsValues
{
    SettingsValues();

    // The main window's six fields.
    QString database;
    QString host;
    QString login;
    QString password;
    QString port;
    QString timer;
    // The link's TLS, which an administrator writes: the window shows no field for them and never writes them.
    QString sslMode; // DISABLED, PREFERRED, REQUIRED, VERIFY_CA or VERIFY_IDENTITY, in any case
    QString sslCa;   // the file of the CA that issued the server's certificate

    bool operator==(const SettingsValues&) const = default;
};

// One key of [VORTAN]: its name in the file, where its value goes, its value when the file lacks it (the one place
// that states each default; the typed ones, LinkSettings' port and TLS mode and the monitoring interval, are read
// from it), and the window's field that shows it and writes it back when the window closes.
struct SettingsKey
{
    const char* name;
    QString SettingsValues::*value;
    const char* defaultValue;
    // The object name of that field in the window's form; none for a key the window shows no field for.
    const char* windowField;
};

// Every key Vortan reads, in the order of the file the window writes.
extern const std::array<SettingsKey, 8> settingsKeyTable;

// The settings as one read of the settings file found them.
struct SettingsRead
{
    // Each key's default where the file lacks it, or lacks the section, or cannot be read.
    SettingsValues values;
    // The keys of [VORTAN] as written, each once, in the order of the file.
    QStringList keys;
    // Why the file could not be read, in the system's words ("No such file or directory"...); empty when it was.
    QString readError;
    // Nothing by that name, nor at the end of its links: the defaults stand for a file nobody wrote yet, while a
    // file that is there and cannot be read holds settings that the defaults must not stand in for.
    bool missing = false;
};

// Reads the file whole, once, and takes every key from that one text: a file replaced while it is read gives all
// of its values from the old version or all from the new one, never a mix of the two. A key present with an empty
// value gives the empty text.
SettingsRead readSettingsFile(const QString& iniPath);

// Writes the window's six keys one at a time in the order of the table, all in the encoding the file had when the
// save began; a key that already holds its value is left as it is, and every other line stays. A key that cannot
// be written throws std::runtime_error("Unable to write to " + path); the keys before it stay written.
void saveSettings(const QString& iniPath, const SettingsValues& values);

// dir + "ERP.INI"; dir may come with or without its trailing separator.
QString settingsFilePath(const QString& dir);

// The monitoring interval in milliseconds, from the TIMER text (TIMER's default when it is no whole number). An
// interval of 0 or below means that no tick ever comes.
int monitorInterval(const SettingsValues& values);

// A key of [VORTAN] that nothing reads, with the key it probably stands for (empty when none comes close):
// "SSL_MODE" for SSLMODE, "PASSWROD" for PASSWORD, "USER" for LOGIN.
struct UnknownKey
{
    QString key;
    QString probablyMeant;

    bool operator==(const UnknownKey&) const = default;
};

// The names of the keys that Vortan reads, in the order of the table.
QStringList knownSettingsKeys();

// The keys among these that are none of those Vortan reads, each with its likely meaning.
QList<UnknownKey> unknownKeys(const QStringList& keys);
