#include "QtTranslationsFolder.h"

#include <QLibraryInfo>

QString qtTranslationsFolder()
{
    // Where the system's Qt keeps them; on Debian the package qt6-translations-l10n fills it.
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}
