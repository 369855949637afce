#include "WholeNumber.h"

#include <QtGlobal>

namespace {

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool isDecimalDigit(QChar c)
{
    // QChar::isDigit would also take Arabic-Indic or full-width digits, which the settings never carry.
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

} // namespace

int toWholeNumber(const QString& text, int fallback)
{
    const qsizetype size = text.size();
    qsizetype i = 0;
    // Only blanks: a tab or line break in front is as wrong as anything else in the text.
    while (i < size && text[i] == u' ')
        ++i;

    bool negative = false;
    if (i < size && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    bool hex = false;
    if (i < size && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < size && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }

    if (i == size)
        return fallback;

    // The magnitude is gathered in 64 bits and capped as soon as it leaves the 32-bit range, so neither a long
    // run of digits nor INT_MIN's magnitude can overflow anything.
    quint64 magnitude = 0;
    if (hex) {
        for (; i < size; ++i) {
            const int digit = hexDigitValue(text[i]);
            if (digit < 0)
                return fallback;
            magnitude = magnitude * 16 + quint64(digit);
            if (magnitude > 0xFFFFFFFFu)
                return fallback;
        }
        // Hexadecimal is a bit pattern: $FFFFFFFF is -1, and a sign applies to the wrapped value.
        const quint32 bits = negative ? quint32(0u - quint32(magnitude)) : quint32(magnitude);
        return static_cast<int>(bits);
    }

    const quint64 limit = negative ? quint64(2147483648u) : quint64(2147483647u);
    for (; i < size; ++i) {
        if (!isDecimalDigit(text[i]))
            return fallback;
        magnitude = magnitude * 10 + quint64(text[i].unicode() - u'0');
        if (magnitude > limit)
            return fallback;
    }
    if (!negative)
        return static_cast<int>(magnitude);
    return static_cast<int>(quint32(0u - quint32(magnitude)));
}
