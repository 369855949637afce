/*
 * Checks the group and other read bits, and advises chmod 600.
 */
#include "FileReaders.h"

#include <QFileInfo>

bool othersCanRead(const QString& path)
{
    return QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther);
}

QString keepOthersOutAdvice()
{
    return QStringLiteral("chmod 600 it");
}
