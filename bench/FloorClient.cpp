/*
 * A thin client over the MySQL C API in which each FloorClient owns one connection. The connection
 * uses TCP with TLS enforced, allows multi-statement texts, can take optional connect, read and
 * write time-outs, and is set to the program's isolation statement. execute runs a text, drains
 * every result it yields and sums the affected rows. select stores a whole result and collects its
 * row pointers into Rows, which owns the result and frees it. Errors throw with the server's
 * message and the start of the failing text.
 */
#include "FloorClient.h"

#include "db/Connection.h"

#include <mysql.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

FloorClient::Rows::~Rows()
{
    if (m_result != nullptr)
        mysql_free_result(m_result);
}

// The moved-from Rows keeps no result, so its destructor frees nothing.
FloorClient::Rows::Rows(Rows&& other) noexcept
    : m_result(std::exchange(other.m_result, nullptr)), m_rows(std::move(other.m_rows))
{}

FloorClient::Rows& FloorClient::Rows::operator=(Rows&& other) noexcept
{
    // Swapping hands this object's old result to other, whose destructor frees it.
    std::swap(m_result, other.m_result);
    std::swap(m_rows, other.m_rows);
    return *this;
}

unsigned int FloorClient::Rows::columnCount() const
{
    return m_result == nullptr ? 0 : mysql_num_fields(m_result);
}

const char* FloorClient::Rows::columnName(unsigned int column) const
{
    return mysql_fetch_field_direct(m_result, column)->name;
}

FloorClient::FloorClient(const Login& login, std::optional<LinkTimeouts> timeouts)
{
    m_handle = mysql_init(nullptr);
    if (m_handle == nullptr)
        throw std::runtime_error("mysql_init failed");
    unsigned int protocol = MYSQL_PROTOCOL_TCP;
    mysql_options(m_handle, MYSQL_OPT_PROTOCOL, &protocol);
    // TLS whenever the server offers it, as the program's default link asks: both pay for the same encryption.
    const my_bool tls = 1;
    mysql_options(m_handle, MYSQL_OPT_SSL_ENFORCE, &tls);
    if (timeouts) {
        const auto set = [this](mysql_option option, int seconds) {
            // Time-outs below one second are raised to 1; for example, 0 becomes 1.
            const auto value = static_cast<unsigned int>(std::max(seconds, 1));
            mysql_options(m_handle, option, &value);
        };
        set(MYSQL_OPT_CONNECT_TIMEOUT, timeouts->connectSeconds);
        set(MYSQL_OPT_READ_TIMEOUT, timeouts->readSeconds);
        set(MYSQL_OPT_WRITE_TIMEOUT, timeouts->writeSeconds);
    }
    // On failure the handle is closed here, because a constructor that throws never reaches the
    // destructor.
    if (mysql_real_connect(m_handle, login.host.c_str(), login.user.c_str(), login.password.c_str(),
                           login.database.c_str(), login.port, nullptr, CLIENT_MULTI_STATEMENTS) == nullptr) {
        const std::string message = mysql_error(m_handle);
        mysql_close(m_handle);
        throw std::runtime_error("cannot connect as " + login.user + ": " + message);
    }
    execute(Connection::isolationStatement);
}

FloorClient::~FloorClient()
{
    mysql_close(m_handle);
}

std::uint64_t FloorClient::execute(std::string_view sql)
{
    if (mysql_real_query(m_handle, sql.data(), static_cast<unsigned long>(sql.size())) != 0)
        fail(sql);
    std::uint64_t changed = 0;
    for (;;) {
        if (mysql_field_count(m_handle) != 0) {
            // Not expected here, but a result left unread would break the link for the next statement.
            mysql_free_result(mysql_store_result(m_handle));
        } else {
            changed += mysql_affected_rows(m_handle);
        }
        // mysql_next_result returns 0 when another result follows, -1 when there are no more, and
        // a positive value on error. The loop therefore walks every statement of a multi-statement
        // text before returning.
        const int next = mysql_next_result(m_handle);
        if (next < 0)
            return changed;
        if (next > 0)
            fail(sql);
    }
}

FloorClient::Rows FloorClient::select(std::string_view sql)
{
    if (mysql_real_query(m_handle, sql.data(), static_cast<unsigned long>(sql.size())) != 0)
        fail(sql);
    Rows rows;
    rows.m_result = mysql_store_result(m_handle);
    if (rows.m_result == nullptr)
        fail(sql);
    // The row pointers point into the stored result, so they stay valid only while this Rows owns
    // it.
    rows.m_rows.reserve(static_cast<std::size_t>(mysql_num_rows(rows.m_result)));
    while (MYSQL_ROW row = mysql_fetch_row(rows.m_result))
        rows.m_rows.push_back(row);
    return rows;
}

void FloorClient::fail(std::string_view sql)
{
    // Only the first 300 characters of the text go into the message, so a long batch does not
    // flood the error.
    throw std::runtime_error(std::string(mysql_error(m_handle)) + " in: " + std::string(sql.substr(0, 300)));
}
