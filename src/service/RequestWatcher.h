#pragma once

#include <QObject>
#include <QString>

#include <memory>

// The requests from outside to stop or to read the settings again, as events of the event loop, never inside a
// check: one that comes during a check is read once the check has returned to the event loop. On POSIX they are
// SIGTERM, SIGINT and SIGHUP, blocked and read from a signalfd so that no handler ever runs and nothing interrupts a
// call to the database (RequestWatcher_posix.cpp). On Windows they are Ctrl+C, Ctrl+Break and the console's close,
// and the service control manager's STOP, SHUTDOWN and PARAMCHANGE, which come on threads of their own and are
// handed to the event loop (RequestWatcher_windows.cpp).
class RequestWatcher : public QObject
{
    Q_OBJECT

public:
    // Holds the requests back in the calling thread and in every thread it starts afterwards, so that none ends the
    // process on its own. Call it first in main(), before anything can start a thread that would otherwise take
    // them.
    static void holdRequests();
    // Gives the calling thread the requests' default actions back, for a run that only ever ends by itself.
    static void releaseRequests();

    explicit RequestWatcher(QObject* parent = nullptr);
    ~RequestWatcher() override;

    // False when the requests cannot be watched; errorString() says why.
    bool isValid() const { return m_error.isEmpty(); }
    const QString& errorString() const { return m_error; }

    // Emits the requests that came and were not read yet, without waiting. The event loop calls it when one comes;
    // a caller that must act on them before a timer that fell due calls it as well.
    void readRequests();

signals:
    // cause names the request as the log says it: "SIGTERM", "Ctrl+C", ...
    void stopAsked(const QString& cause);
    void reloadAsked();

private:
    struct Platform;
    std::unique_ptr<Platform> m_platform;
    QString m_error;
};
