#include "Query.h"

#include "Connection.h"
#include "SqlText.h"

#include <mysql.h>

#include <charconv>
#include <optional>
#include <stdexcept>

namespace {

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

const char* actualName(const MYSQL_FIELD& field)
{
    const std::optional<Query::FieldKind> kind = kindOf(field);
    return kind ? kindName(*kind) : "Unknown";
}

} // namespace

// The whole result, read at open: the rows stay in the library's memory and are reached by index.
struct Query::Result
{
    Connection::Result result;
    std::vector<MYSQL_ROW> rows;
    std::vector<unsigned long> lengths; // rows.size() x fieldCount
    std::vector<int> fieldIndexes;      // per defined field
    unsigned int fieldCount = 0;
};

Query::Query(Connection& connection, QString name, QString sql)
    : m_connection(connection), m_name(std::move(name)), m_sql(std::move(sql))
{
    m_connection.attach(this);
}

Query::~Query()
{
    close();
    m_connection.detach(this);
}

void Query::defineField(const QString& column, FieldKind kind)
{
    m_fields.push_back({column, kind});
}

void Query::setParameter(const QString& name, const QString& literal)
{
    // Setting the value a parameter already has leaves the map unshared with the copy the bound text remembers.
    const auto it = m_parameters.constFind(name);
    if (it == m_parameters.cend() || *it != literal)
        m_parameters.insert(name, literal);
}

void Query::open()
{
    if (isOpen())
        return;
    if (m_beforeOpen)
        m_beforeOpen();
    if (m_boundParameters != m_parameters) {
        m_boundSql = SqlText::bindParameters(m_sql, m_parameters).toUtf8();
        m_boundParameters = m_parameters;
    }
    auto result = std::make_unique<Result>();
    result->result = m_connection.select(m_name, QUtf8StringView(m_boundSql));
    result->fieldCount = mysql_num_fields(result->result.get());
    const auto rowCount = static_cast<size_t>(mysql_num_rows(result->result.get()));
    result->rows.reserve(rowCount);
    result->lengths.reserve(rowCount * result->fieldCount);
    while (MYSQL_ROW row = mysql_fetch_row(result->result.get())) {
        const unsigned long* lengths = mysql_fetch_lengths(result->result.get());
        result->rows.push_back(row);
        result->lengths.insert(result->lengths.end(), lengths, lengths + result->fieldCount);
    }
    m_result = std::move(result);
    try {
        checkFields();
    } catch (...) {
        m_result.reset();
        throw;
    }
    if (m_stateObserver)
        m_stateObserver();
}

void Query::checkFields()
{
    const MYSQL_FIELD* fields = mysql_fetch_fields(m_result->result.get());
    m_result->fieldIndexes.clear();
    for (const FieldDefinition& definition : m_fields) {
        int found = -1;
        for (unsigned int i = 0; i < m_result->fieldCount; ++i) {
            const QUtf8StringView name(fields[i].name, static_cast<qsizetype>(fields[i].name_length));
            if (QAnyStringView::compare(definition.column, name, Qt::CaseInsensitive) == 0) {
                found = static_cast<int>(i);
                break;
            }
        }
        const auto where = [this] { return m_name.toStdString() + ": "; };
        if (found < 0)
            throw std::runtime_error(where() + "Field '" + definition.column.toStdString() + "' not found");
        const MYSQL_FIELD& field = fields[found];
        if (kindOf(field) != definition.kind)
            throw std::runtime_error(where() + "Type mismatch for field '" + definition.column.toStdString() +
                                     "', expecting: " + kindName(definition.kind) + " actual: " + actualName(field));
        m_result->fieldIndexes.push_back(found);
    }
}

void Query::close()
{
    if (!m_result)
        return;
    m_result.reset();
    if (m_stateObserver)
        m_stateObserver();
}

int Query::fieldIndex(const QString& column) const
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].column.compare(column, Qt::CaseInsensitive) == 0)
            return m_result ? m_result->fieldIndexes[i] : -1;
    }
    return -1;
}

int Query::rowCount() const
{
    return m_result ? static_cast<int>(m_result->rows.size()) : 0;
}

bool Query::isNull(int row, int field) const
{
    return m_result->rows[static_cast<size_t>(row)][field] == nullptr;
}

std::string_view Query::raw(int row, int field) const
{
    const char* value = m_result->rows[static_cast<size_t>(row)][field];
    if (value == nullptr)
        return {};
    return {value, m_result->lengths[static_cast<size_t>(row) * m_result->fieldCount + static_cast<size_t>(field)]};
}

QString Query::text(int row, int field) const
{
    const std::string_view value = raw(row, field);
    return m_connection.decode(value.data(), static_cast<unsigned long>(value.size()));
}

qint64 Query::integer(int row, int field) const
{
    const std::string_view value = raw(row, field);
    qint64 number = 0;
    std::from_chars(value.data(), value.data() + value.size(), number);
    return number;
}

QDate Query::date(int row, int field) const
{
    const std::string_view value = raw(row, field);
    // "YYYY-MM-DD" or "YYYY-MM-DD hh:mm:ss[.ffffff]"; a TIME column ("hh:mm:ss") carries no date.
    if (value.size() < 10 || value[4] != '-' || value[7] != '-')
        return {};
    // Read by hand: QDate::fromString parses its format at every call, and the working date is read every tick.
    // What is not all digits reads as 0, which no valid date has.
    const auto number = [&value](std::size_t offset, std::size_t length) {
        unsigned int result = 0;
        const char* const begin = value.data() + offset;
        const auto [end, error] = std::from_chars(begin, begin + length, result);
        return error == std::errc() && end == begin + length ? static_cast<int>(result) : 0;
    };
    return QDate(number(0, 4), number(5, 2), number(8, 2));
}
