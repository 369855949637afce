#pragma once

#include "TestServer.h"

#include "db/SqlError.h"

#include <QString>
#include <QtGlobal>

#include <exception>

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
