#include "Bench.h"

#include <QFile>
#include <QRegularExpression>

#include <stdexcept>

void Bench::record(bool ok, const std::string& line)
{
    if (!ok)
        ++m_failures;
    m_checks.push_back(line);
}

void Bench::checkSetBased(int tables)
{
    Workload::restore(m_admin, "bench_seeded");
    m_floor.execute(Workload::setBased);
    const long long fromSeeded = Workload::differences(m_admin, "mesa", "bench_vortan_from_seeded");

    startFrom(tables, true, 1000);
    Workload::snapshot(m_admin, "bench_churned");
    vortanTick();
    Workload::snapshot(m_admin, "bench_vortan_from_churned");
    Workload::restore(m_admin, "bench_churned");
    m_floor.execute(Workload::setBased);
    const long long fromChurned = Workload::differences(m_admin, "mesa", "bench_vortan_from_churned");

    const bool ok = fromSeeded == 0 && fromChurned == 0;
    record(ok, std::to_string(tables) + " tables, set-based end state vs the program's: " + (ok ? "OK" : "MISMATCH") +
                   " (" + std::to_string(fromSeeded) + " tables differ from the seeded letters, " +
                   std::to_string(fromChurned) + " from churned ones)");
}

void Bench::checkTexts(int tables)
{
    std::vector<std::string> outcomes;
    bool ok = true;
    for (const bool churn : {false, true}) {
        startFrom(tables, churn, 2000);
        std::vector<std::string> expected{m_workingDateSql, m_tableListSql};
        for (std::string& text : writeBacks(m_floor.select(m_tableListSql)))
            expected.push_back(std::move(text));

        m_admin.execute("SET GLOBAL general_log = ON");
        const qint64 begin = QFile(QString::fromStdString(m_server.generalLog)).size();
        vortanTick();
        const qint64 end = QFile(QString::fromStdString(m_server.generalLog)).size();
        m_admin.execute("SET GLOBAL general_log = OFF");

        const std::vector<std::string> sent = loggedQueries(begin, end);
        const bool same = sent == expected;
        ok = ok && same;
        outcomes.push_back(std::string(churn ? "churn " : "steady ") + (same ? "OK" : "MISMATCH") + " (" +
                           std::to_string(sent.size()) + " statements logged, " + std::to_string(expected.size()) +
                           " expected)");
    }
    record(ok, std::to_string(tables) + " tables, statements the program sent (general log) vs the floor's: " +
                   outcomes[0] + ", " + outcomes[1]);
}

std::vector<std::string> Bench::loggedQueries(qint64 begin, qint64 end) const
{
    QFile file(QString::fromStdString(m_server.generalLog));
    if (!file.open(QIODevice::ReadOnly) || !file.seek(begin))
        throw std::runtime_error("cannot read the general log " + m_server.generalLog);
    const QString text = QString::fromUtf8(file.read(end - begin));
    static const QRegularExpression entry(
        QStringLiteral(R"(^(?:\d{6}\s+\d{1,2}:\d{2}:\d{2})?\s+(\d+) ([A-Za-z ]+)\t(.*)$)"));
    std::vector<std::string> queries;
    QString connection;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = entry.match(line);
        if (!match.hasMatch() || match.captured(2) != QLatin1String("Query"))
            continue;
        if (connection.isEmpty())
            connection = match.captured(1);
        if (match.captured(1) == connection)
            queries.push_back(match.captured(3).toStdString());
    }
    return queries;
}
