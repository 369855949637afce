#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The throwaway MariaDB server that the test run started with scripts/mariadb-server. Fixtures are set up
// with the mariadb command-line client as an administrator, so they never depend on the code under test.
// Every failure here fails the test: a database test that finds no server must not pass or skip.
namespace TestServer {

struct Info
{
    QString host;
    int port = 0;
    QString database;
    QString user; // the program's user: SELECT, UPDATE and DDL on the test schema only
    QString password;
    QString adminUser;
    QString adminPassword;
    QString generalLog;
};

// Read from the server.env the fixture wrote; throws std::runtime_error when there is none.
const Info& info();

// The mariadb command-line client's arguments for a batch session as the administrator in the test schema.
QStringList adminClientArguments();

// Runs SQL (one or more statements separated by ";") in the test schema as the administrator.
// Throws std::runtime_error with the client's message when it fails.
void exec(const QString& sql);

// Runs one query in the test schema and returns its rows, each column as text ("NULL" for NULL).
QList<QStringList> select(const QString& sql);

// Stops the server and starts it again on the same port with the same data.
void stop();
void resume();

// The server process, for tests that freeze it (SIGSTOP) to play a hung server.
qint64 pid();

} // namespace TestServer

// The server's general log from the moment the object is made: the honest record of what clients sent.
class GeneralLog
{
public:
    GeneralLog();

    struct Entry
    {
        qint64 connection = 0;
        QString command; // "Connect", "Query", "Quit", "Init DB"...
        QString argument;
    };

    // Everything logged since construction.
    QList<Entry> entries() const;

    // The "Query" arguments, in order, of the connections that logged in as user since construction.
    QStringList queriesOf(const QString& user) const;

    // How many connections logged in as user since construction.
    int connectsOf(const QString& user) const;

private:
    qint64 m_start = 0;
};
