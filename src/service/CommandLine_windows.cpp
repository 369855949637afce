/*
 * Supplies the Windows command line's instance options and its two help texts. instanceOptions
 * maps each option that names an instance to the mode that runs it. usageLine and helpText
 * describe the same forms, one as a single line and one as the full page. The functions share no
 * state.
 */
#include "CommandLine.h"

// The four options whose modes InstanceModes_windows.cpp carries out. --service is the option
// written into the installed service's own command line, so neither text below lists it.
QList<InstanceOption> instanceOptions()
{
    return {
        {QLatin1String("--install"), ServiceOptions::Mode::Install},
        {QLatin1String("--uninstall"), ServiceOptions::Mode::Uninstall},
        {QLatin1String("--status"), ServiceOptions::Mode::Status},
        {QLatin1String("--service"), ServiceOptions::Mode::AsService},
    };
}

// The four forms from helpText's first lines, plus --help, joined by commas into one line that
// ends in a full stop.
QString usageLine()
{
    return QStringLiteral("Usage: vortand [--config FILE] [--once | --check] [--verbose], vortand --install NAME "
                          "[--config FILE] [--verbose], vortand --uninstall NAME, vortand --status NAME, or vortand "
                          "--help.");
}

// The page for --help: the forms, what a check does, each option, and the exit statuses 0, 1, 64
// and 78. The doubled backslashes are only C++ escapes, so the page shows single ones.
// %ProgramData% is printed as written and is not expanded.
QString helpText()
{
    return QStringLiteral(
        "Usage: vortand [--config FILE] [--once | --check] [--verbose]\n"
        "       vortand --install NAME [--config FILE] [--verbose]\n"
        "       vortand --uninstall NAME\n"
        "       vortand --status NAME\n"
        "\n"
        "Keeps the tables of a restaurant in step with its orders: every interval it reads each table (mesa) of\n"
        "the ERP's database with its order items of the working date, works out the status letter the table must\n"
        "carry and writes the changes back.\n"
        "\n"
        "  --config FILE     the settings file, section [VORTAN] (default: ERP.INI beside vortand; for an\n"
        "                    instance, %ProgramData%\\Vortan\\NAME.ini)\n"
        "  --once            one check, then exit: status 0 when it worked, 1 when it failed\n"
        "  --check           the connection test alone: status 0 when it connects, 1 with the server's message\n"
        "  --verbose         a line for every check as well, not only for failures\n"
        "  --install NAME    makes the Windows service vortand-NAME, started with Windows, that runs as the\n"
        "                    account NT SERVICE\\vortand-NAME and logs to the Event Log (source vortand); the\n"
        "                    settings file gets an access list that lets SYSTEM, the Administrators and that\n"
        "                    account alone read it. Needs an administrator.\n"
        "  --uninstall NAME  stops and removes the service vortand-NAME; its settings file stays\n"
        "  --status NAME     the service's state and its last check\n"
        "  --help            this text\n"
        "  --version         the version\n"
        "\n"
        "Ctrl+C ends a run in the console after the check in progress. The service stops the same way on\n"
        "sc stop vortand-NAME, and reads its settings file again on sc control vortand-NAME paramchange.\n"
        "Exit status: 0 done, 1 check failed, 64 bad argument, 78 unusable settings file.\n");
}
