/*
 * Saves one key per call: rewriteFile passes the file's current bytes to the lambda, which returns
 * them rewritten by IniText::withValue in the encoding fixed at the first write.
 */
#include "IniFileWriter.h"

#include "FileRewrite.h"
#include "PlatformLineEnd.h"

#include <utility>

IniFileWriter::IniFileWriter(QString path) : m_path(std::move(path)) {}

void IniFileWriter::writeString(const QString& section, const QString& key, const QString& value)
{
    rewriteFile(m_path, [&](const QByteArray& content) {
        if (!m_encoding)
            m_encoding = IniText::encodingOf(content);
        return IniText::withValue(content, section, key, value, *m_encoding, platformLineEnd());
    });
}
