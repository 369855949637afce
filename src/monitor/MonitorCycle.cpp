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
    : qparametro(erp, QStringLiteral("qparametro"), QString::fromUtf8(Statements::workingDateQuery)),
      qaux1(erp, QStringLiteral("qaux1"), QString::fromUtf8(Statements::tableListQuery).simplified())
{
    qparametro.defineField(QStringLiteral("databaseatendimento"), Query::FieldKind::DateTime);
    qaux1.defineField(QStringLiteral("mesa"), Query::FieldKind::Integer32);
    qaux1.defineField(QStringLiteral("status"), Query::FieldKind::Text);
    qaux1.defineField(QStringLiteral("qtdea"), Query::FieldKind::Integer64);
    qaux1.defineField(QStringLiteral("qtdex"), Query::FieldKind::Integer64);
    qaux1.setBeforeOpen([this] { qaux1BeforeOpen(); });
}

std::optional<QString> MonitorCycle::applyAndTest(const Settings& settings, const TlsKeys& tls)
{
    if (settings.host.isEmpty())
        return std::nullopt;
    apply(settings, tls);
    return testConnection();
}

void MonitorCycle::apply(const Settings& settings, const TlsKeys& tls)
{
    if (settings.host.isEmpty())
        return;
    erp.disconnect();
    erp.setHostName(settings.host);
    erp.setPort(toWholeNumber(settings.port, Connection::defaultPort));
    erp.setUser(settings.login);
    erp.setPassword(settings.password);
    erp.setDatabase(settings.database);
    const std::variant<TlsSettings, QString> link = tlsSettingsOf(tls, QStringLiteral("ERP.INI"));
    if (const auto* fault = std::get_if<QString>(&link)) {
        erp.setSettingsFault(*fault);
    } else {
        erp.setSettingsFault({});
        erp.setTls(std::get<TlsSettings>(link));
    }
}

std::optional<QString> MonitorCycle::testConnection()
{
    std::optional<QString> failure;
    try {
        erp.connect();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // Whatever happened, the test leaves the connection closed; the first tick connects again.
    erp.disconnect();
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
        qaux1.close();
        qaux1.open();
        result.tables = qaux1.rowCount();
        if (result.tables == 0) {
            result.outcome = TickResult::Outcome::NoTables;
            return result;
        }
        statements = writeBacks();
    }
    result.statements = static_cast<int>(statements.size());
    result.changed = erp.execute(statements);
    result.outcome = TickResult::Outcome::Checked;
    return result;
}

void MonitorCycle::readWorkingDate()
{
    const bool linkWasUp = erp.isConnected();
    qparametro.close();
    try {
        qparametro.open();
    } catch (const SqlError& error) {
        // The failed statement closed the dead link; this open connects anew, isolation statement first.
        if (!linkWasUp || !error.linkLost())
            throw;
        qparametro.open();
    }
}

QStringList MonitorCycle::writeBacks() const
{
    const int mesa = qaux1.fieldIndex(QStringLiteral("mesa"));
    const int status = qaux1.fieldIndex(QStringLiteral("status"));
    const int qtdea = qaux1.fieldIndex(QStringLiteral("qtdea"));
    const int qtdex = qaux1.fieldIndex(QStringLiteral("qtdex"));
    QStringList statements;
    for (int row = 0; row < qaux1.rowCount(); ++row) {
        // A row without a number names no table to write to; reading it as 0 would write table 0's row.
        if (qaux1.isNull(row, mesa))
            continue;
        const std::optional<QChar> decision =
            NewTableStatus(qaux1.text(row, status), qaux1.integer(row, qtdea), qaux1.integer(row, qtdex));
        if (decision)
            statements.append(Statements::writeBack(*decision, qaux1.integer(row, mesa)));
    }
    return statements;
}

void MonitorCycle::qaux1BeforeOpen()
{
    const int field = qparametro.fieldIndex(QStringLiteral("databaseatendimento"));
    const QDate date = qparametro.rowCount() > 0 && field >= 0 ? qparametro.date(0, field) : QDate();
    if (!date.isValid())
        throw std::runtime_error("Data de atendimento não encontrada na tabela parametros");
    qaux1.setParameter(QStringLiteral("data"), Statements::dateTimeLiteral(date));
}
