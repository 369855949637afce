#include "ScriptRunner.h"

#include "Connection.h"
#include "SqlText.h"

#include <algorithm>

void ScriptRunner::clear()
{
    m_text.resize(0);
    m_lineCount = 0;
}

void ScriptRunner::append(QUtf8StringView line)
{
    // Copied in place rather than through QByteArray::append, which costs several times the copy of a line.
    const qsizetype at = m_text.size();
    m_text.resize(at + line.size() + 1);
    char* const out = std::copy(line.begin(), line.end(), m_text.data() + at);
    *out = '\n';
    ++m_lineCount;
}

void ScriptRunner::append(QStringView line)
{
    append(QUtf8StringView(line.toUtf8()));
}

int ScriptRunner::execute()
{
    m_connection.connect();
    int changing = 0;
    SqlText::forEachStatement(QUtf8StringView(m_text), [this, &changing](QUtf8StringView statement) {
        if (m_connection.execute(statement) > 0)
            ++changing;
    });
    return changing;
}
