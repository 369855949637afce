#include "shell/MainWindow.h"

#include "LetterChanges.h"
#include "TestHelpers.h"
#include "TestServer.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QTableView>
#include <QTest>

// The main window offscreen against tables that change under a tick or hold what the ERP would never write:
// letters the rule does not know, the extreme table numbers, ten thousand tables. Every test ends with the stored
// letters checked and with the server's own record of every letter it changed.
namespace {

QAbstractItemModel* grid(MainWindow& window)
{
    return child<QTableView>(window, "DBGrid1")->model();
}

// Shows the window and runs one tick as its timer would; returns what the program sent during the tick.
QStringList showAndTick(MainWindow& window)
{
    window.show();
    const Sent sent{{changeTrigger}};
    window.tick();
    QCoreApplication::sendPostedEvents();
    return sent.all();
}

} // namespace

class DataFaultsTest : public WindowFixture
{
    Q_OBJECT

public:
    DataFaultsTest() : WindowFixture([] { createRestaurantSchema(); }) {}

private slots:

    void tableChangesBetweenReadAndWrite_data();
    void tableChangesBetweenReadAndWrite();
    void oddLetters_data();
    void oddLetters();
    void extremeTableNumbers();
    void tenThousandTablesInOneTick();
};

void DataFaultsTest::tableChangesBetweenReadAndWrite_data()
{
    // clang-format off
    QTest::addColumn<QString>("meanwhile"); // what another session does to table 1, decided 'C'
    QTest::addColumn<QList<QStringList>>("letters");
    QTest::addColumn<QList<QStringList>>("changes");
    QTest::addColumn<QStringList>("nextTickWrites");

    const QString app = TestServer::info().user;
    const QString admin = TestServer::info().adminUser;
    const QList<QStringList> others{{"2", "L", "F", app}, {"5", "P", "C", app}};

    // The guard on the stored letter makes the tick's statement match nothing.
    QTest::newRow("sets the decided letter") << "update mesa set status = 'C' where codigo = 1" << restaurantAfter << QList<QStringList>{{"1", "L", "C", admin}} + others << restaurantWrites;
    // The guard only skips an equal letter: the tick writes what it decided on the rows it read, over the
    // other session's letter.
    QTest::newRow("sets another letter") << "update mesa set status = 'B' where codigo = 1" << restaurantAfter << QList<QStringList>{{"1", "L", "B", admin}, {"1", "B", "C", app}} + others << restaurantWrites;
    // The update finds no row and brings none back.
    QTest::newRow("deletes the table") << "delete from mesa where codigo = 1" << restaurantAfter.mid(1) << others << restaurantWrites.mid(1);
    // clang-format on
}

void DataFaultsTest::tableChangesBetweenReadAndWrite()
{
    QFETCH(QString, meanwhile);
    QFETCH(QList<QStringList>, letters);
    QFETCH(QList<QStringList>, changes);
    QFETCH(QStringList, nextTickWrites);

    seedRestaurant();
    // Ticks by hand, so that the change lands in the first one.
    bool done = false;
    QString failure;
    auto window = windowOnServer(QStringLiteral("0"));
    window->show();
    QVERIFY(m_dialogs.isEmpty());
    QAbstractItemModel* model = grid(*window);

    // The grid shows the tables after the walk, just before the decisions go out: the other session acts there.
    connect(model, &QAbstractItemModel::modelReset, window.get(), [&] {
        if (done)
            return;
        done = true;
        try {
            TestServer::exec(meanwhile);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
    });
    Sent sent{{changeTrigger}};
    window->tick();
    QCoreApplication::sendPostedEvents();
    QVERIFY(done);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(m_dialogs.isEmpty());
    // The tick decided on table 1 as it read it, and sent that.
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("1"));
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("L"));
    QCOMPARE(sent.all(), QStringList({isolation, workingDate, tableList()}) + restaurantWrites);
    QCOMPARE(mesaRows(), letters);
    QCOMPARE(letterChanges(), changes);

    // The next tick reads the tables as they now are and changes nothing.
    const qsizetype firstTick = sent.all().size();
    window->tick();
    QCoreApplication::sendPostedEvents();
    QVERIFY(m_dialogs.isEmpty());
    QCOMPARE(sent.all().mid(firstTick), QStringList({workingDate, tableList()}) + nextTickWrites);
    QCOMPARE(model->rowCount(), letters.size());
    QCOMPARE(mesaRows(), letters);
    QCOMPARE(letterChanges(), changes);
}

void DataFaultsTest::oddLetters_data()
{
    // clang-format off
    QTest::addColumn<QString>("stored"); // as an SQL expression
    QTest::addColumn<QString>("hex");    // of the stored letter, which stays as it was
    QTest::addColumn<QString>("shown");  // in the grid

    QTest::newRow("NULL") << "null" << "NULL" << QString();
    QTest::newRow("lower-case l") << "'l'" << "6C" << "l";
    QTest::newRow("two letters") << "'LL'" << "4C4C" << "LL";
    QTest::newRow("letter and blank") << "'L '" << "4C20" << "L ";
    QTest::newRow("e acute") << "_utf8mb4 x'C3A9'" << "C3A9" << QStringLiteral("\u00e9");
    QTest::newRow("outside the BMP") << "_utf8mb4 x'F09F8DBD'" << "F09F8DBD" << QStringLiteral("\U0001F37D");
    // clang-format on
}

void DataFaultsTest::oddLetters()
{
    QFETCH(QString, stored);
    QFETCH(QString, hex);
    QFETCH(QString, shown);

    // Table 7 has both kinds of items, so a letter the rule knew would be decided; tables 1 and 9 are normal.
    TestServer::exec(QStringLiteral("alter table mesa modify status varchar(2) character set utf8mb4;"
                                    "insert into mesa values (1, 'L'), (7, %1), (9, 'L');"
                                    "insert into items_atendimento (mesa, status, data) values"
                                    " (1, 'A', '%2'), (7, 'A', '%2'), (7, 'X', '%2')")
                         .arg(stored, day));
    auto window = windowOnServer(QStringLiteral("0"));
    const QStringList sent = showAndTick(*window);
    QVERIFY(m_dialogs.isEmpty());

    QCOMPARE(sent, (QStringList{isolation, workingDate, tableList(), update(1, u'C'), update(9, u'L')}));
    QCOMPARE(grid(*window)->rowCount(), 3);
    QCOMPARE(grid(*window)->index(1, 1).data().toString(), shown);
    QCOMPARE(grid(*window)->index(1, 2).data().toString(), QStringLiteral("1"));
    QCOMPARE(TestServer::exec(QStringLiteral("select codigo, hex(status) from mesa order by codigo")),
             (QList<QStringList>{{"1", "43"}, {"7", hex}, {"9", "4C"}}));
    QCOMPARE(letterChanges(), (QList<QStringList>{{"1", "L", "C", appUser()}}));
}

void DataFaultsTest::extremeTableNumbers()
{
    TestServer::exec(
        QStringLiteral("insert into mesa values (-2147483648, 'L'), (0, 'L'), (2147483647, 'O');"
                       "insert into items_atendimento (mesa, status, data) values"
                       " (-2147483648, 'A', '%1'), (0, 'A', '%1'), (0, 'X', '%1'), (2147483647, 'X', '%1')")
            .arg(day));
    auto window = windowOnServer(QStringLiteral("0"));
    const QStringList sent = showAndTick(*window);
    QVERIFY(m_dialogs.isEmpty());

    QCOMPARE(sent, (QStringList{isolation, workingDate, tableList(), update(-2147483648LL, u'C'), update(0, u'P'),
                                update(2147483647, u'F')}));
    QCOMPARE(grid(*window)->index(0, 0).data().toString(), QStringLiteral("-2147483648"));
    QCOMPARE(grid(*window)->index(2, 0).data().toString(), QStringLiteral("2147483647"));
    QCOMPARE(mesaRows(), (QList<QStringList>{{"-2147483648", "C"}, {"0", "P"}, {"2147483647", "F"}}));
    QCOMPARE(letterChanges(), (QList<QStringList>{{"-2147483648", "L", "C", appUser()},
                                                  {"0", "L", "P", appUser()},
                                                  {"2147483647", "O", "F", appUser()}}));
}

void DataFaultsTest::tenThousandTablesInOneTick()
{
    // Every letter of the rule, two it does not know and NULL, with every mix of items on the day, and items
    // of the day before that must not count.
    TestServer::exec(
        QStringLiteral("insert into mesa select seq, elt(1 + seq % 10, 'L', 'C', 'F', 'P', 'O', 'B', 'R', 'S', 'l',"
                       " null) from seq_1_to_10000;"
                       "insert into items_atendimento (mesa, status, data)"
                       " select seq, 'A', '%1' from seq_1_to_10000 where seq % 3 = 0 union all"
                       " select seq, 'X', '%1' from seq_1_to_10000 where seq % 7 = 0 union all"
                       " select seq, 'X', '2026-03-13' from seq_1_to_10000 where seq % 11 = 0 union all"
                       " select seq, 'A', '2026-03-13' from seq_1_to_10000 where seq % 13 = 0;")
            .arg(day));
    // The expectation, set-based: the ERP's rule as a table (letter, "A" items, "X" items, decision) joined
    // with each table's items of the day. No line: no decision.
    TestServer::exec(
        QStringLiteral("create temporary table rule_line (status char(1), has_a bool, has_x bool, decision char(1));"
                       "insert into rule_line values"
                       " ('L',1,1,'P'), ('L',1,0,'C'), ('L',0,1,'F'), ('L',0,0,'L'),"
                       " ('C',1,1,'P'), ('C',1,0,'C'), ('C',0,1,'F'), ('C',0,0,'L'),"
                       " ('F',1,1,'P'), ('F',1,0,'C'), ('F',0,1,'F'), ('F',0,0,'L'),"
                       " ('P',1,1,'P'), ('P',1,0,'C'), ('P',0,1,'P'), ('P',0,0,'L'),"
                       " ('O',1,1,'P'), ('O',1,0,'C'), ('O',0,1,'F'), ('O',0,0,'O'),"
                       " ('B',1,1,'B'), ('B',1,0,'B'), ('B',0,1,'B'), ('B',0,0,'B'),"
                       " ('R',1,1,'R'), ('R',1,0,'R'), ('R',0,1,'R'), ('R',0,0,'R'),"
                       " ('S',1,1,'P'), ('S',1,0,'S'), ('S',0,1,'F');"
                       "create table expected as"
                       " select m.codigo, m.status as before_status, r.decision,"
                       "  case when r.decision is null then m.status else r.decision end as after_status"
                       " from mesa m"
                       " left join (select mesa, sum(status = 'A') > 0 as has_a, sum(status = 'X') > 0 as has_x"
                       "  from items_atendimento where data = '%1' group by mesa) i on i.mesa = m.codigo"
                       " left join rule_line r on binary r.status = binary m.status"
                       "  and r.has_a = coalesce(i.has_a, 0) and r.has_x = coalesce(i.has_x, 0);")
            .arg(day));
    QStringList expectedWrites;
    for (const QStringList& row : TestServer::exec(
             QStringLiteral("select codigo, decision from expected where decision is not null order by codigo")))
        expectedWrites.append(update(row.value(0).toLongLong(), row.value(1).at(0)));
    // Enough of them to make the count mean something, and some tables left alone.
    QVERIFY2(expectedWrites.size() > 7000 && expectedWrites.size() < 10000,
             qPrintable(QString::number(expectedWrites.size())));

    auto window = windowOnServer(QStringLiteral("0"));
    const QStringList sent = showAndTick(*window);
    QVERIFY(m_dialogs.isEmpty());
    QCOMPARE(grid(*window)->rowCount(), 10000);
    QCOMPARE(sent, QStringList({isolation, workingDate, tableList()}) + expectedWrites);

    // Per letter, then table by table: every table carries its expected letter, none went missing.
    const QString perLetter = QStringLiteral("select hex(status), count(*) from %1 group by hex(status) order by 1");
    QCOMPARE(TestServer::exec(perLetter.arg(QLatin1String("mesa"))),
             TestServer::exec(QStringLiteral("select hex(after_status), count(*) from expected"
                                             " group by hex(after_status) order by 1")));
    QCOMPARE(TestServer::exec(QStringLiteral("select count(*) from mesa m join expected e using (codigo)"
                                             " where binary m.status <=> binary e.after_status")),
             QList<QStringList>{{"10000"}});
    // The server changed exactly the tables whose letter the rule changed, once each, for the program.
    QCOMPARE(TestServer::exec(QStringLiteral("select count(*) from letter_changes")),
             TestServer::exec(QStringLiteral("select count(*) from expected where decision is not null"
                                             " and not (binary decision <=> binary before_status)")));
    QCOMPARE(TestServer::exec(
                 QStringLiteral(
                     "select count(*) from letter_changes c join expected e using (codigo)"
                     " where binary c.old_status = binary e.before_status and binary c.new_status = binary e.decision"
                     " and c.who = '%1'")
                     .arg(appUser())),
             TestServer::exec(QStringLiteral("select count(*) from letter_changes")));
    TestServer::exec(QStringLiteral("drop table expected"));
}

QTEST_MAIN(DataFaultsTest)
#include "tst_datafaults.moc"
