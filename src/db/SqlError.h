#pragma once

#include <QString>

#include <stdexcept>

// A failure on the link to the server. what() is the text the user sees; code() is the client library's error
// number, 0 when it gave none; linkLost() tells that the link it happened on is gone (closed since), so the next use
// connects anew.
//
// Every SqlError is made by the one constructor, which gives their words one shape: what the server or the client
// library says, and what the link refuses on its own, reads "SQL Error: " and the sentence, or "Cannot connect to
// SQL server" when the library gave no text; an answer that is not what its reader expects reads as the sentence
// alone, which names the query.
class SqlError : public std::runtime_error
{
public:
    enum class Origin
    {
        Link,   // the server, the client library or the link's own checks
        Answer, // a result whose columns are not those its reader asked for
    };
    enum class Stage
    {
        Connecting, // no link was up yet, so none can be lost
        OnOpenLink, // a link was up: a code that means it is gone sets linkLost()
    };

    SqlError(Origin origin, const QString& sentence, unsigned int code = 0, Stage stage = Stage::Connecting);

    unsigned int code() const { return m_code; }
    bool linkLost() const { return m_linkLost; }

private:
    unsigned int m_code;
    bool m_linkLost;
};
