/*
 * Runs one monitoring tick on the window's query objects and the grid. runMonitorTick reopens
 * qparametro and then qaux1 while the grid's controls are disabled, walks qaux1's rows to build
 * the write-back script, and only after the controls are enabled again executes that script.
 * defineMonitorFields gives both queries their typed fields, and bindWorkingDate turns
 * qparametro's first row into qaux1's date parameter.
 */
#include "MonitorTick.h"

#include "Statements.h"
#include "TableListModel.h"
#include "TableStatus.h"
#include "db/Query.h"
#include "db/ScriptRunner.h"
#include "db/SqlText.h"

#include <stdexcept>

namespace {

// Disables the grid's controls for its lifetime, whichever way the tick ends.
class ControlsDisabled
{
public:
    // The destructor re-enables the controls even when an open throws or the tick returns early.
    explicit ControlsDisabled(TableListModel& grid) : m_grid(grid) { m_grid.disableControls(); }
    ~ControlsDisabled() { m_grid.enableControls(); }
    ControlsDisabled(const ControlsDisabled&) = delete;
    ControlsDisabled& operator=(const ControlsDisabled&) = delete;

private:
    TableListModel& m_grid;
};

} // namespace

void defineMonitorFields(Query& qparametro, Query& qaux1)
{
    qparametro.defineField(QStringLiteral("databaseatendimento"), Query::FieldKind::DateTime);
    qaux1.defineField(QStringLiteral("mesa"), Query::FieldKind::Integer32);
    qaux1.defineField(QStringLiteral("status"), Query::FieldKind::Text);
    qaux1.defineField(QStringLiteral("qtdea"), Query::FieldKind::Integer64);
    qaux1.defineField(QStringLiteral("qtdex"), Query::FieldKind::Integer64);
}

void bindWorkingDate(const Query& qparametro, Query& qaux1)
{
    const int field = qparametro.fieldIndex(QStringLiteral("databaseatendimento"));
    // Only the first row counts; no rows, or no such field (index -1), gives an invalid date,
    // which throws.
    const QDate date = qparametro.rowCount() > 0 && field >= 0 ? qparametro.date(0, field) : QDate();
    if (!date.isValid())
        throw std::runtime_error("Data de atendimento não encontrada na tabela parametros");
    qaux1.setParameter(QStringLiteral("data"), SqlText::dateTimeLiteral(date));
}

bool runMonitorTick(const MonitorObjects& objects)
{
    QStringList& script = objects.processor.script();
    {
        // The grid shows the table list once, after the walk, not at every close, open and row.
        ControlsDisabled detached(objects.grid);
        // qparametro is opened before qaux1, in that order.
        objects.qparametro.close();
        objects.qparametro.open();
        objects.qaux1.close();
        objects.qaux1.open();

        const Query& tables = objects.qaux1;
        // An empty table list returns before the clear, so the previous script stays as it was and
        // nothing is executed.
        if (tables.rowCount() == 0)
            return false;

        script.clear();
        const int mesa = tables.fieldIndex(QStringLiteral("mesa"));
        const int status = tables.fieldIndex(QStringLiteral("status"));
        const int qtdea = tables.fieldIndex(QStringLiteral("qtdea"));
        const int qtdex = tables.fieldIndex(QStringLiteral("qtdex"));
        for (int row = 0; row < tables.rowCount(); ++row) {
            const QString decision =
                NewTableStatus(tables.text(row, status), tables.integer(row, qtdea), tables.integer(row, qtdex));
            // An empty decision leaves that table unchanged, so the script holds one statement per
            // changed table, in row order.
            if (!decision.isEmpty())
                script.append(Statements::writeBack(decision, tables.integer(row, mesa)));
        }
    }
    // Runs outside the block: the statements are sent with the grid's controls enabled again.
    objects.processor.execute();
    return true;
}
