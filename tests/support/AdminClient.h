#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// A session with the test server as the administrator, in the test schema, straight over MariaDB Connector/C: the
// fixtures never go through the code under test, and need no client program, which a test running under wine
// could not start.
class AdminClient
{
public:
    // Connects; throws std::runtime_error with the server's message when it cannot.
    AdminClient();
    ~AdminClient();
    AdminClient(const AdminClient&) = delete;
    AdminClient& operator=(const AdminClient&) = delete;

    // Runs a script as the mariadb command-line client does: statements ended by ";", or by what a "delimiter"
    // line sets, so that a procedure's body keeps its own ";". Returns the rows of every result, each value as the
    // client's batch mode prints it ("NULL" for NULL, a tab, line break or backslash escaped). Stops at the first
    // statement that fails and throws std::runtime_error with the server's message and the statement.
    QList<QStringList> run(const QString& script);

    // The server's id of this session, for a test that kills it.
    qint64 connectionId() const;

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};

// The statements of a script as the mariadb client sends them, "delimiter" lines applied: a pure function.
QStringList scriptStatements(const QString& script);

// The TLS library that Connector/C, the programs' and the fixtures' alike, was built with, as it names itself:
// "OpenSSL" and its version on Linux, Schannel (Windows' own) in the Windows build. Where the two differ by
// design, a test expects the outcome of the one it finds.
QString clientTlsLibrary();
