#include "service/ServiceAccount.h"

#include <QTest>

// The virtual account of a Windows service, which the settings file's access list names before the service exists.
class ServiceAccountTest : public QObject
{
    Q_OBJECT

private slots:
    void accounts_data();
    void accounts();
};

void ServiceAccountTest::accounts_data()
{
    // clang-format off
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("sid");

    // Windows' own: the account of the Windows Modules Installer, as Microsoft documents its SID.
    QTest::newRow("TrustedInstaller") << "TrustedInstaller" << "NT SERVICE\\TrustedInstaller" << "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
    // Windows compares service names without regard to case: the SID is made from the name in capitals.
    QTest::newRow("in other capitals") << "trustedINSTALLER" << "NT SERVICE\\trustedINSTALLER" << "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
    // clang-format on
}

void ServiceAccountTest::accounts()
{
    QFETCH(QString, service);
    QFETCH(QString, account);
    QFETCH(QString, sid);

    QCOMPARE(serviceAccount(service), account);
    QCOMPARE(serviceSidText(service), sid);
}

QTEST_APPLESS_MAIN(ServiceAccountTest)
#include "tst_serviceaccount.moc"
