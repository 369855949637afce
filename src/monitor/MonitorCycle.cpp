#include "MonitorCycle.h"

#include "Statements.h"
#include "TableStatus.h"
#include "TickView.h"
#include "TlsSettings.h"
#include "db/SqlError.h"
#include "settings/Settings.h"
#include "settings/WholeNumber.h"

#include <QScopeGuard>

#include <stdexcept>

namespace {

// Keeps the view's refresh suspended for its lifetime, whichever way the tick ends.
class RefreshSuspended
{
public:
    explicit RefreshSuspended(TickView& view) : m_view(view) { m_view.suspendRefresh(); }
    ~RefreshSuspended() { m_view.resumeRefresh(); }
    RefreshSuspended(const RefreshSuspended&) = delete;
    RefreshSuspended& operator=(const RefreshSuspended&) = delete;

private:
    TickView& m_view;
};

} // namespace

MonitorCycle::MonitorCycle()
    : m_workingDate(m_connection, QStringLiteral("qparametro"), QString::fromUtf8(Statements::workingDateQuery)),
      // Sent on one line: every run of white space, line breaks included, becomes one blank.
      m_tableList(m_connection, QStringLiteral("qaux1"), QString::fromUtf8(Statements::tableListQuery).simplified())
{
    m_workingDate.defineField(QStringLiteral("databaseatendimento"), Query::FieldKind::DateTime);
    m_tableList.defineField(QStringLiteral("mesa"), Query::FieldKind::Integer32);
    m_tableList.defineField(QStringLiteral("status"), Query::FieldKind::Text);
    m_tableList.defineField(QStringLiteral("qtdea"), Query::FieldKind::Integer64);
    m_tableList.defineField(QStringLiteral("qtdex"), Query::FieldKind::Integer64);
    m_tableList.setBeforeOpen([this] { bindWorkingDate(); });
}

std::optional<QString> MonitorCycle::applyAndTest(const Settings& settings, const TlsKeys& tls)
{
    apply(settings, tls);
    if (settings.host.isEmpty())
        return std::nullopt;
    return testConnection();
}

void MonitorCycle::apply(const Settings& settings, const TlsKeys& tls)
{
    const Settings fields = connectionFields(settings);
    m_connection.disconnect();
    m_connection.setHostName(fields.host);
    m_connection.setPort(toWholeNumber(fields.port, Connection::defaultPort));
    m_connection.setUser(fields.login);
    m_connection.setPassword(fields.password);
    m_connection.setDatabase(fields.database);
    const std::variant<TlsSettings, QString> link = tlsSettingsOf(tls, QStringLiteral("ERP.INI"));
    if (const auto* fault = std::get_if<QString>(&link)) {
        m_connection.setSettingsFault(*fault);
    } else {
        m_connection.setSettingsFault({});
        m_connection.setTls(std::get<TlsSettings>(link));
    }
}

QString MonitorCycle::connectionDescription() const
{
    // A host text that is no host name may carry a user and a password; the log and the status line never show it.
    const QString host = Connection::isHostName(m_connection.hostName())
                             ? m_connection.hostName()
                             : QStringLiteral("(a HOST that is no host name)");
    return QStringLiteral("database %1 on %2:%3 as %4")
        .arg(m_connection.database(), host)
        .arg(m_connection.port())
        .arg(m_connection.user());
}

std::optional<QString> MonitorCycle::testConnection()
{
    std::optional<QString> failure;
    try {
        m_connection.connect();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // Whatever happened, the test leaves the connection closed; the first tick connects again.
    m_connection.disconnect();
    return failure;
}

TickResult MonitorCycle::tick(TickView& view)
{
    if (m_ticking)
        return {};
    m_ticking = true;
    const auto done = qScopeGuard([this] { m_ticking = false; });

    TickResult result;
    QStringList statements;
    {
        // The view shows the table list once, after the walk, not at every close, open and row.
        const RefreshSuspended suspended(view);
        readWorkingDate();
        m_tableList.close();
        m_tableList.open();
        result.tables = m_tableList.rowCount();
        statements = writeBacks();
    }
    if (result.tables == 0) {
        result.outcome = TickResult::Outcome::NoTables;
    } else {
        result.statements = static_cast<int>(statements.size());
        result.changed = m_connection.execute(statements);
        result.outcome = TickResult::Outcome::Checked;
    }
    view.ticked(result);
    return result;
}

void MonitorCycle::readWorkingDate()
{
    const bool linkWasUp = m_connection.isConnected();
    m_workingDate.close();
    try {
        m_workingDate.open();
    } catch (const SqlError& error) {
        // The failed statement closed the dead link; this open connects anew, isolation statement first.
        if (!linkWasUp || !error.linkLost())
            throw;
        m_workingDate.open();
    }
}

QStringList MonitorCycle::writeBacks() const
{
    const int mesa = m_tableList.fieldIndex(QStringLiteral("mesa"));
    const int status = m_tableList.fieldIndex(QStringLiteral("status"));
    const int qtdea = m_tableList.fieldIndex(QStringLiteral("qtdea"));
    const int qtdex = m_tableList.fieldIndex(QStringLiteral("qtdex"));
    QStringList statements;
    for (int row = 0; row < m_tableList.rowCount(); ++row) {
        // A row without a number names no table to write to; reading it as 0 would write table 0's row.
        if (m_tableList.isNull(row, mesa))
            continue;
        const std::optional<QChar> decision = decideTableStatus(
            m_tableList.text(row, status), m_tableList.integer(row, qtdea), m_tableList.integer(row, qtdex));
        if (decision)
            statements.append(Statements::writeBack(*decision, m_tableList.integer(row, mesa)));
    }
    return statements;
}

void MonitorCycle::bindWorkingDate()
{
    const int field = m_workingDate.fieldIndex(QStringLiteral("databaseatendimento"));
    const QDate date = m_workingDate.rowCount() > 0 && field >= 0 ? m_workingDate.date(0, field) : QDate();
    if (!date.isValid())
        throw std::runtime_error("Data de atendimento não encontrada na tabela parametros");
    m_tableList.setParameter(QStringLiteral("data"), Statements::dateTimeLiteral(date));
}
