/*
 * Data-driven QtTest cases fix the behaviour of the SQL text helpers: whitespace folding, binding
 * of named parameters, date and string literals, and splitting a script into statements. Each pair
 * of slots follows QtTest's pattern: the _data slot declares columns and adds named rows, and the
 * matching slot fetches one row with QFETCH and compares the helper's result. The binding and
 * splitting rows share one rule set: text inside single, double or back quotes and inside dash,
 * hash or block comments passes through untouched. Each splitting row is checked twice, once on
 * the QString and once on the script's UTF-8 bytes, and both must give the same list.
 */
#include "db/SqlText.h"

#include <QTest>

#include <stdexcept>

using Values = QHash<QString, QString>;

// QtTest runs each slot ending in _data first to build a table of rows, then runs the slot of the
// same name without the suffix once per row.
class TestSqlText : public QObject
{
    Q_OBJECT

private slots:
    void foldWhitespace_data();
    void foldWhitespace();
    void bindParameters_data();
    void bindParameters();
    void unboundParameterThrows_data();
    void unboundParameterThrows();
    void dateTimeLiteral_data();
    void dateTimeLiteral();
    void stringLiteral_data();
    void stringLiteral();
    void splitStatements_data();
    void splitStatements();
};

void TestSqlText::foldWhitespace_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << ""
                           << "";
    // Folding trims both ends as well as collapsing runs, so a text of only blanks, tabs and line
    // breaks folds to the empty string.
    QTest::newRow("white space only") << " \t\r\n "
                                      << "";
    QTest::newRow("already folded") << "select 1"
                                    << "select 1";
    QTest::newRow("leading and trailing") << "  select 1 \n"
                                          << "select 1";
    QTest::newRow("line breaks and tabs") << "select a,\n\tb\r\nfrom t"
                                          << "select a, b from t";
    QTest::newRow("runs of blanks") << "select    1"
                                    << "select 1";
    // Unlike binding and splitting, folding ignores quotes: the two blanks inside the literal
    // become one.
    QTest::newRow("inside quotes too") << "select 'a  b'"
                                       << "select 'a b'";
}

void TestSqlText::foldWhitespace()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);

    QCOMPARE(SqlText::foldWhitespace(sql), expected);
}

void TestSqlText::bindParameters_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<Values>("values");
    QTest::addColumn<QString>("expected");

    // The shared value set binds :a to the text 1; the value is inserted exactly as written, with
    // no quotes added.
    const Values a{{"a", "1"}};

    QTest::newRow("no parameters") << "select 1" << Values{} << "select 1";
    QTest::newRow("one parameter") << "select :a" << a << "select 1";
    QTest::newRow("used twice") << "where x = :a and y = :a" << a << "where x = 1 and y = 1";
    QTest::newRow("between punctuation") << "in (:a,:a)" << a << "in (1,1)";
    // Names are matched whole: :ab takes the value of ab, not the value of a followed by the
    // letter b, so the longest run of name characters is read before the lookup.
    QTest::newRow("name is a prefix of another")
        << "select :ab, :a" << Values{{"a", "1"}, {"ab", "2"}} << "select 2, 1";
    QTest::newRow("digits and underscores")
        << "select :_x1, :y_2" << Values{{"_x1", "3"}, {"y_2", "4"}} << "select 3, 4";
    // Lookup ignores case both ways: :DATA finds the key data here, and in the next row :data
    // finds the key Data.
    QTest::newRow("name in upper case") << "and i.data = :DATA" << Values{{"data", "'2018-06-20 00:00:00'"}}
                                        << "and i.data = '2018-06-20 00:00:00'";
    QTest::newRow("key in mixed case") << "and i.data = :data" << Values{{"Data", "5"}} << "and i.data = 5";
    QTest::newRow("unused values are fine") << "select :a" << Values{{"a", "1"}, {"b", "2"}} << "select 1";
    // Substituted text is emitted as is and scanning goes on in the source after the name, so the
    // :b inside the value is never looked up; b has no value, yet nothing throws.
    QTest::newRow("value is not scanned again") << "select :a" << Values{{"a", "':b'"}} << "select ':b'";

    // A parameter inside any of the three quote kinds stays literal text, while the same name
    // outside the quotes is bound.
    QTest::newRow("inside single quotes") << "select ':a', :a" << a << "select ':a', 1";
    QTest::newRow("inside double quotes") << R"(select ":a", :a)" << a << R"(select ":a", 1)";
    QTest::newRow("inside back quotes") << "select `:a`, :a" << a << "select `:a`, 1";
    // A doubled quote and a backslash-escaped quote both keep the literal open, so the :a that
    // follows inside it is not bound.
    QTest::newRow("doubled quote stays inside") << "select 'it''s :a', :a" << a << "select 'it''s :a', 1";
    QTest::newRow("backslash quote stays inside") << R"(select 'x\' :a', :a)" << a << R"(select 'x\' :a', 1)";
    QTest::newRow("escaped double quote") << R"(select "say \"hi :a\"", :a)" << a << R"(select "say \"hi :a\"", 1)";
    // A backslash escapes only the next character: in 'x\\' the second backslash is the escaped
    // one, so the quote after it closes the literal and the :a outside is bound.
    QTest::newRow("escaped backslash ends the literal") << R"(select 'x\\', :a)" << a << R"(select 'x\\', 1)";
    QTest::newRow("other quote kind inside quotes") << R"(select '"', :a, "'")" << a << R"(select '"', 1, "'")";
    // An unterminated quote runs to the end of the text; the :a inside it stays as written and no
    // error is raised.
    QTest::newRow("unterminated quote") << "select :a, ':a" << a << "select 1, ':a";

    // Dash and hash comments end at the line break, so the parameter on the next line is bound; a
    // block comment ends at its closing marker, even across lines.
    QTest::newRow("dash comment") << "-- :a\nselect :a" << a << "-- :a\nselect 1";
    QTest::newRow("hash comment") << "# :a\nselect :a" << a << "# :a\nselect 1";
    QTest::newRow("block comment") << "/* :a */ select :a" << a << "/* :a */ select 1";
    QTest::newRow("multi-line block comment") << "/* one\n:a\n*/ select :a" << a << "/* one\n:a\n*/ select 1";
    QTest::newRow("quote inside comment") << "-- it's\nselect :a" << a << "-- it's\nselect 1";
    QTest::newRow("quote inside block comment") << "/* ' */ :a" << a << "/* ' */ 1";
    QTest::newRow("comment marker inside quotes") << "select '-- ', :a" << a << "select '-- ', 1";
    // A double dash opens a comment only when whitespace follows it, so in 5--:a the parameter is
    // still bound.
    QTest::newRow("double dash without blank") << "select 5--:a" << a << "select 5--1";
    // An unterminated block comment swallows the rest of the text, so the :a inside needs no value
    // and nothing throws.
    QTest::newRow("unterminated block comment") << "select 1 /* :a" << Values{} << "select 1 /* :a";

    // None of these rows gives values, so each colon here must be left alone: a double colon, and
    // a colon before a digit, a blank or the end of the text.
    QTest::newRow("double colon") << "select a::b, x::int" << Values{} << "select a::b, x::int";
    QTest::newRow("colon before digit") << "select '12:30', 12:30 :1" << Values{} << "select '12:30', 12:30 :1";
    QTest::newRow("colon before blank") << "select : a" << Values{} << "select : a";
    QTest::newRow("colon at the end") << "select :" << Values{} << "select :";
}

void TestSqlText::bindParameters()
{
    QFETCH(QString, sql);
    QFETCH(Values, values);
    QFETCH(QString, expected);

    QCOMPARE(SqlText::bindParameters(sql, values), expected);
}

// Each row names the parameter that the message of the thrown std::invalid_argument must contain.
void TestSqlText::unboundParameterThrows_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<Values>("values");
    QTest::addColumn<QString>("missing");

    QTest::newRow("no values") << "select :a" << Values{} << "a";
    QTest::newRow("second one missing") << "select :a, :b" << Values{{"a", "1"}} << "b";
    // A value for a prefix of the name does not satisfy it: the whole name data is looked up and
    // reported.
    QTest::newRow("value for a shorter name") << "where i.data = :data" << Values{{"dat", "1"}} << "data";
    // The :x in quotes and the :y in the comment are skipped, so the first unbound name reported
    // is zeta.
    QTest::newRow("after a quote and a comment") << "select ':x' -- :y\n, :zeta" << Values{} << "zeta";
}

void TestSqlText::unboundParameterThrows()
{
    QFETCH(QString, sql);
    QFETCH(Values, values);
    QFETCH(QString, missing);

    try {
        SqlText::bindParameters(sql, values);
        // Reaching QFAIL means bindParameters returned normally; an exception of any type other
        // than std::invalid_argument is not caught by this handler.
        QFAIL("no exception for an unbound parameter");
    } catch (const std::invalid_argument& e) {
        // The message is read as UTF-8 so the missing name can be searched in it as a QString.
        const QString message = QString::fromUtf8(e.what());
        QVERIFY2(message.contains(missing), qPrintable(message));
    }
}

void TestSqlText::dateTimeLiteral_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");

    // The literal is the date in single quotes with a midnight time, month and day padded to two
    // digits.
    QTest::newRow("working date") << QDate(2018, 6, 20) << "'2018-06-20 00:00:00'";
    QTest::newRow("end of year") << QDate(1999, 12, 31) << "'1999-12-31 00:00:00'";
    QTest::newRow("leap day") << QDate(2024, 2, 29) << "'2024-02-29 00:00:00'";
    // A year below 1000 is padded to four digits, and a year of five digits is written in full.
    QTest::newRow("short year is padded") << QDate(5, 1, 2) << "'0005-01-02 00:00:00'";
    QTest::newRow("year of five digits") << QDate(10000, 1, 2) << "'10000-01-02 00:00:00'";
}

void TestSqlText::dateTimeLiteral()
{
    QFETCH(QDate, date);
    QFETCH(QString, expected);

    QCOMPARE(SqlText::dateTimeLiteral(date), expected);
}

void TestSqlText::stringLiteral_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    // Quoting wraps the value in single quotes, doubles each single quote and doubles each
    // backslash; double quotes, semicolons and comment markers pass through, since inside the
    // literal they have no effect.
    QTest::newRow("empty") << ""
                           << "''";
    QTest::newRow("plain") << "abc"
                           << "'abc'";
    QTest::newRow("single quote") << "it's"
                                  << "'it''s'";
    QTest::newRow("only a quote") << "'"
                                  << "''''";
    QTest::newRow("backslash") << R"(a\b)"
                               << R"('a\\b')";
    QTest::newRow("trailing backslash") << R"(a\)"
                                        << R"('a\\')";
    // Both rules apply to this input: the backslash becomes two backslashes and the quote becomes
    // two quotes, so the body of the literal is four characters.
    QTest::newRow("backslash before quote") << R"(\')"
                                            << R"('\\''')";
    QTest::newRow("double quote untouched") << R"(say "hi")"
                                            << R"('say "hi"')";
    QTest::newRow("separators and comments untouched") << "a;-- b#c"
                                                       << "'a;-- b#c'";
    QTest::newRow("non-ASCII") << QStringLiteral("Caf\u00E9") << QStringLiteral("'Caf\u00E9'");
}

void TestSqlText::stringLiteral()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);

    QCOMPARE(SqlText::stringLiteral(value), expected);
}

void TestSqlText::splitStatements_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("expected");

    // Statements are trimmed and empty ones dropped, so a script of only separators and blanks
    // gives an empty list, and a last statement without a separator is still kept.
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("separators and blanks only") << " ;\n;\t; " << QStringList{};
    QTest::newRow("one without separator") << "select 1" << QStringList{"select 1"};
    QTest::newRow("one with separator") << "select 1;" << QStringList{"select 1"};
    QTest::newRow("two") << "select 1;select 2;" << QStringList{"select 1", "select 2"};
    QTest::newRow("text after the last separator") << "select 1; select 2" << QStringList{"select 1", "select 2"};
    QTest::newRow("blank text after the last separator") << "select 1;\n  \n" << QStringList{"select 1"};
    QTest::newRow("trimmed") << "  select 1 ;\n\n\tselect 2  \n" << QStringList{"select 1", "select 2"};
    QTest::newRow("empty statement between") << "select 1;;select 2" << QStringList{"select 1", "select 2"};

    QTest::newRow("separator in single quotes")
        << "insert into t values ('a;b');" << QStringList{"insert into t values ('a;b')"};
    QTest::newRow("separator in double quotes")
        << R"(select "a;b"; select 2)" << QStringList{R"(select "a;b")", "select 2"};
    QTest::newRow("separator in back quotes")
        << "select `a;b` from t; select 2" << QStringList{"select `a;b` from t", "select 2"};
    QTest::newRow("doubled quote") << "select 'it''s; fine'; select 2"
                                   << QStringList{"select 'it''s; fine'", "select 2"};
    // The backslash keeps the quote after it inside the literal, so the semicolon that follows
    // does not split.
    QTest::newRow("backslash quote") << R"(select 'x\'; y'; select 2)" << QStringList{R"(select 'x\'; y')", "select 2"};
    QTest::newRow("escaped backslash ends the literal")
        << R"(select 'x\\'; select 2)" << QStringList{R"(select 'x\\')", "select 2"};
    // In back quotes a backslash is plain, so the back quote right after it closes the identifier
    // and the semicolon splits.
    QTest::newRow("backslash is plain in back quotes")
        << R"(select `a\`; select 2)" << QStringList{R"(select `a\`)", "select 2"};
    // An unterminated quote keeps the rest of the script, semicolons included, as one last
    // statement.
    QTest::newRow("unterminated quote") << "select 1; select 'a; b" << QStringList{"select 1", "select 'a; b"};

    // The comment ends at the line break, so the semicolon on the next line ends the statement,
    // and the line break is trimmed off with the blanks.
    QTest::newRow("separator in dash comment")
        << "select 1 -- not; here\n; select 2" << QStringList{"select 1 -- not; here", "select 2"};
    QTest::newRow("separator in hash comment") << "# a;b\nselect 1;" << QStringList{"# a;b\nselect 1"};
    QTest::newRow("separator and quote in block comment")
        << "/* a; 'b */ select 1; select 2" << QStringList{"/* a; 'b */ select 1", "select 2"};
    QTest::newRow("quote in dash comment")
        << "-- don't\nselect 1; select 2" << QStringList{"-- don't\nselect 1", "select 2"};
    QTest::newRow("quote in hash comment")
        << "select 1 # it's\n; select 2" << QStringList{"select 1 # it's", "select 2"};
    QTest::newRow("comment ends at the line break")
        << "select 1 -- c\n, 2; select 3" << QStringList{"select 1 -- c\n, 2", "select 3"};
    // As in binding, a double dash with no whitespace after it opens no comment, so the semicolon
    // splits; the next row checks the same with a non-ASCII letter after the dashes.
    QTest::newRow("double dash without blank") << "select 5--1; select 2" << QStringList{"select 5--1", "select 2"};

    QTest::newRow("non-ASCII text") << QStringLiteral("select 'ma\u00E7\u00E3;'; select `\u00E9`")
                                    << QStringList{QStringLiteral("select 'ma\u00E7\u00E3;'"),
                                                   QStringLiteral("select `\u00E9`")};
    QTest::newRow("double dash before a non-ASCII letter")
        << QStringLiteral("select 5--\u00E9; select 2") << QStringList{QStringLiteral("select 5--\u00E9"), "select 2"};
    // Trimming covers Unicode white space too (no-break, em and ideographic spaces and the
    // next-line character), but a no-break space inside quotes stays part of the statement.
    QTest::newRow("non-ASCII white space")
        << QStringLiteral("\u00A0select 1\u2003;\u3000\n\u00A0;\u0085select '\u00A0'\u00A0")
        << QStringList{QStringLiteral("select 1"), QStringLiteral("select '\u00A0'")};
    // Line breaks inside a statement are kept, while a carriage return before a separator line is
    // trimmed with the other blanks.
    QTest::newRow("multi-line script") << "create table t (\n  a int,\n  b varchar(10) default ';'\n);\n"
                                          "insert into t values (1, 'x');\r\n"
                                          "update t set b = 'y'\n  where a = 1;\n"
                                       << QStringList{"create table t (\n  a int,\n  b varchar(10) default ';'\n)",
                                                      "insert into t values (1, 'x')",
                                                      "update t set b = 'y'\n  where a = 1"};
    // A letter that is a doubled quote or an escaped backslash must neither end the literal early
    // nor let it run into the next statement.
    QTest::newRow("write-back lines") << "update mesa set status = 'P' where codigo = 7 and status <> 'P';\n"
                                         "update mesa set status = 'O''' where codigo = 8 and status <> 'O''';\n"
                                         "update mesa set status = '\\\\' where codigo = -1 and status <> '\\\\';\n"
                                      << QStringList{
                                             "update mesa set status = 'P' where codigo = 7 and status <> 'P'",
                                             "update mesa set status = 'O''' where codigo = 8 and status <> 'O'''",
                                             "update mesa set status = '\\\\' where codigo = -1 and status <> '\\\\'",
                                         };
}

void TestSqlText::splitStatements()
{
    QFETCH(QString, script);
    QFETCH(QStringList, expected);

    QCOMPARE(SqlText::splitStatements(script), expected);

    // Sent statements are split from the script's UTF-8.
    const QByteArray utf8 = script.toUtf8();
    QStringList fromUtf8;
    // Each statement view is turned into a QString as it arrives so the list can be compared with
    // the same expected column as the QString splitter.
    SqlText::forEachStatement(QUtf8StringView(utf8),
                              [&fromUtf8](QUtf8StringView statement) { fromUtf8.append(statement.toString()); });
    QCOMPARE(fromUtf8, expected);
}

// The tests run without any application object.
QTEST_APPLESS_MAIN(TestSqlText)
#include "tst_sqltext.moc"
