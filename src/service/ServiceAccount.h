#pragma once

#include <QByteArray>
#include <QString>

// The virtual account a Windows service runs as, NT SERVICE\NAME, and the access lists that let it, SYSTEM and the
// Administrators alone at its files. Only the Windows build has it.

// The account's name for the service named: "NT SERVICE\vortand-NAME".
QString serviceAccount(const QString& service);

// The account's security identifier, which Windows derives from the service's name alone (S-1-5-80- and the SHA-1
// of the name in capitals, in UTF-16), so that a file's access list can name it before the service exists.
QByteArray serviceSid(const QString& service);
// The same, as text: "S-1-5-80-...".
QString serviceSidText(const QString& service);

enum class ServiceAccess
{
    Read,  // the settings file: the account reads it
    Write, // the status file: the account writes it, the Users read it
};

// Gives the file an access list of its own, inheriting nothing: SYSTEM and the Administrators may do anything, the
// service's account what access says. Returns the sentence that says why it could not, or nothing.
QString restrictToService(const QString& path, const QString& service, ServiceAccess access);
