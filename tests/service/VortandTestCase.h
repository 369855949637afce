#pragma once

#include "NotifySocket.h"
#include "ServiceFixture.h"
#include "ServiceRuns.h"
#include "TestServer.h"

#include <QObject>
#include <QTest>

#include <memory>

// What the tests of vortand as a process do around each test function: runs and settings files in a folder of
// their own, the ERP's tables fresh (with the restaurant in them, if asked) and, for the tests that listen as
// systemd does, a notification socket. Afterwards no line of any run and no message to systemd may show a
// password. A test class derives from it and declares only its test functions.
class VortandTestCase : public QObject
{
    Q_OBJECT

public:
    struct Setup
    {
        bool notifySocket;
        bool restaurant;
    };
    VortandTestCase() = default;
    explicit VortandTestCase(Setup setup) : m_setup(setup) {}

protected:
    std::unique_ptr<ServiceRuns> m_runs;
    std::unique_ptr<NotifySocket> m_notify;

private slots:
    void initTestCase()
    {
        const QString down = TestServer::notAnswering();
        QVERIFY2(down.isEmpty(), qPrintable(down));
    }

    void init()
    {
        m_runs = std::make_unique<ServiceRuns>();
        QVERIFY(m_runs->dir().isValid());
        if (m_setup.notifySocket) {
            m_notify = std::make_unique<NotifySocket>();
            QVERIFY2(m_notify->error().isEmpty(), qPrintable(m_notify->error()));
        }
        ServiceFixture::createTables();
        if (m_setup.restaurant)
            TestServer::exec(restaurant);
    }

    void cleanup()
    {
        const QString shown = m_runs->outputShowingAPassword();
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
        if (m_notify) {
            for (const QString& secret : {TestServer::info().password, ServiceRuns::wrongPassword})
                QVERIFY(!m_notify->anyContains(secret));
        }
        m_runs.reset();
        m_notify.reset();
    }

private:
    Setup m_setup{false, false};
};
