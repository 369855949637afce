#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// A result as the server answered it: the names of its columns and its rows as text, a NULL as a null QString.
struct ServerAnswer
{
    QStringList columns;
    QList<QStringList> rows;
};

// How the server would run the table list, as its EXPLAIN tells. The two counts of every table are cheap only
// through an index that starts with the table (mesa) and the date (data): without one they read every item the
// table ever had, or every item of the whole table, on every check.
struct TableListPlan
{
    enum class Verdict
    {
        Indexed,    // both counts go through an index that starts with mesa and data
        NotIndexed, // at least one does not: the advice says what a check reads and what would help
        Unreadable, // the answer was not the plan of the table list: nothing can be said
    };

    Verdict verdict = Verdict::Unreadable;
    // The server's estimates: the tables in mesa, the items both counts read for one table together, and their
    // product, the items a whole check reads.
    qint64 tables = 0;
    qint64 rowsPerTable = 0;
    qint64 rowsPerCheck = 0;
    // The index the counts go through, empty when they read the whole table. When they differ, that of the count
    // that reads the most rows, among those an index that starts with mesa and data does not serve if any.
    QString countIndex;
    // For the administrator when the verdict is NotIndexed, empty otherwise: what each check reads and the
    // statement that would make it cheap.
    QString advice;
};

// The index that makes the counts cheap. The program never runs it: the ERP's schema is its administrator's.
extern const char* const recommendedIndexStatement;

// Reads the server's plan for the table list. explain: the EXPLAIN of the table list as it is sent; indexes: what
// SHOW INDEX FROM items_atendimento answered, since EXPLAIN names the index a count uses but not its columns.
// Columns are found by name, so MariaDB's answers and MySQL's (which add partitions and filtered) read alike.
TableListPlan readTableListPlan(const ServerAnswer& explain, const ServerAnswer& indexes);
