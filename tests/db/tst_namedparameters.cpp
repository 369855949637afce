/*
 * Checks bindParameters, which copies SQL text and puts each :name parameter's value in its place.
 * Names are matched to keys without regard to case, and the name is the whole run of letters,
 * digits and underscores after the colon. Text inside any of the three kinds of quotes, text
 * inside comments, and a colon not followed by a name are all copied untouched. binds() compares
 * the result with each row of binds_data(). unboundParameterThrows() expects
 * std::invalid_argument, with a message that names the parameter left without a value.
 */
#include "db/NamedParameters.h"

#include <QTest>

#include <stdexcept>

using Values = QHash<QString, QString>;

class TestNamedParameters : public QObject
{
    Q_OBJECT

private slots:
    void binds_data();
    void binds();
    void unboundParameterThrows_data();
    void unboundParameterThrows();
};

void TestNamedParameters::binds_data()
{
    // clang-format off
    QTest::addColumn<QString>("sql");
    QTest::addColumn<Values>("values");
    QTest::addColumn<QString>("expected");

    // Used by the rows that need only :a, bound to 1.
    const Values a{{"a", "1"}};

    QTest::newRow("no parameters") << "select 1" << Values{} << "select 1";
    QTest::newRow("one parameter") << "select :a" << a << "select 1";
    QTest::newRow("used twice") << "where x = :a and y = :a" << a << "where x = 1 and y = 1";
    QTest::newRow("between punctuation") << "in (:a,:a)" << a << "in (1,1)";
    // :ab is read whole and gets 2; it is not the value of a followed by a letter b.
    QTest::newRow("name is a prefix of another") << "select :ab, :a" << Values{{"a", "1"}, {"ab", "2"}} << "select 2, 1";
    QTest::newRow("digits and underscores") << "select :_x1, :y_2" << Values{{"_x1", "3"}, {"y_2", "4"}} << "select 3, 4";
    QTest::newRow("name in upper case") << "and i.data = :DATA" << Values{{"data", "'2018-06-20 00:00:00'"}} << "and i.data = '2018-06-20 00:00:00'";
    QTest::newRow("key in mixed case") << "and i.data = :data" << Values{{"Data", "5"}} << "and i.data = 5";
    QTest::newRow("unused values are fine") << "select :a" << Values{{"a", "1"}, {"b", "2"}} << "select 1";
    // The value is put in as it is and never scanned again, so the :b inside it needs no binding
    // and raises no error.
    QTest::newRow("value is not scanned again") << "select :a" << Values{{"a", "':b'"}} << "select ':b'";

    QTest::newRow("inside single quotes") << "select ':a', :a" << a << "select ':a', 1";
    QTest::newRow("inside double quotes") << R"(select ":a", :a)" << a << R"(select ":a", 1)";
    QTest::newRow("inside back quotes") << "select `:a`, :a" << a << "select `:a`, 1";
    QTest::newRow("doubled quote stays inside") << "select 'it''s :a', :a" << a << "select 'it''s :a', 1";
    // A backslash escapes the next character, so the quote after it does not end the literal and
    // the :a inside stays text.
    QTest::newRow("backslash quote stays inside") << R"(select 'x\' :a', :a)" << a << R"(select 'x\' :a', 1)";
    QTest::newRow("escaped double quote") << R"(select "say \"hi :a\"", :a)" << a << R"(select "say \"hi :a\"", 1)";
    // Here the backslash escapes the second backslash, so the next quote does end the literal and
    // the following :a is bound.
    QTest::newRow("escaped backslash ends the literal") << R"(select 'x\\', :a)" << a << R"(select 'x\\', 1)";
    QTest::newRow("other quote kind inside quotes") << R"(select '"', :a, "'")" << a << R"(select '"', 1, "'")";
    // An unclosed quote runs to the end of the text, and the rest is copied as it is.
    QTest::newRow("unterminated quote") << "select :a, ':a" << a << "select 1, ':a";

    QTest::newRow("dash comment") << "-- :a\nselect :a" << a << "-- :a\nselect 1";
    QTest::newRow("hash comment") << "# :a\nselect :a" << a << "# :a\nselect 1";
    QTest::newRow("block comment") << "/* :a */ select :a" << a << "/* :a */ select 1";
    QTest::newRow("multi-line block comment") << "/* one\n:a\n*/ select :a" << a << "/* one\n:a\n*/ select 1";
    QTest::newRow("quote inside comment") << "-- it's\nselect :a" << a << "-- it's\nselect 1";
    QTest::newRow("quote inside block comment") << "/* ' */ :a" << a << "/* ' */ 1";
    QTest::newRow("comment marker inside quotes") << "select '-- ', :a" << a << "select '-- ', 1";
    // Two dashes not followed by a blank start no comment, so the :a right after them is bound.
    QTest::newRow("double dash without blank") << "select 5--:a" << a << "select 5--1";
    // An unclosed block comment runs to the end of the text; no values are given, so passing shows
    // the :a inside it was never looked up.
    QTest::newRow("unterminated block comment") << "select 1 /* :a" << Values{} << "select 1 /* :a";

    QTest::newRow("double colon") << "select a::b, x::int" << Values{} << "select a::b, x::int";
    // A colon before a digit starts no parameter, so time-like text outside quotes passes through
    // unchanged.
    QTest::newRow("colon before digit") << "select '12:30', 12:30 :1" << Values{} << "select '12:30', 12:30 :1";
    QTest::newRow("colon before blank") << "select : a" << Values{} << "select : a";
    QTest::newRow("colon at the end") << "select :" << Values{} << "select :";
    // clang-format on
}

void TestNamedParameters::binds()
{
    QFETCH(QString, sql);
    QFETCH(Values, values);
    QFETCH(QString, expected);

    QCOMPARE(bindParameters(sql, values), expected);
}

void TestNamedParameters::unboundParameterThrows_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<Values>("values");
    QTest::addColumn<QString>("missing");

    QTest::newRow("no values") << "select :a" << Values{} << "a";
    QTest::newRow("second one missing") << "select :a, :b" << Values{{"a", "1"}} << "b";
    // The name is read whole, so a key for a prefix of it does not bind it.
    QTest::newRow("value for a shorter name") << "where i.data = :data" << Values{{"dat", "1"}} << "data";
    QTest::newRow("after a quote and a comment") << "select ':x' -- :y\n, :zeta" << Values{} << "zeta";
}

void TestNamedParameters::unboundParameterThrows()
{
    QFETCH(QString, sql);
    QFETCH(Values, values);
    QFETCH(QString, missing);

    try {
        bindParameters(sql, values);
        // Reached only when bindParameters returns instead of throwing.
        QFAIL("no exception for an unbound parameter");
    } catch (const std::invalid_argument& e) {
        const QString message = QString::fromUtf8(e.what());
        // The message is printed on failure so the reported name can be checked by eye.
        QVERIFY2(message.contains(missing), qPrintable(message));
    }
}

QTEST_APPLESS_MAIN(TestNamedParameters)
#include "tst_namedparameters.moc"
