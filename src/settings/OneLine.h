#pragma once

#include <QString>

// The text with every line break (CR or LF) turned into a blank: what one line of the settings file, of the log
// or of systemd's status holds, since a line break would start a line of its own there.
inline QString oneLine(QString text)
{
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    return text;
}
