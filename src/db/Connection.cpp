#include "Connection.h"

#include "Query.h"
#include "SqlError.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr unsigned int defaultPort = 3306;

// The codes after which the link is of no further use: the next use must connect anew.
bool isLinkLost(unsigned int code)
{
    switch (code) {
    case CR_CONNECTION_ERROR:
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case ER_CONNECTION_KILLED:
    case ER_SERVER_SHUTDOWN:
        return true;
    default:
        return false;
    }
}

// The client library reads a host text with these as a connection string, a host list or a plugin; the Host
// field names one host and nothing else.
bool isPlainHostName(const QString& host)
{
    return !host.contains(QLatin1Char(';')) && !host.contains(QLatin1Char('=')) && !host.contains(QLatin1Char(',')) &&
           !host.contains(QLatin1String("://"));
}

[[noreturn]] void throwConnectFailure(MYSQL* handle)
{
    const char* text = mysql_error(handle);
    if (text == nullptr || *text == '\0')
        throw SqlError("Cannot connect to SQL server", mysql_errno(handle));
    throw SqlError(std::string("SQL Error: ") + text, mysql_errno(handle));
}

} // namespace

void Connection::Closer::operator()(st_mysql* handle) const
{
    mysql_close(handle);
}

Connection::Connection() = default;

Connection::~Connection()
{
    disconnect();
}

void Connection::connect()
{
    if (m_handle)
        return;
    if (!isPlainHostName(m_hostName))
        throw SqlError("SQL Error: Invalid host name '" + m_hostName.toStdString() + "'", 0);

    std::unique_ptr<st_mysql, Closer> handle(mysql_init(nullptr));
    if (!handle)
        throw SqlError("SQL Error: Out of memory", CR_OUT_OF_MEMORY);
    unsigned int protocol = MYSQL_PROTOCOL_TCP;
    mysql_options(handle.get(), MYSQL_OPT_PROTOCOL, &protocol);

    const QByteArray host = m_hostName.toUtf8();
    const QByteArray user = m_user.toUtf8();
    const QByteArray password = m_password.toUtf8();
    const QByteArray database = m_database.toUtf8();
    // 0 would let the library pick its own default, which an environment variable can change.
    const unsigned int port = m_port == 0 ? defaultPort : static_cast<unsigned int>(m_port);
    if (!mysql_real_connect(handle.get(), host.constData(), user.constData(), password.constData(),
                            database.isEmpty() ? nullptr : database.constData(), port, nullptr, 0))
        throwConnectFailure(handle.get());
    if (mysql_real_query(handle.get(), isolationStatement, std::strlen(isolationStatement)) != 0)
        throw SqlError(std::string("SQL Error: ") + mysql_error(handle.get()), mysql_errno(handle.get()));

    const char* charset = mysql_character_set_name(handle.get());
    m_utf8 = charset != nullptr && std::string_view(charset).starts_with("utf8");
    m_handle = std::move(handle);
}

void Connection::disconnect()
{
    if (m_handle)
        closeLink();
}

void Connection::closeLink()
{
    // A result set still refers to its link, so the queries let go of theirs first.
    for (Query* query : std::vector<Query*>(m_queries))
        query->close();
    m_handle.reset();
}

void Connection::execute(const QString& sql)
{
    connect();
    send(encode(sql));
    MYSQL_RES* result = mysql_store_result(m_handle.get());
    if (result != nullptr)
        mysql_free_result(result);
    else if (mysql_field_count(m_handle.get()) != 0)
        raise();
}

void Connection::send(const QByteArray& sql)
{
    if (mysql_real_query(m_handle.get(), sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
        raise();
}

void Connection::raise()
{
    const unsigned int code = mysql_errno(m_handle.get());
    std::string text = std::string("SQL Error: ") + mysql_error(m_handle.get());
    if (isLinkLost(code))
        closeLink();
    throw SqlError(text, code);
}

QString Connection::decode(const char* text, unsigned long length) const
{
    const auto size = static_cast<qsizetype>(length);
    return m_utf8 ? QString::fromUtf8(text, size) : QString::fromLatin1(text, size);
}

QByteArray Connection::encode(const QString& text) const
{
    return m_utf8 ? text.toUtf8() : text.toLatin1();
}

void Connection::attach(Query* query)
{
    m_queries.push_back(query);
}

void Connection::detach(Query* query)
{
    m_queries.erase(std::remove(m_queries.begin(), m_queries.end(), query), m_queries.end());
}
