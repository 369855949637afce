#pragma once

class Query;
class ScriptRunner;
class TableListModel;

// The objects one monitoring tick works on; the main window owns them.
struct MonitorObjects
{
    Query& qparametro; // the ERP's working date
    Query& qaux1;      // every table with its counts on that date
    ScriptRunner& processor;
    TableListModel& grid;
};

// Gives the two monitor queries their texts' fields, so a result of the wrong shape fails when it opens.
void defineMonitorFields(Query& qparametro, Query& qaux1);

// Before the table list opens: binds :data to the working date in qparametro's first row. Throws
// "Data de atendimento não encontrada na tabela parametros" when there is no row, a NULL or a zero date: a
// monitor must not decide on a date it does not have.
void bindWorkingDate(const Query& qparametro, Query& qaux1);

// One tick up to the write-back: re-reads the working date and the table list, decides every table's letter,
// shows the rows just read in the grid (one reset) and sends the decisions as one script. Returns false when
// the table list had no rows; then nothing is sent. Whatever fails throws, with the grid working again.
bool runMonitorTick(const MonitorObjects& objects);
