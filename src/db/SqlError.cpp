#include "SqlError.h"

#include <errmsg.h>
#include <mysqld_error.h>

namespace {

// MySQL 8 sends this before it closes a link that stayed idle past its wait_timeout; MariaDB's headers
// do not name it.
constexpr unsigned int clientInteractionTimeout = 4031;

// The codes after which the link is of no further use: the next use must connect anew.
bool meansLinkLost(unsigned int code)
{
    switch (code) {
    case CR_CONNECTION_ERROR:
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case CR_SSL_CONNECTION_ERROR:
    case ER_CONNECTION_KILLED:
    case ER_SERVER_SHUTDOWN:
    case clientInteractionTimeout:
        return true;
    default:
        return false;
    }
}

std::string wordsOf(SqlError::Origin origin, const QString& sentence, unsigned int code, SqlError::Stage stage)
{
    if (origin == SqlError::Origin::Answer)
        return sentence.toStdString();
    if (sentence.isEmpty())
        return "Cannot connect to SQL server";
    // On an encrypted link the server's going away (a restart, a KILL) reaches the library as a failure of the TLS
    // layer ("unexpected eof while reading"); said as what it is, the lost link.
    if (stage == SqlError::Stage::OnOpenLink && code == CR_SSL_CONNECTION_ERROR)
        return "SQL Error: Lost connection to the server (" + sentence.toStdString() + ")";
    return "SQL Error: " + sentence.toStdString();
}

} // namespace

SqlError::SqlError(Origin origin, const QString& sentence, unsigned int code, Stage stage)
    : std::runtime_error(wordsOf(origin, sentence, code, stage)), m_code(code),
      m_linkLost(stage == Stage::OnOpenLink && meansLinkLost(code))
{}
