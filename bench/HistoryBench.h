#pragma once

#include "FloorClient.h"
#include "Workload.h"

#include "monitor/MonitorCycle.h"
#include "monitor/TableListPlan.h"

#include <QTemporaryDir>

#include <chrono>
#include <string>
#include <vector>

// What a check costs the ERP's server once items_atendimento holds years of orders, with the indexes an
// administrator may find on it. The check is the service's own; the server's figures are its per-user counters
// (information_schema.USER_STATISTICS), read on the benchmark's administrator link, so they count the program's
// connections and nothing else.
class HistoryBench
{
public:
    HistoryBench(const Server& server, FloorClient& admin);

    // One day of orders as the tick benchmark seeds it, with the recommended index: the figures the other
    // measurements are read against.
    void measureOneDay(int tables);

    // Three years of items ending on the working date, 4 items a table a day, under each index in turn.
    void measureHistory(int tables);

    // The results as Markdown on standard output.
    void print(double elapsedSeconds) const;

private:
    // The server's counters for the program's user.
    struct Counters
    {
        double busySeconds = 0;
        double cpuSeconds = 0;
        double rowsRead = 0;
    };

    struct Result
    {
        int tables = 0;
        long long items = 0;
        std::string orders; // "one day", "three years"
        std::string index;  // the index on items_atendimento besides its primary key, as CREATE INDEX lists it
        TableListPlan plan;
        int checks = 0;
        int checkedTables = 0; // fewer than `tables` when the check ran on a sample of mesa
        Counters perCheck;     // scaled to all the tables when sampled
        double wallMsPerCheck = 0;
    };

    Counters counters();
    TableListPlan explainTableList();

    // Checks as the service runs them, until the time budget is spent (one at least), on `checkedTables` of
    // mesa's tables; the counters are read before and after each.
    void measure(Result result);
    void check();

    FloorClient& m_admin;
    std::string m_user;
    std::string m_tableListSql;
    QTemporaryDir m_settingsDir;
    MonitorCycle m_service;
    std::vector<Result> m_results;
};
