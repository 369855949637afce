/*
 * Builds and seeds the restaurant's tables, including an after-update trigger on mesa that logs
 * every letter change in letter_changes. It then reads that log back, alongside the expected
 * changes and the administrator's user name.
 */
#include "LetterChanges.h"

#include "TestHelpers.h"

// substring_index keeps the part of user() before '@', so who holds the bare user name that is
// compared with appUser() and adminUser().
const QString changeTrigger =
    QStringLiteral("insert into letter_changes (codigo, old_status, new_status, who)"
                   " values (new.codigo, old.status, new.status, substring_index(user(), '@', 1))");

void createRestaurantSchema()
{
    // Dropping the tables first lets each test start from empty ones.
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
    TestServer::exec(restaurant);
}

QList<QStringList> restaurantChanges()
{
    return {{"1", "L", "C", appUser()}, {"2", "L", "F", appUser()}, {"5", "P", "C", appUser()}};
}

QList<QStringList> letterChanges()
{
    // Ordered by the auto-increment id, so the rows come back in the order the trigger inserted
    // them.
    return TestServer::exec(
        QStringLiteral("select codigo, old_status, new_status, who from letter_changes order by id"));
}

const QString& adminUser()
{
    return TestServer::info().adminUser;
}
