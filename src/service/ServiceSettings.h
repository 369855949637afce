#pragma once

#include "Log.h"
#include "settings/LinkSettings.h"
#include "settings/Settings.h"

#include <QString>

// The settings as the service runs on them: the file's values and the link they make.
struct ServiceSettings
{
    SettingsValues values;
    LinkSettings link;
};

// Reads the service's settings file. Unlike the window, which writes the file when it closes, the service only ever
// reads it, so a file that is missing or cannot be read is an error rather than a file full of defaults; and settings
// the link cannot use are refused before any check rather than failing every check.
class ServiceSettingsReader
{
public:
    // name: the file as messages name it, the file that path is a copy of when it is one (systemd's credential).
    ServiceSettingsReader(QString path, QString name, Log log);

    // Reads the file once, names in the log the keys it does not know, and makes the link; a file that cannot be
    // used throws the sentence that says why, naming it.
    ServiceSettings read() const;
    // The same, for a service that checks on its timer: it also refuses an interval that would never start a check.
    ServiceSettings readForRun() const;

    // Whether the file is the copy systemd hands the service at its start, which nothing changes while it runs.
    bool isCredentialCopy() const;
    // The password is in the file: a warning when others than its owner can read it.
    void warnIfReadableByOthers() const;

    const QString& name() const { return m_name; }

private:
    void warnOfUnknownKeys(const QStringList& keys) const;

    QString m_path;
    QString m_name;
    Log m_log;
};
