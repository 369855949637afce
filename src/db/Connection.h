#pragma once

#include "Tls.h"

#include "settings/LinkSettings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct st_mysql;

// How a column of a query's result must read, as the rest of the program takes its values.
enum class ColumnKind
{
    Integer32, // an integer of at most 32 bits
    Integer64, // a 64-bit integer, as COUNT gives
    Text,
    DateTime, // a date, time or date-time
    Any,      // whatever the server answers, as text: for answers whose kinds differ between servers
};

struct Column
{
    QString name;
    ColumnKind kind;
};

class Connection;

// One row of a result, the columns asked for in the order asked, read from the client library's own copy of the
// result: valid only during the call that hands it over.
class ResultRow
{
public:
    bool isNull(int column) const { return value(column) == nullptr; }
    // The value as text in the link's character set; NULL reads as the empty text.
    QString text(int column) const;
    // The value as a whole number; NULL, and text that does not start with one in range, read as 0.
    qint64 integer(int column) const;

private:
    friend class Connection;
    ResultRow(const Connection& connection, char** values, const unsigned long* lengths,
              const QList<unsigned int>& columns)
        : m_connection(connection), m_values(values), m_lengths(lengths), m_columns(columns)
    {}
    const char* value(int column) const { return m_values[m_columns[column]]; }
    unsigned long length(int column) const { return m_lengths[m_columns[column]]; }

    const Connection& m_connection;
    char** m_values;
    const unsigned long* m_lengths;
    const QList<unsigned int>& m_columns;
};

// The program's one link to the ERP's MySQL/MariaDB server, over the client library's C API.
//
// connect() opens the link when there is none (a no-op otherwise) and sends the isolation statement first; every
// statement connects first. Every connect goes over TCP to the host and port set here, so the port always reaches
// the server it names, "localhost" included, and waits for the server no longer than the settings' time-outs.
//
// When a statement fails because the link was lost (server restarted, network dropped, connection killed,
// a time-out), the link is closed so that the next use connects anew on a fresh handle, isolation statement
// included; the failing call still throws, with SqlError::linkLost() set. The library's own automatic
// reconnect stays off: it would lose the session's isolation level.
//
// TLS as the settings say. A Preferred link whose TLS handshake fails connects again in plain text, and
// security() tells why; the stricter modes never fall back, and a failed check of the server's certificate throws
// the reason in an administrator's words. What the login hands the server, and whether a server without TLS gets
// one at all, is the login guard's to decide (LoginGuard.h).
//
// Every failure throws SqlError (SqlError.h says how its words are made).
class Connection
{
public:
    static constexpr const char* isolationStatement = "SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED";

    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Closes the link; the next use connects with these.
    void setSettings(const LinkSettings& settings);
    const LinkSettings& settings() const { return m_settings; }
    // What the link that opened last is; it stays after disconnect().
    const LinkSecurity& security() const { return m_security; }

    // Whether the text names one host and nothing else: no URL, connection string or user and password in it.
    static bool isHostName(const QString& host);

    bool isConnected() const { return m_handle != nullptr; }
    void connect();
    void disconnect();

    // Sends one query as plain text, reads its whole result and hands its rows to eachRow in order, with the
    // columns asked for, by name, in that order. A column the result lacks, or one of another kind, throws an error
    // that names the query (by `name`) and the column; so does a statement that gives no result set.
    void select(const QString& name, const QString& sql, const QList<Column>& columns,
                const std::function<void(const ResultRow&)>& eachRow);

    // The most one query of execute() may hold, in bytes: far below the 1 MiB max_allowed_packet of a MySQL 5.0
    // server, the smallest default among the servers an ERP may run on.
    static constexpr qsizetype batchLimit = 64 * 1024;

    // Sends the statements in order, as plain text, and discards any result they give. They travel in batches: as
    // many as fit in batchLimit, each ended by ";" and a line break, in one query, so that a distant server costs
    // a round trip per batch rather than per statement. The server runs a batch's statements one by one and stops
    // at the first that fails; that failure throws here with the server's message, and nothing after it is sent.
    // The statements before it stay applied, since each takes effect on its own (no transaction is opened).
    // Returns how many of them changed at least one row. An empty list only connects.
    //
    // Only the program's own texts may go this way: a ";" inside one would start another statement.
    int execute(const QStringList& statements);

private:
    friend class ResultRow; // decode()

    struct Closer
    {
        void operator()(st_mysql* handle) const;
    };
    using Handle = std::unique_ptr<st_mysql, Closer>;

    void open();
    // A handle set up for one attempt, with or without TLS.
    Handle newHandle(bool tls) const;
    // Logs the handle in, its TLS asked for or not; returns the library's error code, 0 when it connected. A login
    // the guard refused throws why (LoginGuard.h).
    unsigned int logIn(st_mysql* handle, bool tls) const;
    // Text in the character set of the link that is up: UTF-8, or else Latin-1; and back.
    QByteArray encode(const QString& sql) const;
    QString decode(const char* text, unsigned long length) const;
    // Connects, then sends the text in the character set of that link.
    void send(const QString& sql);
    void sendBytes(const QByteArray& sql);
    // Sends one batch and reads the answer to each of its statements; returns how many changed a row.
    int executeBatch(const QByteArray& batch);
    // Throws the SqlError of the link's last failure; a lost link is closed first.
    [[noreturn]] void fail();

    LinkSettings m_settings;
    LinkSecurity m_security;
    Handle m_handle;
    bool m_utf8 = true;
};
