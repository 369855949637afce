#pragma once

#include <stdexcept>
#include <string>

// A failure reported by the server or the client library. what() is the text the user sees
// ("SQL Error: " + the library's message); code() is the library's error number, 0 when it gave none.
// linkLost() tells that the link it happened on is gone (closed since), so the next use connects anew.
class SqlError : public std::runtime_error
{
public:
    SqlError(const std::string& message, unsigned int code, bool linkLost = false)
        : std::runtime_error(message), m_code(code), m_linkLost(linkLost)
    {}
    unsigned int code() const { return m_code; }
    bool linkLost() const { return m_linkLost; }

private:
    unsigned int m_code;
    bool m_linkLost;
};
