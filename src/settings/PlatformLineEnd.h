#pragma once

#include <QByteArray>

// The line end of the text files this platform's own programs write, which a settings file gets when it has none
// of its own yet: "\r\n" on Windows (PlatformLineEnd_windows.cpp), "\n" elsewhere (PlatformLineEnd_posix.cpp).
QByteArray platformLineEnd();
