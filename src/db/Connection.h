#pragma once

#include <QString>

#include <memory>
#include <vector>

struct st_mysql;
class Query;

// The program's one link to the ERP's MySQL/MariaDB server, over the client library's C API.
//
// connect() opens the link when there is none (a no-op otherwise) and sends the isolation statement first;
// disconnect() closes every query on the link, then the link. Every connect goes over TCP to the host and port
// set here, so the port always reaches the server it names, "localhost" included.
//
// When a statement fails because the link was lost (server restarted, network dropped), the link is closed so
// that the next use connects anew on a fresh handle, isolation statement included; the failing call still
// throws. The library's own automatic reconnect stays off: it would lose the session's isolation level.
//
// Failures throw SqlError with "SQL Error: " + the library's message.
class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void setHostName(const QString& hostName) { m_hostName = hostName; }
    void setPort(int port) { m_port = port; }
    void setDatabase(const QString& database) { m_database = database; }
    void setUser(const QString& user) { m_user = user; }
    void setPassword(const QString& password) { m_password = password; }
    const QString& hostName() const { return m_hostName; }
    int port() const { return m_port; }
    const QString& database() const { return m_database; }
    const QString& user() const { return m_user; }
    const QString& password() const { return m_password; }

    bool isConnected() const { return m_handle != nullptr; }
    void connect();
    void disconnect();

    // Sends one statement as plain text and discards any result it gives.
    void execute(const QString& sql);

    static constexpr const char* isolationStatement = "SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED";

private:
    friend class Query;

    struct Closer
    {
        void operator()(st_mysql* handle) const;
    };

    // Sends the text on the open link; a failure throws (see raise()).
    void send(const QByteArray& sql);
    // Throws the SqlError of the link's last failure; a lost link is closed first.
    [[noreturn]] void raise();
    void closeLink();
    QString decode(const char* text, unsigned long length) const;
    QByteArray encode(const QString& text) const;
    void attach(Query* query);
    void detach(Query* query);

    QString m_hostName = QStringLiteral("localhost");
    int m_port = 3306;
    QString m_database = QStringLiteral("erp");
    QString m_user = QStringLiteral("mevo");
    QString m_password = QStringLiteral("316258");

    std::unique_ptr<st_mysql, Closer> m_handle;
    bool m_utf8 = true;
    std::vector<Query*> m_queries;
};
