/*
 * Runs a named read query on a Connection and keeps its whole result in memory until it is closed.
 * open() binds the parameters into the SQL text, has the connection select it, and copies each
 * row's pointer and its value lengths. It then checks that every defined field names a result
 * column of the defined kind. The position found for each field is what callers get from
 * fieldIndex() and pass to the row accessors. The state observer runs after each open and close
 * that changes the state.
 */
#include "Query.h"

#include "Connection.h"
#include "NamedParameters.h"

#include <mysql.h>

#include <charconv>
#include <optional>
#include <stdexcept>

namespace {

// The kind's name as the type-mismatch error shows it; "?" covers a value outside the enum.
const char* kindName(Query::FieldKind kind)
{
    switch (kind) {
    case Query::FieldKind::Integer32:
        return "Integer";
    case Query::FieldKind::Integer64:
        return "LargeInt";
    case Query::FieldKind::Text:
        return "String";
    case Query::FieldKind::DateTime:
        return "DateTime";
    }
    return "?";
}

// The kind a result column reads as, or nothing for kinds the program never reads (decimals, binaries...).
std::optional<Query::FieldKind> kindOf(const MYSQL_FIELD& field)
{
    switch (field.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
        return Query::FieldKind::Integer32;
    case MYSQL_TYPE_LONGLONG:
        return Query::FieldKind::Integer64;
    // A TIME column counts as DateTime although it holds no date, so date() reads it as invalid.
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
    case MYSQL_TYPE_TIME:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return Query::FieldKind::DateTime;
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
        // Character set 63 is binary: a BINARY or BLOB column holds bytes, not text.
        if (field.charsetnr != 63)
            return Query::FieldKind::Text;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

bool sameColumn(const QString& defined, QUtf8StringView name)
{
    // Compares the UTF-16 definition with the library's UTF-8 column name without converting
    // either.
    return QAnyStringView::compare(defined, name, Qt::CaseInsensitive) == 0;
}

const char* actualName(const MYSQL_FIELD& field)
{
    const std::optional<Query::FieldKind> kind = kindOf(field);
    return kind ? kindName(*kind) : "Unknown";
}

} // namespace

Query::Query(Connection& connection, QString name, QString sql)
    : m_connection(connection), m_name(std::move(name)), m_sql(std::move(sql))
{
    m_connection.attach(this);
}

Query::~Query()
{
    // Closing before detaching frees the result and runs the observer while the query is still
    // attached.
    close();
    m_connection.detach(this);
}

void Query::defineField(const QString& column, FieldKind kind)
{
    m_fields.push_back({column, kind});
}

void Query::setParameter(const QString& name, const QString& literal)
{
    // A later value for the same name replaces the earlier one.
    m_parameters.insert(name, literal);
}

void Query::open()
{
    if (isOpen())
        return;
    // Runs before binding, so the handler can still set parameters.
    if (m_beforeOpen)
        m_beforeOpen();
    // A parameter with no value throws here, before anything is sent; m_result stays empty, so the
    // query stays closed.
    m_result = m_connection.select(m_name, bindParameters(m_sql, m_parameters));
    m_fieldCount = mysql_num_fields(m_result.get());
    const auto rowCount = static_cast<std::size_t>(mysql_num_rows(m_result.get()));
    m_rows.reserve(rowCount);
    m_lengths.reserve(rowCount * m_fieldCount);
    while (MYSQL_ROW row = mysql_fetch_row(m_result.get())) {
        const unsigned long* lengths = mysql_fetch_lengths(m_result.get());
        m_rows.push_back(row);
        // Copied because the library's lengths describe only the current row: 100 rows of 3 fields
        // fill 300 entries.
        m_lengths.insert(m_lengths.end(), lengths, lengths + m_fieldCount);
    }
    try {
        // On a failed check the result is freed, so the query stays closed and the observer does
        // not run.
        checkFields();
    } catch (...) {
        release();
        throw;
    }
    if (m_stateObserver)
        m_stateObserver();
}

void Query::checkFields()
{
    const MYSQL_FIELD* fields = mysql_fetch_fields(m_result.get());
    m_fieldIndexes.clear();
    for (const FieldDefinition& definition : m_fields) {
        int found = -1;
        // The first column with a matching name wins.
        for (unsigned int i = 0; i < m_fieldCount; ++i) {
            const QUtf8StringView name(fields[i].name, static_cast<qsizetype>(fields[i].name_length));
            if (sameColumn(definition.column, name)) {
                found = static_cast<int>(i);
                break;
            }
        }
        const auto where = [this] { return m_name.toStdString() + ": "; };
        if (found < 0)
            throw std::runtime_error(where() + "Field '" + definition.column.toStdString() + "' not found");
        const MYSQL_FIELD& field = fields[found];
        // A column of a kind the program never reads has no kind, so it never matches and reports
        // "Unknown".
        if (kindOf(field) != definition.kind)
            throw std::runtime_error(where() + "Type mismatch for field '" + definition.column.toStdString() +
                                     "', expecting: " + kindName(definition.kind) + " actual: " + actualName(field));
        // Parallel to m_fields: entry i is the result position of the i-th defined field.
        m_fieldIndexes.push_back(found);
    }
}

void Query::close()
{
    if (!m_result)
        return;
    release();
    if (m_stateObserver)
        m_stateObserver();
}

int Query::fieldIndex(const QString& column) const
{
    // Positions exist only while open, so a defined field reads -1 when the query is closed.
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].column.compare(column, Qt::CaseInsensitive) == 0)
            return m_result ? m_fieldIndexes[i] : -1;
    }
    return -1;
}

void Query::release()
{
    // The rows point into the result, so they go with it.
    m_rows = {};
    m_lengths = {};
    m_fieldIndexes.clear();
    m_result.reset();
}

std::string_view Query::raw(int row, int field) const
{
    const char* value = m_rows[static_cast<std::size_t>(row)][field];
    if (value == nullptr)
        return {};
    // Lengths are stored row after row: row 2, field 1 of a 3-field result is entry 7.
    return {value, m_lengths[static_cast<std::size_t>(row) * m_fieldCount + static_cast<std::size_t>(field)]};
}

QString Query::text(int row, int field) const
{
    const std::string_view value = raw(row, field);
    // Passing the length keeps any zero bytes inside the value.
    return m_connection.decode(value.data(), static_cast<unsigned long>(value.size()));
}

qint64 Query::integer(int row, int field) const
{
    const std::string_view value = raw(row, field);
    qint64 number = 0; // left as it is when the text does not start with a number in range
    // The leading digits are read and the rest ignored: "12.5" gives 12, and "abc" or the empty
    // NULL view gives 0.
    std::from_chars(value.data(), value.data() + value.size(), number);
    return number;
}

QDate Query::date(int row, int field) const
{
    // "YYYY-MM-DD" or "YYYY-MM-DD hh:mm:ss[.ffffff]"; a TIME column ("hh:mm:ss") carries no date, and neither does
    // a zero date.
    return QDate::fromString(text(row, field).left(10), Qt::ISODate);
}
