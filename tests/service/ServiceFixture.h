#pragma once

#include "TestHelpers.h"
#include "TestServer.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>

// The restaurant that the service's tests monitor, and the general log's record of what the service sent.
namespace ServiceFixture {

inline const QString day = QStringLiteral("2026-03-14");
inline const QString isolation = QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED");
inline const QString workingDate = QStringLiteral("select databaseatendimento from parametros");

inline const QString& appUser()
{
    return TestServer::info().user;
}

inline QString tableList()
{
    return tableListAsSent(day);
}

// The general log shows each statement of the script without its ";".
inline QString update(int mesa, char letter)
{
    return QStringLiteral("update mesa set status = '%1' where codigo = %2 and status <> '%1'")
        .arg(QLatin1Char(letter))
        .arg(mesa);
}

inline QList<QStringList> mesaRows()
{
    return TestServer::select(QStringLiteral("select codigo, status from mesa order by codigo"));
}

// Fresh, empty tables with the working date set.
inline void createTables()
{
    TestServer::exec(QStringLiteral("drop table if exists items_atendimento, mesa, parametros;"
                                    "create table parametros (databaseatendimento date);"
                                    "create table mesa (codigo int primary key, status char(1));"
                                    "create table items_atendimento (codigo int auto_increment primary key, mesa int,"
                                    " status char(1), data date, key (mesa, data, status));"
                                    "insert into parametros values ('%1');")
                         .arg(day));
}

// On the day, table 1 has an "A" item, table 2 an "X" item, table 3 both, table 5 an "A" item; table 4's item
// is from the day before.
inline const QString restaurant =
    QStringLiteral("insert into mesa values (1, 'L'), (2, 'L'), (3, 'B'), (4, 'S'), (5, 'P');"
                   "insert into items_atendimento (mesa, status, data) values"
                   " (1, 'A', '%1'), (2, 'X', '%1'), (3, 'A', '%1'), (3, 'X', '%1'), (5, 'A', '%1'),"
                   " (4, 'A', '2026-03-13')")
        .arg(day);
inline const QList<QStringList> restaurantBefore{{"1", "L"}, {"2", "L"}, {"3", "B"}, {"4", "S"}, {"5", "P"}};
// By the rule: L with "A" items gives C, L with "X" items F, B stays B whatever the items, S without items of
// the day gets no decision, P with "A" items gives C.
inline const QList<QStringList> restaurantAfter{{"1", "C"}, {"2", "F"}, {"3", "B"}, {"4", "S"}, {"5", "C"}};
inline const QStringList restaurantWrites{update(1, 'C'), update(2, 'F'), update(3, 'B'), update(5, 'C')};

// A trigger statement that refuses every update. The server logs it under the connection that fired it.
inline const QString refusal =
    QStringLiteral("signal sqlstate '45000' set message_text = 'mesa is closed for the day'");

// What the program's user sent, from the general log since the object was made.
class Sent
{
public:
    QStringList all() const
    {
        QStringList queries = m_log.queriesOf(appUser());
        queries.removeAll(refusal);
        return queries;
    }
    qsizetype tableReads() const { return all().count(tableList()); }
    int connects() const { return m_log.connectsOf(appUser()) - refusedLogins(); }
    int refusedLogins() const
    {
        const QString refused = QStringLiteral("Access denied for user '%1'@").arg(appUser());
        const QList<GeneralLog::Entry> entries = m_log.entries();
        return int(std::count_if(entries.begin(), entries.end(), [&](const GeneralLog::Entry& entry) {
            return entry.command == QLatin1String("Connect") && entry.argument.startsWith(refused);
        }));
    }
    // Whether every link the program's user opened was closed again ("Quit").
    bool allLinksClosed() const
    {
        QSet<qint64> open;
        for (const GeneralLog::Entry& entry : m_log.entries()) {
            // A refused login logs a second Connect, with the refusal, and no Quit.
            if (entry.command == QLatin1String("Connect") && entry.argument.startsWith(QLatin1String("Access denied")))
                open.remove(entry.connection);
            else if (entry.command == QLatin1String("Connect") && entry.argument.startsWith(appUser() + u'@'))
                open.insert(entry.connection);
            else if (entry.command == QLatin1String("Quit"))
                open.remove(entry.connection);
        }
        return open.isEmpty();
    }

private:
    GeneralLog m_log;
};

} // namespace ServiceFixture
