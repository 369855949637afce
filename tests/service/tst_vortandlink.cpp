#include "ServiceFixture.h"
#include "ServiceRuns.h"
#include "VortandTestCase.h"

#include <QRegularExpression>

#include <csignal>
#include <utility>

// vortand when its link to the server goes between two checks: a connection killed by an administrator or a server
// restarted, which the next check gets over without a word, and a server that stays down for a while, which fails
// the checks until it is back. Each over TLS, which the test server offers and PREFERRED takes, and over a plain
// link, where the client library says that the link is lost in codes of its own rather than TLS's.
using namespace ServiceFixture;
using IniValues = ServiceRuns::IniValues;

namespace {

// --verbose gives a line for each check, so that the test sees them come and go.
const QString checked = QStringLiteral("^Checked 5 tables");
const QString failed = QStringLiteral("SQL Error: ");

// The settings for the test server with the SSLMODE given, a check every 200 ms.
IniValues settingsWith(const QString& sslMode)
{
    return {.moreLines = QStringLiteral("SSLMODE=%1\r\n").arg(sslMode)};
}

// Each kind of link: its SSLMODE, and how the server logs its connect.
constexpr std::pair<const char*, const char*> linkKindsBySslMode[] = {{"PREFERRED", "SSL/TLS"}, {"DISABLED", "TCP/IP"}};

// Whether every link of the program's user since the log's start came in as kind, and there was one at least.
bool allLinksAre(const GeneralLog& log, const QString& kind)
{
    const QStringList kinds = linkKinds(log);
    return !kinds.isEmpty() && kinds == QStringList(kinds.size(), kind);
}

// Holds the service between two checks, right after one has ended: what the test does meanwhile is found by the
// next check, never by one under way. The service goes on when the object goes.
class HeldBetweenChecks
{
public:
    explicit HeldBetweenChecks(VortandProcess& service) : m_service(service)
    {
        const qsizetype checks = service.linesMatching(checked).size();
        m_held = QTest::qWaitFor([&] { return service.linesMatching(checked).size() > checks; });
        service.signal(SIGSTOP);
    }
    ~HeldBetweenChecks() { m_service.signal(SIGCONT); }
    HeldBetweenChecks(const HeldBetweenChecks&) = delete;
    HeldBetweenChecks& operator=(const HeldBetweenChecks&) = delete;

    // Whether a check ended before the service was held.
    bool held() const { return m_held; }

private:
    VortandProcess& m_service;
    bool m_held = false;
};

} // namespace

class VortandLinkTest : public VortandTestCase
{
    Q_OBJECT

private slots:
    void linkLostBetweenChecksCostsNothing_data();
    void linkLostBetweenChecksCostsNothing();
    void serverStoppedAndStartedAgain_data();
    void serverStoppedAndStartedAgain();
};

void VortandLinkTest::linkLostBetweenChecksCostsNothing_data()
{
    QTest::addColumn<bool>("restart"); // otherwise an administrator kills the service's connection
    QTest::addColumn<QString>("sslMode");
    QTest::addColumn<QString>("linkKind");
    for (const auto& [sslMode, linkKind] : linkKindsBySslMode) {
        QTest::addRow("connection killed, %s", sslMode) << false << sslMode << linkKind;
        QTest::addRow("server restarted, %s", sslMode) << true << sslMode << linkKind;
    }
}

void VortandLinkTest::linkLostBetweenChecksCostsNothing()
{
    QFETCH(bool, restart);
    QFETCH(QString, sslMode);
    QFETCH(QString, linkKind);

    TestServer::exec(restaurant);
    const GeneralLog log;
    VortandProcess& service = m_runs->startService(settingsWith(sslMode), {QStringLiteral("--verbose")});
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));
    QTRY_VERIFY(service.linesMatching(checked).size() >= 2);
    QVERIFY2(allLinksAre(log, linkKind), qPrintable(linkKinds(log).join(u'\n')));

    const Sent sent;
    {
        const HeldBetweenChecks hold(service);
        QVERIFY2(hold.held(), qPrintable(service.allOutput()));
        if (restart) {
            ServerResumer resumer;
            TestServer::stop();
        } else {
            const QList<QStringList> links = TestServer::exec(
                QStringLiteral("select id from information_schema.processlist where user = '%1'").arg(appUser()));
            QCOMPARE(links.size(), 1);
            TestServer::exec(QStringLiteral("kill connection %1").arg(links[0][0]));
        }
        // Someone frees table 1 by hand meanwhile: the checks after the loss must still see to it.
        TestServer::exec(QStringLiteral("update mesa set status = 'L' where codigo = 1"));
    }
    const qsizetype checks = service.linesMatching(checked).size();
    QTRY_VERIFY(service.linesMatching(checked).size() >= checks + 2);
    QVERIFY(service.stop());
    QCOMPARE(service.exitCode(), 0);

    // The first check after the loss found the link gone and went on, on one new link of the same kind.
    QVERIFY2(service.linesMatching(failed).isEmpty(), qPrintable(service.allOutput()));
    QCOMPARE(sent.connects(), 1);
    QCOMPARE(linkKinds(sent.log()), QStringList{linkKind});
    QCOMPARE(mesaRows(), restaurantAfter);
}

void VortandLinkTest::serverStoppedAndStartedAgain_data()
{
    QTest::addColumn<QString>("sslMode");
    QTest::addColumn<QString>("linkKind");
    for (const auto& [sslMode, linkKind] : linkKindsBySslMode)
        QTest::addRow("%s", sslMode) << sslMode << linkKind;
}

void VortandLinkTest::serverStoppedAndStartedAgain()
{
    QFETCH(QString, sslMode);
    QFETCH(QString, linkKind);

    TestServer::exec(restaurant);
    const GeneralLog log;
    VortandProcess& service = m_runs->startService(settingsWith(sslMode), {QStringLiteral("--verbose")});
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));
    QTRY_VERIFY(service.linesMatching(checked).size() >= 2);
    QVERIFY2(allLinksAre(log, linkKind), qPrintable(linkKinds(log).join(u'\n')));

    // The server goes down while the service is held, so that the next check finds the link gone rather than the
    // server stopping under it (which is a failure of its own, with its own line).
    ServerResumer resumer;
    {
        const HeldBetweenChecks hold(service);
        QVERIFY2(hold.held(), qPrintable(service.allOutput()));
        TestServer::stop();
    }
    QTRY_VERIFY(!service.linesMatching(failed).isEmpty());
    // Several checks fail while the server is down.
    QTest::qWait(1000);

    const Sent sent;
    TestServer::resume();
    const QRegularExpression recovered(QStringLiteral(R"(after (\d+) failed checks over)"));
    QTRY_VERIFY_WITH_TIMEOUT(!service.linesMatching(recovered.pattern()).isEmpty(), 15000);
    const QStringList lines = service.lines();
    const qsizetype recoveredAt = lines.indexOf(service.linesMatching(recovered.pattern()).first());
    QTRY_VERIFY(service.lines().mid(recoveredAt).filter(QRegularExpression(checked)).size() >= 2);
    QVERIFY(service.stop());
    QCOMPARE(service.exitCode(), 0);

    // One line for the failure, one for the recovery, which counts the checks that failed meanwhile.
    QCOMPARE(service.linesMatching(failed).size(), 1);
    QCOMPARE(service.linesMatching(recovered.pattern()).size(), 1);
    const int failures = recovered.match(lines[recoveredAt]).captured(1).toInt();
    QVERIFY2(failures >= 3, qPrintable(lines[recoveredAt]));
    QVERIFY(service.lines().indexOf(service.linesMatching(failed).first()) < recoveredAt);
    QCOMPARE(sent.connects(), 1);
    QCOMPARE(linkKinds(sent.log()), QStringList{linkKind});
    QCOMPARE(mesaRows(), restaurantAfter);
}

QTEST_GUILESS_MAIN(VortandLinkTest)
#include "tst_vortandlink.moc"
