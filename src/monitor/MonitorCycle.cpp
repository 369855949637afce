#include "MonitorCycle.h"

#include "Statements.h"
#include "TableStatus.h"
#include "db/Connection.h"
#include "db/NamedParameters.h"
#include "db/SqlError.h"

#include <QScopeGuard>
#include <QScopedValueRollback>

#include <stdexcept>
#include <utility>

namespace {

const QList<Column> workingDateColumns{{QStringLiteral("databaseatendimento"), ColumnKind::DateTime}};
const QList<Column> tableListColumns{{QStringLiteral("mesa"), ColumnKind::Integer32},
                                     {QStringLiteral("status"), ColumnKind::Text},
                                     {QStringLiteral("qtdea"), ColumnKind::Integer64},
                                     {QStringLiteral("qtdex"), ColumnKind::Integer64}};

TableRow tableRow(const ResultRow& values)
{
    TableRow row;
    if (!values.isNull(0))
        row.mesa = values.integer(0);
    row.status = values.text(1);
    row.countA = values.integer(2);
    row.countX = values.integer(3);
    return row;
}

QStringList writeBacks(const QList<TableRow>& rows)
{
    QStringList statements;
    for (const TableRow& row : rows) {
        // A row without a number names no table to write to; reading it as 0 would write table 0's row.
        if (!row.mesa)
            continue;
        if (const std::optional<QChar> decision = decideTableStatus(row.status, row.countA, row.countX))
            statements.append(Statements::writeBack(*decision, *row.mesa));
    }
    return statements;
}

} // namespace

MonitorCycle::MonitorCycle() : m_connection(std::make_unique<Connection>()) {}

MonitorCycle::~MonitorCycle() = default;

void MonitorCycle::apply(const LinkSettings& settings)
{
    m_connection->setSettings(settings);
}

void MonitorCycle::test()
{
    // Whatever happens, the test leaves the link closed.
    const auto closing = qScopeGuard([this] { m_connection->disconnect(); });
    m_connection->connect();
}

TableListPlan MonitorCycle::explainTableList()
{
    const QList<Column> planColumns{{QStringLiteral("table"), ColumnKind::Any},
                                    {QStringLiteral("key"), ColumnKind::Any},
                                    {QStringLiteral("rows"), ColumnKind::Any}};
    const QList<Column> indexColumns{{QStringLiteral("Key_name"), ColumnKind::Any},
                                     {QStringLiteral("Seq_in_index"), ColumnKind::Any},
                                     {QStringLiteral("Column_name"), ColumnKind::Any}};
    const auto answer = [this](const QString& name, const QString& sql, const QList<Column>& columns) {
        ServerAnswer read;
        for (const Column& column : columns)
            read.columns.append(column.name);
        m_connection->select(name, sql, columns, [&read, &columns](const ResultRow& row) {
            QStringList values;
            for (int column = 0; column < columns.size(); ++column)
                values.append(row.text(column));
            read.rows.append(values);
        });
        return read;
    };
    const ServerAnswer plan = answer(QStringLiteral("the table list's plan"),
                                     QStringLiteral("EXPLAIN ") + tableListFor(readWorkingDate()), planColumns);
    const ServerAnswer indexes = answer(QStringLiteral("the indexes of items_atendimento"),
                                        QStringLiteral("SHOW INDEX FROM items_atendimento"), indexColumns);
    return readTableListPlan(plan, indexes);
}

TickResult MonitorCycle::tick(TickView& view)
{
    if (m_ticking)
        return {};
    const QScopedValueRollback ticking(m_ticking, true);

    TickResult result;
    try {
        result.workingDate = readWorkingDate();
        m_connection->select(QStringLiteral("qaux1"), tableListFor(result.workingDate), tableListColumns,
                             [&result](const ResultRow& values) { result.rows.append(tableRow(values)); });
    } catch (...) {
        view.showTables({});
        throw;
    }
    // The walk first, then the tables shown once, then the statements: the grid shows the letters as read.
    const QStringList statements = writeBacks(result.rows);
    view.showTables(result.rows);
    if (result.rows.isEmpty()) {
        result.outcome = TickResult::Outcome::NoTables;
        return result;
    }
    try {
        result.changed = m_connection->execute(statements);
    } catch (const SqlError& error) {
        if (error.linkLost())
            view.showTables({});
        throw;
    }
    result.statements = int(statements.size());
    result.outcome = TickResult::Outcome::Checked;
    return result;
}

QString MonitorCycle::tableListFor(const QDate& workingDate)
{
    // Sent on one line: every run of white space, line breaks included, becomes one blank.
    return bindParameters(QString::fromUtf8(Statements::tableListQuery).simplified(),
                          {{QStringLiteral("data"), Statements::dateTimeLiteral(workingDate)}});
}

QDate MonitorCycle::readWorkingDate()
{
    const QString sql = QString::fromUtf8(Statements::workingDateQuery);
    // The first row's date: "YYYY-MM-DD", or with a time after it; a TIME column carries no date, and neither does
    // a zero date.
    QDate date;
    bool first = true;
    const auto read = [&](const ResultRow& row) {
        if (std::exchange(first, false))
            date = QDate::fromString(row.text(0).left(10), Qt::ISODate);
    };
    const bool linkWasUp = m_connection->isConnected();
    try {
        m_connection->select(QStringLiteral("qparametro"), sql, workingDateColumns, read);
    } catch (const SqlError& error) {
        // The failed statement closed the dead link; this one connects anew, isolation statement first.
        if (!linkWasUp || !error.linkLost())
            throw;
        m_connection->select(QStringLiteral("qparametro"), sql, workingDateColumns, read);
    }
    // A monitor must not decide on a date it does not have: every table would count as empty.
    if (!date.isValid())
        throw std::runtime_error("Data de atendimento não encontrada na tabela parametros");
    return date;
}

LinkDescription MonitorCycle::describe() const
{
    const LinkSettings& settings = m_connection->settings();
    // A host text that is no host name may carry a user and a password; the log and the status line never show it.
    const QString host =
        Connection::isHostName(settings.host) ? settings.host : QStringLiteral("(a HOST that is no host name)");
    const LinkSecurity& security = m_connection->security();
    return {
        QStringLiteral("database %1 on %2:%3 as %4").arg(settings.database, host).arg(settings.port).arg(settings.user),
        linkSecurityText(security, settings.tls), !security.fallbackReason.isEmpty()};
}

void MonitorCycle::disconnect()
{
    m_connection->disconnect();
}
