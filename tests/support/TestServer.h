#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "db/Connection.h"
#include "settings/LinkSettings.h"
#include "settings/Settings.h"

// The throwaway MariaDB server that the test run started with scripts/mariadb-server. Fixtures are set up as an
// administrator over Connector/C directly (AdminClient.h), so they never depend on the code under test.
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
    QString tlsDir; // the CAs and certificates that scripts/mariadb-server made
};

// The server's folder: server.env, its data, its general log, its TLS files.
QString serverDir();

// Read from the server.env the fixture wrote; throws std::runtime_error when there is none.
const Info& info();

// The mariadb command-line client's arguments for a batch session as the administrator in the test schema.
QStringList adminClientArguments();

// Runs SQL (one or more statements, as AdminClient::run takes them) in the test schema as the administrator, and
// returns the rows of every result, each column as text ("NULL" for NULL). Throws std::runtime_error with the
// client's message when it fails.
QList<QStringList> exec(const QString& sql);

// Why the server does not answer a query, or the empty text when it does: a test program checks this first, so
// that a missing server fails it with the reason rather than test by test.
QString notAnswering();

// Stops the server and starts it again on the same port with the same data. The options given to resume() go to
// mariadbd after the usual ones ("--skip-ssl": a server without TLS); restart() with none brings the usual back.
void stop();
void resume(const QStringList& serverOptions = {});
void restart(const QStringList& serverOptions = {});

// A file of the TLS folder: "ca.pem", "other-ca.pem"...
QString tlsFile(const QString& name);
// Has the server show the certificate NAME-cert.pem with its key from now on ("own", "other-host", "expired").
void showCertificate(const QString& name);

// Stops the server in its tracks, a hung server that keeps its links open and answers nothing, and lets it go on.
void freeze();
void thaw();

// The server process.
qint64 pid();

// The fields of ERP.INI that name the test schema and the program's user, and the link they make as the programs
// make it (linkSettingsOf).
SettingsValues fields();
LinkSettings linkSettings();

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

// The statements of one query as the general log shows it: the program sends its write-backs in batches, each
// statement ended by ";" and a line break, which the log shows as one entry.
QStringList statementsIn(const QString& query);

// What the program's user sent, from the general log since the object was made, a batch's statements one by one: the
// one record the window's and the service's tests read. Only the statements of links that logged in after that count,
// so a test keeps one object for all its ticks. Statements the server logs under the program's connection without the
// program sending them (a trigger's own) are left out when named.
class Sent
{
public:
    explicit Sent(QStringList notSent = {});

    QStringList all() const;
    // The statements sent since the last call.
    QStringList next();
    qsizetype count(const QString& statement) const { return all().count(statement); }
    // How often the table list was read.
    qsizetype tableReads() const;
    // Logins the server accepted; a refused login is logged as a connect as well.
    int connects() const { return m_log.connectsOf(TestServer::info().user) - refusedLogins(); }
    int refusedLogins() const;
    // Whether every link the program's user opened was closed again ("Quit").
    bool allLinksClosed() const;
    const GeneralLog& log() const { return m_log; }

private:
    GeneralLog m_log;
    QStringList m_notSent;
    qsizetype m_seen = 0;
};
