#include "db/Connection.h"
#include "db/SqlError.h"

#include "TestHelpers.h"
#include "TestServer.h"

#include <QTcpServer>
#include <QTest>

#include <functional>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

// The link to the server: connecting and disconnecting, the isolation statement, refused logins, what the host
// and port texts mean, and a link the server drops.
namespace {

// Client codes for a link that is gone (server gone away, lost during the query, the TLS layer's end on an
// encrypted link) and the server's own codes for a killed connection and a shutdown.
const QList<unsigned int> linkLostCodes{2006, 2013, 2026, 1927, 1053};

// The TCP ports this process asked the kernel to connect to, in order: where a connection went, whatever listens
// there or not.
QList<int> triedPorts;

// A loopback port that nothing listens on: the system picks a free one, and the listener is closed at once.
int freePort()
{
    QTcpServer listener;
    return listener.listen(QHostAddress::LocalHost) ? listener.serverPort() : -1;
}

// The first column of the first row, as text; the column is named "value" in the query.
QString firstValue(Connection& connection, const QString& sql)
{
    const QList<QStringList> rows =
        selectedRows(connection, QStringLiteral("qvalue"), sql, {{QStringLiteral("value"), ColumnKind::Text}});
    return rows.isEmpty() ? QString() : rows[0][0];
}

// The test server's link, with what a test changes in it.
LinkSettings serverWith(const std::function<void(LinkSettings&)>& change)
{
    LinkSettings settings = TestServer::linkSettings();
    change(settings);
    return settings;
}

} // namespace

// Sees every connect the client library makes, on its way to the C library, which does the connecting. A stand-in
// for the C library's own function, found through the dynamic linker (RTLD_NEXT): Linux's, as this test is.
extern "C" int connect(int fd, const sockaddr* address, socklen_t length)
{
    using Connect = int (*)(int, const sockaddr*, socklen_t);
    static const auto next = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
    if (address != nullptr && address->sa_family == AF_INET)
        triedPorts.append(ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port));
    else if (address != nullptr && address->sa_family == AF_INET6)
        triedPorts.append(ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port));
    return next(fd, address, length);
}

class TestConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void connectAndDisconnect();
    void everyConnectSetsTheIsolationLevelFirst();
    void refusedLoginOrPortThrows_data();
    void refusedLoginOrPortThrows();
    void hostTextIsOneHostName_data();
    void hostTextIsOneHostName();
    void portZeroMeansTheStandardPort();
    void localhostGoesOverTcp();
    void lostLinkIsClosedAndReopened_data();
    void lostLinkIsClosedAndReopened();
};

void TestConnection::initTestCase()
{
    const QString down = TestServer::notAnswering();
    QVERIFY2(down.isEmpty(), qPrintable(down));
    // The library would take this for the port of a connect with port 0, before any of its own defaults. It is
    // set before the first connection, while the library reads its environment, and names the running server,
    // so that a port 0 passed on as it is would reach it.
    qputenv("MYSQL_TCP_PORT", QByteArray::number(TestServer::info().port));
}

void TestConnection::connectAndDisconnect()
{
    Sent sent;
    Connection connection;
    connection.setSettings(TestServer::linkSettings());

    QVERIFY(!connection.isConnected());
    connection.disconnect();
    QVERIFY(!connection.isConnected());
    QCOMPARE(sent.connects(), 0);

    connection.connect();
    QVERIFY(connection.isConnected());
    connection.connect();
    QVERIFY(connection.isConnected());
    QCOMPARE(sent.connects(), 1);

    connection.disconnect();
    QVERIFY(!connection.isConnected());
    connection.disconnect();
    QVERIFY(!connection.isConnected());

    // A closed link is opened anew by the next use.
    connection.execute({QStringLiteral("select 1")});
    QVERIFY(connection.isConnected());
    QCOMPARE(sent.connects(), 2);
    QCOMPARE(sent.all(), (QStringList{isolation, isolation, QStringLiteral("select 1")}));
}

void TestConnection::everyConnectSetsTheIsolationLevelFirst()
{
    Sent sent;
    Connection connection;
    connection.setSettings(TestServer::linkSettings());

    QCOMPARE(firstValue(connection, QStringLiteral("select @@session.tx_isolation as value")),
             QStringLiteral("READ-COMMITTED"));

    // Each new link sets the level again, whatever the session before it changed.
    Connection other;
    other.setSettings(TestServer::linkSettings());
    other.execute({QStringLiteral("set session transaction isolation level serializable")});
    other.disconnect();
    other.connect();
    QCOMPARE(firstValue(other, QStringLiteral("select @@session.tx_isolation as value")),
             QStringLiteral("READ-COMMITTED"));

    QCOMPARE(sent.connects(), 3);
    QCOMPARE(sent.all(), (QStringList{isolation, QStringLiteral("select @@session.tx_isolation as value"), isolation,
                                      QStringLiteral("set session transaction isolation level serializable"), isolation,
                                      QStringLiteral("select @@session.tx_isolation as value")}));
}

void TestConnection::refusedLoginOrPortThrows_data()
{
    // clang-format off
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("port");
    QTest::addColumn<QList<unsigned int>>("codes");

    const TestServer::Info& server = TestServer::info();
    QTest::newRow("wrong password") << server.password + QStringLiteral("x") << server.port << QList<unsigned int>{1045};
    const int port = freePort();
    QVERIFY(port > 0);
    // Refused at once on loopback: "Can't connect to server" in either of the library's two codes.
    QTest::newRow("nobody listens on the port") << server.password << port << QList<unsigned int>{2002, 2003};
    // clang-format on
}

void TestConnection::refusedLoginOrPortThrows()
{
    QFETCH(QString, password);
    QFETCH(int, port);
    QFETCH(QList<unsigned int>, codes);

    Sent sent;
    Connection connection;
    connection.setSettings(serverWith([&](LinkSettings& link) {
        link.password = password;
        link.port = port;
    }));

    for (int attempt = 0; attempt < 2; ++attempt) {
        const Failure failure = failureOf([&] { connection.connect(); });
        QVERIFY(failure.isSqlError);
        QVERIFY2(failure.message.startsWith(QLatin1String("SQL Error: ")), qPrintable(failure.message));
        QVERIFY2(failure.message.size() > 12, qPrintable(failure.message));
        QVERIFY2(codes.contains(failure.code), qPrintable(QString::number(failure.code) + u' ' + failure.message));
        QVERIFY(!connection.isConnected());
    }
    // Using the connection tries to connect again and fails the same way.
    const Failure failure = failureOf([&] { connection.execute({QStringLiteral("select 1")}); });
    QVERIFY(failure.isSqlError);
    QVERIFY(codes.contains(failure.code));
    QVERIFY(!connection.isConnected());
    QCOMPARE(sent.all(), QStringList());
}

void TestConnection::hostTextIsOneHostName_data()
{
    QTest::addColumn<QString>("host");

    // The first three reach the running server when the client library reads them as more than a host name; the
    // schemes make it look for a connection plugin.
    const TestServer::Info& server = TestServer::info();
    const QString port = QString::number(server.port);
    QTest::newRow("semicolon") << server.host + QStringLiteral(";port=") + port;
    QTest::newRow("equals sign") << QStringLiteral("host=") + server.host;
    QTest::newRow("comma") << server.host + u',' + server.host;
    QTest::newRow("scheme") << QStringLiteral("mysql://") + server.host + u':' + port;
    QTest::newRow("plugin scheme") << QStringLiteral("replication://") + server.host;
    // A host written as a URL with the login in it: the password must not reach a message.
    QTest::newRow("user and password") << QStringLiteral("mysql://mevo:s3cret@") + server.host;
    QTest::newRow("at sign") << QStringLiteral("mevo:s3cret@") + server.host;
}

void TestConnection::hostTextIsOneHostName()
{
    QFETCH(QString, host);

    Sent sent;
    Connection connection;
    connection.setSettings(serverWith([&](LinkSettings& link) { link.host = host; }));

    const Failure failure = failureOf([&] { connection.connect(); });
    QVERIFY(failure.isSqlError);
    QVERIFY2(failure.message.startsWith(QLatin1String("SQL Error: ")), qPrintable(failure.message));
    QVERIFY2(failure.message.contains(QLatin1String("not a host name")), qPrintable(failure.message));
    // Not echoed: what the text holds besides a host may be a password.
    QVERIFY2(!failure.message.contains(host), qPrintable(failure.message));
    QVERIFY(!connection.isConnected());
    QCOMPARE(sent.connects(), 0);
}

void TestConnection::portZeroMeansTheStandardPort()
{
    Sent sent;
    // PORT=0 in the file, as the link takes it; whatever answers on 3306 here, the test does not wait long on it.
    SettingsValues values = TestServer::fields();
    values.port = QStringLiteral("0");
    Connection connection;
    connection.setSettings(linkSettingsOf(values, QStringLiteral("ERP.INI"), {2, 2, 2}));

    // MYSQL_TCP_PORT names the test server (see initTestCase), so a port 0 passed on as it is would reach it.
    triedPorts.clear();
    (void)failureOf([&] { connection.connect(); });
    connection.disconnect();
    QCOMPARE(triedPorts, QList<int>{3306});
    QCOMPARE(sent.connects(), 0);
}

void TestConnection::localhostGoesOverTcp()
{
    Connection connection;
    connection.setSettings(serverWith([](LinkSettings& link) { link.host = QStringLiteral("localhost"); }));

    // The server's socket is in its private directory, so only TCP reaches it.
    const Failure failure = failureOf([&] { connection.connect(); });
    QVERIFY2(!failure.thrown, qPrintable(failure.message));
    QVERIFY(connection.isConnected());
    const QString peer = firstValue(
        connection,
        QStringLiteral("select host as value from information_schema.processlist where id = connection_id()"));
    QVERIFY2(peer.startsWith(QLatin1String("127.0.0.1:")), qPrintable(peer));
}

void TestConnection::lostLinkIsClosedAndReopened_data()
{
    QTest::addColumn<bool>("restart");
    QTest::addColumn<bool>("plain");       // SSLMODE=DISABLED; otherwise PREFERRED, and the server offers TLS
    QTest::addColumn<QString>("linkKind"); // as the server logs the link's connect

    // Over TLS a lost link shows as the TLS layer's failure; over a plain one, as the library's own codes.
    QTest::newRow("server restarted, TLS") << true << false << QStringLiteral("SSL/TLS");
    QTest::newRow("connection killed, TLS") << false << false << QStringLiteral("SSL/TLS");
    QTest::newRow("server restarted, plain link") << true << true << QStringLiteral("TCP/IP");
    QTest::newRow("connection killed, plain link") << false << true << QStringLiteral("TCP/IP");
}

void TestConnection::lostLinkIsClosedAndReopened()
{
    QFETCH(bool, restart);
    QFETCH(bool, plain);
    QFETCH(QString, linkKind);

    const GeneralLog log;
    Connection connection;
    connection.setSettings(
        serverWith([&](LinkSettings& link) { link.tls.mode = plain ? TlsMode::Disabled : TlsMode::Preferred; }));
    const QString idQuery = QStringLiteral("select cast(connection_id() as char) as value");
    const qint64 firstId = firstValue(connection, idQuery).toLongLong();
    QVERIFY(firstId > 0);
    QCOMPARE(linkKinds(log), QStringList{linkKind});

    {
        ServerResumer resumer;
        if (restart) {
            TestServer::stop();
            TestServer::resume();
        } else {
            TestServer::exec(QStringLiteral("KILL %1").arg(firstId));
        }
    }

    Sent sent;
    const Failure failure = failureOf([&] { connection.execute({QStringLiteral("select 'lost'")}); });
    QVERIFY(failure.isSqlError);
    QVERIFY2(linkLostCodes.contains(failure.code), qPrintable(QString::number(failure.code) + u' ' + failure.message));
    QVERIFY2(failure.message.startsWith(QLatin1String("SQL Error: ")), qPrintable(failure.message));
    QVERIFY(!connection.isConnected());

    connection.execute({QStringLiteral("select 'again'")});
    QVERIFY(connection.isConnected());
    QVERIFY(firstValue(connection, idQuery).toLongLong() != firstId);
    QCOMPARE(sent.connects(), 1);
    QCOMPARE(sent.all(), (QStringList{isolation, QStringLiteral("select 'again'"), idQuery}));
    QCOMPARE(linkKinds(sent.log()), QStringList{linkKind});
}

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
