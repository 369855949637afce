#pragma once

#include "FloorClient.h"

#include "monitor/MonitorCycle.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// The throwaway server, as scripts/mariadb-server describes it in SERVER_DIR/server.env.
struct Server
{
    std::string host;
    unsigned int port = 0;
    std::string database;
    std::string user;
    std::string password;
    std::string adminUser;
    std::string adminPassword;
    std::string generalLog;
};

Server readServer(const std::string& dir);

// Writes an ERP.INI in dir that points the program at the server on `port` (the server's own, or a proxy's),
// with the timer stopped (TIMER=0): the benchmark calls the check as the timer would.
void writeSettings(const QString& dir, const Server& server, unsigned int port);

// Readies the cycle as vortand readies its own when it starts: the six fields and the TLS keys of the ERP.INI in
// dir (keys that cannot be used refused), then one connection test, whose link is closed again, so that the first
// tick connects anew. Throws why the test failed.
void startAsService(MonitorCycle& cycle, const QString& dir);

// What the service ticks with: it shows nothing.
class NothingShown final : public TickView
{
public:
    void showTables(const QList<TableRow>&) override {}
};

// The restaurant the benchmark monitors, written by the administrator.
namespace Workload {

extern const char* const workingDate;

// Creates the size's tables afresh: every letter the rule knows and some it leaves alone, 20 items per table on
// the working date and as many on the days before.
void seed(FloorClient& admin, int tables);

// Gives a tenth of the tables another letter the rule corrects, so the next tick rewrites each of them. Returns
// how many tables changed.
std::uint64_t churn(FloorClient& admin, int tables, int round);

// Moves one size's tables out of the way under names of their own, and back.
void park(FloorClient& admin, int tables);
void unpark(FloorClient& admin, int tables);

// Saves the tables' letters under a name, and puts saved letters back.
void snapshot(FloorClient& admin, const std::string& name);
void restore(FloorClient& admin, const std::string& name);

// Tables whose letters differ, case and NULL included, between the saved states (or "mesa").
long long differences(FloorClient& admin, const std::string& first, const std::string& second);

// The whole rule in one statement: mesa joined with its A and X counts on the working date.
extern const char* const setBased;

} // namespace Workload

// The texts the program sends for the rows of its table list: one write-back per decided table, as the check
// builds it.
std::vector<std::string> writeBacks(const FloorClient::Rows& tables);

// The statements as the program's connection sends them: as many as fit in its batch limit, each ended by ";" and
// a line break, in one query.
std::vector<std::string> batches(const std::vector<std::string>& statements);
