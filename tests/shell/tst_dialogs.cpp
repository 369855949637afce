#include "shell/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>

// The message boxes the user sees, shown for real and answered with the keyboard.
using Show = std::function<void()>;
Q_DECLARE_METATYPE(Show)
Q_DECLARE_METATYPE(QMessageBox::Icon)

namespace {

// What the user saw of a message box, and whether the key closed it.
struct Seen
{
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons; // as labelled, without the mnemonic's "&"
    bool okClicked = false;
    bool closedByKey = false;
};

} // namespace

class DialogsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void messageBoxes_data();
    void messageBoxes();
};

void DialogsTest::initTestCase()
{
    QApplication::setApplicationName(QStringLiteral("Vortan"));
}

void DialogsTest::messageBoxes_data()
{
    // clang-format off
    QTest::addColumn<Show>("show");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QMessageBox::Icon>("icon");

    const Show report = [] { Dialogs::showErrorReport(QStringLiteral("SQL Error: Lost connection")); };
    const Show connectionTest = [] {
        Dialogs::showMessage(QStringLiteral("Favor configurar os dados para conexão..."));
    };
    QTest::newRow("error report, Enter") << report << int(Qt::Key_Return) << "SQL Error: Lost connection." << QMessageBox::Critical;
    QTest::newRow("connection test, Enter") << connectionTest << int(Qt::Key_Return) << "Favor configurar os dados para conexão..." << QMessageBox::NoIcon;
    QTest::newRow("connection test, Esc") << connectionTest << int(Qt::Key_Escape) << "Favor configurar os dados para conexão..." << QMessageBox::NoIcon;
    // clang-format on
}

void DialogsTest::messageBoxes()
{
    QFETCH(Show, show);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(QMessageBox::Icon, icon);

    // The box is modal: it is looked at and answered from the event loop it runs.
    Seen seen;
    QTimer user;
    user.setInterval(10);
    connect(&user, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        user.stop();
        seen.shown = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* button : box->buttons())
            seen.buttons.append(button->text().remove(u'&'));
        QTest::keyClick(box, Qt::Key(key));
        seen.closedByKey = !box->isVisible();
        seen.okClicked = box->clickedButton() != nullptr && box->clickedButton() == box->button(QMessageBox::Ok);
        // A box the key left open would hold the test for good.
        if (box->isVisible())
            box->done(0);
    });
    user.start();
    show();
    user.stop();

    QVERIFY(seen.shown);
    QCOMPARE(seen.title, QStringLiteral("Vortan"));
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.icon, icon);
    QCOMPARE(seen.buttons, QStringList{QStringLiteral("OK")});
    QVERIFY(seen.closedByKey);
    QVERIFY(seen.okClicked);
}

QTEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
