/*
 * Checks linkSettingsOf, which turns the values read from ERP.INI into a LinkSettings or throws
 * std::runtime_error with a message. fromValues_data pairs HOST, PORT, SSLMODE and SSLCA with
 * either the seven resulting fields or the fragments the message must contain. fromValues builds a
 * SettingsValues from each row and checks whichever of the two outcomes the row expects.
 * timeoutsAreThoseGiven checks that given timeouts pass through unchanged, and that the defaults
 * apply when none are given.
 */
#include "settings/LinkSettings.h"

#include <QTest>

#include <stdexcept>

// The link that the values of ERP.INI make: the built-in connection for an empty HOST, the port, the TLS keys as an
// administrator writes them, and one sentence naming the key and the file for a value that cannot work.
class TestLinkSettings : public QObject
{
    Q_OBJECT

private slots:
    void fromValues_data();
    void fromValues();
    void timeoutsAreThoseGiven();
};

void TestLinkSettings::fromValues_data()
{
    // HOST, PORT, SSLMODE, SSLCA; DATABASE, LOGIN and PASSWORD are "erp2", "anna" and "pw" in every row.
    QTest::addColumn<QStringList>("keys");
    // host, port, database, user, password, the mode's name, the CA file; empty when the values are refused.
    QTest::addColumn<QStringList>("link");
    // Pieces of text that must each appear in the exception's message: the offending KEY=value,
    // the file path handed to linkSettingsOf, and in some rows the limit or the allowed modes.
    QTest::addColumn<QStringList>("refusalSays");

    const QString ca = QStringLiteral("/etc/vortan/ca.pem");
    // clang-format off
    QTest::newRow("a host") << QStringList{"db.local", "3307", "PREFERRED", ""} << QStringList{"db.local", "3307", "erp2", "anna", "pw", "PREFERRED", ""} << QStringList{};
    // An empty HOST replaces host, port, database, login and password with the built-in ones, so
    // PORT 3307 and the row's own DATABASE, LOGIN and PASSWORD are all ignored.
    QTest::newRow("no host: the built-in connection") << QStringList{"", "3307", "PREFERRED", ""} << QStringList{"localhost", "3306", "erp", "mevo", "316258", "PREFERRED", ""} << QStringList{};
    // The unreadable PORT "x" causes no refusal here, yet the lower-case SSLMODE is still
    // upper-cased and SSLCA is kept.
    QTest::newRow("no host, TLS keys still apply") << QStringList{"", "x", "verify_identity", ca} << QStringList{"localhost", "3306", "erp", "mevo", "316258", "VERIFY_IDENTITY", ca} << QStringList{};
    // PORT 0 and an unreadable PORT, as in the next row, both fall back to 3306 rather than being
    // refused.
    QTest::newRow("port 0") << QStringList{"db", "0", "", ""} << QStringList{"db", "3306", "erp2", "anna", "pw", "PREFERRED", ""} << QStringList{};
    QTest::newRow("port of letters") << QStringList{"db", "33o6", "", ""} << QStringList{"db", "3306", "erp2", "anna", "pw", "PREFERRED", ""} << QStringList{};
    QTest::newRow("port 65535, the last") << QStringList{"db", "65535", "", ""} << QStringList{"db", "65535", "erp2", "anna", "pw", "PREFERRED", ""} << QStringList{};
    // Anything above 65535 is refused, and the message names that limit.
    QTest::newRow("port 65536, one past the last") << QStringList{"db", "65536", "", ""} << QStringList{} << QStringList{"PORT=65536", "/srv/ERP.INI", "65535"};
    // PORT goes through the whole-number conversion, so "$FFFF" is hexadecimal 65535, the last
    // valid port.
    QTest::newRow("port in hexadecimal") << QStringList{"db", "$FFFF", "", ""} << QStringList{"db", "65535", "erp2", "anna", "pw", "PREFERRED", ""} << QStringList{};
    QTest::newRow("port past 65535") << QStringList{"db", "70000", "", ""} << QStringList{} << QStringList{"PORT=70000", "/srv/ERP.INI", "65535"};
    QTest::newRow("negative port") << QStringList{"db", "-1", "", ""} << QStringList{} << QStringList{"PORT=-1", "/srv/ERP.INI"};
    // "$FFFFFFFF" converts to -1 by wrapping, so it is refused like the negative port, not like a
    // port that is too large.
    QTest::newRow("hexadecimal that wraps below 0") << QStringList{"db", "$FFFFFFFF", "", ""} << QStringList{} << QStringList{"PORT=$FFFFFFFF", "/srv/ERP.INI"};
    QTest::newRow("empty SSLMODE means the default") << QStringList{"db", "1", "", ""} << QStringList{"db", "1", "erp2", "anna", "pw", "PREFERRED", ""} << QStringList{};
    QTest::newRow("disabled") << QStringList{"db", "1", "DISABLED", ""} << QStringList{"db", "1", "erp2", "anna", "pw", "DISABLED", ""} << QStringList{};
    QTest::newRow("required, lower case") << QStringList{"db", "1", "required", ""} << QStringList{"db", "1", "erp2", "anna", "pw", "REQUIRED", ""} << QStringList{};
    QTest::newRow("verify the CA") << QStringList{"db", "1", "VERIFY_CA", ca} << QStringList{"db", "1", "erp2", "anna", "pw", "VERIFY_CA", ca} << QStringList{};
    QTest::newRow("verify the host, system's CAs") << QStringList{"db", "1", "VERIFY_IDENTITY", ""} << QStringList{"db", "1", "erp2", "anna", "pw", "VERIFY_IDENTITY", ""} << QStringList{};
    // Blanks around SSLMODE and SSLCA are trimmed before the mode is matched and the path is
    // stored.
    QTest::newRow("verify the host, blanks around") << QStringList{"db", "1", " VERIFY_IDENTITY ", " " + ca} << QStringList{"db", "1", "erp2", "anna", "pw", "VERIFY_IDENTITY", ca} << QStringList{};
    QTest::newRow("SSLMODE that means nothing") << QStringList{"db", "1", "YES", ""} << QStringList{} << QStringList{"SSLMODE=YES", "/srv/ERP.INI", "VERIFY_IDENTITY", "DISABLED"};
    // A numeric SSLMODE is refused, and the message points to PREFERRED.
    QTest::newRow("MySQL's old switch") << QStringList{"db", "1", "1", ca} << QStringList{} << QStringList{"SSLMODE=1", "PREFERRED"};
    // VERIFY_CA needs SSLCA, while VERIFY_IDENTITY in the rows above accepts an empty one.
    QTest::newRow("verify the CA without one") << QStringList{"db", "1", "VERIFY_CA", ""} << QStringList{} << QStringList{"VERIFY_CA", "SSLCA", "/srv/ERP.INI"};
    // SSLMODE is still checked when an empty HOST picks the built-in connection.
    QTest::newRow("no host, SSLMODE that means nothing") << QStringList{"", "1", "on", ""} << QStringList{} << QStringList{"SSLMODE=on", "/srv/ERP.INI"};
    // clang-format on
}

void TestLinkSettings::fromValues()
{
    QFETCH(QStringList, keys);
    QFETCH(QStringList, link);
    QFETCH(QStringList, refusalSays);

    SettingsValues values;
    values.database = QStringLiteral("erp2");
    values.login = QStringLiteral("anna");
    values.password = QStringLiteral("pw");
    values.host = keys[0];
    values.port = keys[1];
    values.sslMode = keys[2];
    values.sslCa = keys[3];

    LinkSettings made;
    QString refusal;
    try {
        // On a throw, made keeps its default value and only refusal is looked at.
        made = linkSettingsOf(values, QStringLiteral("/srv/ERP.INI"));
    } catch (const std::runtime_error& error) {
        refusal = QString::fromStdString(error.what());
    }
    // An empty link column marks a row that must be refused; the message is checked piece by
    // piece, and QVERIFY2 prints all of it on a mismatch.
    if (link.isEmpty()) {
        QVERIFY(!refusal.isEmpty());
        for (const QString& part : refusalSays)
            QVERIFY2(refusal.contains(part), qPrintable(refusal));
        return;
    }
    QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
    // The seven fields are compared as strings in the column's order, with the mode turned into
    // its name by tlsModeName.
    QCOMPARE((QStringList{made.host, QString::number(made.port), made.database, made.user, made.password,
                          tlsModeName(made.tls.mode), made.tls.caFile}),
             link);
}

void TestLinkSettings::timeoutsAreThoseGiven()
{
    const LinkTimeouts shortened{1, 2, 3};
    // An explicit LinkTimeouts is kept as given, even with empty values that choose the built-in
    // connection.
    QCOMPARE(linkSettingsOf(SettingsValues(), QStringLiteral("ERP.INI"), shortened).timeouts, shortened);
    QCOMPARE(linkSettingsOf(SettingsValues(), QStringLiteral("ERP.INI")).timeouts, (LinkTimeouts{10, 60, 60}));
}

QTEST_GUILESS_MAIN(TestLinkSettings)
#include "tst_linksettings.moc"
