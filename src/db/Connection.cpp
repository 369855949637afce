#include "Connection.h"

#include "LoginGuard.h"
#include "SqlError.h"

#include <errmsg.h>
#include <mysql.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

// The library's last failure on the handle.
SqlError errorOf(MYSQL* handle, SqlError::Stage stage)
{
    return SqlError(SqlError::Origin::Link, QString::fromUtf8(mysql_error(handle)), mysql_errno(handle), stage);
}

void setTimeout(MYSQL* handle, mysql_option option, int seconds)
{
    const auto value = static_cast<unsigned int>(std::max(seconds, 1));
    mysql_options(handle, option, &value);
}

struct ResultDeleter
{
    void operator()(MYSQL_RES* result) const { mysql_free_result(result); }
};
using Result = std::unique_ptr<MYSQL_RES, ResultDeleter>;

const char* kindName(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::Integer32:
        return "Integer";
    case ColumnKind::Integer64:
        return "LargeInt";
    case ColumnKind::Text:
        return "String";
    case ColumnKind::DateTime:
        return "DateTime";
    case ColumnKind::Any:
        return "Any";
    }
    return "?";
}

// The kind a result column reads as, or nothing for kinds the program never reads (decimals, binaries...).
std::optional<ColumnKind> kindOf(const MYSQL_FIELD& field)
{
    switch (field.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
        return ColumnKind::Integer32;
    case MYSQL_TYPE_LONGLONG:
        return ColumnKind::Integer64;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
    case MYSQL_TYPE_TIME:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return ColumnKind::DateTime;
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
        // Character set 63 is binary: a BINARY or BLOB column holds bytes, not text.
        if (field.charsetnr != 63)
            return ColumnKind::Text;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// Where each column asked for is in the result; a column missing or of another kind throws, naming the query.
QList<unsigned int> columnsOf(MYSQL_RES* result, const QString& query, const QList<Column>& columns)
{
    const unsigned int count = mysql_num_fields(result);
    const MYSQL_FIELD* fields = mysql_fetch_fields(result);
    QList<unsigned int> found;
    for (const Column& column : columns) {
        unsigned int index = 0;
        while (index < count &&
               QAnyStringView::compare(column.name, QUtf8StringView(fields[index].name, fields[index].name_length),
                                       Qt::CaseInsensitive) != 0)
            ++index;
        if (index == count)
            throw SqlError(SqlError::Origin::Answer,
                           QStringLiteral("%1: Field '%2' not found").arg(query, column.name));
        const std::optional<ColumnKind> kind = kindOf(fields[index]);
        if (column.kind != ColumnKind::Any && kind != column.kind)
            throw SqlError(SqlError::Origin::Answer,
                           QStringLiteral("%1: Type mismatch for field '%2', expecting: %3 actual: %4")
                               .arg(query, column.name, QLatin1String(kindName(column.kind)),
                                    QLatin1String(kind ? kindName(*kind) : "Unknown")));
        found.append(index);
    }
    return found;
}

} // namespace

void Connection::Closer::operator()(st_mysql* handle) const
{
    mysql_close(handle);
}

Connection::~Connection()
{
    disconnect();
}

void Connection::connect()
{
    if (!m_handle)
        open();
}

void Connection::open()
{
    // Not echoed: what it holds besides a host may be a password.
    if (!isHostName(m_settings.host))
        throw SqlError(SqlError::Origin::Link,
                       QStringLiteral("The host is not a host name or an address (it reads as a URL or a connection "
                                      "string): write the server's name or address alone"));

    LinkSecurity security;
    const TlsSettings& tlsSettings = m_settings.tls;
    const bool tls = tlsSettings.mode != TlsMode::Disabled;
    Handle handle = newHandle(tls);
    if (const unsigned int code = logIn(handle.get(), tls)) {
        if (code != CR_SSL_CONNECTION_ERROR)
            throw errorOf(handle.get(), SqlError::Stage::Connecting);
        const QString message = QString::fromUtf8(mysql_error(handle.get()));
        // The link worked in plain text before it asked for TLS: a server whose TLS this client refuses (an old
        // protocol, a weak key) keeps being monitored, as the stricter modes' failures are not.
        if (tlsSettings.mode != TlsMode::Preferred)
            throw SqlError(SqlError::Origin::Link, tlsFailureText(tlsSettings, m_settings.host, message), code);
        security.fallbackReason = message;
        handle = newHandle(false);
        if (logIn(handle.get(), false) != 0)
            throw errorOf(handle.get(), SqlError::Stage::Connecting);
    }

    if (const char* cipher = mysql_get_ssl_cipher(handle.get())) {
        const char* version = nullptr;
        mariadb_get_infov(handle.get(), MARIADB_CONNECTION_TLS_VERSION, &version);
        security.tlsVersion = QString::fromUtf8(version != nullptr ? version : "TLS");
        security.cipher = QString::fromUtf8(cipher);
        security.caVerified = verifiesServer(tlsSettings.mode);
        security.hostVerified = tlsSettings.mode == TlsMode::VerifyIdentity;
    } else if (needsTls(tlsSettings.mode)) {
        // The login guard refuses a server without TLS before the login in these modes; should a link come up
        // plain all the same, no statement goes on it.
        throw SqlError(SqlError::Origin::Link, tlsMissingText(tlsSettings.mode), CR_SSL_CONNECTION_ERROR);
    }

    if (mysql_real_query(handle.get(), isolationStatement, std::strlen(isolationStatement)) != 0)
        throw errorOf(handle.get(), SqlError::Stage::Connecting);

    const char* charset = mysql_character_set_name(handle.get());
    m_utf8 = charset != nullptr && std::string_view(charset).starts_with("utf8");
    m_security = security;
    m_handle = std::move(handle);
}

bool Connection::isHostName(const QString& host)
{
    // The client library reads a host text with some of these as a connection string, a host list or a plugin,
    // and none belongs in a host name or an address; a text such as "mysql://mevo:secret@db" carries a password
    // besides.
    for (const QChar c : host) {
        if (c.isSpace() || c == u';' || c == u'=' || c == u',' || c == u'@' || c == u'/' || c == u'\\')
            return false;
    }
    return true;
}

Connection::Handle Connection::newHandle(bool tls) const
{
    Handle handle(mysql_init(nullptr));
    if (!handle)
        throw SqlError(SqlError::Origin::Link, QStringLiteral("Out of memory"), CR_OUT_OF_MEMORY);
    unsigned int protocol = MYSQL_PROTOCOL_TCP;
    mysql_options(handle.get(), MYSQL_OPT_PROTOCOL, &protocol);
    // Without them a hung server, or a network that drops packets silently, blocks a call for good.
    const LinkTimeouts& timeouts = m_settings.timeouts;
    setTimeout(handle.get(), MYSQL_OPT_CONNECT_TIMEOUT, timeouts.connectSeconds);
    setTimeout(handle.get(), MYSQL_OPT_READ_TIMEOUT, timeouts.readSeconds);
    setTimeout(handle.get(), MYSQL_OPT_WRITE_TIMEOUT, timeouts.writeSeconds);

    // The library asks for TLS only when told to, and then checks the server's certificate against a CA when
    // it is given one, and the host name only when told to as well. Without a CA and a check it falls back to
    // plain text by itself when the server offers no TLS.
    const my_bool enforce = tls ? 1 : 0;
    mysql_options(handle.get(), MYSQL_OPT_SSL_ENFORCE, &enforce);
    const TlsSettings& tlsSettings = m_settings.tls;
    if (tls && verifiesServer(tlsSettings.mode) && !tlsSettings.caFile.isEmpty())
        mysql_options(handle.get(), MYSQL_OPT_SSL_CA, tlsSettings.caFile.toLocal8Bit().constData());
    if (tls && tlsSettings.mode == TlsMode::VerifyIdentity) {
        const my_bool verify = 1;
        mysql_options(handle.get(), MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
    }
    return handle;
}

unsigned int Connection::logIn(st_mysql* handle, bool tls) const
{
    const QByteArray host = m_settings.host.toUtf8();
    const QByteArray user = m_settings.user.toUtf8();
    const QByteArray password = m_settings.password.toUtf8();
    const QByteArray database = m_settings.database.toUtf8();
    const auto port = static_cast<unsigned int>(m_settings.port);
    const LoginGuard guard(handle, m_settings.tls.mode, tls);
    // Several statements in one query let a check's write-backs travel in a few round trips. Nothing a user typed
    // goes into a statement on this link, so no text can bring a statement of its own into a query. Both the TLS
    // attempt and the plain one after a failed handshake log in here, so every link the program opens has it.
    if (mysql_real_connect(handle, host.constData(), user.constData(), password.constData(),
                           database.isEmpty() ? nullptr : database.constData(), port, nullptr, CLIENT_MULTI_STATEMENTS))
        return 0;
    // A failure without a code still fails.
    const unsigned int code = mysql_errno(handle) != 0 ? mysql_errno(handle) : CR_UNKNOWN_ERROR;
    if (const QString refusal = guard.refusal(code); !refusal.isEmpty())
        throw SqlError(SqlError::Origin::Link, refusal, code == CR_PLUGIN_NOT_ALLOWED ? code : CR_SSL_CONNECTION_ERROR);
    return code;
}

void Connection::setSettings(const LinkSettings& settings)
{
    disconnect();
    m_settings = settings;
}

void Connection::disconnect()
{
    m_handle.reset();
}

int Connection::execute(const QStringList& statements)
{
    connect();
    // Encoded once the link is up: its character set decides the bytes.
    int changing = 0;
    QByteArray batch;
    for (const QString& statement : statements) {
        const QByteArray text = encode(statement) + ";\n";
        if (!batch.isEmpty() && batch.size() + text.size() > batchLimit) {
            changing += executeBatch(batch);
            batch.clear();
        }
        batch += text;
    }
    if (!batch.isEmpty())
        changing += executeBatch(batch);
    return changing;
}

int Connection::executeBatch(const QByteArray& batch)
{
    sendBytes(batch);
    int changing = 0;
    for (;;) {
        if (mysql_field_count(m_handle.get()) != 0) {
            // A statement that gives rows: they are read and let go, or the link would refuse the next statement.
            if (!Result(mysql_store_result(m_handle.get())))
                fail();
        } else {
            const my_ulonglong changed = mysql_affected_rows(m_handle.get());
            changing += changed != static_cast<my_ulonglong>(-1) && changed > 0;
        }
        // 0: the next statement's answer has come; -1: that was the last statement; above 0: the next one failed.
        const int next = mysql_next_result(m_handle.get());
        if (next < 0)
            return changing;
        if (next > 0)
            fail();
    }
}

void Connection::select(const QString& name, const QString& sql, const QList<Column>& columns,
                        const std::function<void(const ResultRow&)>& eachRow)
{
    send(sql);
    const Result result(mysql_store_result(m_handle.get()));
    if (!result) {
        if (mysql_errno(m_handle.get()) != 0)
            fail();
        throw SqlError(SqlError::Origin::Link, name + QStringLiteral(" returned no result set"));
    }
    const QList<unsigned int> found = columnsOf(result.get(), name, columns);
    while (MYSQL_ROW row = mysql_fetch_row(result.get()))
        eachRow(ResultRow(*this, row, mysql_fetch_lengths(result.get()), found));
}

QString ResultRow::text(int column) const
{
    return isNull(column) ? QString() : m_connection.decode(value(column), length(column));
}

qint64 ResultRow::integer(int column) const
{
    qint64 number = 0; // left as it is when the text does not start with a number in range
    if (const char* text = value(column))
        std::from_chars(text, text + length(column), number);
    return number;
}

QByteArray Connection::encode(const QString& sql) const
{
    return m_utf8 ? sql.toUtf8() : sql.toLatin1();
}

void Connection::send(const QString& sql)
{
    connect();
    sendBytes(encode(sql));
}

void Connection::sendBytes(const QByteArray& sql)
{
    if (mysql_real_query(m_handle.get(), sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
        fail();
}

void Connection::fail()
{
    const SqlError error = errorOf(m_handle.get(), SqlError::Stage::OnOpenLink);
    if (error.linkLost())
        disconnect();
    throw error;
}

QString Connection::decode(const char* text, unsigned long length) const
{
    const auto size = static_cast<qsizetype>(length);
    return m_utf8 ? QString::fromUtf8(text, size) : QString::fromLatin1(text, size);
}
