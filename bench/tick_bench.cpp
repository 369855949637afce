// tick_bench: how long the monitoring tick takes against a live server, the window's and the service's, next to
// the least any client must spend on the same statements (the floor) and to one set-based statement that reaches
// the same end state. It also reports the window's peak memory, the grid's share of a tick and the time to the
// first shown window, and the checks through a link that delays each direction. With --history it measures
// instead what a check costs the server when the ERP holds three years of orders, under each index an
// administrator may find.
//
//   tick_bench SERVER_DIR [--profile TABLES TICKS | --timeouts TABLES ROUNDS | --link ROUNDS | --history]
//
// SERVER_DIR holds the server.env that scripts/mariadb-server writes.
//
// The results go to standard output as Markdown; progress goes to standard error.

#include "Bench.h"
#include "HistoryBench.h"
#include "LinkBench.h"
#include "Measure.h"
#include "WindowProbes.h"
#include "Workload.h"

#include "shell/Dialogs.h"
#include "shell/MainWindow.h"
#include "shell/Startup.h"

#include <QApplication>
#include <QIcon>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

// The checks at 100 and 1,000 tables with the server 1 ms and 15 ms away each way: a local network and a distant
// server. Runs after the rest, since it seeds the tables anew.
void measureLink(const Server& server, QString& dialogText, int rounds)
{
    FloorClient admin({server.host, server.port, server.adminUser, server.adminPassword, server.database});
    LinkBench link(server, admin, dialogText);
    for (const int tables : {100, 1000})
        link.measure(tables, {1, 15}, rounds);
    link.print();
}

void measureHistory(const Server& server)
{
    const Clock::time_point start = Clock::now();
    FloorClient admin({server.host, server.port, server.adminUser, server.adminPassword, server.database});
    HistoryBench history(server, admin);
    for (const int tables : {100, 1000})
        history.measureOneDay(tables);
    for (const int tables : {100, 1000})
        history.measureHistory(tables);
    history.print(millisecondsBetween(start, Clock::now()) / 1000);
}

int run(const std::string& serverDir, const QStringList& options)
{
    const Server server = readServer(serverDir);
    if (options == QStringList{QStringLiteral("--history")}) {
        measureHistory(server);
        return 0;
    }

    // The application as the program prepares it.
    QApplication::setFont(MainWindow::windowFont());
    applyStyle(QStringLiteral("Sky"));
    QApplication::setApplicationName(Dialogs::applicationTitle);
    QIcon icon;
    for (const char* file : {":/vortan/vortan-16.png", ":/vortan/vortan-32.png", ":/vortan/vortan-48.png"})
        icon.addFile(QString::fromLatin1(file));
    QApplication::setWindowIcon(icon);

    QString dialogText;
    Dialogs::setHandler([&dialogText](const DialogRequest& request) { dialogText = request.text; });

    // TIMER=0: the timer never fires by itself; the benchmark calls the tick as the timer would.
    QTemporaryDir settingsDir;
    if (!settingsDir.isValid())
        throw std::runtime_error("cannot make a temporary directory");
    writeSettings(settingsDir.path(), server, server.port);

    MainWindow window(settingsDir.path());
    FirstPaint firstPaint;
    window.installEventFilter(&firstPaint);
    window.show();
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    while (!firstPaint.painted && Clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const double startupMs = millisecondsSinceProcessStart();
    const double shownMiB = peakResidentMiB();
    window.removeEventFilter(&firstPaint);
    if (!firstPaint.painted)
        throw std::runtime_error("the window was never painted");
    if (!dialogText.isEmpty())
        throw std::runtime_error("the window reported: " + dialogText.toStdString());
    if (window.findChild<QTimer*>(QStringLiteral("Timer1"))->isActive())
        throw std::runtime_error("the timer would fire by itself");

    // The service reads the same file as the window.
    Bench bench(window, server, settingsDir.path(), dialogText);
    if (options.size() == 3 && options[0] == QLatin1String("--profile")) {
        bench.profile(options[1].toInt(), options[2].toInt());
        return 0;
    }
    if (options.size() == 3 && options[0] == QLatin1String("--timeouts")) {
        bench.timeoutCost(options[1].toInt(), options[2].toInt());
        return 0;
    }
    if (options.size() == 2 && options[0] == QLatin1String("--link")) {
        measureLink(server, dialogText, options[1].toInt());
        return 0;
    }
    bench.prepare(100, 72);
    bench.prepare(1000, 72);
    bench.prepare(Bench::largest, 12);
    bench.timedPasses(3);
    bench.print(startupMs, shownMiB);
    measureLink(server, dialogText, 12);
    return bench.failures() == 0 && bench.gateExceeded().empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList options = QCoreApplication::arguments().mid(2);
    const bool sized = (options.size() == 3 &&
                        (options[0] == QLatin1String("--profile") || options[0] == QLatin1String("--timeouts"))) ||
                       (options.size() == 2 && options[0] == QLatin1String("--link")) ||
                       options == QStringList{QStringLiteral("--history")};
    if (argc < 2 || !(options.isEmpty() || sized)) {
        std::fprintf(
            stderr, "usage: tick_bench SERVER_DIR [--profile TABLES TICKS | --timeouts TABLES ROUNDS | --link ROUNDS | "
                    "--history]\n");
        return 2;
    }
    try {
        return run(argv[1], options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tick_bench: %s\n", error.what());
        return 1;
    }
}
