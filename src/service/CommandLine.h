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
    };
    Mode mode = Mode::Run;
    QString configPath; // empty: ERP.INI beside the executable
    // The file that messages name when configPath is a copy of it, as the unit's credential is of
    // /etc/vortan/NAME.ini; empty: configPath itself.
    QString configName;
    bool verbose = false;

    friend bool operator==(const ServiceOptions&, const ServiceOptions&) = default;
};

// An argument vortand does not accept, with the sentence that names it.
class UsageError : public std::runtime_error
{
public:
    explicit UsageError(const QString& message);
};

// The arguments after the program's name. --config and --config-name take the next argument or the text after
// "=". Any argument that is not one of the options, an option given twice, or --once together with --check
// throws UsageError; --help and --version win over every other valid option.
ServiceOptions parseCommandLine(const QStringList& arguments);

// One line: the options and how they combine.
QString usageLine();

// The text of --help.
QString helpText();
