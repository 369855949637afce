#include "AdminClient.h"
#include "TestHelpers.h"
#include "TestServer.h"
#include "WindowFixture.h"

#include "settings/Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

// The window's link with TLS against the test server, set by keys it has no field for: a server that insists on
// TLS monitored with the default settings, an old server that offers TLS 1.0 alone monitored without a word (in
// plain text where the TLS library refuses that protocol), a mode that means nothing or a server that fails its
// check reported, and the keys kept as they are when it saves.
namespace {

const QString day = QStringLiteral("2026-03-14");
const QString restaurant = QStringLiteral("INSERT INTO mesa VALUES (1, 'L'), (2, 'L');"
                                          "INSERT INTO items_atendimento (mesa, status, data) VALUES"
                                          " (1, 'A', '2026-03-14'), (2, 'X', '2026-03-14');");
const QList<QStringList> restaurantAfter{{"1", "C"}, {"2", "F"}};

} // namespace

class WindowTlsTest : public WindowFixture
{
    Q_OBJECT

public:
    WindowTlsTest()
        : WindowFixture([] {
              createErpTables(day);
              TestServer::exec(restaurant);
          })
    {}

private slots:

    void monitorsAServerThatInsistsOnTls();
    void monitorsAServerWithOnlyAnOldProtocol_data();
    void monitorsAServerWithOnlyAnOldProtocol();
    void linkThatCannotBeMadeIsReported_data();
    void linkThatCannotBeMadeIsReported();

private:
    // ERP.INI on the test server, the lines given added to its section.
    // lines: added to [VORTAN]; port: the server's when empty.
    std::unique_ptr<MainWindow> windowWith(const QByteArray& lines, const QString& port = {});
    // Shows the window, runs one tick and lets its report, if any, open.
    void showAndTick(MainWindow& window);
};

std::unique_ptr<MainWindow> WindowTlsTest::windowWith(const QByteArray& lines, const QString& port)
{
    const TestServer::Info& server = TestServer::info();
    writeSettings(server.host, port.isEmpty() ? QString::number(server.port) : port, server.password,
                  QStringLiteral("0"));
    QFile file(settingsFilePath(m_dir->path()));
    if (!file.open(QIODevice::Append))
        qFatal("cannot add to %s", qPrintable(file.fileName()));
    file.write(lines);
    file.close();
    return makeWindow();
}

void WindowTlsTest::showAndTick(MainWindow& window)
{
    window.show();
    window.tick();
    QCoreApplication::processEvents();
}

void WindowTlsTest::monitorsAServerThatInsistsOnTls()
{
    TestServer::exec(QStringLiteral("SET GLOBAL require_secure_transport = ON"));
    const auto restore =
        qScopeGuard([] { TestServer::exec(QStringLiteral("SET GLOBAL require_secure_transport = OFF")); });

    const Sent sent;
    const auto window = windowWith({});
    showAndTick(*window);
    QVERIFY(m_dialogs.isEmpty());
    QCOMPARE(sent.count(update(1, 'C')), 1);
    QVERIFY(!linkKinds(sent.log()).isEmpty());
    for (const QString& kind : linkKinds(sent.log()))
        QCOMPARE(kind, QStringLiteral("SSL/TLS"));
    QCOMPARE(mesaRows(), restaurantAfter);
}

void WindowTlsTest::monitorsAServerWithOnlyAnOldProtocol_data()
{
    // How the server logs the window's links with each TLS library: OpenSSL refuses TLS 1.0, and the window goes on
    // in plain text; Schannel takes it.
    // clang-format off
    QTest::addColumn<QString>("withOpenSsl");
    QTest::addColumn<QString>("withSchannel");
    QTest::newRow("TLS 1.0 alone") << "TCP/IP" << "SSL/TLS";
    // clang-format on
}

void WindowTlsTest::monitorsAServerWithOnlyAnOldProtocol()
{
    QFETCH(QString, withOpenSsl);
    QFETCH(QString, withSchannel);

    const QString library = clientTlsLibrary();
    const bool schannel = library.startsWith(QLatin1String("Schannel"), Qt::CaseInsensitive);
    if (!schannel && !library.startsWith(QLatin1String("OpenSSL")))
        QFAIL(qPrintable(QStringLiteral("no column says what a link with %1 becomes").arg(library)));
    const QString expected = schannel ? withSchannel : withOpenSsl;

    // A server that offers TLS 1.0 alone: an old server.
    TestServer::restart({QStringLiteral("--tls-version=TLSv1.0"), QStringLiteral("--ssl-cipher=DEFAULT:@SECLEVEL=0")});
    const auto usualServer = qScopeGuard([] { TestServer::restart(); });

    const Sent sent;
    const auto window = windowWith({});
    showAndTick(*window);
    QVERIFY(m_dialogs.isEmpty());
    QCOMPARE(sent.count(update(1, 'C')), 1);
    QVERIFY(!linkKinds(sent.log()).isEmpty());
    for (const QString& kind : linkKinds(sent.log()))
        QCOMPARE(kind, expected);
}

void WindowTlsTest::linkThatCannotBeMadeIsReported_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("lines"); // CAFILE stands for the test server's CA, OTHERFILE for another CA
    QTest::addColumn<QString>("port");     // the server's when empty
    QTest::addColumn<QString>("reported");
    QTest::addColumn<bool>("namesTheFile"); // a value of the file that cannot work, rather than a server's answer

    QTest::newRow("a mode that means nothing") << QByteArray("; by hand\nSslMode = VERIFY\n") << "" << "SSLMODE=VERIFY" << true;
    QTest::newRow("verify the CA without one") << QByteArray("SSLMODE=VERIFY_CA\n") << "" << "SSLCA" << true;
    QTest::newRow("a port past 65535") << QByteArray() << "70000" << "PORT=70000" << true;
    QTest::newRow("a negative port") << QByteArray() << "-1" << "PORT=-1" << true;
    QTest::newRow("another CA") << QByteArray("SSLMODE=VERIFY_CA\r\nSSLCA=OTHERFILE\n") << "" << "unknown issuer" << false;
    QTest::newRow("another host name") << QByteArray("SSLMODE=verify_identity\nSSLCA=CAFILE\n") << "" << "host name mismatch" << false;
    // clang-format on
}

void WindowTlsTest::linkThatCannotBeMadeIsReported()
{
    QFETCH(QByteArray, lines);
    QFETCH(QString, port);
    QFETCH(QString, reported);
    QFETCH(bool, namesTheFile);

    lines.replace("OTHERFILE", TestServer::tlsFile(QStringLiteral("other-ca.pem")).toUtf8());
    lines.replace("CAFILE", TestServer::tlsFile(QStringLiteral("ca.pem")).toUtf8());
    if (reported == QLatin1String("host name mismatch"))
        TestServer::showCertificate(QStringLiteral("other-host"));
    const auto ownCertificate = qScopeGuard([&] {
        if (reported == QLatin1String("host name mismatch"))
            TestServer::showCertificate(QStringLiteral("own"));
    });

    const Sent sent;
    const auto window = windowWith(lines, port);
    showAndTick(*window);
    // The connection test asks the user to check the fields, as for any other link that fails; the tick's
    // report says why.
    const QString path = settingsFilePath(m_dir->path());
    QCOMPARE(messages(), 1);
    QCOMPARE(m_dialogs[0].text, Shown::connectionTestFailed);
    QCOMPARE(reports(), 1);
    QVERIFY2(m_dialogs[1].text.contains(reported), qPrintable(m_dialogs[1].text));
    QCOMPARE(m_dialogs[1].text.contains(path), namesTheFile);
    QCOMPARE(sent.connects(), 0);

    // The window saves its fields and leaves the keys it has none for as they were, byte for byte.
    QFile before(path);
    QVERIFY(before.open(QIODevice::ReadOnly));
    QByteArray expected = before.readAll();
    before.close();
    expected.replace("TIMER=0\n", "TIMER=5\n");
    child<QLineEdit>(*window, "tempo")->setText(QStringLiteral("5"));
    QVERIFY(window->close());
    QFile after(path);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), expected);
}

QTEST_MAIN(WindowTlsTest)
#include "tst_windowtls.moc"
