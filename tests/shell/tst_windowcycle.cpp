#include "TestHelpers.h"
#include "TestServer.h"
#include "WindowFixture.h"

#include "shell/MainWindow.h"
#include "shell/Startup.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTime>
#include <QTimer>

// The window's monitoring against the real test server: what a tick shows, stopping and restarting, failing ticks
// with their reports, and ticks that never nest. Every dialog is recorded instead of shown.
namespace {

const QString day = QStringLiteral("2026-03-14");

// The heartbeat's colour values, 0xBBGGRR.
constexpr int white = 0xFFFFFF;
constexpr int lightBlue = 0xFFE4CA;

// Whether a clock time, to the second, lies between two readings of the clock, across midnight too.
bool between(const QTime& time, const QTime& from, const QTime& to)
{
    const QTime first(from.hour(), from.minute(), from.second());
    const QTime last(to.hour(), to.minute(), to.second());
    if (!time.isValid())
        return false;
    return first <= last ? first <= time && time <= last : time >= first || time <= last;
}

} // namespace

class WindowCycleTest : public WindowFixture
{
    Q_OBJECT

public:
    WindowCycleTest() : WindowFixture([] { createErpTables(day); }) {}

private slots:

    void tickShowsTablesAndFlipsHeartbeat();
    void stopAndRestart();
    void failingTicksShowOneReportAtATime();
    void tickCalledInsideATickDoesNothing();
};

void WindowCycleTest::tickShowsTablesAndFlipsHeartbeat()
{
    TestServer::exec(QStringLiteral("INSERT INTO mesa VALUES (1, 'L'), (2, 'L'), (3, NULL);"
                                    "INSERT INTO items_atendimento (mesa, status, data) VALUES"
                                    " (1, 'A', '2026-03-14'), (1, 'A', '2026-03-14'), (1, 'X', '2026-03-13');"));
    QVERIFY(applyStyle(QStringLiteral("Sky")));
    auto unstyle = qScopeGuard([] { qApp->setStyleSheet({}); });
    auto window = windowOnServer(QStringLiteral("0"));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto* grid = child<QTableView>(*window, "DBGrid1");
    auto* status = child<QLabel>(*window, "Label7");
    QCOMPARE(grid->model()->rowCount(), 0);
    QCOMPARE(status->text(), QStringLiteral("Ultima verificação: "));
    QCOMPARE(gridColor(*window), white);

    const QTime before = QTime::currentTime();
    window->tick();
    const QTime after = QTime::currentTime();
    QVERIFY(m_dialogs.isEmpty());
    QAbstractItemModel* model = grid->model();
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->columnCount(), 4);
    const QStringList titles = {QStringLiteral("mesa"), QStringLiteral("status"), QStringLiteral("qtdea"),
                                QStringLiteral("qtdex")};
    const QList<int> widths = {64, 105, 152, 175};
    for (int column = 0; column < 4; ++column) {
        QCOMPARE(model->headerData(column, Qt::Horizontal).toString(), titles[column]);
        QCOMPARE(grid->columnWidth(column), widths[column]);
    }
    QVERIFY(!grid->verticalHeader()->isVisible());
    // The grid shows what was read before the tick's own statements ran.
    const QStringList first = {model->index(0, 0).data().toString(), model->index(0, 1).data().toString(),
                               model->index(0, 2).data().toString(), model->index(0, 3).data().toString()};
    QCOMPARE(first, (QStringList{"1", "L", "2", "0"}));
    QCOMPARE(model->index(2, 1).data().toString(), QString());
    QCOMPARE(TestServer::exec(QStringLiteral("SELECT status FROM mesa ORDER BY codigo")),
             (QList<QStringList>{{"C"}, {"L"}, {"NULL"}}));
    // The time of the check, by the workstation's clock while the tick ran.
    QVERIFY2(QRegularExpression(QStringLiteral("^MESAS ATUALIZADAS! Ultima verificação: \\d\\d:\\d\\d:\\d\\d$"))
                 .match(status->text())
                 .hasMatch(),
             qPrintable(status->text()));
    const QTime checked = QTime::fromString(status->text().right(8), QStringLiteral("HH:mm:ss"));
    QVERIFY2(between(checked, before, after),
             qPrintable(status->text() + u' ' + before.toString() + u' ' + after.toString()));
    QCOMPARE(gridColor(*window), lightBlue);
    QVERIFY(grid->isEnabled());
    // The flip shows on screen, under the application's style too: the grid's empty area takes the colour.
    const QImage shown = grid->viewport()->grab().toImage();
    QCOMPARE(shown.pixelColor(shown.width() - 2, shown.height() - 2), QColor(0xCA, 0xE4, 0xFF));

    // A selected row shows only while the grid has the focus.
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    grid->setFocus();
    grid->selectRow(0);
    const QRect firstRow = grid->visualRect(model->index(0, 2));
    const QColor highlight = grid->palette().color(QPalette::Active, QPalette::Highlight);
    QTRY_COMPARE(grid->viewport()->grab().toImage().pixelColor(firstRow.center() - QPoint(20, 0)), highlight);
    child<QLineEdit>(*window, "host")->setFocus();
    QTRY_COMPARE(grid->viewport()->grab().toImage().pixelColor(firstRow.center() - QPoint(20, 0)),
                 QColor(0xCA, 0xE4, 0xFF));

    window->tick();
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("C"));
    QCOMPARE(gridColor(*window), white);

    // No tables: neither the status line nor the heartbeat moves.
    TestServer::exec(QStringLiteral("DELETE FROM mesa"));
    status->setText(QStringLiteral("marker"));
    window->tick();
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(status->text(), QStringLiteral("marker"));
    QCOMPARE(gridColor(*window), white);
    QVERIFY(m_dialogs.isEmpty());
}

void WindowCycleTest::stopAndRestart()
{
    TestServer::exec(QStringLiteral("INSERT INTO mesa VALUES (1, 'L');"));
    auto window = windowOnServer(QStringLiteral("60000"));
    auto* button = child<QPushButton>(*window, "Button2");
    auto* timer1 = child<QTimer>(*window, "Timer1");
    auto* grid = child<QTableView>(*window, "DBGrid1");
    // Not started yet.
    QCOMPARE(window->windowTitle(), QStringLiteral("       : : Vortan : :"));
    QCOMPARE(button->text(), QStringLiteral("Parar"));
    QVERIFY(!timer1->isActive());

    window->show();
    QCOMPARE(window->windowTitle(), QStringLiteral("       : : Vortan : :  --> SISTEMA ATIVO"));
    QCOMPARE(button->text(), QStringLiteral("Parar"));
    window->tick();
    QCOMPARE(grid->model()->rowCount(), 1);

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!timerRunning(*window));
    QVERIFY(!timer1->isActive());
    QCOMPARE(window->windowTitle(), QStringLiteral("       : : Vortan : :  --> SISTEMA PARADO"));
    QCOMPARE(button->text(), QStringLiteral("ATIVAR"));
    QCOMPARE(grid->model()->rowCount(), 0);
    QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("mesa"));
    // Stopping empties the grid and nothing else: the link stays open.
    QCOMPARE(openLinks(), 1);

    // The Timer field is read when the window is shown, never again.
    child<QLineEdit>(*window, "tempo")->setText(QStringLiteral("250"));
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(timerRunning(*window));
    QVERIFY(timer1->isActive());
    QCOMPARE(timer1->interval(), 60000);
    QCOMPARE(window->windowTitle(), QStringLiteral("       : : Vortan : :  --> SISTEMA ATIVO"));
    QCOMPARE(button->text(), QStringLiteral("PARAR"));
    QCOMPARE(grid->model()->rowCount(), 0);
    QCOMPARE(openLinks(), 1);
}

void WindowCycleTest::failingTicksShowOneReportAtATime()
{
    TestServer::exec(QStringLiteral("INSERT INTO mesa VALUES (1, 'L');"
                                    "INSERT INTO items_atendimento (mesa, status, data) VALUES (1, 'A', '2026-03-14');"
                                    "DELETE FROM parametros;"));
    auto window = windowOnServer(QStringLiteral("20"));
    auto* status = child<QLabel>(*window, "Label7");
    auto* grid = child<QTableView>(*window, "DBGrid1");
    QSignalSpy ticks(child<QTimer>(*window, "Timer1"), &QTimer::timeout);

    // The user leaves the first report open while the ticks go on failing. Then the working date comes back,
    // and a tick succeeds while the report is still open.
    int reportsWhileOpen = 0;
    qsizetype failingTicksWhileOpen = 0;
    bool open = false;
    // The grid takes input again after a failed check as after a good one, here after the first and then after
    // those that failed behind the report.
    QList<bool> gridEnabled;
    m_onDialog = [&](const DialogRequest& request) {
        QCOMPARE(request.kind, DialogRequest::Kind::ErrorReport);
        if (open) {
            ++reportsWhileOpen;
            return;
        }
        open = true;
        gridEnabled.append(grid->isEnabled());
        const qsizetype openedAt = ticks.size();
        QTRY_VERIFY(ticks.size() >= openedAt + 2);
        failingTicksWhileOpen = ticks.size() - openedAt;
        gridEnabled.append(grid->isEnabled());
        TestServer::exec(QStringLiteral("INSERT INTO parametros VALUES ('2026-03-14')"));
        QTRY_VERIFY(status->text().startsWith(Shown::checkedPrefix));
        open = false;
    };
    window->show();
    QTRY_VERIFY(!m_dialogs.isEmpty());
    QTRY_VERIFY(!open);
    QVERIFY2(failingTicksWhileOpen >= 2, qPrintable(QString::number(failingTicksWhileOpen)));
    QCOMPARE(reportsWhileOpen, 0);
    QCOMPARE(gridEnabled, (QList<bool>{true, true}));
    QCOMPARE(m_dialogs[0].text, QStringLiteral("Data de atendimento não encontrada na tabela parametros."));
    QCOMPARE(TestServer::exec(QStringLiteral("SELECT status FROM mesa")), (QList<QStringList>{{"C"}}));
    child<QPushButton>(*window, "Button2")->click();
}

void WindowCycleTest::tickCalledInsideATickDoesNothing()
{
    TestServer::exec(QStringLiteral("INSERT INTO mesa VALUES (1, 'L'), (2, 'L');"
                                    "INSERT INTO items_atendimento (mesa, status, data) VALUES (1, 'A', '%1');")
                         .arg(day));
    auto window = windowOnServer(QStringLiteral("0"));
    window->show();
    QVERIFY(m_dialogs.isEmpty());
    QAbstractItemModel* model = child<QTableView>(*window, "DBGrid1")->model();

    // After the walk the grid shows the tables read: the tick is asked for once more from there.
    bool reentered = false;
    bool delivered = false;
    bool deliveredInside = false;
    connect(model, &QAbstractItemModel::modelReset, window.get(), [&] {
        if (reentered)
            return;
        reentered = true;
        // An event that came in meanwhile: the inner call must not let it run.
        QMetaObject::invokeMethod(
            window.get(), [&delivered] { delivered = true; }, Qt::QueuedConnection);
        window->tick();
        deliveredInside = delivered;
        // A tick that falls due now comes in the tick's last step, which lets events run; it must not nest either.
        QMetaObject::invokeMethod(window.get(), &MainWindow::tick, Qt::QueuedConnection);
    });
    Sent sent;
    window->tick();

    QVERIFY(reentered);
    QVERIFY(!deliveredInside);
    QVERIFY(delivered);
    QVERIFY(m_dialogs.isEmpty());
    QCOMPARE(sent.all(), (QStringList{isolation, workingDate, tableListAsSent(day), update(1, u'C'), update(2, u'L')}));
    QCOMPARE(mesaRows(), (QList<QStringList>{{"1", "C"}, {"2", "L"}}));
    // One check: the heartbeat flipped once.
    QCOMPARE(gridColor(*window), lightBlue);
    QVERIFY(child<QTableView>(*window, "DBGrid1")->isEnabled());
}

QTEST_MAIN(WindowCycleTest)
#include "tst_windowcycle.moc"
