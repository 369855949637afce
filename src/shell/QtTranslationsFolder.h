#pragma once

#include <QString>

// The folder that holds Qt's own translations (qtbase_pt_BR.qm, ...). Each platform finds them its own way, in a
// file of its own: QtTranslationsFolder_posix.cpp (the system's Qt's), QtTranslationsFolder_windows.cpp (built into
// the executable).
QString qtTranslationsFolder();
