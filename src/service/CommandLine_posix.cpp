/*
 * Supplies the POSIX side of the command line. instanceOptions returns no options, so
 * parseCommandLine can never choose Install, Uninstall, Status or AsService here. The usage line
 * and the help text list only the options that every platform shares.
 */
#include "CommandLine.h"

QList<InstanceOption> instanceOptions()
{
    return {};
}

QString usageLine()
{
    return QStringLiteral(
        "Usage: vortand [--config FILE [--config-name SOURCE]] [--once | --check] [--verbose], or vortand --help.");
}

QString helpText()
{
    // The text names every option parseCommandLine accepts on this platform. An option added to or
    // removed from parsing must be changed here and in usageLine too, or --help will describe a
    // command line that no longer exists.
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
