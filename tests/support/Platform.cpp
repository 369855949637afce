#include "Platform.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

QString Platform::unlessWine(const QString& whatWineLacks)
{
    const QString version = wineVersion();
    if (version.isEmpty() || whatWineLacks.isEmpty())
        return {};
    return QStringLiteral("under wine %1, %2").arg(version, whatWineLacks);
}

QString Platform::whyNoSymbolicLinks()
{
    // Tried once, the way the tests make their links: QFile::link makes a shortcut on Windows, a file of its own
    // that nothing reading the name follows.
    static const QString reason = [] {
        QTemporaryDir dir;
        if (!dir.isValid())
            return QStringLiteral("no temporary folder to try a symbolic link in: %1").arg(dir.errorString());
        const QString link = dir.filePath(QStringLiteral("probe"));
        QFile target(dir.filePath(QStringLiteral("target")));
        if (!target.link(link))
            return QStringLiteral("QFile::link makes no link here: %1").arg(target.errorString());
        if (!QFileInfo(link).isSymbolicLink())
            return QStringLiteral("QFile::link makes a shortcut here, a file of its own, not a symbolic link");
        return QString();
    }();
    return reason;
}
