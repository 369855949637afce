#include "CommandLine.h"

#include <optional>

namespace {

// An option that names a file: "--name FILE" or "--name=FILE". Returns whether the argument was this option;
// on a usage error, error is set.
bool takeFileOption(const QStringList& arguments, qsizetype& i, QLatin1String name, bool& given, QString& value,
                    std::optional<UsageError>& error)
{
    const QString& argument = arguments[i];
    const QString prefix = name + u'=';
    if (argument != name && !argument.startsWith(prefix))
        return false;
    if (given) {
        error = UsageError{QStringLiteral("%1 is given twice.").arg(name)};
        return true;
    }
    given = true;
    if (argument == name) {
        if (i + 1 >= arguments.size()) {
            error = UsageError{QStringLiteral("%1 needs a file name.").arg(name)};
            return true;
        }
        value = arguments[++i];
    } else {
        value = argument.mid(prefix.size());
    }
    // An empty name would quietly mean the default, which is not what was asked for.
    if (value.isEmpty())
        error = UsageError{QStringLiteral("%1 needs a file name.").arg(name)};
    return true;
}

} // namespace

std::variant<ServiceOptions, UsageError> parseCommandLine(const QStringList& arguments)
{
    ServiceOptions options;
    bool config = false;
    bool configName = false;
    bool once = false;
    bool check = false;
    bool help = false;
    bool version = false;
    const auto setOnce = [](bool& flag, const QString& name) -> std::optional<UsageError> {
        if (flag)
            return UsageError{QStringLiteral("%1 is given twice.").arg(name)};
        flag = true;
        return std::nullopt;
    };

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        std::optional<UsageError> error;
        if (takeFileOption(arguments, i, QLatin1String("--config"), config, options.configPath, error) ||
            takeFileOption(arguments, i, QLatin1String("--config-name"), configName, options.configName, error)) {
            // Taken, with the file name after it.
        } else if (argument == QLatin1String("--once")) {
            error = setOnce(once, argument);
        } else if (argument == QLatin1String("--check")) {
            error = setOnce(check, argument);
        } else if (argument == QLatin1String("--verbose")) {
            error = setOnce(options.verbose, argument);
        } else if (argument == QLatin1String("--help")) {
            error = setOnce(help, argument);
        } else if (argument == QLatin1String("--version")) {
            error = setOnce(version, argument);
        } else if (argument.startsWith(u'-')) {
            return UsageError{QStringLiteral("Unknown option \"%1\".").arg(argument)};
        } else {
            return UsageError{QStringLiteral("Unexpected argument \"%1\".").arg(argument)};
        }
        if (error)
            return *error;
    }

    if (help)
        options.mode = ServiceOptions::Mode::Help;
    else if (version)
        options.mode = ServiceOptions::Mode::Version;
    else if (once && check)
        return UsageError{QStringLiteral("--once and --check exclude each other.")};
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
