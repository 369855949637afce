#include "shell/TableListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

// The grid's rows: the table list as a tick read it, held as a copy. Qt's model tester checks every change against
// the rules views rely on.
class TestTableListModel : public QObject
{
    Q_OBJECT

private slots:
    void showsTheRowsAsRead();
    void eachListIsOneReset();
};

namespace {

TableRow row(std::optional<qint64> mesa, const char* status, qint64 countA, qint64 countX)
{
    return {mesa, QString::fromUtf8(status), countA, countX};
}

QStringList cells(const QAbstractItemModel& model, int r)
{
    QStringList values;
    for (int column = 0; column < model.columnCount(); ++column)
        values.append(model.data(model.index(r, column)).toString());
    return values;
}

} // namespace

void TestTableListModel::showsTheRowsAsRead()
{
    TableListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 4);

    model.setRows({row(7, "L", 2, 0), row(std::nullopt, "", 0, 0), row(-3, "x", 0, 9), row(2147483647, "P", 1, 3)});

    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(cells(model, 0), (QStringList{"7", "L", "2", "0"}));
    // A table without a number, and a NULL letter: empty texts.
    QCOMPARE(cells(model, 1), (QStringList{"", "", "0", "0"}));
    QCOMPARE(cells(model, 2), (QStringList{"-3", "x", "0", "9"}));
    QCOMPARE(cells(model, 3), (QStringList{"2147483647", "P", "1", "3"}));

    // The titles are the table list's own columns; numbers to the right, the letter to the left.
    QStringList titles;
    for (int column = 0; column < 4; ++column)
        titles.append(model.headerData(column, Qt::Horizontal).toString());
    QCOMPARE(titles, (QStringList{"mesa", "status", "qtdea", "qtdex"}));
    const auto alignment = [&](int column, int role, bool title) {
        const QVariant value =
            title ? model.headerData(column, Qt::Horizontal, role) : model.data(model.index(0, column), role);
        return Qt::Alignment(value.toInt()) & Qt::AlignHorizontal_Mask;
    };
    QCOMPARE(alignment(0, Qt::TextAlignmentRole, true), Qt::AlignLeft);
    QCOMPARE(alignment(0, Qt::TextAlignmentRole, false), Qt::AlignRight);
    QCOMPARE(alignment(1, Qt::TextAlignmentRole, false), Qt::AlignLeft);
    QCOMPARE(alignment(2, Qt::TextAlignmentRole, true), Qt::AlignRight);
    QCOMPARE(alignment(3, Qt::TextAlignmentRole, false), Qt::AlignRight);
    // Read-only, selectable.
    QCOMPARE(model.flags(model.index(0, 0)), Qt::ItemIsEnabled | Qt::ItemIsSelectable);
}

void TestTableListModel::eachListIsOneReset()
{
    TableListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    // Nothing shown, nothing to show: the grid is left alone.
    model.setRows({});
    QCOMPARE(resets.size(), 0);

    model.setRows({row(1, "L", 1, 0)});
    QCOMPARE(resets.size(), 1);
    // The same rows read again are a new list all the same.
    model.setRows({row(1, "L", 1, 0)});
    QCOMPARE(resets.size(), 2);
    model.setRows({});
    QCOMPARE(resets.size(), 3);
    QCOMPARE(model.rowCount(), 0);
}

QTEST_GUILESS_MAIN(TestTableListModel)
#include "tst_tablelistmodel.moc"
