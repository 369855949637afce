#include "ScriptRunner.h"

#include "Connection.h"
#include "SqlText.h"

void ScriptRunner::execute()
{
    m_connection.connect();
    for (const QString& statement : SqlText::splitStatements(m_script.join(QLatin1Char('\n'))))
        m_connection.execute(statement);
}
