#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <csignal>
#include <sys/types.h>

// vortand as a child process. Standard error is collected as it comes (while the test waits in the event
// loop), and a process still running when the object goes is killed, so that no test leaves one behind.
class VortandProcess
{
public:
    explicit VortandProcess(const QStringList& arguments,
                            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                            const QString& program = QStringLiteral(VORTAND_PATH))
    {
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
                         [this] { m_err += m_process.readAllStandardError(); });
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                         [this] { m_out += m_process.readAllStandardOutput(); });
        m_process.start();
        m_process.waitForStarted();
    }
    ~VortandProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_process.processId()), SIGCONT);
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    VortandProcess(const VortandProcess&) = delete;
    VortandProcess& operator=(const VortandProcess&) = delete;

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_process.processId(); }
    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }

    // Waits for the process to end by itself; false when it did not within the time.
    bool waitForExit(int milliseconds = 30000)
    {
        const bool ended = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(milliseconds);
        m_err += m_process.readAllStandardError();
        m_out += m_process.readAllStandardOutput();
        return ended;
    }
    // Sends the signal that ends a service (SIGTERM, SIGINT) and waits for the process to end.
    bool stop(int number = SIGTERM)
    {
        signal(number);
        return waitForExit();
    }
    // The exit status, or -1 for a process that did not exit normally (a crash, a kill).
    int exitCode() const { return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1; }

    // Standard error as lines, read so far.
    QStringList lines() const { return QString::fromUtf8(m_err).split(u'\n', Qt::SkipEmptyParts); }
    QStringList linesMatching(const QString& pattern) const { return lines().filter(QRegularExpression(pattern)); }
    // The lines but those on the checks' pace: a test's short interval can be outlasted by any check on a busy
    // machine, and the service says so.
    QStringList linesBesidesThePace() const
    {
        QStringList kept = lines();
        kept.removeIf([](const QString& line) {
            return line.contains(QLatin1String("longer than the interval")) ||
                   line.contains(QLatin1String("fit their interval again"));
        });
        return kept;
    }
    QString standardOutput() const { return QString::fromUtf8(m_out); }
    // Everything the process wrote, on either channel.
    QString allOutput() const { return QString::fromUtf8(m_out + m_err); }

private:
    QProcess m_process;
    QByteArray m_err;
    QByteArray m_out;
};
