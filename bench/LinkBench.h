#pragma once

#include "DelayProxy.h"
#include "FloorClient.h"
#include "Measure.h"
#include "Workload.h"

#include "monitor/MonitorCycle.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class MainWindow;

// A distant server: the window's and the service's check, and the set-based statement, through a loopback proxy
// that delays each direction of the link, with the round trips each one waited for. Every query waits for its
// answer, so a check pays one round trip per query on top of the server's own work.
class LinkBench
{
public:
    // dialogText: where the benchmark's dialog handler records a report of the window's.
    LinkBench(const Server& server, FloorClient& admin, QString& dialogText);
    ~LinkBench();

    // Seeds the tables, lets the letters converge and times `rounds` rounds of each kind at each one-way delay,
    // taking turns in an order that changes every round.
    void measure(int tables, const std::vector<int>& delaysMs, int rounds);

    // The results as Markdown on standard output.
    void print() const;

private:
    enum Kind
    {
        Window,
        Service,
        SetBased,
        KindCount
    };

    struct Result
    {
        int tables = 0;
        int delayMs = 0;
        int rounds = 0;
        Timing timings[KindCount];
        int roundTrips[KindCount] = {};
    };

    // One run of the kind; returns its time and adds the round trips it waited for to `roundTrips`.
    Timing run(Kind kind, int& roundTrips);
    void windowCheck();

    FloorClient& m_admin;
    QString& m_dialogText;
    DelayProxy m_proxy;
    QTemporaryDir m_settingsDir;
    std::unique_ptr<MainWindow> m_window;
    MonitorCycle m_service;
    FloorClient m_setBased;
    std::vector<Result> m_results;
};
