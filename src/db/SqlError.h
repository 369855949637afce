#pragma once

#include <stdexcept>
#include <string>

// A failure reported by the server or the client library. what() is the text the user sees
// ("SQL Error: " + the library's message); code() is the library's error number, 0 when it gave none.
class SqlError : public std::runtime_error
{
public:
    SqlError(const std::string& message, unsigned int code) : std::runtime_error(message), m_code(code) {}
    unsigned int code() const { return m_code; }

private:
    unsigned int m_code;
};
