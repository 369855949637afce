/*
 * Starts the server script with the command, the server folder and the options, with its output
 * forwarded to the test's own. It throws when the script runs past two minutes or exits nonzero.
 */
#include "ServerControl.h"

#include "TestServer.h"

#include <QProcess>

#include <stdexcept>

void runServerScript(const QString& command, const QStringList& options)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedChannels);
    script.start(QStringLiteral(VORTAN_SERVER_SCRIPT), QStringList{command, TestServer::serverDir()} + options);
    if (!script.waitForFinished(120000) || script.exitCode() != 0)
        throw std::runtime_error("scripts/mariadb-server " + command.toStdString() + " failed");
}
