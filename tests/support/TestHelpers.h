#pragma once

#include "TestServer.h"

#include "db/Connection.h"
#include "db/SqlError.h"

#include <QString>
#include <QtGlobal>

#include <exception>

// The rows a select hands over, each value as text, NULL as "NULL".
inline QList<QStringList> selectedRows(Connection& connection, const QString& name, const QString& sql,
                                       const QList<Column>& columns)
{
    QList<QStringList> rows;
    connection.select(name, sql, columns, [&](const ResultRow& row) {
        QStringList values;
        for (int column = 0; column < columns.size(); ++column)
            values.append(row.isNull(column) ? QStringLiteral("NULL") : row.text(column));
        rows.append(values);
    });
    return rows;
}

// The links the program's user holds open on the server.
inline int openLinks()
{
    return TestServer::exec(QStringLiteral("select count(*) from information_schema.processlist where user = '%1'")
                                .arg(TestServer::info().user))
        .value(0)
        .value(0)
        .toInt();
}

// How the program's links since the log's start came in, as the server logged their connects: "SSL/TLS" for an
// encrypted one, "TCP/IP" for a plain one.
inline QStringList linkKinds(const GeneralLog& log)
{
    QStringList kinds;
    for (const GeneralLog::Entry& entry : log.entries()) {
        if (entry.command == QLatin1String("Connect") && entry.argument.startsWith(TestServer::info().user + u'@'))
            kinds.append(entry.argument.section(QStringLiteral(" using "), 1));
    }
    return kinds;
}

// The statements as the server's general log shows them. Every connect sends the isolation statement first.
inline const QString isolation = QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED");
inline const QString workingDate = QStringLiteral("select databaseatendimento from parametros");

// The user the programs log in as, as the server names it.
inline const QString& appUser()
{
    return TestServer::info().user;
}

// A write-back statement of the script, which the log shows without its ";".
inline QString update(qint64 mesa, QChar letter)
{
    return QStringLiteral("update mesa set status = '%1' where codigo = %2 and status <> '%1'").arg(letter).arg(mesa);
}

// The table list as the server receives it for the day ("2018-06-20"): on one line, the day bound as midnight.
inline QString tableListAsSent(const QString& day)
{
    const QString literal = u'\'' + day + QStringLiteral(" 00:00:00'");
    return QStringLiteral("select mesa.codigo as mesa, mesa.status, (select count(codigo) qtde from "
                          "items_atendimento i where i.status = \"A\" and i.mesa = mesa.codigo and i.data = ") +
           literal +
           QStringLiteral(") qtdea, (select count(codigo) qtde from items_atendimento i where i.status = \"X\" and "
                          "i.mesa = mesa.codigo and i.data = ") +
           literal + QStringLiteral(") qtdex from mesa order by mesa.codigo");
}

// The ERP's three tables, empty but for the working day in parametros.
inline void createErpTables(const QString& workingDay)
{
    TestServer::exec(QStringLiteral("drop table if exists items_atendimento, mesa, parametros;"
                                    "create table parametros (databaseatendimento date);"
                                    "create table mesa (codigo int primary key, status char(1));"
                                    "create table items_atendimento (codigo int auto_increment primary key, mesa int,"
                                    " status char(1), data date, key (mesa, data, status));"
                                    "insert into parametros values ('%1');")
                         .arg(workingDay));
}

// Every table's number and stored letter, "NULL" for none.
inline QList<QStringList> mesaRows()
{
    return TestServer::exec(QStringLiteral("select codigo, status from mesa order by codigo"));
}

// What a call threw: the database tests check the text the user would see and, for SqlError, the library's code.
struct Failure
{
    bool thrown = false;
    bool isSqlError = false;
    unsigned int code = 0;
    QString message;
};

template <typename F> Failure failureOf(F&& call)
{
    try {
        call();
    } catch (const SqlError& error) {
        return {true, true, error.code(), QString::fromUtf8(error.what())};
    } catch (const std::exception& error) {
        return {true, false, 0, QString::fromUtf8(error.what())};
    }
    return {};
}

// Starts the test server again when a test that stopped it ends, however it ends, so that the tests after it
// find the server running.
class ServerResumer
{
public:
    ServerResumer() = default;
    ~ServerResumer()
    {
        try {
            TestServer::resume();
        } catch (const std::exception& error) {
            qCritical("cannot start the test server again: %s", error.what());
        }
    }
    ServerResumer(const ServerResumer&) = delete;
    ServerResumer& operator=(const ServerResumer&) = delete;
};
