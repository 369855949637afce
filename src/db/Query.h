#pragma once

#include "Connection.h"

#include <QDate>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

// A read query on a Connection: it holds its SQL text, binds named parameters (":name") on the client, opens
// (reading the whole result) and closes (freeing only the result). Opening connects on demand. Rows are read
// by index while the query is open. The text is sent as it is held, parameters aside.
class Query
{
public:
    enum class FieldKind
    {
        Integer32, // an integer of at most 32 bits
        Integer64, // a 64-bit integer, as COUNT gives
        Text,
        DateTime, // a date, time or date-time
    };

    // name identifies the query in error messages.
    Query(Connection& connection, QString name, QString sql);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // A field the rest of the program reads: opening fails with an error naming the query and the field when
    // no result column has that name or the column is of another kind.
    void defineField(const QString& column, FieldKind kind);

    // The value of a parameter, already an SQL literal (see NamedParameters.h).
    void setParameter(const QString& name, const QString& literal);

    // Runs just before every open; what it throws ends the open.
    void setBeforeOpen(std::function<void()> handler) { m_beforeOpen = std::move(handler); }

    // Runs after the query opened or closed, for a view that shows it; watching changes nothing of the query.
    void setStateObserver(std::function<void()> observer) const { m_stateObserver = std::move(observer); }

    // Opening an open query or closing a closed one does nothing.
    void open();
    void close();
    bool isOpen() const { return m_result != nullptr; }

    // The defined field's index in the result, for the row accessors; -1 for a field not in the result.
    int fieldIndex(const QString& column) const;

    int rowCount() const { return static_cast<int>(m_rows.size()); }
    bool isNull(int row, int field) const { return m_rows[static_cast<std::size_t>(row)][field] == nullptr; }
    // NULL reads as the empty text.
    QString text(int row, int field) const;
    // NULL and text that is not a whole number read as 0.
    qint64 integer(int row, int field) const;
    // An invalid date for NULL, a zero date or a time without a date.
    QDate date(int row, int field) const;

private:
    struct FieldDefinition
    {
        QString column;
        FieldKind kind;
    };

    void checkFields();
    void release();
    // The value as the server sent it: the empty view for NULL.
    std::string_view raw(int row, int field) const;

    Connection& m_connection;
    QString m_name;
    QString m_sql;
    QHash<QString, QString> m_parameters;
    std::vector<FieldDefinition> m_fields;
    std::function<void()> m_beforeOpen;
    mutable std::function<void()> m_stateObserver;

    // The whole result, read at open: the rows stay in the library's memory and are reached by index.
    Connection::Result m_result;
    std::vector<char**> m_rows;
    std::vector<unsigned long> m_lengths; // m_rows.size() x m_fieldCount
    std::vector<int> m_fieldIndexes;      // per defined field
    unsigned int m_fieldCount = 0;
};
