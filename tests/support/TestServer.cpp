/*
 * Gives the tests the test server: its settings read once from server.env in the server folder,
 * SQL run through an admin client, the script commands that stop, resume, freeze and thaw it, its
 * TLS files and its pid. GeneralLog marks the general log's size when made and parses what follows
 * into entries. queriesOf, connectsOf and Sent build on those entries to tell what the program's
 * user sent, how often it logged in or was refused, and whether its links closed. Sent::next hands
 * over only the statements an earlier call has not returned.
 */
#include "TestServer.h"

#include "AdminClient.h"
#include "Restaurant.h"
#include "ServerControl.h"

#include "db/Connection.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <stdexcept>

namespace {

TestServer::Info readInfo()
{
    QFile file(TestServer::serverDir() + QStringLiteral("/server.env"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("no test server: " + file.fileName().toStdString() +
                                 " is missing (run the tests through ctest, which starts the server)");
    QHash<QString, QString> values;
    // Lines are KEY=value; a line with no '=', or one that begins with it, is skipped, and a key
    // given twice keeps its later value.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            values.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    TestServer::Info info;
    info.host = values.value(QStringLiteral("VORTAN_DB_HOST"));
    // A missing or non-numeric port becomes 0.
    info.port = values.value(QStringLiteral("VORTAN_DB_PORT")).toInt();
    info.database = values.value(QStringLiteral("VORTAN_DB_NAME"));
    info.user = values.value(QStringLiteral("VORTAN_DB_USER"));
    info.password = values.value(QStringLiteral("VORTAN_DB_PASSWORD"));
    info.adminUser = values.value(QStringLiteral("VORTAN_DB_ADMIN_USER"));
    info.adminPassword = values.value(QStringLiteral("VORTAN_DB_ADMIN_PASSWORD"));
    info.generalLog = values.value(QStringLiteral("VORTAN_DB_GENERAL_LOG"));
    info.tlsDir = values.value(QStringLiteral("VORTAN_DB_TLS_DIR"));
    return info;
}

} // namespace

namespace TestServer {

QStringList adminClientArguments()
{
    const Info& server = info();
    return {QStringLiteral("--no-defaults"),
            QStringLiteral("--protocol=tcp"),
            QStringLiteral("--batch"),
            QStringLiteral("--skip-column-names"),
            QStringLiteral("--host=") + server.host,
            QStringLiteral("--port=") + QString::number(server.port),
            QStringLiteral("--user=") + server.adminUser,
            QStringLiteral("--password=") + server.adminPassword,
            server.database};
}

const Info& info()
{
    // If readInfo throws, the static stays uninitialised and the next call reads the file again.
    static const Info instance = readInfo();
    return instance;
}

QList<QStringList> exec(const QString& sql)
{
    // A new AdminClient is made for each call.
    return AdminClient().run(sql);
}

QString notAnswering()
{
    try {
        // Any other result, or a throw from the client, becomes the reason; empty means the server
        // answered.
        if (exec(QStringLiteral("select 1")) == QList<QStringList>{{QStringLiteral("1")}})
            return {};
        return QStringLiteral("the test server gave no 1 for \"select 1\"");
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}

QString serverDir()
{
    const QByteArray fromEnv = qgetenv("VORTAN_TEST_SERVER_DIR");
    // The environment variable, when set, wins over the folder built in.
    return fromEnv.isEmpty() ? QStringLiteral(VORTAN_TEST_SERVER_DIR) : QString::fromLocal8Bit(fromEnv);
}

void stop()
{
    runServerScript(QStringLiteral("stop"));
}

void resume(const QStringList& serverOptions)
{
    runServerScript(QStringLiteral("resume"), serverOptions);
}

void freeze()
{
    runServerScript(QStringLiteral("freeze"));
}

void thaw()
{
    runServerScript(QStringLiteral("thaw"));
}

void restart(const QStringList& serverOptions)
{
    stop();
    resume(serverOptions);
}

QString tlsFile(const QString& name)
{
    const QString path = info().tlsDir + u'/' + name;
    // With an empty tlsDir the path would start at "/", so that case throws as well.
    if (info().tlsDir.isEmpty() || !QFile::exists(path))
        throw std::runtime_error("the test server has no TLS file " + path.toStdString());
    return path;
}

void showCertificate(const QString& name)
{
    // For a name "other", other-cert.pem and other-key.pem replace server-cert.pem and
    // server-key.pem, and FLUSH SSL makes the server load them.
    for (const char* part : {"cert", "key"}) {
        const QString target = info().tlsDir + QStringLiteral("/server-%1.pem").arg(QLatin1String(part));
        // QFile::copy does not overwrite an existing file, hence the remove first.
        QFile::remove(target);
        if (!QFile::copy(tlsFile(QStringLiteral("%1-%2.pem").arg(name, QLatin1String(part))), target))
            throw std::runtime_error("cannot copy the certificate " + name.toStdString());
    }
    exec(QStringLiteral("FLUSH SSL"));
}

qint64 pid()
{
    QFile file(TestServer::serverDir() + QStringLiteral("/mariadbd.pid"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the test server has no pid file");
    // trimmed drops the line end; a file without a number gives 0 and throws below.
    const qint64 value = file.readAll().trimmed().toLongLong();
    if (value <= 0)
        throw std::runtime_error("the test server's pid file holds no pid");
    return value;
}

LinkSettings linkSettings()
{
    return linkSettingsOf(fields(), serverDir() + QStringLiteral("/server.env"));
}

SettingsValues fields()
{
    const Info& server = info();
    SettingsValues settings;
    settings.database = server.database;
    settings.host = server.host;
    settings.login = server.user;
    settings.password = server.password;
    settings.port = QString::number(server.port);
    return settings;
}

} // namespace TestServer

GeneralLog::GeneralLog()
{
    QFile file(TestServer::info().generalLog);
    // A log not yet written gives a mark of 0, so all of it counts once written.
    m_start = file.exists() ? file.size() : 0;
}

QList<GeneralLog::Entry> GeneralLog::entries() const
{
    QFile file(TestServer::info().generalLog);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the general log " + file.fileName().toStdString());
    // A restarted server starts the file anew with a header; the mark may then lie past its end.
    if (file.size() >= m_start)
        file.seek(m_start);

    // "[yymmdd hh:mm:ss]\t<id> <Command>\t<argument>"; an argument with line breaks continues on the next lines.
    static const QRegularExpression entryLine(
        QStringLiteral(R"(^(?:\d{6}\s+\d{1,2}:\d{2}:\d{2})?\s+(\d+) ([A-Za-z ]+)\t(.*)$)"));
    QList<Entry> result;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = entryLine.match(line);
        if (match.hasMatch()) {
            // The captures are the connection id, the command and the argument.
            result.append({match.captured(1).toLongLong(), match.captured(2), match.captured(3)});
        } else if (!result.isEmpty() && !line.startsWith(QLatin1String("Time\t")) &&
                   !line.contains(QLatin1String("started with:")) && !line.startsWith(QLatin1String("Tcp port:")) &&
                   !line.isEmpty()) {
            // A line that does not match continues the last entry's argument, unless it is empty
            // or part of the header a restarted server writes; lines before the first entry are
            // dropped.
            result.last().argument += QLatin1Char('\n') + line;
        }
    }
    return result;
}

QStringList GeneralLog::queriesOf(const QString& user) const
{
    QSet<qint64> connections;
    QStringList queries;
    for (const Entry& entry : entries()) {
        // A restarted server hands out connection ids from 1 again, so a Connect always re-decides the id.
        if (entry.command == QLatin1String("Connect")) {
            // Another user's Connect on a reused id drops that id, so its queries are not counted
            // for this user.
            if (entry.argument.startsWith(user + QLatin1Char('@')))
                connections.insert(entry.connection);
            else
                connections.remove(entry.connection);
        } else if (entry.command == QLatin1String("Query") && connections.contains(entry.connection))
            queries.append(entry.argument);
    }
    return queries;
}

int GeneralLog::connectsOf(const QString& user) const
{
    int count = 0;
    for (const Entry& entry : entries())
        count += entry.command == QLatin1String("Connect") && entry.argument.startsWith(user + QLatin1Char('@'));
    return count;
}

QStringList statementsIn(const QString& query)
{
    // A query without ";\n" stays one statement as it is. Otherwise "a;\nb;\n" splits into "a",
    // "b" and "" with the empty last dropped, and "a;\nb;" into "a" and "b;" with the ";" chopped.
    if (!query.contains(QLatin1String(";\n")))
        return {query};
    QStringList statements = query.split(QStringLiteral(";\n"));
    if (statements.last().isEmpty())
        statements.removeLast();
    else if (statements.last().endsWith(u';'))
        statements.last().chop(1);
    return statements;
}

Sent::Sent(QStringList notSent) : m_notSent(std::move(notSent)) {}

QStringList Sent::all() const
{
    QStringList queries;
    for (const QString& query : m_log.queriesOf(TestServer::info().user))
        queries.append(statementsIn(query));
    // removeAll drops every copy of each statement given at construction.
    for (const QString& statement : m_notSent)
        queries.removeAll(statement);
    return queries;
}

QStringList Sent::next()
{
    const QStringList queries = all();
    // m_seen counts the statements already handed out: with 3 seen and 5 now, the last 2 come back
    // and m_seen becomes 5. If fewer come back now, mid gives an empty list.
    const QStringList fresh = queries.mid(m_seen);
    m_seen = queries.size();
    return fresh;
}

int Sent::refusedLogins() const
{
    const QString refusal = QStringLiteral("Access denied for user '%1'@").arg(TestServer::info().user);
    int refused = 0;
    for (const GeneralLog::Entry& entry : m_log.entries())
        refused += entry.command == QLatin1String("Connect") && entry.argument.startsWith(refusal);
    return refused;
}

bool Sent::allLinksClosed() const
{
    const QString user = TestServer::info().user;
    QSet<qint64> open;
    for (const GeneralLog::Entry& entry : m_log.entries()) {
        // A refused login logs a second Connect, with the refusal, and no Quit.
        if (entry.command == QLatin1String("Connect") && entry.argument.startsWith(QLatin1String("Access denied")))
            open.remove(entry.connection);
        else if (entry.command == QLatin1String("Connect") && entry.argument.startsWith(user + u'@'))
            open.insert(entry.connection);
        else if (entry.command == QLatin1String("Quit"))
            open.remove(entry.connection);
    }
    // Also true when the user logged in not once since the mark.
    return open.isEmpty();
}

qsizetype Sent::tableReads() const
{
    return count(tableList());
}
