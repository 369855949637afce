#include "ScriptRunner.h"

#include "Connection.h"
#include "SqlText.h"

int ScriptRunner::execute()
{
    m_connection.connect();
    int changing = 0;
    for (const QString& statement : SqlText::splitStatements(m_script.join(QLatin1Char('\n')))) {
        if (m_connection.execute(statement) > 0)
            ++changing;
    }
    return changing;
}
