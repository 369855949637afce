/*
 * Tests parseCommandLine as QTest data tables. Each accepted row compares the returned
 * ServiceOptions field by field. Each rejected row must throw a UsageError whose message names the
 * offending arguments and is one sentence on one line. The instance rows (install, uninstall,
 * status, service) run only where instanceOptions() is not empty and are skipped elsewhere.
 * rejectedInstanceArguments reuses rejectedArguments on its own table, so both tables must keep
 * the columns "arguments" and "named".
 */
#include "service/CommandLine.h"

#include <QTest>

using Mode = ServiceOptions::Mode;
// Without this declaration the enum could not be a column type in QTest::addColumn<Mode> or be
// fetched by QFETCH, since data rows are stored as QVariants.
Q_DECLARE_METATYPE(ServiceOptions::Mode)

class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    // Each slot runs once per row that its _data slot adds, and QFETCH reads that row's values by
    // column name.
    void acceptedArguments_data();
    void acceptedArguments();
    void rejectedArguments_data();
    void rejectedArguments();
    void instanceArguments_data();
    void instanceArguments();
    void rejectedInstanceArguments_data();
    void rejectedInstanceArguments();
};

namespace {

// Why the instances' cases do not run here.
const char noInstances[] = "vortand makes no instances of its own here: systemd makes them";

} // namespace

void CommandLineTest::acceptedArguments_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QString>("configPath"); // empty: the default beside the executable
    QTest::addColumn<bool>("verbose");
    QTest::addColumn<QString>("configName"); // empty: messages name configPath

    QTest::newRow("none") << QStringList{} << Mode::Run << QString() << false << QString();
    QTest::newRow("once") << QStringList{"--once"} << Mode::Once << QString() << false << QString();
    QTest::newRow("check") << QStringList{"--check"} << Mode::Check << QString() << false << QString();
    QTest::newRow("verbose") << QStringList{"--verbose"} << Mode::Run << QString() << true << QString();
    QTest::newRow("config, then its file") << QStringList{"--config", "/etc/vortan/bar.ini"} << Mode::Run << "/etc/vortan/bar.ini" << false << QString();
    QTest::newRow("config=file") << QStringList{"--config=/etc/vortan/bar.ini"} << Mode::Run << "/etc/vortan/bar.ini" << false << QString();
    QTest::newRow("file name with a blank and an equals sign") << QStringList{"--config", "my dir/a=b.ini"} << Mode::Run << "my dir/a=b.ini" << false << QString();
    // The argument after --config is always taken as the file, even when it looks like an option,
    // so here "--once" is the path and the mode stays Run.
    QTest::newRow("file name that starts with dashes") << QStringList{"--config", "--once"} << Mode::Run << "--once" << false << QString();
    QTest::newRow("all of them, any order") << QStringList{"--verbose", "--config", "x.ini", "--once"} << Mode::Once << "x.ini" << true << QString();
    QTest::newRow("check with config") << QStringList{"--check", "--config=x.ini"} << Mode::Check << "x.ini" << false << QString();
    QTest::newRow("help") << QStringList{"--help"} << Mode::Help << QString() << false << QString();
    // Together with the next rows, this shows the precedence Help over Version over Once and
    // Check; no other pair of mode options is accepted (see the rejected rows).
    QTest::newRow("help wins over once") << QStringList{"--once", "--help"} << Mode::Help << QString() << false << QString();
    QTest::newRow("version") << QStringList{"--version"} << Mode::Version << QString() << false << QString();
    QTest::newRow("help wins over version") << QStringList{"--version", "--help"} << Mode::Help << QString() << false << QString();
    QTest::newRow("version wins over check") << QStringList{"--check", "--version"} << Mode::Version << QString() << false << QString();
    // The unit reads systemd's copy and names the file the administrator edits.
    QTest::newRow("config-name, then its file") << QStringList{"--config", "/run/credentials/vortand@bar.service/vortan.ini", "--config-name", "/etc/vortan/bar.ini"} << Mode::Run << "/run/credentials/vortand@bar.service/vortan.ini" << false << "/etc/vortan/bar.ini";
    // --config-name may come before --config and in the = form; the two paths are kept apart, so
    // configPath is still x.ini.
    QTest::newRow("config-name=file before config") << QStringList{"--config-name=/etc/vortan/bar.ini", "--once", "--config=x.ini"} << Mode::Once << "x.ini" << false << "/etc/vortan/bar.ini";
    // clang-format on
}

void CommandLineTest::acceptedArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(Mode, mode);
    QFETCH(QString, configPath);
    QFETCH(bool, verbose);
    QFETCH(QString, configName);

    // QFAIL returns from the test function, so the comparisons below only ever see a result that
    // parseCommandLine returned.
    ServiceOptions options;
    try {
        options = parseCommandLine(arguments);
    } catch (const UsageError& error) {
        QFAIL(error.what());
    }
    QCOMPARE(options.mode, mode);
    QCOMPARE(options.configPath, configPath);
    QCOMPARE(options.verbose, verbose);
    QCOMPARE(options.configName, configName);
}

void CommandLineTest::rejectedArguments_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("named"); // what the message must name so that the user sees the fault

    QTest::newRow("unknown option") << QStringList{"--bogus"} << QStringList{"--bogus"};
    QTest::newRow("short option") << QStringList{"-v"} << QStringList{"-v"};
    QTest::newRow("option in another case") << QStringList{"--ONCE"} << QStringList{"--ONCE"};
    QTest::newRow("flag with a value") << QStringList{"--once=1"} << QStringList{"--once=1"};
    QTest::newRow("positional argument") << QStringList{"ERP.INI"} << QStringList{"ERP.INI"};
    QTest::newRow("argument after valid options") << QStringList{"--once", "extra"} << QStringList{"extra"};
    QTest::newRow("config without a file") << QStringList{"--config"} << QStringList{"--config"};
    // An empty value after "=" is reported under the option's plain name, so the message must hold
    // "--config" and need not hold "--config=".
    QTest::newRow("config= without a file") << QStringList{"--config="} << QStringList{"--config"};
    QTest::newRow("config twice") << QStringList{"--config", "a.ini", "--config=b.ini"} << QStringList{"--config"};
    QTest::newRow("config-name without a file") << QStringList{"--config-name"} << QStringList{"--config-name"};
    QTest::newRow("config-name= without a file") << QStringList{"--config-name="} << QStringList{"--config-name"};
    QTest::newRow("config-name twice") << QStringList{"--config-name", "a.ini", "--config-name=b.ini"} << QStringList{"--config-name"};
    QTest::newRow("config-name misspelt") << QStringList{"--config-names=a.ini"} << QStringList{"--config-names"};
    QTest::newRow("once twice") << QStringList{"--once", "--once"} << QStringList{"--once"};
    QTest::newRow("once and check") << QStringList{"--once", "--check"} << QStringList{"--once", "--check"};
    QTest::newRow("help does not excuse a bad argument") << QStringList{"--help", "--bogus"} << QStringList{"--bogus"};
    // The empty argument must appear quoted, as "": an empty name would pass the contains check on
    // any message.
    QTest::newRow("empty argument") << QStringList{""} << QStringList{"\"\""};
    // clang-format on
}

void CommandLineTest::rejectedArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, named);

    // Stays empty unless a UsageError is caught, so an empty message means the arguments were
    // accepted.
    QString message;
    try {
        parseCommandLine(arguments);
    } catch (const UsageError& error) {
        message = QString::fromUtf8(error.what());
    }
    QVERIFY2(!message.isEmpty(), "accepted");
    // Every listed name must be in the one message; for "once and check", both "--once" and
    // "--check" must appear.
    for (const QString& name : named)
        QVERIFY2(message.contains(name), qPrintable(message));
    // One sentence on one line, as the log writes it.
    QVERIFY2(!message.contains(u'\n') && message.endsWith(u'.'), qPrintable(message));
}

// Windows: vortand --install NAME [--config PATH], --uninstall NAME, --status NAME, and --service NAME, the run that
// the service control manager starts.
void CommandLineTest::instanceArguments_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QString>("instance");
    QTest::addColumn<QString>("configPath"); // empty: the instance's default
    QTest::addColumn<bool>("verbose");

    // As with --config, the name can follow as the next argument or after "=".
    QTest::newRow("install") << QStringList{"--install", "cafe"} << Mode::Install << "cafe" << QString() << false;
    QTest::newRow("install=name") << QStringList{"--install=cafe"} << Mode::Install << "cafe" << QString() << false;
    QTest::newRow("install with config") << QStringList{"--install", "cafe", "--config", "D:\\ERP\\ERP.INI"} << Mode::Install << "cafe" << "D:\\ERP\\ERP.INI" << false;
    QTest::newRow("config first, verbose") << QStringList{"--config=x.ini", "--verbose", "--install", "bar"} << Mode::Install << "bar" << "x.ini" << true;
    QTest::newRow("uninstall") << QStringList{"--uninstall", "cafe"} << Mode::Uninstall << "cafe" << QString() << false;
    QTest::newRow("status") << QStringList{"--status=cafe"} << Mode::Status << "cafe" << QString() << false;
    QTest::newRow("as the service") << QStringList{"--service", "cafe", "--config", "C:\\ProgramData\\Vortan\\cafe.ini"} << Mode::AsService << "cafe" << "C:\\ProgramData\\Vortan\\cafe.ini" << false;
    // The name is checked where it is used, with its own sentence: here it is taken as it is.
    QTest::newRow("a name with a blank") << QStringList{"--install", "two words"} << Mode::Install << "two words" << QString() << false;
    // --help sets the mode but the instance name is still recorded as "cafe".
    QTest::newRow("help wins") << QStringList{"--install", "cafe", "--help"} << Mode::Help << "cafe" << QString() << false;
    // clang-format on
}

void CommandLineTest::instanceArguments()
{
    // The skip comes before QFETCH, so where there are no instance options no row's values are
    // read.
    if (instanceOptions().isEmpty())
        QSKIP(noInstances);
    QFETCH(QStringList, arguments);
    QFETCH(Mode, mode);
    QFETCH(QString, instance);
    QFETCH(QString, configPath);
    QFETCH(bool, verbose);

    ServiceOptions options;
    try {
        options = parseCommandLine(arguments);
    } catch (const UsageError& error) {
        QFAIL(error.what());
    }
    QCOMPARE(options.mode, mode);
    QCOMPARE(options.instance, instance);
    QCOMPARE(options.configPath, configPath);
    QCOMPARE(options.verbose, verbose);
}

void CommandLineTest::rejectedInstanceArguments_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("named");

    QTest::newRow("install without a name") << QStringList{"--install"} << QStringList{"--install"};
    QTest::newRow("install= without a name") << QStringList{"--install="} << QStringList{"--install"};
    QTest::newRow("install twice") << QStringList{"--install", "a", "--install", "b"} << QStringList{"--install"};
    QTest::newRow("install and uninstall") << QStringList{"--install", "a", "--uninstall", "a"} << QStringList{"--install", "--uninstall"};
    QTest::newRow("status and service") << QStringList{"--status", "a", "--service=a"} << QStringList{"--status", "--service"};
    QTest::newRow("install and once") << QStringList{"--once", "--install", "a"} << QStringList{"--install", "--once"};
    QTest::newRow("service and check") << QStringList{"--service", "a", "--check"} << QStringList{"--service", "--check"};
    // A name after the instance's first one is treated like a stray positional argument and named
    // in quotes.
    QTest::newRow("a second name") << QStringList{"--uninstall", "a", "b"} << QStringList{"\"b\""};
    // clang-format on
}

// Shares the rejected cases' checks: it needs the same column names, because QFETCH in
// rejectedArguments reads whichever row of this slot is current.
void CommandLineTest::rejectedInstanceArguments()
{
    if (instanceOptions().isEmpty())
        QSKIP(noInstances);
    // A failed QVERIFY returns only from rejectedArguments, but the failure is already recorded
    // against this row.
    rejectedArguments();
}

// Runs the tests without constructing an application object: parsing the arguments needs neither
// an event loop nor Qt's own argument handling.
QTEST_APPLESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
