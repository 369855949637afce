#include "ScriptRunner.h"

#include "Connection.h"
#include "SqlText.h"

int ScriptRunner::execute()
{
    m_connection.connect();
    int changing = 0;
    // The statements are sent straight from the joined script, without a copy of each.
    const QString script = m_script.join(QLatin1Char('\n'));
    SqlText::forEachStatement(script, [this, &changing](QStringView statement) {
        if (m_connection.execute(statement) > 0)
            ++changing;
    });
    return changing;
}
