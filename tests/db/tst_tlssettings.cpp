/*
 * One data-driven case checks tlsSettingsOf, which turns the SSLMODE and SSLCA texts of a settings
 * file into TlsSettings or throws std::runtime_error with a message naming the key, its value, the
 * file and the choices. Rows with mode -1 expect a throw and list phrases the message must hold;
 * the other rows expect no throw and compare the mode and CA file.
 */
#include "db/Tls.h"

#include <QTest>

// SSLMODE and SSLCA as an administrator writes them in ERP.INI, and the sentence for those that cannot work.
class TestTlsSettings : public QObject
{
    Q_OBJECT

private slots:
    void fromKeys_data();
    void fromKeys();
};

void TestTlsSettings::fromKeys_data()
{
    QTest::addColumn<QString>("sslMode");
    QTest::addColumn<QString>("sslCa");
    QTest::addColumn<int>("mode"); // -1: refused
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<QStringList>("refusalSays");

    const QString ca = QStringLiteral("/etc/vortan/ca.pem");
    QTest::newRow("default") << "PREFERRED"
                             << "" << int(TlsMode::Preferred) << "" << QStringList{};
    // An empty SSLMODE means PREFERRED, the same as writing it.
    QTest::newRow("empty means the default") << ""
                                             << "" << int(TlsMode::Preferred) << "" << QStringList{};
    QTest::newRow("disabled") << "DISABLED"
                              << "" << int(TlsMode::Disabled) << "" << QStringList{};
    QTest::newRow("required, lower case") << "required"
                                          << "" << int(TlsMode::Required) << "" << QStringList{};
    QTest::newRow("verify the CA") << "VERIFY_CA" << ca << int(TlsMode::VerifyCa) << ca << QStringList{};
    QTest::newRow("verify the host, system's CAs") << "VERIFY_IDENTITY"
                                                   << "" << int(TlsMode::VerifyIdentity) << "" << QStringList{};
    // Blanks around both keys are trimmed here, while tlsModeFromName alone refuses them.
    QTest::newRow("verify the host, blanks around") << " VERIFY_IDENTITY "
                                                    << " " + ca << int(TlsMode::VerifyIdentity) << ca << QStringList{};
    QTest::newRow("means nothing") << "YES"
                                   << "" << -1 << ""
                                   << QStringList{"SSLMODE=YES", "/srv/ERP.INI", "VERIFY_IDENTITY", "DISABLED"};
    // The value 1 is refused, and the message suggests PREFERRED.
    QTest::newRow("MySQL's old switch") << "1" << ca << -1 << "" << QStringList{"SSLMODE=1", "PREFERRED"};
    // VERIFY_CA is refused without an SSLCA file, while VERIFY_IDENTITY without one is accepted.
    QTest::newRow("verify the CA without one") << "VERIFY_CA"
                                               << "" << -1 << "" << QStringList{"VERIFY_CA", "SSLCA", "/srv/ERP.INI"};
}

void TestTlsSettings::fromKeys()
{
    QFETCH(QString, sslMode);
    QFETCH(QString, sslCa);
    QFETCH(int, mode);
    QFETCH(QString, caFile);
    QFETCH(QStringList, refusalSays);

    // When the call throws, tls keeps its default value; it is read only on rows that expect
    // success.
    TlsSettings tls;
    QString refusal;
    try {
        // The file path is used only in refusal messages, which the rows check for it.
        tls = tlsSettingsOf(sslMode, sslCa, QStringLiteral("/srv/ERP.INI"));
    } catch (const std::runtime_error& error) {
        refusal = QString::fromStdString(error.what());
    }
    if (mode < 0) {
        QVERIFY(!refusal.isEmpty());
        for (const QString& part : refusalSays)
            QVERIFY2(refusal.contains(part), qPrintable(refusal));
        return;
    }
    QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
    QCOMPARE(int(tls.mode), mode);
    QCOMPARE(tls.caFile, caFile);
}

QTEST_GUILESS_MAIN(TestTlsSettings)
#include "tst_tlssettings.moc"
