#pragma once

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

// The datagram socket that systemd names in NOTIFY_SOCKET, played by the test: it keeps every message that
// comes, as it comes (while the test waits in the event loop), with the time the kernel received it and the
// process that sent it. A raw socket: Qt Network has no Unix datagram socket, nor the sender's credentials and
// the kernel's time of arrival that come with each message.
class NotifySocket
{
public:
    struct Message
    {
        QStringList lines;    // "READY=1", "STATUS=...": a message may hold several
        qint64 receivedMs{};  // the kernel's time of arrival, in milliseconds of the wall clock
        qint64 senderPid = 0; // as the kernel vouches for it
        bool has(const QString& line) const { return lines.contains(line); }
        // The value of the first "KEY=value" line for key, or a null string.
        QString value(const QString& key) const
        {
            for (const QString& line : lines) {
                if (line.startsWith(key + u'='))
                    return line.mid(key.size() + 1);
            }
            return {};
        }
    };

    NotifySocket()
    {
        m_path = m_dir.filePath(QStringLiteral("notify"));
        m_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray path = m_path.toLocal8Bit();
        const int on = 1;
        if (m_fd < 0 || !m_dir.isValid() || size_t(path.size()) >= sizeof address.sun_path ||
            setsockopt(m_fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
            setsockopt(m_fd, SOL_SOCKET, SO_TIMESTAMP, &on, sizeof on) != 0) {
            m_error = QStringLiteral("cannot make a datagram socket in %1: %2").arg(m_dir.path(), errorText());
            return;
        }
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        if (bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            m_error = QStringLiteral("cannot bind %1: %2").arg(m_path, errorText());
            return;
        }
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { read(); });
    }
    ~NotifySocket()
    {
        m_notifier.reset();
        if (m_fd >= 0)
            close(m_fd);
    }
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    // Empty when the socket listens.
    const QString& error() const { return m_error; }
    const QString& path() const { return m_path; }

    // The test's environment with NOTIFY_SOCKET naming this socket, and no watchdog unless the caller asks.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NOTIFY_SOCKET"), m_path);
        environment.remove(QStringLiteral("WATCHDOG_USEC"));
        environment.remove(QStringLiteral("WATCHDOG_PID"));
        return environment;
    }

    // Everything received so far, oldest first.
    const QList<Message>& messages()
    {
        read();
        return m_messages;
    }
    // The messages from the index on that hold the line.
    QList<Message> withLine(const QString& line, qsizetype from = 0)
    {
        QList<Message> found;
        for (const Message& message : messages().mid(from)) {
            if (message.has(line))
                found.append(message);
        }
        return found;
    }
    // The status lines that came alone: one for each check, none of them with readiness or a reload.
    QStringList checkStatuses(qsizetype from = 0)
    {
        QStringList statuses;
        for (const Message& message : messages().mid(from)) {
            if (message.lines.size() == 1 && message.lines[0].startsWith(QLatin1String("STATUS=")))
                statuses.append(message.value(QStringLiteral("STATUS")));
        }
        return statuses;
    }
    // The messages as the test's failure messages show them: one per line, its assignments joined by "|".
    static QString text(const QList<Message>& messages)
    {
        QStringList lines;
        for (const Message& message : messages)
            lines.append(message.lines.join(u'|'));
        return lines.join(u'\n');
    }
    // Whether any message holds the text.
    bool anyContains(const QString& text)
    {
        for (const Message& message : messages()) {
            if (message.lines.join(u'\n').contains(text))
                return true;
        }
        return false;
    }

private:
    static QString errorText() { return QString::fromLocal8Bit(std::strerror(errno)); }

    void read()
    {
        if (m_fd < 0)
            return;
        for (;;) {
            char data[4096];
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(sizeof(timeval))];
            iovec vector = {data, sizeof data};
            msghdr header = {};
            header.msg_iov = &vector;
            header.msg_iovlen = 1;
            header.msg_control = control;
            header.msg_controllen = sizeof control;
            const ssize_t size = recvmsg(m_fd, &header, 0);
            if (size < 0)
                return;
            Message message;
            message.lines = QString::fromUtf8(data, size).split(u'\n', Qt::SkipEmptyParts);
            for (cmsghdr* part = CMSG_FIRSTHDR(&header); part != nullptr; part = CMSG_NXTHDR(&header, part)) {
                if (part->cmsg_level != SOL_SOCKET)
                    continue;
                if (part->cmsg_type == SCM_CREDENTIALS) {
                    ucred credentials;
                    std::memcpy(&credentials, CMSG_DATA(part), sizeof credentials);
                    message.senderPid = credentials.pid;
                } else if (part->cmsg_type == SCM_TIMESTAMP) {
                    timeval time;
                    std::memcpy(&time, CMSG_DATA(part), sizeof time);
                    message.receivedMs = qint64(time.tv_sec) * 1000 + time.tv_usec / 1000;
                }
            }
            m_messages.append(message);
        }
    }

    QTemporaryDir m_dir;
    QString m_path;
    QString m_error;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QList<Message> m_messages;
};
