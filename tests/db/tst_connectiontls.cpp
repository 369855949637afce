#include "db/Connection.h"
#include "db/SqlError.h"

#include "AdminClient.h"
#include "Platform.h"
#include "TestHelpers.h"
#include "TestServer.h"

#include <QScopeGuard>
#include <QTest>

// TLS on the link against the real server: each mode against a server with TLS, with a certificate of another CA,
// for another host name or expired, and against the same server without TLS or with only an old protocol; and who
// gets a password that the account's login would send in clear text.
namespace {

// CR_SSL_CONNECTION_ERROR of the client library.
constexpr unsigned int tlsErrorCode = 2026;

// What a link to a server that offers only an old protocol becomes.
enum class OldProtocolLink
{
    Encrypted,
    FallenBackToPlain,
    Refused
};

// The TLS version the server sees on this link; empty for a plain one.
QString serverSideTlsVersion(Connection& connection)
{
    const QList<QStringList> rows =
        selectedRows(connection, QStringLiteral("qssl"), QStringLiteral("show session status like 'Ssl_version'"),
                     {{QStringLiteral("Value"), ColumnKind::Text}});
    return rows.isEmpty() ? QStringLiteral("(no row)") : rows[0][0];
}

LinkSettings settingsFor(TlsMode mode, const QString& caName = {}, const QString& host = {})
{
    LinkSettings settings = TestServer::linkSettings();
    if (!host.isEmpty())
        settings.host = host;
    settings.tls = {mode, caName.isEmpty() ? QString() : TestServer::tlsFile(caName)};
    return settings;
}

void configure(Connection& connection, TlsMode mode, const QString& caName = {}, const QString& host = {})
{
    connection.setSettings(settingsFor(mode, caName, host));
}

} // namespace

Q_DECLARE_METATYPE(OldProtocolLink)

class TestConnectionTls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void serverWithTls_data();
    void serverWithTls();
    void verificationFails_data();
    void verificationFails();
    void serverThatInsistsOnTls_data();
    void serverThatInsistsOnTls();
    void serverWithoutTls_data();
    void serverWithoutTls();
    void accountThatTakesThePasswordInClear_data();
    void accountThatTakesThePasswordInClear();
    void serverWithOnlyAnOldProtocol_data();
    void serverWithOnlyAnOldProtocol();
};

void TestConnectionTls::initTestCase()
{
    const QString down = TestServer::notAnswering();
    QVERIFY2(down.isEmpty(), qPrintable(down));
}

void TestConnectionTls::serverWithTls_data()
{
    // clang-format off
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("ca");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<bool>("caVerified");
    QTest::addColumn<bool>("hostVerified");
    QTest::addColumn<QString>("wineLacks"); // what wine lacks to run the row; empty when it has it

    const QString addressMatch = QStringLiteral("its certificate check matches the host against DNS names alone, never an address");
    QTest::newRow("disabled") << int(TlsMode::Disabled) << "" << "" << false << false << false << "";
    QTest::newRow("preferred") << int(TlsMode::Preferred) << "" << "" << true << false << false << "";
    QTest::newRow("required") << int(TlsMode::Required) << "" << "" << true << false << false << "";
    QTest::newRow("verify the CA") << int(TlsMode::VerifyCa) << "ca.pem" << "" << true << true << false << "";
    QTest::newRow("verify the host's address") << int(TlsMode::VerifyIdentity) << "ca.pem" << "" << true << true << true << addressMatch;
    QTest::newRow("verify the host's name") << int(TlsMode::VerifyIdentity) << "ca.pem" << "localhost" << true << true << true << "";
    // clang-format on
}

void TestConnectionTls::serverWithTls()
{
    QFETCH(int, mode);
    QFETCH(QString, ca);
    QFETCH(QString, host);
    QFETCH(bool, encrypted);
    QFETCH(bool, caVerified);
    QFETCH(bool, hostVerified);
    QFETCH(QString, wineLacks);
    SKIP_IF_UNABLE(Platform::unlessWine(wineLacks));

    Connection connection;
    configure(connection, TlsMode(mode), ca, host);
    connection.connect();
    const QString serverSide = serverSideTlsVersion(connection);
    QCOMPARE(!serverSide.isEmpty(), encrypted);
    QCOMPARE(connection.security().tlsVersion, serverSide);
    QCOMPARE(connection.security().caVerified, caVerified);
    QCOMPARE(connection.security().hostVerified, hostVerified);
    QVERIFY(connection.security().fallbackReason.isEmpty());
}

void TestConnectionTls::verificationFails_data()
{
    // clang-format off
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("ca");
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("reason");

    QTest::newRow("another CA") << int(TlsMode::VerifyCa) << "other-ca.pem" << "own" << "unknown issuer";
    QTest::newRow("another CA, host") << int(TlsMode::VerifyIdentity) << "other-ca.pem" << "own" << "unknown issuer";
    QTest::newRow("the system's CAs") << int(TlsMode::VerifyIdentity) << "" << "own" << "unknown issuer";
    QTest::newRow("another host name") << int(TlsMode::VerifyIdentity) << "ca.pem" << "other-host" << "host name mismatch";
    QTest::newRow("expired") << int(TlsMode::VerifyCa) << "ca.pem" << "expired" << "expired";
    // clang-format on
}

void TestConnectionTls::verificationFails()
{
    QFETCH(int, mode);
    QFETCH(QString, ca);
    QFETCH(QString, certificate);
    QFETCH(QString, reason);

    TestServer::showCertificate(certificate);
    const auto ownAgain = qScopeGuard([] { TestServer::showCertificate(QStringLiteral("own")); });
    const Sent sent;
    Connection connection;
    configure(connection, TlsMode(mode), ca);
    const Failure failure = failureOf([&] { connection.connect(); });
    QVERIFY(failure.isSqlError);
    QCOMPARE(failure.code, tlsErrorCode);
    QVERIFY2(failure.message.contains(reason), qPrintable(failure.message));
    QVERIFY(!connection.isConnected());
    // Refused before the login: no second try in plain text, no statement.
    QCOMPARE(sent.log().connectsOf(TestServer::info().user), 0);

    // The same server passes with what the certificate does have: the CA alone for another host name, nothing
    // verified for the others.
    Connection lenient;
    configure(lenient, certificate == QLatin1String("other-host") ? TlsMode::VerifyCa : TlsMode::Required,
              QStringLiteral("ca.pem"));
    lenient.connect();
    QVERIFY(lenient.security().encrypted());
}

void TestConnectionTls::serverThatInsistsOnTls_data()
{
    // clang-format off
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<QString>("tearDown");
    QTest::addColumn<bool>("ownUser");

    QTest::newRow("require_secure_transport") << "SET GLOBAL require_secure_transport = ON" << "SET GLOBAL require_secure_transport = OFF" << false;
    QTest::newRow("a user REQUIRE SSL") << "CREATE USER 'vortan_tls'@'%' IDENTIFIED BY 'tls-only' REQUIRE SSL; " "GRANT SELECT ON *.* TO 'vortan_tls'@'%'" << "DROP USER 'vortan_tls'@'%'" << true;
    // clang-format on
}

void TestConnectionTls::serverThatInsistsOnTls()
{
    QFETCH(QString, setUp);
    QFETCH(QString, tearDown);
    QFETCH(bool, ownUser);

    TestServer::exec(setUp);
    const auto restore = qScopeGuard([&] { TestServer::exec(tearDown); });
    const auto configureUser = [&](Connection& connection, TlsMode mode) {
        LinkSettings settings = settingsFor(mode);
        if (ownUser) {
            settings.user = QStringLiteral("vortan_tls");
            settings.password = QStringLiteral("tls-only");
        }
        connection.setSettings(settings);
    };

    Connection byDefault;
    configureUser(byDefault, TlsSettings().mode);
    byDefault.connect();
    QVERIFY(!serverSideTlsVersion(byDefault).isEmpty());

    // The same login without TLS is what the server refuses.
    Connection plain;
    configureUser(plain, TlsMode::Disabled);
    const Failure refused = failureOf([&] { plain.connect(); });
    QVERIFY2(refused.isSqlError && refused.code != 0, qPrintable(refused.message));
}

void TestConnectionTls::serverWithoutTls_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("ca");
    QTest::addColumn<bool>("works");

    QTest::newRow("disabled") << int(TlsMode::Disabled) << "" << true;
    QTest::newRow("preferred") << int(TlsMode::Preferred) << "" << true;
    QTest::newRow("required") << int(TlsMode::Required) << "" << false;
    QTest::newRow("verify the CA") << int(TlsMode::VerifyCa) << "ca.pem" << false;
    QTest::newRow("verify the host") << int(TlsMode::VerifyIdentity) << "ca.pem" << false;
}

void TestConnectionTls::serverWithoutTls()
{
    QFETCH(int, mode);
    QFETCH(QString, ca);
    QFETCH(bool, works);

    // One restart for all the rows; the last row brings TLS back.
    static bool restarted = false;
    if (!restarted) {
        TestServer::restart({QStringLiteral("--skip-ssl")});
        restarted = true;
    }
    const auto usualServer = qScopeGuard([&] {
        if (QByteArray(QTest::currentDataTag()) == "verify the host" || QTest::currentTestFailed()) {
            TestServer::restart();
            restarted = false;
        }
    });

    const Sent sent;
    Connection connection;
    configure(connection, TlsMode(mode), ca);
    const Failure failure = failureOf([&] { connection.connect(); });
    if (works) {
        QVERIFY2(!failure.thrown, qPrintable(failure.message));
        QCOMPARE(serverSideTlsVersion(connection), QString());
        QVERIFY(!connection.security().encrypted());
        QVERIFY(connection.security().fallbackReason.isEmpty());
        return;
    }
    QVERIFY(failure.isSqlError);
    QCOMPARE(failure.code, tlsErrorCode);
    QVERIFY2(failure.message.contains(QLatin1String("offers no TLS")), qPrintable(failure.message));
    QVERIFY(!connection.isConnected());
    // Refused before the login: the server logged no connection, refused or not, and no statement.
    QCOMPARE(sent.log().connectsOf(TestServer::info().user), 0);
    QCOMPARE(sent.all(), QStringList());
}

void TestConnectionTls::accountThatTakesThePasswordInClear_data()
{
    // clang-format off
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("ca");
    QTest::addColumn<bool>("passwordSent");

    QTest::newRow("preferred: TLS, server not verified") << int(TlsMode::Preferred) << "" << false;
    QTest::newRow("required: TLS, server not verified") << int(TlsMode::Required) << "" << false;
    QTest::newRow("verify the CA") << int(TlsMode::VerifyCa) << "ca.pem" << true;
    // clang-format on
}

void TestConnectionTls::accountThatTakesThePasswordInClear()
{
    QFETCH(int, mode);
    QFETCH(QString, ca);
    QFETCH(bool, passwordSent);

    // PAM logins ask the client for the password itself, through the dialog plugin, once PAM asks for it. The
    // plugin's first version runs PAM in the server's own process, so the server asks whoever started it;
    // auth_pam runs it in a helper that only root may start, and the server of any other user never asks.
    TestServer::exec(QStringLiteral("INSTALL PLUGIN IF NOT EXISTS pam SONAME 'auth_pam_v1';"
                                    "CREATE USER 'vortan_pam'@'%' IDENTIFIED VIA pam USING 'vortan-no-such-service';"
                                    "GRANT SELECT ON *.* TO 'vortan_pam'@'%'"));
    const auto dropUser = qScopeGuard([] { TestServer::exec(QStringLiteral("DROP USER 'vortan_pam'@'%'")); });
    QCOMPARE(AdminClient().run(QStringLiteral("SELECT plugin_library FROM information_schema.plugins"
                                              " WHERE plugin_name = 'pam'")),
             QList<QStringList>{{QStringLiteral("auth_pam_v1.so")}});
    LinkSettings settings = settingsFor(TlsMode(mode), ca);
    settings.user = QStringLiteral("vortan_pam");

    Connection connection;
    connection.setSettings(settings);
    const Failure failure = failureOf([&] { connection.connect(); });
    QVERIFY(failure.isSqlError);
    if (passwordSent) {
        // A verified server gets it; PAM then refuses it, as the account names no service this server has.
        QVERIFY2(failure.message.contains(QLatin1String("Access denied")), qPrintable(failure.message));
        return;
    }
    for (const QString& words : {QStringLiteral("dialog"), QStringLiteral("sends it the password in clear text"),
                                 QStringLiteral("SSLMODE=") + tlsModeName(TlsMode(mode))})
        QVERIFY2(failure.message.contains(words), qPrintable(failure.message));
    QVERIFY2(!failure.message.contains(QLatin1String("Access denied")), qPrintable(failure.message));
}

void TestConnectionTls::serverWithOnlyAnOldProtocol_data()
{
    // clang-format off
    QTest::addColumn<int>("mode");
    // What the link becomes with each TLS library: OpenSSL refuses TLS 1.0, Schannel takes it.
    QTest::addColumn<OldProtocolLink>("withOpenSsl");
    QTest::addColumn<OldProtocolLink>("withSchannel");

    QTest::newRow("preferred") << int(TlsMode::Preferred) << OldProtocolLink::FallenBackToPlain << OldProtocolLink::Encrypted;
    QTest::newRow("required") << int(TlsMode::Required) << OldProtocolLink::Refused << OldProtocolLink::Encrypted;
    // clang-format on
}

void TestConnectionTls::serverWithOnlyAnOldProtocol()
{
    QFETCH(int, mode);
    QFETCH(OldProtocolLink, withOpenSsl);
    QFETCH(OldProtocolLink, withSchannel);

    const QString library = clientTlsLibrary();
    const bool schannel = library.startsWith(QLatin1String("Schannel"), Qt::CaseInsensitive);
    if (!schannel && !library.startsWith(QLatin1String("OpenSSL")))
        QFAIL(qPrintable(QStringLiteral("no column says what a link with %1 becomes").arg(library)));
    const OldProtocolLink expected = schannel ? withSchannel : withOpenSsl;

    // A server that offers TLS 1.0 alone: an old server.
    TestServer::restart({QStringLiteral("--tls-version=TLSv1.0"), QStringLiteral("--ssl-cipher=DEFAULT:@SECLEVEL=0")});
    const auto usualServer = qScopeGuard([] { TestServer::restart(); });

    const Sent sent;
    Connection connection;
    configure(connection, TlsMode(mode));
    const Failure failure = failureOf([&] { connection.connect(); });
    switch (expected) {
    case OldProtocolLink::Encrypted:
        QVERIFY2(!failure.thrown, qPrintable(failure.message));
        QCOMPARE(serverSideTlsVersion(connection), QStringLiteral("TLSv1"));
        QVERIFY(connection.security().encrypted());
        QVERIFY(connection.security().fallbackReason.isEmpty());
        QCOMPARE(sent.connects(), 1);
        return;
    case OldProtocolLink::FallenBackToPlain:
        QVERIFY2(!failure.thrown, qPrintable(failure.message));
        QCOMPARE(serverSideTlsVersion(connection), QString());
        QVERIFY(!connection.security().encrypted());
        QVERIFY(!connection.security().fallbackReason.isEmpty());
        QCOMPARE(sent.connects(), 1);
        return;
    case OldProtocolLink::Refused:
        QVERIFY(failure.isSqlError);
        QCOMPARE(failure.code, tlsErrorCode);
        QVERIFY2(failure.message.contains(QLatin1String("handshake")), qPrintable(failure.message));
        QCOMPARE(sent.log().connectsOf(TestServer::info().user), 0);
        return;
    }
    QFAIL("an outcome no case above checks");
}

QTEST_GUILESS_MAIN(TestConnectionTls)
#include "tst_connectiontls.moc"
