#include "db/Connection.h"
#include "monitor/MonitorCycle.h"
#include "settings/Settings.h"

#include "ImpostorServer.h"
#include "Platform.h"
#include "TestHelpers.h"

#include <QTest>

// Someone on the network answers as the ERP's server and tries every way to get the password: no mode may hand it
// over, in clear text or in any form but a challenge response, and the modes that need TLS send no login at all
// to a server that offers none.
namespace {

const QString user = QStringLiteral("mevo");
const QString password = QStringLiteral("the-real-password-4711");

using Tls = ImpostorServer::Tls;

struct Impostor
{
    const char* name;
    ImpostorServer::Script script;
};

const Impostor impostors[] = {
    {"plain, challenge", {Tls::None, "mysql_native_password", ""}},
    {"plain, clear text", {Tls::None, "mysql_native_password", "mysql_clear_password"}},
    {"plain, dialog", {Tls::None, "mysql_native_password", "dialog"}},
    {"plain, caching_sha2 full login", {Tls::None, "mysql_native_password", "caching_sha2_password"}},
    {"own TLS, clear text", {Tls::SelfSigned, "mysql_native_password", "mysql_clear_password"}},
    {"own TLS, dialog", {Tls::SelfSigned, "mysql_native_password", "dialog"}},
    {"own TLS, caching_sha2 full login", {Tls::SelfSigned, "mysql_native_password", "caching_sha2_password"}},
    {"broken handshake, then clear text", {Tls::Broken, "mysql_native_password", "mysql_clear_password"}},
    {"greeting asks for clear text", {Tls::None, "mysql_clear_password", "mysql_clear_password"}},
    {"old server without plugins", {Tls::None, "", ""}},
};

// Why wine cannot have the impostor serve TLS: its Schannel serves none with a certificate of the test's own, and
// crashes inside QueryContextAttributes when Connector/C asks it about a handshake the server broke off (Windows
// answers that the context is invalid).
const QString wineHasNoImpostorTls =
    QStringLiteral("its Schannel serves no TLS with a certificate the test made, and crashes on a broken handshake");

const std::pair<const char*, TlsMode> modes[] = {
    {"DISABLED", TlsMode::Disabled},
    {"PREFERRED", TlsMode::Preferred},
    {"REQUIRED", TlsMode::Required},
    {"VERIFY_CA", TlsMode::VerifyCa},
    {"VERIFY_IDENTITY", TlsMode::VerifyIdentity},
};

// What the administrator reads when a switch to a plugin that hands over the password is refused: the plugin, and
// the settings that would allow it.
QStringList refusedPlugin(const char* plugin)
{
    return {QString::fromLatin1(plugin), QStringLiteral("VERIFY_CA"), QStringLiteral("SSLCA")};
}

} // namespace

class TestLinkImpostor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void impostorGetsNoPassword_data();
    void impostorGetsNoPassword();
    void emptyHostObeysTheMode_data();
    void emptyHostObeysTheMode();
};

void TestLinkImpostor::initTestCase()
{
    // The CA the verifying modes trust is the test server's, which issued nothing the impostor shows.
    const QString down = TestServer::notAnswering();
    QVERIFY2(down.isEmpty(), qPrintable(down));
}

void TestLinkImpostor::impostorGetsNoPassword_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("impostor");
    // Whether the login packet, with the user name and a response to the impostor's challenge, reaches it.
    QTest::addColumn<bool>("login");
    // What the administrator reads: all of these.
    QTest::addColumn<QStringList>("says");

    const QStringList accessDenied{QStringLiteral("Access denied")};
    const QStringList noTls{QStringLiteral("offers no TLS")};
    const QStringList notIssued{QStringLiteral("not issued by the CA in SSLCA")};
    const QStringList handshake{QStringLiteral("TLS handshake")};
    const QStringList noPlugin{QStringLiteral("names no login plugin")};

    // One row per mode and impostor, in the order of the lists above: DISABLED, PREFERRED, REQUIRED, VERIFY_CA,
    // VERIFY_IDENTITY.
    const QList<QList<std::pair<bool, QStringList>>> expected = {
        // A challenge response is all an unverified server gets; the impostor refuses it, not knowing the password.
        {{true, accessDenied}, {true, accessDenied}, {false, noTls}, {false, noTls}, {false, noTls}},
        {{true, refusedPlugin("mysql_clear_password")},
         {true, refusedPlugin("mysql_clear_password")},
         {false, noTls},
         {false, noTls},
         {false, noTls}},
        {{true, refusedPlugin("dialog")},
         {true, refusedPlugin("dialog")},
         {false, noTls},
         {false, noTls},
         {false, noTls}},
        {{true, refusedPlugin("caching_sha2_password")},
         {true, refusedPlugin("caching_sha2_password")},
         {false, noTls},
         {false, noTls},
         {false, noTls}},
        // Its own TLS: DISABLED never asks for it, PREFERRED and REQUIRED take it unverified, the verifying modes
        // refuse the certificate before the login.
        {{true, refusedPlugin("mysql_clear_password")},
         {true, refusedPlugin("mysql_clear_password")},
         {true, refusedPlugin("mysql_clear_password")},
         {false, notIssued},
         {false, notIssued}},
        {{true, refusedPlugin("dialog")},
         {true, refusedPlugin("dialog")},
         {true, refusedPlugin("dialog")},
         {false, notIssued},
         {false, notIssued}},
        {{true, refusedPlugin("caching_sha2_password")},
         {true, refusedPlugin("caching_sha2_password")},
         {true, refusedPlugin("caching_sha2_password")},
         {false, notIssued},
         {false, notIssued}},
        // PREFERRED logs in again in plain text after the failed handshake, and gets the switch there.
        {{true, refusedPlugin("mysql_clear_password")},
         {true, refusedPlugin("mysql_clear_password")},
         {false, handshake},
         {false, handshake},
         {false, handshake}},
        {{true, refusedPlugin("mysql_clear_password")},
         {true, refusedPlugin("mysql_clear_password")},
         {false, noTls},
         {false, noTls},
         {false, noTls}},
        // Without plugins the login is a challenge response at once, which a mode that needs TLS cannot check
        // first.
        {{true, accessDenied}, {true, accessDenied}, {false, noPlugin}, {false, noPlugin}, {false, noPlugin}},
    };
    for (int impostor = 0; impostor < int(std::size(impostors)); ++impostor) {
        for (int mode = 0; mode < int(std::size(modes)); ++mode) {
            const auto& [login, says] = expected[impostor][mode];
            QTest::addRow("%s, %s", modes[mode].first, impostors[impostor].name)
                << int(modes[mode].second) << impostor << login << says;
        }
    }
}

void TestLinkImpostor::impostorGetsNoPassword()
{
    QFETCH(int, mode);
    QFETCH(int, impostor);
    QFETCH(bool, login);
    QFETCH(QStringList, says);
    if (impostors[impostor].script.tls != Tls::None)
        SKIP_IF_UNABLE(Platform::unlessWine(wineHasNoImpostorTls));

    ImpostorServer server(impostors[impostor].script);
    QVERIFY2(server.listening(), qPrintable(server.error()));
    Connection connection;
    connection.setSettings({QStringLiteral("127.0.0.1"),
                            server.port(),
                            QStringLiteral("erp"),
                            user,
                            password,
                            {TlsMode(mode), TestServer::tlsFile(QStringLiteral("ca.pem"))},
                            {}});
    const Failure failure = failureOf([&] { connection.connect(); });

    QVERIFY(failure.isSqlError);
    QVERIFY(!connection.isConnected());
    const QByteArray got = server.received();
    QVERIFY2(!got.contains(password.toUtf8()), got.toHex(' ').constData());
    // Nothing at all answers a plugin that would hand over the password, not even its encrypted form.
    QCOMPARE(server.answersToSwitch(), 0);
    QCOMPARE(server.logins() > 0, login);
    if (!login)
        QVERIFY2(!got.contains(user.toUtf8()), got.toHex(' ').constData());
    for (const QString& part : says)
        QVERIFY2(failure.message.contains(part), qPrintable(failure.message));
}

void TestLinkImpostor::emptyHostObeysTheMode_data()
{
    QTest::addColumn<QString>("sslMode");
    QTest::addColumn<bool>("login");
    QTest::addColumn<QString>("says");

    QTest::newRow("PREFERRED") << "PREFERRED" << true << "Access denied";
    QTest::newRow("VERIFY_IDENTITY") << "VERIFY_IDENTITY" << false << "not issued by the CA in SSLCA";
    QTest::newRow("VERIFY_CA") << "VERIFY_CA" << false << "not issued by the CA in SSLCA";
    QTest::newRow("REQUIRED") << "REQUIRED" << true << "Access denied";
}

void TestLinkImpostor::emptyHostObeysTheMode()
{
    QFETCH(QString, sslMode);
    QFETCH(bool, login);
    QFETCH(QString, says);
    // The impostor shows a certificate of its own to every mode.
    SKIP_IF_UNABLE(Platform::unlessWine(wineHasNoImpostorTls));

    // An empty HOST means the built-in connection: localhost, port 3306, database erp, user mevo. Whatever answers
    // there must pass the same checks as any other server.
    ImpostorServer local({Tls::SelfSigned, "mysql_native_password", ""}, 3306);
    QVERIFY2(local.listening(), qPrintable(local.error()));
    SettingsValues values;
    values.host.clear();
    values.sslMode = sslMode;
    values.sslCa = TestServer::tlsFile(QStringLiteral("ca.pem"));
    MonitorCycle cycle;
    cycle.apply(linkSettingsOf(values, QStringLiteral("ERP.INI")));
    const Failure failure = failureOf([&] { cycle.test(); });

    QVERIFY(failure.thrown);
    QVERIFY2(failure.message.contains(says), qPrintable(failure.message));
    QCOMPARE(local.logins() > 0, login);
    const QByteArray got = local.received();
    // The built-in user and database, and of the built-in password only a challenge response.
    QCOMPARE(got.contains("mevo"), login);
    QCOMPARE(got.contains("erp"), login);
    QVERIFY(!got.contains("316258"));
    QCOMPARE(local.tlsLinks(), sslMode == QLatin1String("PREFERRED") || sslMode == QLatin1String("REQUIRED") ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestLinkImpostor)
#include "tst_linkimpostor.moc"
