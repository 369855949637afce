/*
 * Defines the restaurant the shell tests run on: five tables with items on day, the letters before
 * and after the rule's first tick, the updates each tick sends, and readers for the trigger's log
 * and the test server's users. createRestaurantSchema must run before seedRestaurant, which
 * inserts into the tables it creates.
 */
#include "Restaurant.h"

#include "TestHelpers.h"

const QString changeTrigger =
    QStringLiteral("insert into letter_changes (codigo, old_status, new_status, who)"
                   " values (new.codigo, old.status, new.status, substring_index(user(), '@', 1))");

const QList<QStringList> restaurantBefore{{"1", "L"}, {"2", "L"}, {"3", "B"}, {"4", "S"}, {"5", "P"}};
// Table 1 goes to C with only an "A" item, 2 to F with only an "X" item, and 5 from P to C; 3
// stays B, and 4 keeps S because it has no item on day.
const QList<QStringList> restaurantAfter{{"1", "C"}, {"2", "F"}, {"3", "B"}, {"4", "S"}, {"5", "C"}};

void createRestaurantSchema()
{
    TestServer::exec(
        QStringLiteral("drop table if exists items_atendimento, mesa, parametros, letter_changes, expected;"
                       "create table parametros (databaseatendimento date);"
                       "create table mesa (codigo int primary key, status char(1));"
                       "create table items_atendimento (codigo int auto_increment primary key, mesa int,"
                       " status char(1), data date, key (mesa, data, status));"
                       "create table letter_changes (id int auto_increment primary key, codigo int,"
                       " old_status varchar(4) character set utf8mb4,"
                       " new_status varchar(4) character set utf8mb4, who varchar(80));"
                       "create trigger mesa_letter_changes after update on mesa for each row ") +
        changeTrigger + QStringLiteral(";insert into parametros values ('%1');").arg(day));
}

void seedRestaurant()
{
    TestServer::exec(QStringLiteral("insert into mesa values (1, 'L'), (2, 'L'), (3, 'B'), (4, 'S'), (5, 'P');"
                                    "insert into items_atendimento (mesa, status, data) values"
                                    " (1, 'A', '%1'), (2, 'X', '%1'), (3, 'A', '%1'), (3, 'X', '%1'), (5, 'A', '%1'),"
                                    " (4, 'A', '2026-03-13')")
                         .arg(day));
}

QStringList restaurantWrites()
{
    // Table 3's update stores the B it already has, and table 4 gets no statement at all.
    return {update(1, u'C'), update(2, u'F'), update(3, u'B'), update(5, u'C')};
}

QList<QStringList> restaurantChanges()
{
    // Only tables whose letter actually changes appear here, each changed by the application's
    // user.
    return {{"1", "L", "C", appUser()}, {"2", "L", "F", appUser()}, {"5", "P", "C", appUser()}};
}

QList<QStringList> letterChanges()
{
    return TestServer::select(
        QStringLiteral("select codigo, old_status, new_status, who from letter_changes order by id"));
}

const QString& appUser()
{
    return TestServer::info().user;
}

const QString& adminUser()
{
    return TestServer::info().adminUser;
}

QString tableList()
{
    return tableListAsSent(day);
}
