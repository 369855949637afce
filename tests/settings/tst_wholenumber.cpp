/*
 * Checks toWholeNumber(text, fallback), which reads a signed decimal or hexadecimal int and
 * returns the fallback for any text it refuses. converts_data lists accepted texts with their
 * values, and fallsBack_data lists refused ones. Each test calls the function with two different
 * fallbacks and expects the right answer from both calls.
 */
#include "settings/WholeNumber.h"

#include <QTest>

#include <climits>

class TestWholeNumber : public QObject
{
    Q_OBJECT

private slots:
    void converts_data();
    void converts();
    void fallsBack_data();
    void fallsBack();
};

void TestWholeNumber::converts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");

    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("decimal") << "42" << 42;
    // Only U+0020 blanks may lead, any number of them; the refused rows show that tabs, line
    // breaks and no-break spaces are not accepted and that no blank may trail.
    QTest::newRow("one leading blank") << " 42" << 42;
    QTest::newRow("several leading blanks") << "    3306" << 3306;
    QTest::newRow("plus sign") << "+7" << 7;
    QTest::newRow("minus sign") << "-7" << -7;
    QTest::newRow("minus zero") << "-0" << 0;
    QTest::newRow("blanks then sign") << "  -15" << -15;
    QTest::newRow("leading zeros") << "007" << 7;
    // Leading zeros do not count against the range: only the value has to fit in an int.
    QTest::newRow("many leading zeros before INT_MAX") << "000000000000002147483647" << INT_MAX;
    QTest::newRow("INT_MAX") << "2147483647" << INT_MAX;
    QTest::newRow("INT_MIN") << "-2147483648" << INT_MIN;

    // Hexadecimal needs one of the prefixes $, x, X, 0x or 0X after the optional sign; the digits
    // after it may be of either case.
    QTest::newRow("dollar prefix") << "$3E8" << 1000;
    QTest::newRow("lower-case hex digits") << "$3e8" << 1000;
    QTest::newRow("x prefix") << "x10" << 16;
    QTest::newRow("X prefix") << "X10" << 16;
    QTest::newRow("0x prefix") << "0x10" << 16;
    QTest::newRow("0X prefix") << "0X1f" << 31;
    QTest::newRow("hex zero") << "0x0" << 0;
    QTest::newRow("negative hex") << "-$3E8" << -1000;
    QTest::newRow("negative 0x") << "-0x10" << -16;
    QTest::newRow("plus before hex") << "+$10" << 16;
    QTest::newRow("blanks before hex") << "  $FF" << 255;
    QTest::newRow("largest positive hex") << "$7FFFFFFF" << INT_MAX;
    // Up to 32 bits of hexadecimal are read unsigned and then taken as an int, so $80000000
    // becomes INT_MIN and $FFFFFFFF becomes -1.
    QTest::newRow("hex wraps to INT_MIN") << "$80000000" << INT_MIN;
    QTest::newRow("hex wraps to -1") << "$FFFFFFFF" << -1;
    // The minus is applied after the wrap, and negating INT_MIN leaves INT_MIN.
    QTest::newRow("minus on wrapped hex") << "-$80000000" << INT_MIN;
    QTest::newRow("leading zeros beyond 8 hex digits") << "$000000001" << 1;
    QTest::newRow("many leading zeros before $FFFFFFFF") << "0x0000000000FFFFFFFF" << -1;
}

void TestWholeNumber::converts()
{
    QFETCH(QString, text);
    QFETCH(int, expected);

    // Two different fallbacks, so that a result that happens to equal one of them is still caught.
    QCOMPARE(toWholeNumber(text, -99), expected);
    QCOMPARE(toWholeNumber(text, 12345), expected);
}

void TestWholeNumber::fallsBack_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << "";
    QTest::newRow("blanks only") << "   ";
    QTest::newRow("trailing blank") << "42 ";
    QTest::newRow("leading tab") << "\t42";
    QTest::newRow("leading line break") << "\n42";
    QTest::newRow("leading no-break space") << QStringLiteral("\u00A042");
    QTest::newRow("blank inside") << "4 2";
    QTest::newRow("blank after sign") << "- 1";
    QTest::newRow("two signs") << "--1";
    QTest::newRow("plus then minus") << "+-1";
    QTest::newRow("sign only") << "-";
    QTest::newRow("exponent") << "1e3";
    QTest::newRow("decimal point") << "1.0";
    QTest::newRow("trailing letter") << "12a";
    // Without a prefix, letters are never read as hex digits.
    QTest::newRow("hex digits without prefix") << "FF";
    // Only ASCII digits count; digits from other scripts are refused.
    QTest::newRow("full-width digits") << QStringLiteral("\uFF14\uFF12");
    QTest::newRow("Arabic-Indic digits") << QStringLiteral("\u0664\u0662");
    // Decimal text outside INT_MIN..INT_MAX is refused instead of wrapped; 4294967338, which is
    // 2^32 + 42, shows that it does not come back as 42.
    QTest::newRow("INT_MAX + 1") << "2147483648";
    QTest::newRow("INT_MIN - 1") << "-2147483649";
    QTest::newRow("beyond 64 bits") << "99999999999999999999999";
    QTest::newRow("beyond 2^32, wrapping to a small value") << "4294967338";

    QTest::newRow("0x without digits") << "0x";
    QTest::newRow("dollar without digits") << "$";
    QTest::newRow("x without digits") << "x";
    QTest::newRow("minus and dollar without digits") << "-$";
    QTest::newRow("invalid hex digit") << "$1G";
    // The sign must come before the prefix, only one prefix is allowed, and nothing may stand
    // between it and the digits.
    QTest::newRow("sign after prefix") << "$-1";
    QTest::newRow("two prefixes") << "$0x1";
    QTest::newRow("doubled dollar") << "$$1";
    QTest::newRow("prefix after leading zero") << "00x1";
    QTest::newRow("dollar after digit") << "0$1";
    // Hexadecimal values above 32 bits are refused, even though leading zeros beyond eight digits
    // are accepted.
    QTest::newRow("above $FFFFFFFF") << "$100000000";
    QTest::newRow("far above $FFFFFFFF") << "$FFFFFFFFFFFFFFFFFFFF";
    QTest::newRow("hex with trailing blank") << "$10 ";
}

void TestWholeNumber::fallsBack()
{
    QFETCH(QString, text);

    // A refused text returns exactly the fallback that was passed in, whichever one it is.
    QCOMPARE(toWholeNumber(text, -99), -99);
    QCOMPARE(toWholeNumber(text, 12345), 12345);
}

QTEST_APPLESS_MAIN(TestWholeNumber)
#include "tst_wholenumber.moc"
