#include "TableListPlan.h"

#include <QLocale>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>

const char* const recommendedIndexStatement =
    "CREATE INDEX items_atendimento_mesa_data_status ON items_atendimento (mesa, data, status)";

namespace {

// One column of an answer, found by its name; nothing when the answer has no such column.
std::optional<qsizetype> columnOf(const ServerAnswer& answer, QLatin1String name)
{
    for (qsizetype column = 0; column < answer.columns.size(); ++column) {
        if (answer.columns[column].compare(name, Qt::CaseInsensitive) == 0)
            return column;
    }
    return std::nullopt;
}

QString valueAt(const QStringList& row, std::optional<qsizetype> column)
{
    return column && *column < row.size() ? row[*column] : QString();
}

std::optional<qint64> countAt(const QStringList& row, std::optional<qsizetype> column)
{
    bool ok = false;
    const qint64 value = valueAt(row, column).trimmed().toLongLong(&ok);
    if (!ok || value < 0)
        return std::nullopt;
    return value;
}

// The product and the sum saturate: the figures are estimates for a sentence, and a huge one must stay huge.
qint64 saturatedProduct(qint64 first, qint64 second)
{
    qint64 product = 0;
    return qMulOverflow(first, second, &product) ? std::numeric_limits<qint64>::max() : product;
}

qint64 saturatedSum(qint64 first, qint64 second)
{
    qint64 sum = 0;
    return qAddOverflow(first, second, &sum) ? std::numeric_limits<qint64>::max() : sum;
}

// Whether the index's first two columns are mesa and data, in either order. Index names, like column names, are
// compared without case, as the server compares them.
bool startsWithTableAndDate(const ServerAnswer& indexes, const QString& key)
{
    const std::optional<qsizetype> name = columnOf(indexes, QLatin1String("Key_name"));
    const std::optional<qsizetype> sequence = columnOf(indexes, QLatin1String("Seq_in_index"));
    const std::optional<qsizetype> column = columnOf(indexes, QLatin1String("Column_name"));
    std::map<qint64, QString> columns;
    for (const QStringList& row : indexes.rows) {
        if (valueAt(row, name).compare(key, Qt::CaseInsensitive) != 0)
            continue;
        if (const std::optional<qint64> place = countAt(row, sequence))
            columns[*place] = valueAt(row, column).toLower(); // a functional key part has no column: null
    }
    const QString first = columns.count(1) != 0 ? columns[1] : QString();
    const QString second = columns.count(2) != 0 ? columns[2] : QString();
    return (first == u"mesa" && second == u"data") || (first == u"data" && second == u"mesa");
}

QString number(qint64 value)
{
    return QLocale(QLocale::English).toString(value);
}

// alike: both counts go through the same index, or through none. anyServed: one of them goes through an index that
// starts with mesa and data, so the advice is about the other.
QString adviceFor(const TableListPlan& plan, bool alike, bool anyServed)
{
    QString why;
    if (alike) {
        why = plan.countIndex.isEmpty()
                  ? QStringLiteral("no index of items_atendimento serves the counts, so they read the whole table for "
                                   "every table in mesa")
                  : QStringLiteral("the counts go through the index %1 of items_atendimento, which does not start "
                                   "with the table (mesa) and the date (data)")
                        .arg(plan.countIndex);
    } else {
        const QString count =
            anyServed ? QStringLiteral("one of the two counts") : QStringLiteral("the costlier of the two counts");
        why = plan.countIndex.isEmpty()
                  ? QStringLiteral("no index of items_atendimento serves %1, which reads the whole table for every "
                                   "table in mesa")
                        .arg(count)
                  : QStringLiteral("%1 goes through the index %2 of items_atendimento, which does not start with the "
                                   "table (mesa) and the date (data)")
                        .arg(count, plan.countIndex);
    }
    const QString cost =
        plan.tables == 0
            ? QStringLiteral("mesa lists no tables now, but every table it lists will make each check read about %1 "
                             "rows of items_atendimento")
                  .arg(number(plan.rowsPerTable))
            : QStringLiteral("Each check reads about %1 rows of items_atendimento, some %2 for each table in mesa "
                             "(about %3 tables)")
                  .arg(number(plan.rowsPerCheck), number(plan.rowsPerTable), number(plan.tables));
    return cost + QStringLiteral(": ") + why +
           QStringLiteral(". An administrator of the database can make each check read only the items of the working "
                          "date with: %1; this program never runs it itself.")
               .arg(QLatin1String(recommendedIndexStatement));
}

} // namespace

TableListPlan readTableListPlan(const ServerAnswer& explain, const ServerAnswer& indexes)
{
    const std::optional<qsizetype> table = columnOf(explain, QLatin1String("table"));
    const std::optional<qsizetype> key = columnOf(explain, QLatin1String("key"));
    const std::optional<qsizetype> rows = columnOf(explain, QLatin1String("rows"));
    if (!table || !rows)
        return {};

    // The table list reads mesa once and runs its two counts, on items_atendimento under the alias i, for each of
    // its rows.
    std::optional<qint64> tables;
    QList<QStringList> counts;
    for (const QStringList& row : explain.rows) {
        const QString name = valueAt(row, table);
        if (name == u"mesa") {
            if (tables)
                return {};
            tables = countAt(row, rows);
            if (!tables)
                return {};
        } else if (name == u"i" || name == u"items_atendimento") {
            counts.append(row);
        }
    }
    if (!tables || counts.size() != 2)
        return {};

    TableListPlan plan;
    plan.tables = *tables;
    // The optimizer may plan the two counts apart (the statistics of a rare status and of a common one can lead
    // it to different indexes), so each is judged on its own: the list is cheap only when both are. The advice
    // names the count that costs the most among those its index does not serve.
    bool indexed = true;
    bool anyServed = false;
    bool alike = true;
    qint64 costliest = -1;
    bool costliestServed = true;
    for (const QStringList& count : counts) {
        const std::optional<qint64> read = countAt(count, rows);
        if (!read)
            return {};
        plan.rowsPerTable = saturatedSum(plan.rowsPerTable, *read);
        const QString index = valueAt(count, key);
        alike = alike && index.compare(valueAt(counts.first(), key), Qt::CaseInsensitive) == 0;
        const bool served = !index.isEmpty() && startsWithTableAndDate(indexes, index);
        indexed = indexed && served;
        anyServed = anyServed || served;
        if ((costliestServed && !served) || (served == costliestServed && *read > costliest)) {
            plan.countIndex = index;
            costliest = *read;
            costliestServed = served;
        }
    }
    plan.rowsPerCheck = saturatedProduct(plan.tables, plan.rowsPerTable);
    plan.verdict = indexed ? TableListPlan::Verdict::Indexed : TableListPlan::Verdict::NotIndexed;
    if (!indexed)
        plan.advice = adviceFor(plan, alike, anyServed);
    return plan;
}
