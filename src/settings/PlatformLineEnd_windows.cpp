/*
 * Gives CRLF, the line end Windows programs write, for new files.
 */
#include "PlatformLineEnd.h"

QByteArray platformLineEnd()
{
    return QByteArrayLiteral("\r\n");
}
