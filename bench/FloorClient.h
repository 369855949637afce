#pragma once

#include "monitor/MonitorCycle.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct st_mysql;
struct st_mysql_res;

// The least a client can do to send the monitor's statements: one connection over the MariaDB C API, text
// protocol, no Qt. It is the yardstick the program's ticks are compared with, and the benchmark's administrator
// link too. Failures throw std::runtime_error with the library's message.
class FloorClient
{
public:
    struct Login
    {
        std::string host;
        unsigned int port = 0;
        std::string user;
        std::string password;
        std::string database;
    };

    // The rows of one result, fetched to the end and left where mysql_store_result put them. Values are the
    // library's NUL-terminated texts; NULL reads as nullptr.
    class Rows
    {
    public:
        Rows() = default;
        ~Rows();
        Rows(Rows&& other) noexcept;
        Rows& operator=(Rows&& other) noexcept;
        Rows(const Rows&) = delete;
        Rows& operator=(const Rows&) = delete;

        std::size_t size() const { return m_rows.size(); }
        const char* value(std::size_t row, unsigned int column) const { return m_rows[row][column]; }
        unsigned int columnCount() const;
        const char* columnName(unsigned int column) const;

    private:
        friend class FloorClient;
        st_mysql_res* m_result = nullptr;
        std::vector<char**> m_rows;
    };

    // Connects over TCP and sends the same isolation statement the program sends at every connect. With
    // timeouts, the link waits no longer than the program's own link does (they change how the library waits
    // for an answer, and what that costs).
    explicit FloorClient(const Login& login, std::optional<LinkTimeouts> timeouts = std::nullopt);
    ~FloorClient();
    FloorClient(const FloorClient&) = delete;
    FloorClient& operator=(const FloorClient&) = delete;

    // A statement without a result, or several separated by ";" as the program's batches; returns the rows they
    // changed.
    std::uint64_t execute(std::string_view sql);
    // A query, read to the end.
    Rows select(std::string_view sql);

private:
    [[noreturn]] void fail(std::string_view sql);

    st_mysql* m_handle = nullptr;
};
