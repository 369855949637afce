#include "ServiceMain.h"

#include "CommandLine.h"
#include "InstanceModes.h"
#include "Log.h"
#include "RequestWatcher.h"
#include "Service.h"
#include "monitor/Failure.h"
#include "settings/Settings.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

void printToStandardOutput(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

int runService(int argc, char** argv)
{
    // Before QCoreApplication or anything else can start a thread: the threads inherit the blocked signals, so
    // the signalfd alone receives them.
    RequestWatcher::holdRequests();

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vortand"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VORTAN_VERSION));
    const Log log = Log::standardError();

    ServiceOptions options;
    try {
        options = parseCommandLine(QCoreApplication::arguments().mid(1));
    } catch (const UsageError& error) {
        log.error(failureText(error) + u' ' + usageLine());
        return Service::exitUsage;
    }
    // An instance has a default of its own (InstanceModes.h).
    if (options.configPath.isEmpty() && options.instance.isEmpty())
        options.configPath = settingsFilePath(QCoreApplication::applicationDirPath());

    switch (options.mode) {
    case ServiceOptions::Mode::Help:
        printToStandardOutput(helpText());
        return Service::exitOk;
    case ServiceOptions::Mode::Version:
        printToStandardOutput(QStringLiteral("vortand %1\n").arg(QCoreApplication::applicationVersion()));
        return Service::exitOk;
    case ServiceOptions::Mode::Check: {
        // A connection test sends no script that a signal could cut in two: the signals act at once.
        RequestWatcher::releaseRequests();
        Service service(options, log);
        return service.check();
    }
    case ServiceOptions::Mode::Once: {
        // The signals stay blocked: the check runs to its end, and the exit that follows ends the process.
        Service service(options, log);
        return service.runOnce();
    }
    case ServiceOptions::Mode::Install:
    case ServiceOptions::Mode::Uninstall:
    case ServiceOptions::Mode::Status:
    case ServiceOptions::Mode::AsService:
        return runInstanceMode(options, log);
    case ServiceOptions::Mode::Run:
        break;
    }

    Service service(options, log);
    QObject::connect(&service, &Service::finished, &app, &QCoreApplication::exit, Qt::QueuedConnection);
    const int started = service.start();
    if (started != Service::exitOk)
        return started;
    return QCoreApplication::exec();
}
