#include "ServiceFixture.h"
#include "ServiceRuns.h"
#include "VortandTestCase.h"

#include <QFile>
#include <QProcess>

#include <csignal>

// vortand runs that end by themselves, as a user or cron starts them, against the test server: what --once
// sends and leaves, what --check answers, the exit statuses and lines of a start that cannot go on, the
// warning about a settings file that others can read, and the libraries it links.
using namespace ServiceFixture;
using IniValues = ServiceRuns::IniValues;

class VortandTest : public VortandTestCase
{
    Q_OBJECT

public:
private slots:
    void onceSendsWhatTheWindowsTickSends_data();
    void onceSendsWhatTheWindowsTickSends();
    void checkGivesTheServersAnswer_data();
    void checkGivesTheServersAnswer();
    void unusableStartGivesOneLine_data();
    void unusableStartGivesOneLine();
    void checkNamesKeysItDoesNotKnow();
    void missingIndexIsNamed_data();
    void missingIndexIsNamed();
    void warnsWhenOthersCanReadTheFile_data();
    void warnsWhenOthersCanReadTheFile();
    void linksNeitherGuiNorWidgets();
};

void VortandTest::onceSendsWhatTheWindowsTickSends_data()
{
    // clang-format off
    QTest::addColumn<QString>("data");            // SQL run on the fresh tables
    QTest::addColumn<QString>("timer");           // in the settings file
    QTest::addColumn<QStringList>("sent");        // by the one check, in order
    QTest::addColumn<QList<QStringList>>("rows"); // of mesa afterwards
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("failure"); // the one line of a failed check names this; none when it worked

    const QStringList reads{isolation, workingDate, tableList()};
    QTest::newRow("restaurant") << restaurant << "200" << reads + restaurantWrites << restaurantAfter << 0 << QString();
    // One check needs no interval: cron may share the service's file or the window's.
    QTest::newRow("interval 0") << restaurant << "0" << reads + restaurantWrites << restaurantAfter << 0 << QString();
    QTest::newRow("no tables") << QString() << "200" << reads << QList<QStringList>{} << 0 << QString();
    // Without a working date nothing is decided: every table would look empty and be freed.
    QTest::newRow("no working date") << QStringLiteral("delete from parametros;") + restaurant << "200" << QStringList{isolation, workingDate} << restaurantBefore << 1 << QStringLiteral("Data de atendimento não encontrada na tabela parametros");
    // A row without a number names no table to write to.
    QTest::newRow("table without a number") << QStringLiteral("alter table mesa drop primary key, modify codigo int null;" "insert into mesa values (null, 'L'), (1, 'L');" "insert into items_atendimento (mesa, status, data) values (1, 'A', '%1')") .arg(day) << "200" << reads + QStringList{update(1, 'C')} << QList<QStringList>{{"NULL", "L"}, {"1", "C"}} << 0 << QString();
    // The first refused statement ends the check: the ones after it in its batch were sent but do not run.
    QTest::newRow("server refuses an update") << restaurant + QStringLiteral(";create trigger closed before update on mesa for each row ") + refusal << "200" << reads + restaurantWrites << restaurantBefore << 1 << QStringLiteral("SQL Error: mesa is closed for the day");
    // clang-format on
}

void VortandTest::onceSendsWhatTheWindowsTickSends()
{
    QFETCH(QString, data);
    QFETCH(QString, timer);
    QFETCH(QStringList, sent);
    QFETCH(QList<QStringList>, rows);
    QFETCH(int, exitCode);
    QFETCH(QString, failure);

    if (!data.isEmpty())
        TestServer::exec(data);
    const QString ini = m_runs->writeIni({TestServer::info().password, timer});
    QFile file(ini);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray settingsBefore = file.readAll();
    file.close();

    const Sent log{{refusal}};
    VortandProcess& once = m_runs->start({QStringLiteral("--once"), QStringLiteral("--config"), ini});
    QVERIFY(once.waitForExit());
    QCOMPARE(once.exitCode(), exitCode);
    QCOMPARE(log.all(), sent);
    QCOMPARE(log.connects(), 1);
    // The server logs the link's end a moment after the program has gone.
    QTRY_VERIFY(log.allLinksClosed());
    QCOMPARE(mesaRows(), rows);
    // A check that worked says nothing; one that failed says why, once.
    if (failure.isEmpty()) {
        QCOMPARE(once.allOutput(), QString());
    } else {
        QCOMPARE(once.lines().size(), 1);
        QVERIFY2(once.lines()[0].contains(failure), qPrintable(once.lines()[0]));
    }
    // The service only ever reads its settings.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), settingsBefore);
}

void VortandTest::checkGivesTheServersAnswer_data()
{
    // clang-format off
    QTest::addColumn<bool>("rightPassword");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // in its one line

    QTest::newRow("right password") << true << 0 << TestServer::info().database;
    QTest::newRow("wrong password") << false << 1 << QStringLiteral("Access denied for user '%1'@'").arg(TestServer::info().user);
    // clang-format on
}

void VortandTest::checkGivesTheServersAnswer()
{
    QFETCH(bool, rightPassword);
    QFETCH(int, exitCode);
    QFETCH(QString, said);

    TestServer::exec(restaurant);
    const Sent log{{refusal}};
    VortandProcess& check =
        m_runs->start({QStringLiteral("--check"), QStringLiteral("--config"),
                       m_runs->writeIni({rightPassword ? TestServer::info().password : ServiceRuns::wrongPassword})});
    QVERIFY(check.waitForExit());
    QCOMPARE(check.exitCode(), exitCode);
    QCOMPARE(check.lines().size(), 1);
    QVERIFY2(check.lines()[0].contains(said), qPrintable(check.lines()[0]));
    // A test of the connection, then the server asked how it would run the table list, and nothing else: no check
    // ran.
    const QStringList asked{isolation, isolation, workingDate, QStringLiteral("EXPLAIN ") + tableList(),
                            QStringLiteral("SHOW INDEX FROM items_atendimento")};
    QCOMPARE(log.all(), rightPassword ? asked : QStringList{});
    QCOMPARE(log.refusedLogins(), rightPassword ? 0 : 1);
    QTRY_VERIFY(log.allLinksClosed());
    QCOMPARE(mesaRows(), restaurantBefore);
}

void VortandTest::checkNamesKeysItDoesNotKnow()
{
    // A misspelt SSLMODE would leave the link in PREFERRED without a word.
    VortandProcess& check = m_runs->start(
        {QStringLiteral("--check"), QStringLiteral("--config"),
         m_runs->writeIni({TestServer::info().password, QStringLiteral("200"),
                           QStringLiteral("SSL_MODE=VERIFY_IDENTITY\r\nColour=blue\r\nssl_mode=DISABLED\r\n")})});
    QVERIFY(check.waitForExit());
    QCOMPARE(check.exitCode(), 0);
    const QStringList misspelt = check.linesMatching(QStringLiteral("SSL_MODE"));
    QCOMPARE(misspelt.size(), 1);
    QVERIFY2(misspelt[0].contains(QLatin1String("SSLMODE")), qPrintable(misspelt[0]));
    QCOMPARE(check.linesMatching(QStringLiteral("Colour")).size(), 1);
    // The test itself still says how it went, after them.
    QVERIFY2(check.lines().last().startsWith(QLatin1String("Connected to")), qPrintable(check.allOutput()));
}

void VortandTest::missingIndexIsNamed_data()
{
    QTest::addColumn<bool>("service"); // the service's start; otherwise --check
    QTest::addColumn<QString>("indexes");
    QTest::addColumn<QStringList>("said"); // in one line; empty: no line speaks of an index

    const QString statement =
        QStringLiteral("CREATE INDEX items_atendimento_mesa_data_status ON items_atendimento (mesa, data, status)");
    const QString recommended = QStringLiteral("select 1");
    const QString primaryKeyOnly = QStringLiteral("alter table items_atendimento drop index mesa");
    const QString mesaOnly = primaryKeyOnly + QStringLiteral("; create index by_table on items_atendimento (mesa)");
    for (const bool service : {false, true}) {
        const char* how = service ? "start" : "--check";
        QTest::addRow("%s, (mesa, data, status)", how) << service << recommended << QStringList();
        QTest::addRow("%s, primary key only", how)
            << service << primaryKeyOnly << QStringList{statement, QStringLiteral("rows of items_atendimento")};
        QTest::addRow("%s, (mesa) only", how)
            << service << mesaOnly << QStringList{statement, QStringLiteral("rows of items_atendimento")};
    }
}

void VortandTest::missingIndexIsNamed()
{
    QFETCH(bool, service);
    QFETCH(QString, indexes);
    QFETCH(QStringList, said);

    TestServer::exec(restaurant);
    TestServer::exec(indexes);
    const Sent log{{refusal}};
    const QString ini = m_runs->writeIni({TestServer::info().password, QStringLiteral("60000")});
    VortandProcess& run = service ? m_runs->startService({TestServer::info().password, QStringLiteral("60000")})
                                  : m_runs->start({QStringLiteral("--check"), QStringLiteral("--config"), ini});
    if (service) {
        // The start line, the connection's, then what the plan says, if anything.
        QTest::qWait(500);
        run.signal(SIGTERM);
    }
    QVERIFY(run.waitForExit());
    QCOMPARE(run.exitCode(), 0);
    const QStringList lines = run.linesMatching(QStringLiteral("index|INDEX"));
    if (said.isEmpty()) {
        QVERIFY2(lines.isEmpty(), qPrintable(run.allOutput()));
    } else {
        QCOMPARE(lines.size(), 1);
        for (const QString& part : said)
            QVERIFY2(lines[0].contains(part), qPrintable(lines[0]));
    }
    // It only asks: no statement changed the schema, and the indexes are as they were.
    for (const QString& statement : log.all())
        QVERIFY2(!statement.startsWith(QLatin1String("CREATE"), Qt::CaseInsensitive), qPrintable(statement));
    QCOMPARE(TestServer::exec(QStringLiteral("select count(*) from information_schema.statistics where table_name = "
                                             "'items_atendimento' and index_name = "
                                             "'items_atendimento_mesa_data_status'")),
             (QList<QStringList>{{"0"}}));
}

void VortandTest::unusableStartGivesOneLine_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("arguments"); // DIR stands for the test's folder
    QTest::addColumn<QString>("timer");         // of DIR/vortan.ini; none: no file is written
    QTest::addColumn<bool>("copied");           // run a copy of vortand that lies in DIR
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // DIR stands for the test's folder

    // 78 and 64 are sysexits.h's EX_CONFIG and EX_USAGE.
    const QStringList service{"--config", "DIR/vortan.ini"};
    QTest::newRow("no settings file") << service << QString() << false << 78 << "DIR/vortan.ini";
    QTest::newRow("a folder for a file") << QStringList{"--config", "DIR"} << QString() << false << 78 << "DIR";
    QTest::newRow("no ERP.INI beside the executable") << QStringList{} << QString() << true << 78 << "DIR/ERP.INI";
    QTest::newRow("interval 0") << service << "0" << false << 78 << "TIMER=0";
    QTest::newRow("negative interval") << service << "-5" << false << 78 << "TIMER=-5";
    QTest::newRow("hexadecimal 0") << service << "$0" << false << 78 << "TIMER=$0";
    QTest::newRow("check without a file") << QStringList{"--check", "--config", "DIR/vortan.ini"} << QString() << false << 78 << "DIR/vortan.ini";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << "200" << false << 64 << "--bogus";
    QTest::newRow("unknown option with a good file") << service + QStringList{"-v"} << "200" << false << 64 << "-v";
    QTest::newRow("once and check") << service + QStringList{"--once", "--check"} << "200" << false << 64 << "--check";
    QTest::newRow("config without its file") << QStringList{"--once", "--config"} << "200" << false << 64 << "--config";
    // clang-format on
}

void VortandTest::unusableStartGivesOneLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, timer);
    QFETCH(bool, copied);
    QFETCH(int, exitCode);
    QFETCH(QString, said);

    if (!timer.isNull())
        m_runs->writeIni({TestServer::info().password, timer});
    QString program = QStringLiteral(VORTAND_PATH);
    if (copied) {
        program = m_runs->dir().filePath(QStringLiteral("vortand"));
        QVERIFY(QFile::copy(QStringLiteral(VORTAND_PATH), program));
    }
    arguments.replaceInStrings(QStringLiteral("DIR"), m_runs->dir().path());
    said.replace(QStringLiteral("DIR"), m_runs->dir().path());

    const Sent log{{refusal}};
    VortandProcess& vortand = m_runs->start(arguments, QProcessEnvironment::systemEnvironment(), program);
    QVERIFY(vortand.waitForExit());
    QCOMPARE(vortand.exitCode(), exitCode);
    QCOMPARE(vortand.standardOutput(), QString());
    QCOMPARE(vortand.lines().size(), 1);
    QVERIFY2(vortand.lines()[0].contains(said), qPrintable(vortand.lines()[0]));
    QCOMPARE(log.connects() + log.refusedLogins(), 0);
}

void VortandTest::warnsWhenOthersCanReadTheFile_data()
{
    QTest::addColumn<int>("permissions"); // QFile::Permissions of the settings file
    QTest::addColumn<bool>("credential"); // the file lies in the folder systemd names in CREDENTIALS_DIRECTORY
    QTest::addColumn<bool>("warned");

    const int owner = QFile::ReadOwner | QFile::WriteOwner;
    QTest::newRow("owner only") << owner << false << false;
    QTest::newRow("owner read only") << int(QFile::ReadOwner) << false << false;
    QTest::newRow("group can read") << (owner | QFile::ReadGroup) << false << true;
    QTest::newRow("everyone can read") << (owner | QFile::ReadGroup | QFile::ReadOther) << false << true;
    QTest::newRow("others can read, not the group") << (owner | QFile::ReadOther) << false << true;
    QTest::newRow("group can write, not read") << (owner | QFile::WriteGroup) << false << false;
    // systemd's copy for the service: the group bits show the access list that lets the service's user in.
    QTest::newRow("credential with an access list") << (owner | QFile::ReadGroup) << true << false;
}

void VortandTest::warnsWhenOthersCanReadTheFile()
{
    QFETCH(int, permissions);
    QFETCH(bool, credential);
    QFETCH(bool, warned);

    const QString ini = m_runs->writeIni({});
    QVERIFY(QFile::setPermissions(ini, QFile::Permissions(permissions)));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (credential)
        environment.insert(QStringLiteral("CREDENTIALS_DIRECTORY"), m_runs->dir().path());
    else
        environment.remove(QStringLiteral("CREDENTIALS_DIRECTORY"));

    VortandProcess& check = m_runs->start({QStringLiteral("--check"), QStringLiteral("--config"), ini}, environment);
    QVERIFY(check.waitForExit());
    QCOMPARE(check.exitCode(), 0);
    const QStringList warnings = check.linesMatching(QStringLiteral("password.*read|read.*password"));
    QCOMPARE(warnings.size(), warned ? 1 : 0);
    if (warned)
        QVERIFY2(warnings[0].contains(ini), qPrintable(warnings[0]));
    // The warning comes on top of the test's own line.
    QCOMPARE(check.lines().size(), warned ? 2 : 1);
}

void VortandTest::linksNeitherGuiNorWidgets()
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(VORTAND_PATH)});
    QVERIFY(ldd.waitForFinished());
    const QString libraries = QString::fromUtf8(ldd.readAllStandardOutput());
    QVERIFY2(libraries.contains(QLatin1String("libQt6Core.so")), qPrintable(libraries));
    QVERIFY2(!libraries.contains(QLatin1String("libQt6Gui")), qPrintable(libraries));
    QVERIFY2(!libraries.contains(QLatin1String("libQt6Widgets")), qPrintable(libraries));
}

QTEST_GUILESS_MAIN(VortandTest)
#include "tst_vortand.moc"
