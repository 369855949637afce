#pragma once

#include "Tls.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct st_mysql;
struct st_mysql_res;
class Query;

// The program's one link to the ERP's MySQL/MariaDB server, over the client library's C API.
//
// connect() opens the link when there is none (a no-op otherwise) and sends the isolation statement first;
// disconnect() closes every query on the link, then the link. Every connect goes over TCP to the host and port
// set here, so the port always reaches the server it names, "localhost" included.
//
// When a statement fails because the link was lost (server restarted, network dropped, connection killed,
// a time-out), the link is closed so that the next use connects anew on a fresh handle, isolation statement
// included; the failing call still throws, with SqlError::linkLost() set. The library's own automatic
// reconnect stays off: it would lose the session's isolation level.
//
// TLS as the mode set here says (Preferred by default). A Preferred link whose TLS handshake fails connects again
// in plain text, and security() tells why; the stricter modes never fall back, and a failed check of the
// server's certificate throws the reason in an administrator's words. What the login hands the server, and
// whether a server without TLS gets one at all, is the login guard's to decide (LoginGuard.h).
//
// Every failure throws SqlError with "SQL Error: " + the library's message.
class Connection
{
public:
    static constexpr int defaultPort = 3306;
    static constexpr const char* isolationStatement = "SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED";

    // How long a connect, and a read or write of an open link, may wait for the server before it counts as a
    // failure. A read waits longer than the server's default lock wait (50 s), so a statement blocked on a row
    // lock ends with the server's own message rather than a lost link.
    struct Timeouts
    {
        int connectSeconds = 10;
        int readSeconds = 60;
        int writeSeconds = 60;
    };

    struct ResultDeleter
    {
        void operator()(st_mysql_res* result) const;
    };
    using Result = std::unique_ptr<st_mysql_res, ResultDeleter>;

    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void setHostName(const QString& hostName) { m_hostName = hostName; }
    void setPort(int port) { m_port = port; }
    void setDatabase(const QString& database) { m_database = database; }
    void setUser(const QString& user) { m_user = user; }
    void setPassword(const QString& password) { m_password = password; }
    void setTimeouts(const Timeouts& timeouts) { m_timeouts = timeouts; }
    void setTls(const TlsSettings& tls) { m_tls = tls; }
    // Settings that cannot work (a mode that means nothing...): every connect throws this message until cleared
    // with an empty one.
    void setSettingsFault(const QString& fault) { m_settingsFault = fault; }
    const QString& hostName() const { return m_hostName; }
    int port() const { return m_port; }
    const QString& database() const { return m_database; }
    const QString& user() const { return m_user; }
    const QString& password() const { return m_password; }
    const Timeouts& timeouts() const { return m_timeouts; }
    const TlsSettings& tls() const { return m_tls; }
    // What the link that opened last is; it stays after disconnect().
    const LinkSecurity& security() const { return m_security; }

    // Whether the text names one host and nothing else: no URL, connection string or user and password in it.
    static bool isHostName(const QString& host);

    bool isConnected() const { return m_handle != nullptr; }
    void connect();
    void disconnect();

    // The most one query of execute() may hold, in bytes: far below the 1 MiB max_allowed_packet of a MySQL 5.0
    // server, the smallest default among the servers an ERP may run on.
    static constexpr qsizetype batchLimit = 64 * 1024;

    // Sends the statements in order, as plain text, connecting first (an empty list only connects), and discards
    // any result they give. They travel in batches: as many as fit in batchLimit, each ended by ";" and a line
    // break, in one query, so that a distant server costs a round trip per batch rather than per statement. The
    // server runs a batch's statements one by one and stops at the first that fails; that failure throws here
    // with the server's message, and nothing after it is sent. The statements before it stay applied, since each
    // takes effect on its own (no transaction is opened). Returns how many of them changed at least one row.
    //
    // Only the program's own texts may go this way: a ";" inside one would start another statement.
    int execute(const QStringList& statements);

    // Sends one query as plain text, connecting first, and returns its whole result. A statement that gives
    // no result set throws, naming the query by `name`.
    Result select(const QString& name, const QString& sql);

    // Text as the server sends it on this link.
    QString decode(const char* text, unsigned long length) const;

private:
    friend class Query; // attach() and detach() only: the link closes its queries' results before itself

    struct Closer
    {
        void operator()(st_mysql* handle) const;
    };

    void open();
    using Handle = std::unique_ptr<st_mysql, Closer>;
    // A handle set up for one attempt, with or without TLS.
    Handle newHandle(bool tls) const;
    // Logs the handle in, its TLS asked for or not; returns the library's error code, 0 when it connected. A login
    // the guard refused throws why (LoginGuard.h).
    unsigned int logIn(st_mysql* handle, bool tls) const;
    // Text in the link's character set: UTF-8, or else Latin-1.
    QByteArray encode(const QString& sql) const;
    void send(const QByteArray& sql);
    // Sends one batch and reads the answer to each of its statements; returns how many changed a row.
    int executeBatch(const QByteArray& batch);
    // Throws the SqlError of the link's last failure; a lost link is closed first.
    [[noreturn]] void fail();
    void closeLink();
    void attach(Query* query);
    void detach(Query* query);

    QString m_hostName;
    int m_port = defaultPort;
    QString m_database;
    QString m_user;
    QString m_password;
    Timeouts m_timeouts;
    TlsSettings m_tls;
    QString m_settingsFault;
    LinkSecurity m_security;

    std::unique_ptr<st_mysql, Closer> m_handle;
    bool m_utf8 = true;
    std::vector<Query*> m_queries;
};
