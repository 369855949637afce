#include "ServiceFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The service's Debian package as cpack builds it from this build tree, unpacked into a folder (never
// installed on the machine), and checked as Debian and systemd check packages and units.
using namespace ServiceFixture;

namespace {

struct Run
{
    int exitCode = -1; // -1: it did not start, crashed or did not end in time
    QString output;    // standard output
    QString errors;    // standard error
};

Run run(const QString& program, const QStringList& arguments, int milliseconds = 120000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(milliseconds)) {
        process.kill();
        process.waitForFinished();
        result.errors = program + QStringLiteral(" did not end: ") + process.errorString();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace

class PackageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void holdsTheServiceAndItsFiles_data();
    void holdsTheServiceAndItsFiles();
    void leavesTheWindowOut();
    void dependsOnTheLibrariesItLinks();
    void unpackedServiceChecksWithTheExampleFilledIn();
    void lintianFindsNoErrorNorWarning();
    void systemdAcceptsTheUnit();
    void unitWaitsForTheServiceAndWatchesIt_data();
    void unitWaitsForTheServiceAndWatchesIt();

private:
    QString unpacked(const QString& path) const { return m_dir.filePath(QStringLiteral("root/") + path); }

    QTemporaryDir m_dir;
    QString m_deb;
    QString m_contents; // dpkg-deb --contents
};

void PackageTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const Run cpack =
        run(QStringLiteral(VORTAN_CPACK), {QStringLiteral("--config"), QStringLiteral(VORTAN_CPACK_CONFIG),
                                           QStringLiteral("-B"), m_dir.filePath(QStringLiteral("out"))});
    QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.output + cpack.errors));
    const QStringList debs = QDir(m_dir.filePath(QStringLiteral("out"))).entryList({QStringLiteral("*.deb")});
    QCOMPARE(debs.size(), 1);
    m_deb = m_dir.filePath(QStringLiteral("out/") + debs[0]);

    const Run unpack = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, m_dir.filePath("root")});
    QVERIFY2(unpack.exitCode == 0, qPrintable(unpack.errors));
    const Run contents = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), m_deb});
    QVERIFY2(contents.exitCode == 0, qPrintable(contents.errors));
    m_contents = contents.output;
}

void PackageTest::holdsTheServiceAndItsFiles_data()
{
    // clang-format off
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("mode"); // as dpkg-deb --contents lists it

    QTest::newRow("the service") << "usr/bin/vortand" << "-rwxr-xr-x";
    QTest::newRow("the unit") << "lib/systemd/system/vortand@.service" << "-rw-r--r--";
    // It holds no password; each copy filled in is made with mode 0600.
    QTest::newRow("the example settings") << "etc/vortan/example.ini" << "-rw-r--r--";
    QTest::newRow("the README") << "usr/share/doc/vortand/README.md" << "-rw-r--r--";
    // clang-format on
}

void PackageTest::holdsTheServiceAndItsFiles()
{
    QFETCH(QString, path);
    QFETCH(QString, mode);

    // Every file belongs to root, whoever built the package.
    const QRegularExpression entry(QStringLiteral("^(\\S+) root/root .* \\./%1$").arg(QRegularExpression::escape(path)),
                                   QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = entry.match(m_contents);
    QVERIFY2(match.hasMatch(), qPrintable(m_contents));
    QCOMPARE(match.captured(1), mode);
    QVERIFY(QFileInfo(unpacked(path)).size() > 0);
}

void PackageTest::leavesTheWindowOut()
{
    // The window keeps its portable form, a folder with ERP.INI beside the executable.
    QCOMPARE(QDir(unpacked(QStringLiteral("usr/bin"))).entryList(QDir::Files), QStringList{"vortand"});
}

void PackageTest::dependsOnTheLibrariesItLinks()
{
    const Run depends = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), m_deb, QStringLiteral("Depends")});
    QVERIFY2(depends.exitCode == 0, qPrintable(depends.errors));
    for (const char* library : {"libc6", "libmariadb3", "libqt6core6", "libsystemd0"})
        QVERIFY2(depends.output.contains(QLatin1String(library)), qPrintable(depends.output));
    for (const char* library : {"libqt6gui6", "libqt6widgets6"})
        QVERIFY2(!depends.output.contains(QLatin1String(library)), qPrintable(depends.output));
}

void PackageTest::unpackedServiceChecksWithTheExampleFilledIn()
{
    // As the README tells the user: the example, filled in for the restaurant's database.
    QFile example(unpacked(QStringLiteral("etc/vortan/example.ini")));
    QVERIFY(example.open(QIODevice::ReadOnly));
    QString settings = QString::fromUtf8(example.readAll());
    const TestServer::Info& server = TestServer::info();
    const QList<std::pair<QString, QString>> values{{"DATABASE", server.database},
                                                    {"HOST", server.host},
                                                    {"LOGIN", server.user},
                                                    {"PASSWORD", server.password},
                                                    {"PORT", QString::number(server.port)}};
    for (const auto& [key, value] : values) {
        const QRegularExpression line(QStringLiteral("^%1=.*$").arg(key), QRegularExpression::MultilineOption);
        QVERIFY2(settings.count(line) == 1, qPrintable(key));
        settings.replace(line, key + u'=' + value);
    }
    const QString ini = m_dir.filePath(QStringLiteral("restaurant.ini"));
    QFile file(ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    file.write(settings.toUtf8());
    file.close();

    createTables();
    TestServer::exec(restaurant);
    const Sent log{{refusal}};
    const Run once =
        run(unpacked(QStringLiteral("usr/bin/vortand")), {QStringLiteral("--once"), QStringLiteral("--config"), ini});
    QCOMPARE(once.exitCode, 0);
    QCOMPARE(once.output + once.errors, QString());
    QCOMPARE(log.all(), QStringList({isolation, workingDate, tableList()}) + restaurantWrites);
    QCOMPARE(mesaRows(), restaurantAfter);
}

void PackageTest::lintianFindsNoErrorNorWarning()
{
    const Run lintian = run(QStringLiteral("lintian"), {m_deb});
    const QStringList errors = lintian.output.split(u'\n').filter(QRegularExpression(QStringLiteral("^[EW]: ")));
    QVERIFY2(errors.isEmpty(), qPrintable(lintian.output));
    QVERIFY2(lintian.exitCode == 0, qPrintable(lintian.output + lintian.errors));
}

void PackageTest::systemdAcceptsTheUnit()
{
    if (QStandardPaths::findExecutable(QStringLiteral("systemd-analyze")).isEmpty())
        QSKIP("systemd-analyze is missing: the unit is not verified");
    // An instance of the template, started from the unpacked program: verify wants the program to exist.
    QFile unit(unpacked(QStringLiteral("lib/systemd/system/vortand@.service")));
    QVERIFY(unit.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(unit.readAll());
    QCOMPARE(text.count(QLatin1String("ExecStart=/usr/bin/vortand ")), 1);
    text.replace(QLatin1String("ExecStart=/usr/bin/vortand "),
                 QStringLiteral("ExecStart=%1 ").arg(unpacked(QStringLiteral("usr/bin/vortand"))));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("units")));
    const QString instance = m_dir.filePath(QStringLiteral("units/vortand@restaurant.service"));
    QFile copy(instance);
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write(text.toUtf8());
    copy.close();

    // The manual page the unit names is in the package, not installed on this machine.
    const Run verify =
        run(QStringLiteral("systemd-analyze"), {QStringLiteral("verify"), QStringLiteral("--man=no"), instance});
    QVERIFY2(verify.exitCode == 0, qPrintable(verify.errors));
    // Unknown keys and bad values are only warned about, naming the unit.
    const QStringList complaints = verify.errors.split(u'\n').filter(QStringLiteral("vortand@"));
    QVERIFY2(complaints.isEmpty(), qPrintable(verify.errors));
}

void PackageTest::unitWaitsForTheServiceAndWatchesIt_data()
{
    // clang-format off
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    // Started once vortand says it is ready, from vortand alone, and restarted when its pings stop for longer
    // than a connect time-out plus a read time-out plus a slow check.
    QTest::newRow("type") << "Type" << "notify";
    QTest::newRow("who may tell") << "NotifyAccess" << "main";
    QTest::newRow("watchdog") << "WatchdogSec" << "180";
    // clang-format on
}

void PackageTest::unitWaitsForTheServiceAndWatchesIt()
{
    QFETCH(QString, key);
    QFETCH(QString, value);

    QFile unit(unpacked(QStringLiteral("lib/systemd/system/vortand@.service")));
    QVERIFY(unit.open(QIODevice::ReadOnly));
    QString section;
    QStringList values;
    for (const QString& line : QString::fromUtf8(unit.readAll()).split(u'\n')) {
        const QString text = line.trimmed();
        if (text.startsWith(u'[')) {
            section = text;
        } else if (section == QLatin1String("[Service]") && text.startsWith(key + u'=')) {
            values.append(text.mid(key.size() + 1).trimmed());
        }
    }
    QCOMPARE(values, QStringList{value});
}

QTEST_GUILESS_MAIN(PackageTest)
#include "tst_package.moc"
