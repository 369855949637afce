/*
 * Checks decideTableStatus, which takes a mesa status string and the table's A and X counts and
 * returns the letter to write back, or no letter. addLetter expands one status into four rows:
 * both counts present, only A, only X, or neither, with the same counts reused. The expected table
 * has L, C and F go to P, C, F or L by the counts, and P stay P when only X items exist. O stays O
 * with no items, B and R never change, and S with no items gets no decision. Counts at or below
 * zero count as none, and any string other than those eight single capitals gives no decision.
 */
#include "monitor/TableStatus.h"

#include <QTest>

#include <limits>

namespace {

// The qint64 maximum shows that a count's size does not matter, only whether it is above zero.
constexpr qint64 huge = std::numeric_limits<qint64>::max();

// One line of the decision table: the four rows of a status letter, with the counts a table that has both kinds
// of items, A items only, X items only or none would show.
void addLetter(const QString& status, qint64 a, qint64 x, const QString& both, const QString& aOnly,
               const QString& xOnly, const QString& neither)
{
    // The status string prefixes each row name, so the four rows of one letter stay distinct.
    const QByteArray prefix = status.toUtf8();
    QTest::newRow(prefix + ": A and X") << status << a << x << both;
    // The present count is reused with the other set to 0, so one call covers all four
    // combinations.
    QTest::newRow(prefix + ": A only") << status << a << qint64(0) << aOnly;
    QTest::newRow(prefix + ": X only") << status << qint64(0) << x << xOnly;
    QTest::newRow(prefix + ": neither") << status << qint64(0) << qint64(0) << neither;
}

} // namespace

class TestTableStatus : public QObject
{
    Q_OBJECT

private slots:
    void decides_data();
    void decides();
    void unrecognisedStatusHasNoDecision_data();
    void unrecognisedStatusHasNoDecision();
};

void TestTableStatus::decides_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<qint64>("countA");
    QTest::addColumn<qint64>("countX");
    QTest::addColumn<QString>("expected");

    // status, A count, X count, then the decision for: A and X, A only, X only, neither
    addLetter("L", 1, 1, "P", "C", "F", "L");
    addLetter("C", 3, 5, "P", "C", "F", "L");
    addLetter("F", huge, huge, "P", "C", "F", "L");
    addLetter("P", 5, 3, "P", "C", "P", "L");
    addLetter("O", 1, huge, "P", "C", "F", "O");
    addLetter("B", 2, 7, "B", "B", "B", "B");
    addLetter("R", huge, 1, "R", "R", "R", "R");
    // S is the only letter that gets no decision when the table has neither kind of item.
    addLetter("S", 1000, 1, "P", "S", "F", "");

    // Counts of 0 or below all mean "none".
    QTest::newRow("L: both negative") << "L" << qint64(-1) << qint64(-1) << "L";
    QTest::newRow("L: A negative, X positive") << "L" << qint64(-1) << qint64(5) << "F";
    // The qint64 minimum counts as no X items, leaving A only, which gives C.
    QTest::newRow("L: A positive, X at minimum") << "L" << qint64(5) << std::numeric_limits<qint64>::min() << "C";
    QTest::newRow("P: A at minimum, X positive") << "P" << std::numeric_limits<qint64>::min() << qint64(2) << "P";
    QTest::newRow("O: both negative") << "O" << qint64(-3) << qint64(-8) << "O";
    QTest::newRow("S: both negative") << "S" << qint64(-3) << qint64(-3) << "";
    QTest::newRow("S: A positive, X negative") << "S" << qint64(4) << qint64(-4) << "S";
}

void TestTableStatus::decides()
{
    QFETCH(QString, status);
    QFETCH(qint64, countA);
    QFETCH(qint64, countX);
    QFETCH(QString, expected);

    const std::optional<QChar> decision = decideTableStatus(status, countA, countX);
    // No decision is compared as an empty QString, so an expected "" in the data means no letter.
    QCOMPARE(decision ? QString(*decision) : QString(), expected);
}

void TestTableStatus::unrecognisedStatusHasNoDecision_data()
{
    QTest::addColumn<QString>("status");

    QTest::newRow("empty") << "";
    QTest::newRow("lower-case l") << "l";
    QTest::newRow("lower-case s") << "s";
    QTest::newRow("lower-case b") << "b";
    QTest::newRow("doubled letter") << "LL";
    QTest::newRow("letter and blank") << "L ";
    QTest::newRow("blank and letter") << " B";
    QTest::newRow("A") << "A";
    QTest::newRow("X") << "X";
    QTest::newRow("Z") << "Z";
    QTest::newRow("digit") << "1";
    QTest::newRow("full-width L") << QStringLiteral("\uFF2C");
    QTest::newRow("L with stroke") << QStringLiteral("\u0141");
}

void TestTableStatus::unrecognisedStatusHasNoDecision()
{
    QFETCH(QString, status);

    // Each unrecognised status is tried with both counts, one count, none, and a negative X count,
    // and no pair may yield a decision.
    for (const auto& [a, x] : {std::pair<qint64, qint64>{3, 5}, {7, 0}, {0, 1}, {0, 0}, {huge, -1}})
        QVERIFY2(!decideTableStatus(status, a, x), qPrintable(QStringLiteral("A=%1 X=%2").arg(a).arg(x)));
}

QTEST_APPLESS_MAIN(TestTableStatus)
#include "tst_tablestatus.moc"
