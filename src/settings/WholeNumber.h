#pragma once

#include <QString>

// Whole-number conversion of the settings (port, interval): leading blanks, one optional sign, then decimal
// digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X". Hexadecimal values up to 8 digits wrap into
// 32 bits ($FFFFFFFF is -1). Anything else, an empty text or a decimal value outside the signed 32-bit range
// gives the fallback.
int toWholeNumber(const QString& text, int fallback);
