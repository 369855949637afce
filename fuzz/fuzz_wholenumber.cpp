#include "settings/WholeNumber.h"

#include "FuzzCheck.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

int digitValue(char16_t c, int base)
{
    int value = -1;
    if (c >= u'0' && c <= u'9')
        value = c - u'0';
    else if (c >= u'a' && c <= u'z')
        value = c - u'a' + 10;
    else if (c >= u'A' && c <= u'Z')
        value = c - u'A' + 10;
    return value < base ? value : -1;
}

// The conversion written a second way, straight from the rules in WholeNumber.h: the digits are checked first
// and their value computed only once their count is known to fit, where toWholeNumber caps as it goes.
std::optional<int> expectedNumber(QStringView text)
{
    while (text.startsWith(u' '))
        text = text.sliced(1);
    bool negative = false;
    if (text.startsWith(u'+') || text.startsWith(u'-')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    int base = 10;
    for (const QStringView prefix : {u"0x", u"0X", u"$", u"x", u"X"}) {
        if (text.startsWith(prefix)) {
            base = 16;
            text = text.sliced(prefix.size());
            break;
        }
    }
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text) {
        if (digitValue(c.unicode(), base) < 0)
            return std::nullopt;
    }
    while (text.size() > 1 && text.front() == u'0')
        text = text.sliced(1);
    if (text.size() > (base == 16 ? 8 : 10))
        return std::nullopt;

    std::int64_t magnitude = 0;
    for (const QChar c : text)
        magnitude = magnitude * base + digitValue(c.unicode(), base);
    if (base == 16) {
        const auto bits = static_cast<std::uint32_t>(magnitude);
        return static_cast<int>(negative ? 0u - bits : bits);
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<int> expected = expectedNumber(text);

    // Two fallbacks, so that a converted value that happens to equal one of them still shows which it was.
    for (const int fallback : {-99, 12345}) {
        const int actual = toWholeNumber(text, fallback);
        FUZZ_CHECK(actual == expected.value_or(fallback),
                   QStringLiteral("text \"") + text + QStringLiteral("\", fallback ") + QString::number(fallback) +
                       QStringLiteral(": got ") + QString::number(actual) + QStringLiteral(", expected ") +
                       (expected ? QString::number(*expected) : QStringLiteral("the fallback")));
    }
    return 0;
}
