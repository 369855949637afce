#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

// What vortand was asked to do.
struct ServiceOptions
{
    enum class Mode
    {
        Run,     // check every interval until a signal ends it
        Once,    // one check, then exit
        Check,   // the connection test alone, then exit
        Help,    // print the help and exit
        Version, // print the version and exit
        // Windows alone, on the instance named: register it with the service control manager, remove it, say how
        // it is, or run as it when the service control manager starts it.
        Install,
        Uninstall,
        Status,
        AsService,
    };
    Mode mode = Mode::Run;
    QString configPath; // empty: ERP.INI beside the executable
    // The file that messages name when configPath is a copy of it, as the unit's credential is of
    // /etc/vortan/NAME.ini; empty: configPath itself.
    QString configName;
    bool verbose = false;
    QString instance; // the NAME of Install, Uninstall, Status and AsService

    friend bool operator==(const ServiceOptions&, const ServiceOptions&) = default;
};

// An argument vortand does not accept, with the sentence that names it.
class UsageError : public std::runtime_error
{
public:
    explicit UsageError(const QString& message);
};

// An option of this platform's that names an instance and sets the mode: "--install NAME" or "--install=NAME".
struct InstanceOption
{
    QLatin1String name;
    ServiceOptions::Mode mode;
};

// The arguments after the program's name. --config and --config-name take the next argument or the text after
// "=", the options of instanceOptions() likewise. Any argument that is not one of the options, an option given
// twice, --once together with --check, or two of the instance options or one with --once or --check throws
// UsageError; --help and --version win over every other valid option.
ServiceOptions parseCommandLine(const QStringList& arguments);

// What each platform adds, a file each (CommandLine_posix.cpp, CommandLine_windows.cpp): the options that name an
// instance (none on POSIX, where systemd makes the instances), the usage line and the text of --help.
QList<InstanceOption> instanceOptions();
// One line: the options and how they combine.
QString usageLine();
// The text of --help.
QString helpText();
