/*
 * Parses the service's arguments in one left-to-right pass. Each argument is offered to the file
 * options, then to the platform's instance options, then to the flags, and anything left over
 * throws UsageError. Each option keeps a flag for having been seen, so any repeat throws. The mode
 * is chosen only after the whole pass. That lets --help or --version win wherever they stand, and
 * lets conflicting options be judged on the whole line. An unknown or repeated argument still
 * throws first, even next to --help.
 */
#include "CommandLine.h"

namespace {

[[noreturn]] void refuse(const QString& message)
{
    throw UsageError(message);
}

// An option that names a file or an instance: "--name FILE" or "--name=FILE". Returns whether the argument was this
// option.
bool takeValueOption(const QStringList& arguments, qsizetype& i, QLatin1String name, bool& given, QString& value,
                     const QString& what = QStringLiteral("a file name"))
{
    const QString& argument = arguments[i];
    const QString prefix = name + u'=';
    // The match is exact or on the "=" prefix, so "--configx" is not this option and falls through
    // to the unknown-option error.
    if (argument != name && !argument.startsWith(prefix))
        return false;
    // The repeat is checked before any value is read, so "--config a --config b" throws even
    // though both values are valid.
    if (given)
        refuse(QStringLiteral("%1 is given twice.").arg(name));
    given = true;
    if (argument == name) {
        if (i + 1 >= arguments.size())
            refuse(QStringLiteral("%1 needs %2.").arg(name, what));
        // The next argument is taken as it stands, even when it starts with "-": "--config --once"
        // names a file called "--once" and sets no flag.
        value = arguments[++i];
    } else {
        value = argument.mid(prefix.size());
    }
    // An empty name would quietly mean the default, which is not what was asked for.
    if (value.isEmpty())
        refuse(QStringLiteral("%1 needs %2.").arg(name, what));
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
    const QList<InstanceOption> instances = instanceOptions();
    QList<bool> instanceGiven(instances.size(), false);
    const InstanceOption* instance = nullptr;
    // Each instance option has its own entry in instanceGiven, so repeating one throws inside
    // takeValueOption. Two different ones both write options.instance, so the second throws here
    // instead.
    const auto takeInstanceOption = [&](qsizetype& i) {
        for (qsizetype k = 0; k < instances.size(); ++k) {
            if (!takeValueOption(arguments, i, instances[k].name, instanceGiven[k], options.instance,
                                 QStringLiteral("an instance's name")))
                continue;
            if (instance && instance != &instances[k])
                refuse(QStringLiteral("%1 and %2 exclude each other.").arg(instance->name, instances[k].name));
            instance = &instances[k];
            return true;
        }
        return false;
    };

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (takeValueOption(arguments, i, QLatin1String("--config"), config, options.configPath) ||
            takeValueOption(arguments, i, QLatin1String("--config-name"), configName, options.configName) ||
            takeInstanceOption(i)) {
            // Taken, with the file or instance name after it.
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

    // The order of this chain is the rule of precedence. "--once --check --help" gives Help with
    // no error, while "--once --check" alone throws.
    if (help)
        options.mode = ServiceOptions::Mode::Help;
    else if (version)
        options.mode = ServiceOptions::Mode::Version;
    else if (once && check)
        refuse(QStringLiteral("--once and --check exclude each other."));
    else if (instance && (once || check))
        refuse(QStringLiteral("%1 and %2 exclude each other.")
                   .arg(instance->name, QLatin1String(once ? "--once" : "--check")));
    else if (instance)
        options.mode = instance->mode;
    else if (once)
        options.mode = ServiceOptions::Mode::Once;
    else if (check)
        options.mode = ServiceOptions::Mode::Check;
    // With no option that sets a mode, mode keeps its default, Run.
    return options;
}
