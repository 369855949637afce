#include "ServiceFixture.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <tuple>

// The Debian packages as cpack builds them from this build tree, the service's and the window's, each unpacked
// into a folder (never installed on the machine), and checked as Debian, systemd and the desktops check packages,
// units, desktop entries and AppStream metainfo.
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
    void lintianFindsNoErrorNorWarning_data();
    void lintianFindsNoErrorNorWarning();
    void systemdAcceptsTheUnit();
    void unitWaitsForTheServiceAndWatchesIt_data();
    void unitWaitsForTheServiceAndWatchesIt();

    void holdsTheWindowAndItsFiles_data();
    void holdsTheWindowAndItsFiles();
    void windowDependsOnWhatItUses();
    void iconsHaveTheirSizes_data();
    void iconsHaveTheirSizes();
    void menuEntryStartsTheCommandWithTheIcon();
    void desktopToolsAcceptTheEntryAndTheMetainfo_data();
    void desktopToolsAcceptTheEntryAndTheMetainfo();

private:
    QString unpacked(const QString& path) const { return m_dir.filePath(QStringLiteral("vortand/") + path); }
    QString unpackedWindow(const QString& path) const { return m_dir.filePath(QStringLiteral("vortan/") + path); }

    QTemporaryDir m_dir;
    QString m_deb;            // vortand's
    QString m_contents;       // dpkg-deb --contents of vortand's
    QString m_windowDeb;      // vortan's
    QString m_windowContents; // dpkg-deb --contents of vortan's
};

void PackageTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const Run cpack =
        run(QStringLiteral(VORTAN_CPACK), {QStringLiteral("--config"), QStringLiteral(VORTAN_CPACK_CONFIG),
                                           QStringLiteral("-B"), m_dir.filePath(QStringLiteral("out"))});
    QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.output + cpack.errors));
    const QStringList debs = QDir(m_dir.filePath(QStringLiteral("out"))).entryList({QStringLiteral("*.deb")});
    // Both at the project's version.
    QCOMPARE(debs, (QStringList{"vortan_1.0.0.1_amd64.deb", "vortand_1.0.0.1_amd64.deb"}));
    m_windowDeb = m_dir.filePath(QStringLiteral("out/") + debs[0]);
    m_deb = m_dir.filePath(QStringLiteral("out/") + debs[1]);

    for (const auto& [deb, root, contents] : {std::tuple{m_deb, QStringLiteral("vortand"), &m_contents},
                                              std::tuple{m_windowDeb, QStringLiteral("vortan"), &m_windowContents}}) {
        const Run unpack = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, m_dir.filePath(root)});
        QVERIFY2(unpack.exitCode == 0, qPrintable(unpack.errors));
        const Run listed = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), deb});
        QVERIFY2(listed.exitCode == 0, qPrintable(listed.errors));
        *contents = listed.output;
    }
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
    // The window has a package of its own: a server needs none of its libraries.
    QCOMPARE(
        QDir(unpacked(QStringLiteral("usr/bin"))).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
        QStringList{"vortand"});
    QVERIFY(!QFileInfo::exists(unpacked(QStringLiteral("usr/lib/vortan"))));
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

void PackageTest::lintianFindsNoErrorNorWarning_data()
{
    // clang-format off
    QTest::addColumn<bool>("window");
    QTest::newRow("vortand") << false;
    QTest::newRow("vortan") << true;
    // clang-format on
}

void PackageTest::lintianFindsNoErrorNorWarning()
{
    QFETCH(bool, window);
    const Run lintian = run(QStringLiteral("lintian"), {window ? m_windowDeb : m_deb});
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

void PackageTest::holdsTheWindowAndItsFiles_data()
{
    // clang-format off
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("mode");   // as dpkg-deb --contents lists it
    QTest::addColumn<QString>("target"); // where a link leads

    // The program where Debian wants its private files, ERP.INI beside it leading to the administrator's file.
    QTest::newRow("the window") << "usr/lib/vortan/vortan" << "-rwxr-xr-x" << "";
    QTest::newRow("its settings") << "usr/lib/vortan/ERP.INI" << "lrwxrwxrwx" << "/etc/vortan/ERP.INI";
    QTest::newRow("the command") << "usr/bin/vortan" << "lrwxrwxrwx" << "../lib/vortan/vortan";
    QTest::newRow("the menu entry") << "usr/share/applications/invalid.vortan.Vortan.desktop" << "-rw-r--r--" << "";
    QTest::newRow("the metainfo") << "usr/share/metainfo/invalid.vortan.Vortan.metainfo.xml" << "-rw-r--r--" << "";
    QTest::newRow("the icon, 16 pixels") << "usr/share/icons/hicolor/16x16/apps/vortan.png" << "-rw-r--r--" << "";
    QTest::newRow("the icon, 32 pixels") << "usr/share/icons/hicolor/32x32/apps/vortan.png" << "-rw-r--r--" << "";
    QTest::newRow("the icon, 48 pixels") << "usr/share/icons/hicolor/48x48/apps/vortan.png" << "-rw-r--r--" << "";
    QTest::newRow("the manual page") << "usr/share/man/man1/vortan.1.gz" << "-rw-r--r--" << "";
    QTest::newRow("the copyright") << "usr/share/doc/vortan/copyright" << "-rw-r--r--" << "";
    QTest::newRow("the README") << "usr/share/doc/vortan/README.md" << "-rw-r--r--" << "";
    // clang-format on
}

void PackageTest::holdsTheWindowAndItsFiles()
{
    QFETCH(QString, path);
    QFETCH(QString, mode);
    QFETCH(QString, target);

    // Every file belongs to root, whoever built the package; a link is listed with where it leads.
    const QString end = target.isEmpty() ? QString() : QStringLiteral(" -> ") + QRegularExpression::escape(target);
    const QRegularExpression entry(
        QStringLiteral("^(\\S+) root/root .* \\./%1%2$").arg(QRegularExpression::escape(path), end),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = entry.match(m_windowContents);
    QVERIFY2(match.hasMatch(), qPrintable(m_windowContents));
    QCOMPARE(match.captured(1), mode);
    if (target.isEmpty())
        QVERIFY(QFileInfo(unpackedWindow(path)).size() > 0);
}

void PackageTest::windowDependsOnWhatItUses()
{
    const Run depends =
        run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), m_windowDeb, QStringLiteral("Depends")});
    QVERIFY2(depends.exitCode == 0, qPrintable(depends.errors));
    // The libraries it links, and addgroup for the group of its settings.
    for (const char* package : {"libc6", "libmariadb3", "libqt6core6", "libqt6gui6", "libqt6widgets6", "adduser"})
        QVERIFY2(depends.output.contains(QRegularExpression(QStringLiteral("(^|, )%1( |,|$)").arg(package))),
                 qPrintable(depends.output));
    // Qt's translations, for Qt's own words in the user's language, from the Qt it runs on or a later one.
    QVERIFY2(depends.output.contains(
                 QRegularExpression(QStringLiteral("(^|, )qt6-translations-l10n \\(>= %1\\)(,|$)")
                                        .arg(QRegularExpression::escape(QStringLiteral(QT_VERSION_STR))))),
             qPrintable(depends.output));
    QVERIFY2(!depends.output.contains(QLatin1String("libsystemd0")), qPrintable(depends.output));
}

void PackageTest::iconsHaveTheirSizes_data()
{
    // clang-format off
    QTest::addColumn<int>("size");
    QTest::newRow("16") << 16;
    QTest::newRow("32") << 32;
    QTest::newRow("48") << 48;
    // clang-format on
}

void PackageTest::iconsHaveTheirSizes()
{
    QFETCH(int, size);
    QFile icon(unpackedWindow(QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/vortan.png").arg(size)));
    QVERIFY(icon.open(QIODevice::ReadOnly));
    // A PNG's signature, then its header chunk: width and height, 4 bytes each, most significant first.
    const QByteArray head = icon.read(24);
    QVERIFY(head.startsWith("\x89PNG\r\n\x1a\n") && head.mid(12, 4) == "IHDR");
    const auto number = [&head](int at) {
        return int(uchar(head[at])) << 24 | int(uchar(head[at + 1])) << 16 | int(uchar(head[at + 2])) << 8 |
               int(uchar(head[at + 3]));
    };
    QCOMPARE(number(16), size);
    QCOMPARE(number(20), size);
}

void PackageTest::menuEntryStartsTheCommandWithTheIcon()
{
    QFile entry(unpackedWindow(QStringLiteral("usr/share/applications/invalid.vortan.Vortan.desktop")));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    QMap<QString, QString> keys;
    for (const QString& line : QString::fromUtf8(entry.readAll()).split(u'\n')) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0)
            keys.insert(line.left(equals), line.mid(equals + 1));
    }
    // What a menu shows and files it under.
    for (const char* key : {"Name", "Comment", "Categories"})
        QVERIFY2(!keys.value(QLatin1String(key)).isEmpty(), key);
    // The command on the PATH, and the icon the package puts in the theme.
    QCOMPARE(keys.value(QStringLiteral("Exec")), QStringLiteral("vortan"));
    QVERIFY(QFileInfo(unpackedWindow(QStringLiteral("usr/bin/vortan"))).isSymLink());
    QCOMPARE(keys.value(QStringLiteral("Icon")), QStringLiteral("vortan"));
}

void PackageTest::desktopToolsAcceptTheEntryAndTheMetainfo_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("path");

    QTest::newRow("desktop-file-validate") << QStringList{"desktop-file-validate"} << "usr/share/applications/invalid.vortan.Vortan.desktop";
    QTest::newRow("appstreamcli validate") << QStringList{"appstreamcli", "validate", "--no-net"} << "usr/share/metainfo/invalid.vortan.Vortan.metainfo.xml";
    // clang-format on
}

void PackageTest::desktopToolsAcceptTheEntryAndTheMetainfo()
{
    QFETCH(QStringList, command);
    QFETCH(QString, path);

    const Run check = run(command[0], command.mid(1) << unpackedWindow(path));
    QVERIFY2(check.exitCode == 0, qPrintable(check.output + check.errors));
    // desktop-file-validate names every fault on a line of its own, warnings included, and says nothing else.
    if (command[0] == QLatin1String("desktop-file-validate"))
        QCOMPARE(check.output + check.errors, QString());
}

QTEST_GUILESS_MAIN(PackageTest)
#include "tst_package.moc"
