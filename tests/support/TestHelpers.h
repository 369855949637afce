#pragma once

#include "TestServer.h"

#include "db/SqlError.h"

#include <QString>
#include <QtGlobal>

#include <exception>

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
