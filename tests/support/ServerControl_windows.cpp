/*
 * Passes a script command to the relay through files: the command and options go as one
 * tab-separated line into relay/request. The relay's reply file holds the exit status on its first
 * line. The reply is removed before the request is written and after it is read, so a reply left
 * from an earlier command is not taken for this one.
 */
#include "ServerControl.h"

#include "TestServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSaveFile>
#include <QThread>

#include <stdexcept>

void runServerScript(const QString& command, const QStringList& options)
{
    const QString relay = TestServer::serverDir() + QStringLiteral("/relay/");
    const QString what = "scripts/mariadb-server " + command + " (through the relay in " + relay + "): ";
    QFile::remove(relay + QStringLiteral("reply"));
    // QSaveFile writes a temporary file and renames it on commit, so the request appears whole.
    QSaveFile request(relay + QStringLiteral("request"));
    if (!request.open(QIODevice::WriteOnly) ||
        request.write((QStringList{command} + options).join(u'\t').toUtf8() + '\n') < 0 || !request.commit())
        throw std::runtime_error((what + QStringLiteral("cannot write the request: ") + request.errorString() +
                                  QStringLiteral(" (does the test run's fixture keep the relay going?)"))
                                     .toStdString());

    QFile reply(relay + QStringLiteral("reply"));
    const QDeadlineTimer deadline(150000);
    while (!reply.exists()) {
        if (deadline.hasExpired())
            throw std::runtime_error((what + QStringLiteral("no reply")).toStdString());
        QThread::msleep(20);
    }
    if (!reply.open(QIODevice::ReadOnly))
        throw std::runtime_error((what + QStringLiteral("cannot read the reply")).toStdString());
    const QByteArray text = reply.readAll();
    reply.close();
    QFile::remove(reply.fileName());
    const qsizetype lineEnd = text.indexOf('\n');
    // lineEnd is -1 when there is no line end, and left(-1) takes everything: "0\n" and "0" pass,
    // "1\n" throws with the reply.
    if (text.left(lineEnd) != "0")
        throw std::runtime_error((what + QStringLiteral("failed: ") + QString::fromUtf8(text)).toStdString());
}
