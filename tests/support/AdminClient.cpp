/*
 * Connects to the test server as its administrator through the MariaDB Connector/C and runs
 * fixture scripts there. `scriptStatements` splits a script at its delimiter, which `DELIMITER`
 * lines may change, skipping quoted text and comments. `AdminClient::run` sends each statement in
 * turn over the one connection that the constructor opens. It collects every returned row as text
 * in the form the mariadb client prints in batch mode. `clientTlsLibrary` reports which TLS
 * library the connector was built with.
 */
#include "AdminClient.h"

#include "TestServer.h"

#include <QRegularExpression>

#include <errmsg.h>
#include <mysql.h>

#include <stdexcept>

namespace {

// Lets `unique_ptr` close the connection handle when it is destroyed; `ResultFree` does the same
// for a stored result.
struct MysqlCloser
{
    void operator()(MYSQL* handle) const { mysql_close(handle); }
};
struct ResultFree
{
    void operator()(MYSQL_RES* result) const { mysql_free_result(result); }
};

// Renders one column value as batch output: a null pointer (SQL NULL) becomes the word NULL, and
// tab, newline, backslash and NUL become two-character escapes, so bytes a, tab, b give the text
// a\tb.
QString batchText(const char* value, unsigned long length)
{
    if (value == nullptr)
        return QStringLiteral("NULL");
    QString text;
    // Decoded with the given length rather than up to a terminator, so a value with embedded NUL
    // bytes keeps them.
    for (const QChar c : QString::fromUtf8(value, qsizetype(length))) {
        switch (c.unicode()) {
        case u'\t':
            text += QLatin1String("\\t");
            break;
        case u'\n':
            text += QLatin1String("\\n");
            break;
        case u'\\':
            text += QLatin1String("\\\\");
            break;
        case u'\0':
            text += QLatin1String("\\0");
            break;
        default:
            text += c;
        }
    }
    return text;
}

// Whether a piece of script holds nothing the server would run: blanks and whole-line comments.
bool isBlank(const QString& piece)
{
    // For example "  -- note\n# x\n" is blank, while "SELECT 1 -- note" is not.
    for (const QString& line : piece.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1String("--")) && !trimmed.startsWith(u'#'))
            return false;
    }
    return true;
}

} // namespace

// Owns the connection; `MysqlCloser` closes it when the `AdminClient` is destroyed.
struct AdminClient::Handle
{
    std::unique_ptr<MYSQL, MysqlCloser> mysql;
};

namespace {

// TLS when the server offers it, unverified, as the mariadb client does by default: a test may have the server insist
// on it (require_secure_transport) or run it without.
std::unique_ptr<MYSQL, MysqlCloser> connectAdmin(bool tls)
{
    const TestServer::Info& server = TestServer::info();
    std::unique_ptr<MYSQL, MysqlCloser> mysql(mysql_init(nullptr));
    if (!mysql)
        throw std::runtime_error("mysql_init failed");
    // TCP is forced so that the configured host and port are used.
    const unsigned int tcp = MYSQL_PROTOCOL_TCP;
    mysql_options(mysql.get(), MYSQL_OPT_PROTOCOL, &tcp);
    mysql_options(mysql.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (tls) {
        const my_bool noCheck = 0;
        // All-null arguments ask for TLS with no client certificate and no CA, and the next line
        // turns off checking of the server's certificate.
        mysql_ssl_set(mysql.get(), nullptr, nullptr, nullptr, nullptr, nullptr);
        mysql_options(mysql.get(), MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &noCheck);
    }
    const QByteArray host = server.host.toUtf8();
    const QByteArray user = server.adminUser.toUtf8();
    const QByteArray password = server.adminPassword.toUtf8();
    const QByteArray database = server.database.toUtf8();
    // `CLIENT_MULTI_RESULTS` lets a CALL return its several results, which `run` reads in turn.
    if (!mysql_real_connect(mysql.get(), host.constData(), user.constData(), password.constData(), database.constData(),
                            static_cast<unsigned int>(server.port), nullptr, CLIENT_MULTI_RESULTS)) {
        // When the TLS handshake fails, the connection is tried once more in plain text; that call
        // passes false and so cannot recurse again.
        if (tls && mysql_errno(mysql.get()) == CR_SSL_CONNECTION_ERROR)
            return connectAdmin(false);
        throw std::runtime_error(std::string("the administrator cannot connect to the test server: ") +
                                 mysql_error(mysql.get()));
    }
    return mysql;
}

} // namespace

AdminClient::AdminClient() : m_handle(std::make_unique<Handle>())
{
    // Throws `std::runtime_error` if no connection can be made, so an `AdminClient` always holds
    // an open link.
    m_handle->mysql = connectAdmin(true);
}

AdminClient::~AdminClient() = default;

qint64 AdminClient::connectionId() const
{
    return qint64(mysql_thread_id(m_handle->mysql.get()));
}

QList<QStringList> AdminClient::run(const QString& script)
{
    MYSQL* mysql = m_handle->mysql.get();
    QList<QStringList> rows;
    // Rows from all statements go into one list; the first refused statement throws, and rows read
    // before it are dropped.
    for (const QString& statement : scriptStatements(script)) {
        const auto refused = [&] {
            return std::runtime_error(std::string("the test server refused a fixture's statement: ") +
                                      mysql_error(mysql) + "\nSQL: " + statement.left(500).toStdString());
        };
        const QByteArray bytes = statement.toUtf8();
        if (mysql_real_query(mysql, bytes.constData(), static_cast<unsigned long>(bytes.size())) != 0)
            throw refused();
        // A procedure's CALL answers with a result for each of its selects, then its own status.
        int more = 0;
        do {
            // In a do-while loop, `continue` jumps to the condition, so a result with no columns
            // still moves on to the next one.
            if (mysql_field_count(mysql) == 0)
                continue;
            const std::unique_ptr<MYSQL_RES, ResultFree> result(mysql_store_result(mysql));
            if (!result)
                throw std::runtime_error(std::string("the test server's answer was lost: ") + mysql_error(mysql));
            const unsigned int columns = mysql_num_fields(result.get());
            while (MYSQL_ROW row = mysql_fetch_row(result.get())) {
                const unsigned long* lengths = mysql_fetch_lengths(result.get());
                QStringList values;
                for (unsigned int column = 0; column < columns; ++column)
                    values.append(batchText(row[column], lengths[column]));
                rows.append(values);
            }
        } while ((more = mysql_next_result(mysql)) == 0);
        if (more > 0)
            throw refused();
    }
    return rows;
}

QStringList scriptStatements(const QString& script)
{
    // Matches a whole line such as "DELIMITER $$", which changes the separator; it is tried only
    // at the start of a line.
    static const QRegularExpression delimiterLine(QStringLiteral(R"(\s*delimiter\s+(\S+)[ \t\r]*(?:\n|$))"),
                                                  QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    QString delimiter = QStringLiteral(";");
    qsizetype start = 0;
    QChar quote; // the quote a string or a name opened, or none
    const auto take = [&](qsizetype end) {
        const QString piece = script.mid(start, end - start);
        if (!isBlank(piece))
            statements.append(piece.trimmed());
    };
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script.at(i);
        if (!quote.isNull()) {
            // Inside quotes a backslash skips the next character, except in backtick names. A
            // doubled quote closes the string and reopens it at once, so the split is unaffected.
            if (c == u'\\' && quote != u'`')
                ++i;
            else if (c == quote)
                quote = QChar();
            continue;
        }
        if ((i == 0 || script.at(i - 1) == u'\n')) {
            const QRegularExpressionMatch match = delimiterLine.match(script, i, QRegularExpression::NormalMatch,
                                                                      QRegularExpression::AnchorAtOffsetMatchOption);
            if (match.hasMatch()) {
                take(i);
                delimiter = match.captured(1);
                start = match.capturedEnd();
                i = start - 1;
                continue;
            }
        }
        if (c == u'\'' || c == u'"' || c == u'`') {
            quote = c;
        } else if (c == u'#' || (c == u'-' && script.mid(i, 3).trimmed() == QLatin1String("--"))) {
            const qsizetype lineEnd = script.indexOf(u'\n', i);
            i = lineEnd < 0 ? script.size() : lineEnd;
        } else if (c == u'/' && script.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype commentEnd = script.indexOf(QLatin1String("*/"), i + 2);
            // This leaves `i` on the comment's closing slash, which the loop's increment then
            // steps past.
            i = commentEnd < 0 ? script.size() : commentEnd + 1;
        } else if (script.mid(i, delimiter.size()) == delimiter) {
            take(i);
            start = i + delimiter.size();
            i = start - 1;
        }
    }
    // Text after the last delimiter is kept as a statement unless it is blank.
    take(script.size());
    return statements;
}

QString clientTlsLibrary()
{
    // Initialises the library so that the info query answers without any connection.
    mysql_server_init(0, nullptr, nullptr);
    const char* name = nullptr;
    if (mariadb_get_infov(nullptr, MARIADB_TLS_LIBRARY, &name) != 0 || name == nullptr)
        return QStringLiteral("(unknown: Connector/C names no TLS library)");
    return QString::fromUtf8(name);
}
