#include "MonitorCycle.h"

#include "Statements.h"
#include "TableStatus.h"
#include "TickView.h"
#include "TlsSettings.h"
#include "db/SqlError.h"
#include "db/SqlText.h"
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
      qaux1(erp, QStringLiteral("qaux1"), SqlText::foldWhitespace(QString::fromUtf8(Statements::tableListQuery))),
      PROCESSOR(erp)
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
        writeScript(result);
    }
    result.changed = PROCESSOR.execute();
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

void MonitorCycle::writeScript(TickResult& result)
{
    PROCESSOR.clear();
    const Query& tables = qaux1;
    const int mesa = tables.fieldIndex(QStringLiteral("mesa"));
    const int status = tables.fieldIndex(QStringLiteral("status"));
    const int qtdea = tables.fieldIndex(QStringLiteral("qtdea"));
    const int qtdex = tables.fieldIndex(QStringLiteral("qtdex"));
    QString decoded;
    for (int row = 0; row < tables.rowCount(); ++row) {
        // A row without a number names no table to write to; reading it as 0 would write table 0's row.
        if (tables.isNull(row, mesa))
            continue;
        // The stored letter is nearly always one ASCII byte, read as it stands; anything else is decoded.
        const std::string_view raw = tables.raw(row, status);
        QChar letter;
        QStringView current;
        if (raw.size() == 1 && static_cast<unsigned char>(raw.front()) < 0x80) {
            letter = QChar::fromLatin1(raw.front());
            current = QStringView(&letter, 1);
        } else {
            decoded = tables.text(row, status);
            current = decoded;
        }
        const QString decision = NewTableStatus(current, tables.integer(row, qtdea), tables.integer(row, qtdex));
        if (decision.isEmpty())
            continue;
        PROCESSOR.appendWith(
            [&](QByteArray& script) { Statements::writeBack(script, decision, tables.integer(row, mesa)); });
    }
    result.statements = static_cast<int>(PROCESSOR.lineCount());
}

void MonitorCycle::qaux1BeforeOpen()
{
    const int field = qparametro.fieldIndex(QStringLiteral("databaseatendimento"));
    const QDate date = qparametro.rowCount() > 0 && field >= 0 ? qparametro.date(0, field) : QDate();
    if (!date.isValid())
        throw std::runtime_error("Data de atendimento não encontrada na tabela parametros");
    qaux1.setParameter(QStringLiteral("data"), SqlText::dateTimeLiteral(date));
}
