#pragma once

#include <QObject>
#include <QThread>

#include <utility>

// A thread with an event loop of its own for a server that a test plays on loopback (an impostor, a slow link):
// the code under test blocks the test's thread while it waits for the server's answer, so the answer must come
// from another thread. The server's objects live in that thread under root(): made and reached through call(),
// and deleted there when the thread ends, with the object that owns the ServerThread.
class ServerThread
{
public:
    ServerThread() : m_root(new QObject)
    {
        m_root->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_root, &QObject::deleteLater);
        m_thread.start();
    }
    ~ServerThread()
    {
        m_thread.quit();
        m_thread.wait();
    }
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    // The parent of everything the server makes, in the server's thread.
    QObject* root() const { return m_root; }

    // Runs the function in the server's thread and returns once it has.
    template <typename Function> void call(Function&& function)
    {
        QMetaObject::invokeMethod(m_root, std::forward<Function>(function), Qt::BlockingQueuedConnection);
    }

private:
    QThread m_thread;
    QObject* m_root;
};
