#include "CommandLine.h"

namespace {

[[noreturn]] void refuse(const QString& message)
{
    throw UsageError(message);
}

// An option that names a file: "--name FILE" or "--name=FILE". Returns whether the argument was this option.
bool takeFileOption(const QStringList& arguments, qsizetype& i, QLatin1String name, bool& given, QString& value)
{
    const QString& argument = arguments[i];
    const QString prefix = name + u'=';
    if (argument != name && !argument.startsWith(prefix))
        return false;
    if (given)
        refuse(QStringLiteral("%1 is given twice.").arg(name));
    given = true;
    if (argument == name) {
        if (i + 1 >= arguments.size())
            refuse(QStringLiteral("%1 needs a file name.").arg(name));
        value = arguments[++i];
    } else {
        value = argument.mid(prefix.size());
    }
    // An empty name would quietly mean the default, which is not what was asked for.
    if (value.isEmpty())
        refuse(QStringLiteral("%1 needs a file name.").arg(name));
    return true;
}

} // namespace

UsageError::UsageError(const QString& message) : std::runtime_error(message.toStdString()) {}

ServiceOptions parseCommandLine(const QStringList& arguments)
{
    ServiceOptions options;
    bool config = false;
    bool configName = false;
    bool once = false;
    bool check = false;
    bool help = false;
    bool version = false;
    const auto setOnce = [](bool& flag, const QString& name) {
        if (flag)
            refuse(QStringLiteral("%1 is given twice.").arg(name));
        flag = true;
    };

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (takeFileOption(arguments, i, QLatin1String("--config"), config, options.configPath) ||
            takeFileOption(arguments, i, QLatin1String("--config-name"), configName, options.configName)) {
            // Taken, with the file name after it.
        } else if (argument == QLatin1String("--once")) {
            setOnce(once, argument);
        } else if (argument == QLatin1String("--check")) {
            setOnce(check, argument);
        } else if (argument == QLatin1String("--verbose")) {
            setOnce(options.verbose, argument);
        } else if (argument == QLatin1String("--help")) {
            setOnce(help, argument);
        } else if (argument == QLatin1String("--version")) {
            setOnce(version, argument);
        } else if (argument.startsWith(u'-')) {
            refuse(QStringLiteral("Unknown option \"%1\".").arg(argument));
        } else {
            refuse(QStringLiteral("Unexpected argument \"%1\".").arg(argument));
        }
    }

    if (help)
        options.mode = ServiceOptions::Mode::Help;
    else if (version)
        options.mode = ServiceOptions::Mode::Version;
    else if (once && check)
        refuse(QStringLiteral("--once and --check exclude each other."));
    else if (once)
        options.mode = ServiceOptions::Mode::Once;
    else if (check)
        options.mode = ServiceOptions::Mode::Check;
    return options;
}

QString usageLine()
{
    return QStringLiteral(
        "Usage: vortand [--config FILE [--config-name SOURCE]] [--once | --check] [--verbose], or vortand --help.");
}

QString helpText()
{
    return QStringLiteral(
        "Usage: vortand [--config FILE [--config-name SOURCE]] [--once | --check] [--verbose]\n"
        "\n"
        "Keeps the tables of a restaurant in step with its orders: every interval it reads each table (mesa) of\n"
        "the ERP's database with its order items of the working date, works out the status letter the table must\n"
        "carry and writes the changes back.\n"
        "\n"
        "  --config FILE         the settings file, section [VORTAN] (default: ERP.INI beside vortand)\n"
        "  --config-name SOURCE  the file that FILE is a copy of, named in the messages instead of FILE (the\n"
        "                        unit reads systemd's copy of /etc/vortan/NAME.ini)\n"
        "  --once                one check, then exit: status 0 when it worked, 1 when it failed\n"
        "  --check               the connection test alone: status 0 when it connects, 1 with the server's message\n"
        "  --verbose             a line for every check as well, not only for failures\n"
        "  --help                this text\n"
        "  --version             the version\n"
        "\n"
        "SIGTERM and SIGINT end it after the check in progress; SIGHUP reads the settings file again, except a\n"
        "copy in systemd's credentials folder, which changes only when the service starts.\n"
        "Exit status: 0 done, 1 check failed, 64 bad argument, 78 unusable settings file.\n");
}
