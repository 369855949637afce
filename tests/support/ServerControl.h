#pragma once

#include <QString>
#include <QStringList>

// Runs scripts/mariadb-server COMMAND on the test server's folder ("stop", "resume", "freeze", "thaw"), with
// options for mariadbd after it; throws std::runtime_error when the script fails. On Linux the test starts the
// script; a Windows test under wine cannot start a Linux program, so it hands the command to the relay that the
// Windows run's fixture keeps going beside the server.
void runServerScript(const QString& command, const QStringList& options = {});
