/*
 * Connects the benchmark to a throwaway MariaDB server and shapes the data it monitors. readServer
 * parses the server's key=value env file into a Server. writeSettings turns that Server into an
 * ERP.INI with the timer off, and startAsService loads that same file into a MonitorCycle and
 * tests the link. The Workload functions run through an administrator FloorClient: they seed the
 * tables, churn letters between ticks, park and unpark each size under suffixed names, and save
 * and compare letters. writeBacks and batches rebuild the texts the check sends for a table list,
 * so a floor client can time them.
 */
#include "Workload.h"

#include "db/Connection.h"

#include "monitor/Failure.h"
#include "monitor/Statements.h"
#include "monitor/TableStatus.h"
#include "settings/LinkSettings.h"
#include "settings/Settings.h"

#include <QFile>
#include <QString>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>

Server readServer(const std::string& dir)
{
    std::ifstream file(dir + "/server.env");
    if (!file)
        throw std::runtime_error("no " + dir + "/server.env: start the server with scripts/mariadb-server first");
    std::map<std::string, std::string> values;
    for (std::string line; std::getline(file, line);) {
        // Each line splits at its first '=', so a value may itself hold '='. Lines without one are
        // skipped, and a repeated key keeps its last value.
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    Server server;
    server.host = values["VORTAN_DB_HOST"];
    // A missing key reads as an empty string through operator[], and std::stoul throws
    // std::invalid_argument on it; the other fields just stay empty.
    server.port = static_cast<unsigned int>(std::stoul(values["VORTAN_DB_PORT"]));
    server.database = values["VORTAN_DB_NAME"];
    server.user = values["VORTAN_DB_USER"];
    server.password = values["VORTAN_DB_PASSWORD"];
    server.adminUser = values["VORTAN_DB_ADMIN_USER"];
    server.adminPassword = values["VORTAN_DB_ADMIN_PASSWORD"];
    server.generalLog = values["VORTAN_DB_GENERAL_LOG"];
    return server;
}

void writeSettings(const QString& dir, const Server& server, unsigned int port)
{
    QFile settings(settingsFilePath(dir));
    if (!settings.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + settings.fileName().toStdString());
    // The four strings fill %1 to %4 in one call, and the port fills the %5 left over. Lines end
    // in CRLF.
    settings.write(
        QStringLiteral("[VORTAN]\r\nDATABASE=%1\r\nHOST=%2\r\nLOGIN=%3\r\nPASSWORD=%4\r\nPORT=%5\r\nTIMER=0\r\n")
            .arg(QString::fromStdString(server.database), QString::fromStdString(server.host),
                 QString::fromStdString(server.user), QString::fromStdString(server.password))
            .arg(port)
            .toUtf8());
}

void startAsService(MonitorCycle& cycle, const QString& dir)
{
    const QString path = settingsFilePath(dir);
    // The cycle reads back the very file writeSettings wrote, so it sees what the window sees.
    cycle.apply(linkSettingsOf(readSettingsFile(path).values, path));
    if (const std::optional<QString> failure = catchFailure([&cycle] { cycle.test(); }))
        throw std::runtime_error("the service's connection test failed: " + failure->toStdString());
}

namespace Workload {

// Seeded into parametros and used for every item, so the rule counts only items on this date.
const char* const workingDate = "2026-03-14";

void seed(FloorClient& admin, int tables)
{
    // The size becomes the suffix of the parked names, so each size keeps its own set of tables.
    const std::string n = std::to_string(tables);
    // MariaDB's Sequence engine gives seq_1_to_N as the rows 1..N. In mesa, seq DIV 4 gives four
    // neighbouring tables the same letter, and the 16 letters repeat every 64 tables: table 5 gets
    // ELT(2) = 'C', and table 60 gets ELT(16) = NULL.
    const std::string sequence = "seq_1_to_" + n;
    // A run on the same server before this one may have left the size's tables in place or parked.
    admin.execute("DROP TABLE IF EXISTS items_atendimento, mesa, parametros, bench_mesa_" + n + ", bench_items_" + n +
                  ", bench_parametros_" + n);
    admin.execute("CREATE TABLE parametros (databaseatendimento date)");
    admin.execute("CREATE TABLE mesa (codigo int primary key, status char(1))");
    // The (mesa, data, status) key serves the per-table A and X counts on one date.
    admin.execute("CREATE TABLE items_atendimento (codigo int auto_increment primary key, mesa int, status char(1),"
                  " data date, key (mesa, data, status))");
    admin.execute(std::string("INSERT INTO parametros VALUES ('") + workingDate + "')");
    // Every letter the rule knows, mostly the everyday ones, and letters it leaves alone: unknown, lower case, NULL.
    admin.execute("INSERT INTO mesa SELECT seq, ELT(1 + (seq DIV 4) % 16, 'L', 'C', 'F', 'P', 'L', 'C', 'F', 'P', "
                  "'L', 'O', 'B', 'R', 'S', 'Z', 'l', NULL) FROM " +
                  sequence);
    // 20 items per table on the working date. seq % 4 picks what they hold: A and X, A only, X only or neither,
    // the four columns of the rule; the other letters stand for items in other states.
    admin.execute("INSERT INTO items_atendimento (mesa, status, data) SELECT t.seq, CASE t.seq % 4"
                  " WHEN 0 THEN ELT(1 + j.seq % 5, 'A', 'X', 'C', 'E', 'A')"
                  " WHEN 1 THEN ELT(1 + j.seq % 4, 'A', 'C', 'E', 'A')"
                  " WHEN 2 THEN ELT(1 + j.seq % 4, 'X', 'C', 'E', 'X')"
                  " ELSE ELT(1 + j.seq % 3, 'C', 'E', 'F') END, DATE '" +
                  std::string(workingDate) + "' FROM seq_1_to_20 j JOIN " + sequence + " t ORDER BY j.seq, t.seq");
    // As many on the days before, A and X included: they must not count.
    admin.execute("INSERT INTO items_atendimento (mesa, status, data) SELECT t.seq, ELT(1 + j.seq % 4, 'A', 'X', "
                  "'C', 'F'), DATE '" +
                  std::string(workingDate) + "' - INTERVAL (1 + j.seq % 30) DAY FROM seq_1_to_20 j JOIN " + sequence +
                  " t ORDER BY j.seq, t.seq");
    // ANALYZE TABLE answers with a result set, so it goes through select; the fresh statistics let
    // plans see the seeded rows.
    FloorClient::Rows analyzed = admin.select("ANALYZE TABLE mesa, items_atendimento");
}

// Only tables that carry L, C, F or P are picked: the rule maps a table's items back onto those letters, so the
// letters churn without drifting away from the seeded mix.
std::uint64_t churn(FloorClient& admin, int tables, int round)
{
    // The LIMIT is a tenth of the size: 1000 tables give 100 changes, and fewer than 10 give none.
    // Ordering by the CRC32 of "codigo/round" makes a different but repeatable pick each round,
    // and codigo breaks ties. L turns to C, and C, F and P turn to L. BINARY keeps lower-case 'l'
    // out.
    return admin.execute("UPDATE mesa SET status = IF(status = 'L', 'C', 'L')"
                         " WHERE BINARY status IN ('L', 'C', 'F', 'P')"
                         " ORDER BY CRC32(CONCAT(codigo, '/', " +
                         std::to_string(round) + ")), codigo LIMIT " + std::to_string(tables / 10));
}

void park(FloorClient& admin, int tables)
{
    const std::string n = std::to_string(tables);
    // Several pairs in one RENAME TABLE are renamed in a single statement. The server refuses it
    // when a source is missing or a target already exists.
    admin.execute("RENAME TABLE mesa TO bench_mesa_" + n + ", items_atendimento TO bench_items_" + n +
                  ", parametros TO bench_parametros_" + n);
}

void unpark(FloorClient& admin, int tables)
{
    const std::string n = std::to_string(tables);
    admin.execute("RENAME TABLE bench_mesa_" + n + " TO mesa, bench_items_" + n +
                  " TO items_atendimento, bench_parametros_" + n + " TO parametros");
}

void snapshot(FloorClient& admin, const std::string& name)
{
    // OR REPLACE overwrites an earlier save of the same name, and the primary key serves the joins
    // on codigo in restore and differences.
    admin.execute("CREATE OR REPLACE TABLE " + name + " (PRIMARY KEY (codigo)) AS SELECT codigo, status FROM mesa");
}

void restore(FloorClient& admin, const std::string& name)
{
    // The comparison is NULL-safe and case-sensitive, so only rows whose letter really differs are
    // written. Tables absent from the save keep their letter.
    admin.execute("UPDATE mesa JOIN " + name + " s USING (codigo) SET mesa.status = s.status" +
                  " WHERE NOT (BINARY mesa.status <=> BINARY s.status)");
}

long long differences(FloorClient& admin, const std::string& first, const std::string& second)
{
    // The row-count difference plus the joined rows whose letters differ: with 100 rows in first,
    // 98 of them in second, and 3 differing, the result is 2 + 3 = 5.
    FloorClient::Rows rows = admin.select("SELECT (SELECT COUNT(*) FROM " + first + ") - (SELECT COUNT(*) FROM " +
                                          second + ") + (SELECT COUNT(*) FROM " + first + " a JOIN " + second +
                                          " b USING (codigo) WHERE NOT (BINARY a.status <=> BINARY b.status))");
    return std::atoll(rows.value(0, 0));
}

// The whole rule in one statement: mesa joined with its A and X counts on the working date.
const char* const setBased = R"sql(UPDATE mesa LEFT JOIN (
  SELECT i.mesa, SUM(i.status = 'A') AS a, SUM(i.status = 'X') AS x
  FROM items_atendimento i JOIN (SELECT databaseatendimento FROM parametros LIMIT 1) p
    ON i.data = p.databaseatendimento
  WHERE i.status IN ('A', 'X')
  GROUP BY i.mesa) c ON c.mesa = mesa.codigo
SET mesa.status = CASE
  WHEN BINARY mesa.status IN ('L', 'C', 'F') THEN
    CASE WHEN c.a > 0 AND c.x > 0 THEN 'P' WHEN c.a > 0 THEN 'C' WHEN c.x > 0 THEN 'F' ELSE 'L' END
  WHEN BINARY mesa.status = 'P' THEN
    CASE WHEN c.a > 0 AND c.x > 0 THEN 'P' WHEN c.a > 0 THEN 'C' WHEN c.x > 0 THEN 'P' ELSE 'L' END
  WHEN BINARY mesa.status = 'O' THEN
    CASE WHEN c.a > 0 AND c.x > 0 THEN 'P' WHEN c.a > 0 THEN 'C' WHEN c.x > 0 THEN 'F' ELSE 'O' END
  WHEN BINARY mesa.status = 'S' THEN
    CASE WHEN c.a > 0 AND c.x > 0 THEN 'P' WHEN c.a > 0 THEN 'S' WHEN c.x > 0 THEN 'F' ELSE 'S' END
  ELSE mesa.status END)sql";

} // namespace Workload

// The columns are read as codigo, status, A count and X count. A row gives a statement only when
// decideTableStatus returns a letter.
std::vector<std::string> writeBacks(const FloorClient::Rows& tables)
{
    std::vector<std::string> texts;
    for (std::size_t row = 0; row < tables.size(); ++row) {
        // A NULL status arrives as nullptr and is passed on as a null QString.
        const char* status = tables.value(row, 1);
        const std::optional<QChar> decision =
            decideTableStatus(status == nullptr ? QString() : QString::fromUtf8(status),
                              std::atoll(tables.value(row, 2)), std::atoll(tables.value(row, 3)));
        if (decision)
            texts.push_back(Statements::writeBack(*decision, std::atoll(tables.value(row, 0))).toStdString());
    }
    return texts;
}

std::vector<std::string> batches(const std::vector<std::string>& statements)
{
    std::vector<std::string> result;
    for (const std::string& statement : statements) {
        // The 2 counts the ";\n" appended below.
        const std::size_t size = statement.size() + 2;
        // A new batch starts when appending would pass the limit. With a limit of 10, statements
        // of 3 and 5 characters take 5 and 7, and 12 > 10 splits them into two batches. A
        // statement longer than the limit still gets a batch of its own, and no statements give no
        // batches.
        if (result.empty() || result.back().size() + size > static_cast<std::size_t>(Connection::batchLimit))
            result.emplace_back();
        result.back() += statement + ";\n";
    }
    return result;
}
