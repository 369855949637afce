#pragma once

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class Connection;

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

    const QString& name() const { return m_name; }

    // A field the rest of the program reads: opening fails with an error naming the query and the field when
    // no result column has that name or the column is of another kind.
    void defineField(const QString& column, FieldKind kind);

    // The value of a parameter, already an SQL literal (see SqlText).
    void setParameter(const QString& name, const QString& literal);

    // Runs just before every open; what it throws ends the open.
    void setBeforeOpen(std::function<void()> handler) { m_beforeOpen = std::move(handler); }

    // Runs after the query opened or closed, for views that show it.
    void setStateObserver(std::function<void()> observer) { m_stateObserver = std::move(observer); }

    // Opening an open query or closing a closed one does nothing.
    void open();
    void close();
    bool isOpen() const { return m_result != nullptr; }

    // The defined field's index in the result, for the row accessors; -1 for a field not in the result.
    int fieldIndex(const QString& column) const;

    int rowCount() const;
    bool isNull(int row, int field) const;
    // The value as the server sent it: the empty view for NULL.
    std::string_view raw(int row, int field) const;
    // NULL reads as the empty text.
    QString text(int row, int field) const;
    // NULL and text that is not a whole number read as 0.
    qint64 integer(int row, int field) const;
    // An invalid date for NULL, a zero date or a time without a date.
    QDate date(int row, int field) const;

private:
    struct Result;
    struct FieldDefinition
    {
        QString column;
        FieldKind kind;
    };

    void checkFields();

    Connection& m_connection;
    QString m_name;
    QString m_sql;
    QHash<QString, QString> m_parameters;
    // The text as last sent, in UTF-8, and the values it was bound with: most opens send the same text again.
    QByteArray m_boundSql;
    std::optional<QHash<QString, QString>> m_boundParameters;
    std::vector<FieldDefinition> m_fields;
    std::function<void()> m_beforeOpen;
    std::function<void()> m_stateObserver;
    std::unique_ptr<Result> m_result;
};
