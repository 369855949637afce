#pragma once

#include "TestServer.h"
#include "VortandProcess.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

// The runs of vortand that one test starts, with the settings files they read in a folder of their own. When
// the object goes, the runs still going are killed and the folder is removed.
class ServiceRuns
{
public:
    // A password the server refuses; like the right one, no output may ever show it.
    static inline const QString wrongPassword = QStringLiteral("not-the-password-4417");

    struct IniValues
    {
        QString password = TestServer::info().password;
        QString timer = QStringLiteral("200");
        QString moreLines = {}; // further lines of the section, each ended by CRLF
        // The connection keys, the test server's where empty.
        QString database = {};
        QString host = {};
        QString login = {};
        QString port = {};
    };

    const QTemporaryDir& dir() const { return m_dir; }

    // Writes the settings for the test server, as an administrator might write them: comments, another
    // section, CRLF, keys in any case, blanks. The file is its owner's alone.
    QString writeIni(const IniValues& values, const QString& name = QStringLiteral("vortan.ini")) const
    {
        const TestServer::Info& server = TestServer::info();
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        file.write(QStringLiteral("; the restaurant's database\r\n[other]\r\nTIMER=1\r\n\r\n[vortan]\r\n"
                                  "database = %1\r\nHost=%2\r\nlogin=%3\r\nPASSWORD=%4\r\nPort=%5\r\ntimer=%6\r\n")
                       .arg(orDefault(values.database, server.database), orDefault(values.host, server.host),
                            orDefault(values.login, server.user), values.password,
                            orDefault(values.port, QString::number(server.port)), values.timer)
                       .toUtf8() +
                   values.moreLines.toUtf8());
        return path;
    }

    VortandProcess& start(const QStringList& arguments,
                          const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                          const QString& program = QStringLiteral(VORTAND_PATH))
    {
        m_processes.push_back(std::make_unique<VortandProcess>(arguments, environment, program));
        return *m_processes.back();
    }

    // Starts the service on settings with the values and waits until it has started and tested the connection
    // (or has ended: the caller checks that it runs, with its output for a reason).
    VortandProcess& startService(const IniValues& values, const QStringList& more = {},
                                 const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        VortandProcess& service = start(QStringList{QStringLiteral("--config"), writeIni(values)} + more, environment);
        // The start line, then the connection test's.
        const bool started =
            QTest::qWaitFor([&] { return service.lines().size() >= 2 || !service.isRunning(); }, 15000);
        Q_UNUSED(started);
        return service;
    }

    // The output of the first run that showed a password, the server's or the wrong one; empty when none did.
    QString outputShowingAPassword() const
    {
        for (const auto& process : m_processes) {
            const QString output = process->allOutput();
            for (const QString& secret : {TestServer::info().password, wrongPassword}) {
                if (output.contains(secret))
                    return output;
            }
        }
        return {};
    }

private:
    static QString orDefault(const QString& value, const QString& fallback)
    {
        return value.isEmpty() ? fallback : value;
    }

    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<VortandProcess>> m_processes;
};
