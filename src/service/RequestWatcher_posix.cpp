/*
 * Turns SIGTERM, SIGINT and SIGHUP into the watcher's signals. holdRequests blocks all three, so
 * they stay pending instead of acting. A non-blocking signalfd then lets a QSocketNotifier call
 * readRequests from the event loop, which emits stopAsked or reloadAsked for each signal.
 */
#include "RequestWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

sigset_t watchedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

struct RequestWatcher::Platform
{
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
};

void RequestWatcher::holdRequests()
{
    const sigset_t set = watchedSignals();
    // Affects the calling thread only; threads started afterwards inherit its mask, which is why
    // this must run before any other thread starts.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void RequestWatcher::releaseRequests()
{
    const sigset_t set = watchedSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

RequestWatcher::RequestWatcher(QObject* parent) : QObject(parent), m_platform(std::make_unique<Platform>())
{
    const sigset_t set = watchedSignals();
    // signalfd receives only signals that are blocked; one that was never blocked would still take
    // its default action.
    m_platform->fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_platform->fd < 0) {
        // The constructor returns with no notifier, and readRequests then does nothing, because fd
        // stays negative.
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_platform->notifier = new QSocketNotifier(m_platform->fd, QSocketNotifier::Read, this);
    connect(m_platform->notifier, &QSocketNotifier::activated, this, &RequestWatcher::readRequests);
}

RequestWatcher::~RequestWatcher()
{
    delete m_platform->notifier;
    if (m_platform->fd >= 0)
        close(m_platform->fd);
}

void RequestWatcher::readRequests()
{
    if (m_platform->fd < 0)
        return;
    signalfd_siginfo info = {};
    // Reads one record at a time until read gives less. With SFD_NONBLOCK that happens once none
    // is left, so a call with nothing pending emits nothing.
    while (read(m_platform->fd, &info, sizeof info) == ssize_t(sizeof info)) {
        switch (info.ssi_signo) {
        case SIGHUP:
            emit reloadAsked();
            break;
        case SIGTERM:
            emit stopAsked(QStringLiteral("SIGTERM"));
            break;
        case SIGINT:
            emit stopAsked(QStringLiteral("SIGINT"));
            break;
        default:
            emit stopAsked(QStringLiteral("signal %1").arg(info.ssi_signo));
            break;
        }
    }
}
