/*
 * Gives LF, the line end of POSIX text files, for new files.
 */
#include "PlatformLineEnd.h"

QByteArray platformLineEnd()
{
    return QByteArrayLiteral("\n");
}
