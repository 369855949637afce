#include "ServiceFixture.h"
#include "ServiceRuns.h"

#include <QScopeGuard>

#include <csignal>

// vortand's link with TLS against the test server: what its connection line says the link is, a server that
// insists on TLS monitored with the default settings, a value of the file that cannot work (a mode that means
// nothing, a port that is none), and a server whose TLS this
// client refuses: met by the service, by a single check, and by the checks of a service that started while the
// server was down.
using namespace ServiceFixture;
using IniValues = ServiceRuns::IniValues;

namespace {

// A server that offers TLS 1.0 alone, which this client's OpenSSL refuses: an old server.
const QStringList oldTlsOnly{QStringLiteral("--tls-version=TLSv1.0"),
                             QStringLiteral("--ssl-cipher=DEFAULT:@SECLEVEL=0")};

// The warning about a link that went on in plain text.
const QString fellBack = QStringLiteral("the TLS handshake failed.*so the link fell back to plain text");

} // namespace

class VortandTlsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void connectionLineNamesTheLink_data();
    void connectionLineNamesTheLink();
    void monitorsAServerThatInsistsOnTls();
    void valueThatCannotWorkStopsTheStart_data();
    void valueThatCannotWorkStopsTheStart();
    void handshakeThatFails();
    void singleCheckSaysTheFallback();
    void checkSaysTheFallbackAfterAFailedConnectionTest();
    void sighupTakesNewTlsKeys();

private:
    std::unique_ptr<ServiceRuns> m_runs;
};

void VortandTlsTest::initTestCase()
{
    const QString down = TestServer::notAnswering();
    QVERIFY2(down.isEmpty(), qPrintable(down));
}

void VortandTlsTest::init()
{
    m_runs = std::make_unique<ServiceRuns>();
    QVERIFY(m_runs->dir().isValid());
    createTables();
}

void VortandTlsTest::cleanup()
{
    const QString shown = m_runs->outputShowingAPassword();
    QVERIFY2(shown.isEmpty(), qPrintable(shown));
    m_runs.reset();
}

void VortandTlsTest::connectionLineNamesTheLink_data()
{
    // clang-format off
    QTest::addColumn<QString>("lines"); // CAFILE stands for the test server's CA file, OTHERFILE for another CA
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("says");

    QTest::newRow("default") << "" << 0 << QStringList{"encrypted with TLSv1.", "server not verified"};
    QTest::newRow("disabled") << "sslmode=disabled\r\n" << 0 << QStringList{"not encrypted"};
    QTest::newRow("verify the CA") << "SSLMODE=VERIFY_CA\r\nSSLCA=CAFILE\r\n" << 0 << QStringList{"encrypted with TLSv1.", "server verified against CAFILE", "host name not checked"};
    QTest::newRow("verify the host") << "SSLMODE = VERIFY_IDENTITY\r\nSSLCA = CAFILE\r\n" << 0 << QStringList{"encrypted with TLSv1.", "server verified", "CAFILE", "names the host"};
    QTest::newRow("another CA") << "SSLMODE=VERIFY_IDENTITY\r\nSSLCA=OTHERFILE\r\n" << 1 << QStringList{"Connection test failed", "unknown issuer", "OTHERFILE"};
    // clang-format on
}

void VortandTlsTest::connectionLineNamesTheLink()
{
    QFETCH(QString, lines);
    QFETCH(int, exitCode);
    QFETCH(QStringList, says);

    const QString ca = TestServer::tlsFile(QStringLiteral("ca.pem"));
    const QString otherCa = TestServer::tlsFile(QStringLiteral("other-ca.pem"));
    lines.replace(QStringLiteral("OTHERFILE"), otherCa).replace(QStringLiteral("CAFILE"), ca);
    VortandProcess& check = m_runs->start({QStringLiteral("--check"), QStringLiteral("--config"),
                                           m_runs->writeIni({TestServer::info().password, "200", lines})});
    QVERIFY(check.waitForExit());
    QCOMPARE(check.exitCode(), exitCode);
    QCOMPARE(check.lines().size(), 1);
    for (QString part : says) {
        part.replace(QStringLiteral("OTHERFILE"), otherCa).replace(QStringLiteral("CAFILE"), ca);
        QVERIFY2(check.lines()[0].contains(part), qPrintable(check.lines()[0]));
    }
}

void VortandTlsTest::monitorsAServerThatInsistsOnTls()
{
    TestServer::exec(restaurant + QStringLiteral("; SET GLOBAL require_secure_transport = ON"));
    const auto restore =
        qScopeGuard([] { TestServer::exec(QStringLiteral("SET GLOBAL require_secure_transport = OFF")); });

    const Sent log{{refusal}};
    VortandProcess& service = m_runs->startService({});
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));
    QTRY_VERIFY_WITH_TIMEOUT(log.count(update(1, 'C')) >= 1, 15000);
    QVERIFY2(service.linesMatching(QStringLiteral("^Connected to .*: encrypted with TLSv1")).size() == 1,
             qPrintable(service.allOutput()));
    QCOMPARE(service.linesMatching(QStringLiteral("failed")), QStringList());
    QVERIFY(service.stop());
    QCOMPARE(mesaRows(), restaurantAfter);
}

void VortandTlsTest::valueThatCannotWorkStopsTheStart_data()
{
    // clang-format off
    QTest::addColumn<QString>("option"); // none: the service
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("port"); // the server's when empty
    QTest::addColumn<QString>("said");

    QTest::newRow("service") << "" << "SSLMODE=ON\r\n" << "" << "SSLMODE=ON in ";
    QTest::newRow("once") << "--once" << "SslMode=verify-ca\r\n" << "" << "SSLMODE=verify-ca in ";
    QTest::newRow("check") << "--check" << "SSLMODE=VERIFY_CA\r\n" << "" << "SSLCA";
    QTest::newRow("a port past 65535") << "" << "" << "70000" << "PORT=70000 in ";
    QTest::newRow("a negative port, once") << "--once" << "" << "-1" << "PORT=-1 in ";
    // clang-format on
}

void VortandTlsTest::valueThatCannotWorkStopsTheStart()
{
    QFETCH(QString, option);
    QFETCH(QString, lines);
    QFETCH(QString, port);
    QFETCH(QString, said);

    const Sent log{{refusal}};
    ServiceRuns::IniValues values{TestServer::info().password, "200", lines};
    values.port = port;
    const QString ini = m_runs->writeIni(values);
    QStringList arguments{QStringLiteral("--config"), ini};
    if (!option.isEmpty())
        arguments.prepend(option);
    VortandProcess& vortand = m_runs->start(arguments);
    QVERIFY(vortand.waitForExit());
    QCOMPARE(vortand.exitCode(), 78);
    QCOMPARE(vortand.lines().size(), 1);
    QVERIFY2(vortand.lines()[0].contains(said) && vortand.lines()[0].contains(ini), qPrintable(vortand.lines()[0]));
    QCOMPARE(log.connects() + log.refusedLogins(), 0);
}

void VortandTlsTest::handshakeThatFails()
{
    TestServer::exec(restaurant);
    TestServer::restart(oldTlsOnly);
    const auto usualServer = qScopeGuard([] { TestServer::restart(); });

    // Required never falls back.
    VortandProcess& check =
        m_runs->start({QStringLiteral("--check"), QStringLiteral("--config"),
                       m_runs->writeIni({TestServer::info().password, "200", "SSLMODE=REQUIRED\r\n"},
                                        QStringLiteral("required.ini"))});
    QVERIFY(check.waitForExit());
    QCOMPARE(check.exitCode(), 1);
    QVERIFY2(check.allOutput().contains(QLatin1String("handshake")), qPrintable(check.allOutput()));

    // The default mode monitors on a plain link and says so once: the connection test's link and the checks'
    // link both fell back.
    const Sent log{{refusal}};
    VortandProcess& service = m_runs->startService({});
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));
    QTRY_VERIFY_WITH_TIMEOUT(log.tableReads() >= 3, 15000);
    QCOMPARE(log.connects(), 2);
    QVERIFY(service.stop());
    const QStringList said = service.linesMatching(QStringLiteral("fell back to plain text"));
    QVERIFY2(said.size() == 1, qPrintable(service.allOutput()));
    QVERIFY2(said[0].startsWith(QLatin1String("Connected to ")), qPrintable(said[0]));
    QCOMPARE(service.linesMatching(QStringLiteral("failed")).size(), 1); // the handshake's, in that line
    QVERIFY(log.count(update(1, 'C')) >= 1);
}

void VortandTlsTest::singleCheckSaysTheFallback()
{
    TestServer::exec(restaurant);
    TestServer::restart(oldTlsOnly);
    const auto usualServer = qScopeGuard([] { TestServer::restart(); });

    // No connection test comes before a single check: only the check's own link can tell.
    const Sent log{{refusal}};
    VortandProcess& once = m_runs->start({QStringLiteral("--once"), QStringLiteral("--config"), m_runs->writeIni({})});
    QVERIFY(once.waitForExit());
    QCOMPARE(once.exitCode(), 0);
    QVERIFY2(once.linesMatching(fellBack).size() == 1, qPrintable(once.allOutput()));
    // One link, on which the whole check went. (The administrator's client cannot read this server's tables.)
    QCOMPARE(log.connects(), 1);
    QCOMPARE(log.all(), QStringList({isolation, workingDate, tableList()}) + restaurantWrites);
}

void VortandTlsTest::checkSaysTheFallbackAfterAFailedConnectionTest()
{
    TestServer::exec(restaurant);
    TestServer::stop();
    const auto usualServer = qScopeGuard([] { TestServer::restart(); });

    // The connection test finds no server, so it has no link to describe.
    VortandProcess& service = m_runs->startService({});
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));
    QVERIFY2(service.linesMatching(QStringLiteral("^Connection test failed")).size() == 1,
             qPrintable(service.allOutput()));

    // The server comes back with a TLS that this client refuses: the checks go on in plain text, and one says so.
    const Sent log{{refusal}};
    TestServer::resume(oldTlsOnly);
    QTRY_VERIFY_WITH_TIMEOUT(log.tableReads() >= 3, 15000);
    QVERIFY(service.stop());
    QCOMPARE(service.exitCode(), 0);
    QVERIFY2(service.linesMatching(fellBack).size() == 1, qPrintable(service.allOutput()));
    QVERIFY(log.count(update(1, 'C')) >= 1);
}

void VortandTlsTest::sighupTakesNewTlsKeys()
{
    VortandProcess& service = m_runs->startService({});
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));
    QCOMPARE(service.linesMatching(QStringLiteral("server not verified")).size(), 1);

    // Only the TLS keys change: a new link, tested at once.
    m_runs->writeIni(
        {TestServer::info().password, "200",
         "SSLMODE=VERIFY_IDENTITY\r\nSSLCA=" + TestServer::tlsFile(QStringLiteral("other-ca.pem")) + "\r\n"});
    service.signal(SIGHUP);
    QTRY_VERIFY_WITH_TIMEOUT(
        !service.linesMatching(QStringLiteral("^Connection test failed.*unknown issuer")).isEmpty(), 10000);
    QVERIFY(service.stop());
}

QTEST_GUILESS_MAIN(VortandTlsTest)
#include "tst_vortandtls.moc"
