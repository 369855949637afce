#include "QtTranslationsFolder.h"

QString qtTranslationsFolder()
{
    // Compiled into vortan.exe (src/CMakeLists.txt), so that the folder beside it holds no file more for them.
    return QStringLiteral(":/vortan/qt-translations");
}
