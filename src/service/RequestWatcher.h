#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP as events of the event loop. The signals are blocked and read from a signalfd, so
// no handler ever runs: nothing interrupts a call to the database, and a signal that comes during a check is
// read once the check has returned to the event loop.
class SignalWatcher : public QObject
{
    Q_OBJECT

public:
    // Blocks the three signals in the calling thread and in every thread it starts afterwards. Call it first in
    // main(), before anything can start a thread that would otherwise take them.
    static void blockSignals();
    // Gives the calling thread the signals' default actions back, for a run that only ever ends by itself.
    static void unblockSignals();

    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;

    // False when the signalfd could not be made; errorString() says why.
    bool isValid() const { return m_fd >= 0; }
    const QString& errorString() const { return m_error; }

    // Emits received() for every signal that came and was not read yet, without waiting. The event loop calls
    // it when one comes; a caller that must act on signals before a timer that fell due calls it as well.
    void readSignals();

signals:
    void received(int signal);

private:
    int m_fd = -1;
    QString m_error;
    QSocketNotifier* m_notifier = nullptr;
};
