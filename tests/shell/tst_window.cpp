/*
 * Checks the main window against the test server and recorded dialogs: widget geometry and tab
 * order, the password mask, resizing, style lookup, the connection test run when the window is
 * shown, how the Timer field becomes the timer's interval, and what a close writes to ERP.INI.
 * Each test writes a settings file, or none, into the fixture's folder, builds a window with
 * makeWindow, shows it, then looks up widgets by object name, reads m_dialogs and reads what Sent
 * saw on the server. ImpostorServer instances on port 3306 answer wherever the window would reach
 * the default port. Tests that need locked folders, file size limits or symbolic links skip where
 * the platform has none.
 */
#include "TestHelpers.h"
#include "WindowFixture.h"
#include "settings/Settings.h"
#include "shell/MainWindow.h"
#include "shell/Startup.h"

#include "ImpostorServer.h"
#include "Platform.h"
#include "TestServer.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyleOptionFrame>
#include <QTest>

#include <optional>

// The main window offscreen, against the real test server: its layout, the connection test and the interval it
// takes at start-up, and closing. Every dialog is recorded instead of shown.
namespace {

// What mysql_native_password answers to a challenge: SHA1(password) XOR SHA1(challenge + SHA1(SHA1(password))).
QByteArray nativePasswordResponse(const QByteArray& password, const QByteArray& challenge)
{
    // Each digest is 20 bytes, so stage1 and mixed always have the same length.
    const auto sha1 = [](const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1); };
    const QByteArray stage1 = sha1(password);
    // The inner hash is over stage1, so SHA1 is applied twice to the password before the challenge
    // is prepended.
    const QByteArray mixed = sha1(challenge + sha1(stage1));
    // Sized from stage1, so the XOR loop below reads mixed only within its 20 bytes.
    QByteArray response(stage1.size(), '\0');
    for (qsizetype i = 0; i < stage1.size(); ++i)
        response[i] = char(stage1[i] ^ mixed[i]);
    // The caller looks for these exact bytes inside what the impostor received, so a single wrong
    // byte fails the test.
    return response;
}

// A settings file the window makes has the line ends of the platform's own text files.
QByteArray madeHere(QByteArray text)
{
    // replace works on the copy taken by value; where the platform's line end is "\n" the text
    // comes back unchanged.
    return text.replace("\n", Platform::newFileLineEnd());
}

} // namespace

class WindowTest : public WindowFixture
{
    Q_OBJECT

public:
    // The lambda handed to WindowFixture builds the ERP tables the window reads, with the given
    // string as their working date.
    WindowTest() : WindowFixture([] { createErpTables(QStringLiteral("2026-03-14")); }) {}

private slots:
    // A folder a failed test left locked could not be removed.
    void cleanupTestCase() { Platform::LockedFolder::unlockAll(); }

    // Layout group: where each widget sits and what it shows, tab order, the password mask,
    // resizing and looking up styles.
    void layout_data();
    void layout();
    void tabOrderAndFocus();
    void passwordShowsHashes();
    void resizeKeepsBannerAndPanel();
    void styleLookup_data();
    void styleLookup();

    // Start-up group: the connection test, how the port and host fields are read, and the interval
    // the timer gets.
    void connectionTest_data();
    void connectionTest();
    void lettersInThePortMean3306();
    void emptyHostSkipsTheTest();
    void intervalFromTheTimerField_data();
    void intervalFromTheTimerField();

    // Close group: what a close writes, and a close whose write fails, entirely or partway through
    // the keys.
    void closeSavesTheFields_data();
    void closeSavesTheFields();
    void closeFailureKeepsTheWindowOpen_data();
    void closeFailureKeepsTheWindowOpen();
    void closeFailingAtALaterKeyKeepsTheKeysBefore();

    // Settings files that cannot be read or are not there at all.
    void settingsFileNobodyWroteKeepsTheDefaults_data();
    void settingsFileNobodyWroteKeepsTheDefaults();
    void settingsFileThatCannotBeRead_data();
    void settingsFileThatCannotBeRead();

private:
    // ERP.INI with an empty Host: nothing logs in at start-up, and no tick ever comes.
    void writeSettingsWithoutHost()
    {
        // The empty Host skips the connection test, and TIMER=0 leaves the timer stopped, as the
        // zero row of intervalFromTheTimerField shows.
        writeSettings(QString(), QStringLiteral("3306"), QString(), QStringLiteral("0"));
    }
};

void WindowTest::layout_data()
{
    // A geometry whose width is -1 checks only the position; those rows are labels, whose size is
    // left to their text.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");

    QTest::newRow("Label1") << "Label1" << QRect(239, 9, -1, -1) << "Host";
    QTest::newRow("host") << "host" << QRect(264, 6, 121, 21) << "";
    QTest::newRow("Label4") << "Label4" << QRect(240, 33, -1, -1) << "Port";
    QTest::newRow("port") << "port" << QRect(264, 30, 121, 21) << "";
    QTest::newRow("Label8") << "Label8" << QRect(234, 57, -1, -1) << "Timer";
    QTest::newRow("tempo") << "tempo" << QRect(264, 54, 121, 21) << "";
    QTest::newRow("Label2") << "Label2" << QRect(398, 9, -1, -1) << "Database";
    QTest::newRow("base") << "base" << QRect(448, 6, 121, 21) << "";
    QTest::newRow("Label3") << "Label3" << QRect(421, 34, -1, -1) << "User";
    QTest::newRow("usuario") << "usuario" << QRect(448, 30, 121, 21) << "";
    QTest::newRow("Label5") << "Label5" << QRect(397, 58, -1, -1) << "Password";
    QTest::newRow("senha") << "senha" << QRect(448, 56, 121, 21) << "";
    // The three bands stack down the window: 157 + 324 + 47 = 528, the window's full height.
    QTest::newRow("Image1") << "Image1" << QRect(0, 0, 609, 157) << "";
    QTest::newRow("DBGrid1") << "DBGrid1" << QRect(0, 157, 609, 324) << "";
    QTest::newRow("Panel1") << "Panel1" << QRect(0, 481, 609, 47) << "";
    // pos() is relative to the parent widget, which is why these y values are small while the
    // panel itself starts at 481.
    QTest::newRow("Button2") << "Button2" << QRect(16, 8, 75, 25) << "Parar";
    // The trailing blank is kept; no tick has run yet, so only the prefix is shown.
    QTest::newRow("Label7") << "Label7" << QRect(106, 6, 399, 13) << "Ultima verificação: ";
    QTest::newRow("Label6") << "Label6" << QRect(186, 27, 217, 13) << "( * Baseado na data atual do servidor)";
    QTest::newRow("Button1") << "Button1" << QRect(521, 8, 75, 25) << "Fechar";
}

void WindowTest::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    // With no host nothing logs in, so no dialog or tick can change what the widgets show.
    writeSettingsWithoutHost();
    auto window = makeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->windowTitle(), Shown::titleActive);
    QCOMPARE(window->width(), 609);
    QCOMPARE(window->height(), 528);

    // findChild searches every descendant, so widgets nested in Panel1 are found as well.
    QWidget* widget = window->findChild<QWidget*>(name);
    QVERIFY(widget != nullptr);
    QCOMPARE(widget->pos(), geometry.topLeft());
    // Rows with width -1 skip the size check.
    if (geometry.width() >= 0)
        QCOMPARE(widget->size(), geometry.size());
    // Rows with empty text are edits or the banner; only a label with expected text is checked.
    if (auto* label = qobject_cast<QLabel*>(widget); label && !text.isEmpty())
        QCOMPARE(label->text(), text);
    // Button text is always compared, because both buttons' rows carry their text.
    if (auto* button = qobject_cast<QPushButton*>(widget))
        QCOMPARE(button->text(), text);
}

void WindowTest::tabOrderAndFocus()
{
    writeSettingsWithoutHost();
    auto window = makeWindow();
    window->show();
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // The window gives the Host field the focus as soon as it is active.
    QCOMPARE(QApplication::focusWidget(), child<QWidget>(*window, "host"));

    // Nine stops with Button1 before Button2, ending on host again, so one more Tab would repeat
    // the cycle.
    const QStringList expected = {QStringLiteral("port"),    QStringLiteral("base"),    QStringLiteral("usuario"),
                                  QStringLiteral("senha"),   QStringLiteral("tempo"),   QStringLiteral("DBGrid1"),
                                  QStringLiteral("Button1"), QStringLiteral("Button2"), QStringLiteral("host")};
    for (const QString& name : expected) {
        // Sending the key to whatever holds the focus lets each press move on from the previous
        // stop.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), name);
    }
}

void WindowTest::passwordShowsHashes()
{
    // The guard clears the application style sheet on every exit, so later tests start unstyled.
    QVERIFY(applyStyle(QStringLiteral("Sky")));
    auto cleanup = qScopeGuard([] { qApp->setStyleSheet({}); });
    writeSettingsWithoutHost();
    auto window = makeWindow();
    auto* senha = child<QLineEdit>(*window, "senha");
    // Six characters, one of them é, which takes two bytes in UTF-8.
    senha->setText(QStringLiteral("s3cr\u00e9t"));
    QCOMPARE(senha->echoMode(), QLineEdit::Password);
    QStyleOptionFrame option;
    option.initFrom(senha);
    // The Sky style sheet asks for '#' as the password character.
    QCOMPARE(senha->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, senha), int('#'));
    // Six '#', one per character rather than per byte: seven would mean the mask counted é twice.
    QCOMPARE(senha->displayText(), QString(6, QLatin1Char('#')));
}

void WindowTest::resizeKeepsBannerAndPanel()
{
    writeSettingsWithoutHost();
    auto window = makeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->resize(800, 700);
    // QTRY waits, since the window system may apply the resize only later.
    QTRY_COMPARE(window->size(), QSize(800, 700));

    // The banner keeps its 157 pixels of height and only grows wider.
    QCOMPARE(child<QWidget>(*window, "Image1")->geometry(), QRect(0, 0, 800, 157));
    // The grid takes the rest: 700 - 157 - 47 = 496 pixels.
    QCOMPARE(child<QWidget>(*window, "DBGrid1")->geometry(), QRect(0, 157, 800, 700 - 157 - 47));
    // The panel stays pinned to the bottom edge.
    QCOMPARE(child<QWidget>(*window, "Panel1")->geometry(), QRect(0, 700 - 47, 800, 47));
    // The fields keep their spot, and Button1 stays at x 521 rather than following the right edge.
    QCOMPARE(child<QWidget>(*window, "host")->geometry(), QRect(264, 6, 121, 21));
    QCOMPARE(child<QWidget>(*window, "Button1")->geometry(), QRect(521, 8, 75, 25));
}

void WindowTest::styleLookup_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    QTest::newRow("exact") << "Sky" << true;
    // The name is matched case-insensitively, so "sKY" finds Sky.
    QTest::newRow("any case") << "sKY" << true;
    QTest::newRow("unknown") << "Aqua" << false;
}

void WindowTest::styleLookup()
{
    QFETCH(QString, name);
    QFETCH(bool, found);

    // Cleared first, so the empty check below reflects only this call.
    qApp->setStyleSheet({});
    QCOMPARE(applyStyle(name), found);
    // A found style always sets a style sheet; an unknown one leaves it empty.
    QCOMPARE(qApp->styleSheet().isEmpty(), !found);
    if (found) {
        QVERIFY(m_dialogs.isEmpty());
    } else {
        QCOMPARE(m_dialogs.size(), 1);
        QCOMPARE(m_dialogs[0].kind, DialogRequest::Kind::StyleNotFound);
        QCOMPARE(m_dialogs[0].title, QStringLiteral("Error"));
        QCOMPARE(m_dialogs[0].text, QStringLiteral("Style '%1' not found").arg(name));
    }
    // Reset so the next row and later tests start unstyled.
    qApp->setStyleSheet({});
}

void WindowTest::connectionTest_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("appliedPort");
    QTest::addColumn<bool>("fails");

    const TestServer::Info& server = TestServer::info();
    QTest::newRow("right settings") << QString::number(server.port) << server.password << server.port << false;
    QTest::newRow("wrong password") << QString::number(server.port) << "not-the-password" << server.port << true;
    // Port 1 stands for a port with nobody listening; the server sees nothing from this row.
    QTest::newRow("nobody on the port") << "1" << server.password << 1 << true;
}

void WindowTest::connectionTest()
{
    QFETCH(QString, port);
    QFETCH(QString, password);
    QFETCH(int, appliedPort);
    QFETCH(bool, fails);

    // TIMER 10000 starts the timer without letting it fire during the test.
    writeSettings(TestServer::info().host, port, password, QStringLiteral("10000"));
    Sent sent;
    auto window = makeWindow();
    window->show();

    if (fails) {
        QCOMPARE(m_dialogs.size(), 1);
        QCOMPARE(m_dialogs[0].kind, DialogRequest::Kind::Message);
        QCOMPARE(m_dialogs[0].title, QStringLiteral("Vortan"));
        QCOMPARE(m_dialogs[0].text, QStringLiteral("Favor configurar os dados para conexão..."));
    } else {
        QVERIFY(m_dialogs.isEmpty());
        // A successful test sends only the isolation statement before closing its link.
        QCOMPARE(sent.all(), QStringList{isolation});
    }
    // The test went to the port of the field, and left no link open; the monitoring starts whatever its outcome.
    QCOMPARE(sent.connects() + sent.refusedLogins(), appliedPort == TestServer::info().port ? 1 : 0);
    // Whether the test passed or failed, its link is closed afterwards.
    QCOMPARE(openLinks(), 0);
    QVERIFY(timerRunning(*window));
    QCOMPARE(window->windowTitle(), Shown::titleActive);
    // The field keeps the text read from the file, not the port that was used.
    QCOMPARE(child<QLineEdit>(*window, "port")->text(), port);
}

void WindowTest::lettersInThePortMean3306()
{
    // Whoever answers on 3306: the connection test comes there.
    ImpostorServer standard({ImpostorServer::Tls::None, "mysql_native_password", ""}, 3306);
    // Binding 3306 fails where something already listens there, so the failure carries the
    // impostor's error.
    QVERIFY2(standard.listening(), qPrintable(standard.error()));
    // "33o6" has a letter o and cannot be read as a number, so the window falls back to 3306.
    writeSettings(QStringLiteral("127.0.0.1"), QStringLiteral("33o6"), QString(), QStringLiteral("10000"));
    auto window = makeWindow();
    window->show();
    // Exactly one link arrives, which is the connection test reaching the impostor.
    QCOMPARE(standard.connections(), 1);
    QCOMPARE(child<QLineEdit>(*window, "port")->text(), QStringLiteral("33o6"));
}

void WindowTest::emptyHostSkipsTheTest()
{
    // Whatever answers on localhost:3306 switches the login to mysql_native_password with a challenge it chose.
    ImpostorServer local({ImpostorServer::Tls::None, "mysql_native_password", "mysql_native_password"}, 3306);
    QVERIFY2(local.listening(), qPrintable(local.error()));
    // Port 1 and password x in the fields are chosen to show that the tick below ignores them.
    writeSettings(QString(), QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("10000"));
    Sent sent;
    auto window = makeWindow();
    window->show();
    QVERIFY(m_dialogs.isEmpty());
    // With an empty host neither the test server nor the impostor gets a link at start-up.
    QCOMPARE(sent.connects(), 0);
    QCOMPARE(local.connections(), 0);
    QVERIFY(timerRunning(*window));

    // The first tick goes there with the built-in settings, none of the fields': user mevo, database erp, and
    // the built-in password's answer to the challenge.
    window->tick();
    QCOMPARE(local.connections(), 1);
    const QByteArray got = local.received();
    // User and database travel as NUL-terminated strings in the login packet.
    QVERIFY(got.contains(QByteArray("mevo") + '\0'));
    QVERIFY(got.contains(QByteArray("erp") + '\0'));
    // The answer is computed from the built-in password and the impostor's own challenge.
    QVERIFY(got.contains(nativePasswordResponse("316258", local.challenge())));
    // Delivers what the tick posted before the window goes away.
    QCoreApplication::sendPostedEvents();
}

void WindowTest::intervalFromTheTimerField_data()
{
    QTest::addColumn<QString>("timer");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("fires");

    QTest::newRow("decimal") << "2500" << 2500 << true;
    // $ marks hexadecimal: 0x3E8 = 3·256 + 14·16 + 8 = 1000.
    QTest::newRow("hexadecimal") << "$3E8" << 1000 << true;
    // A value that cannot be read falls back to 10000, the default.
    QTest::newRow("letters") << "soon" << 10000 << true;
    // The trailing blank makes the value unreadable, so it falls back to 10000 as well.
    QTest::newRow("trailing blank") << "500 " << 10000 << true;
    QTest::newRow("zero never fires") << "0" << 0 << false;
    // For stopped timers the interval column goes unchecked.
    QTest::newRow("negative never fires") << "-5" << -5 << false;
}

void WindowTest::intervalFromTheTimerField()
{
    QFETCH(QString, timer);
    QFETCH(int, interval);
    QFETCH(bool, fires);

    // The TIMER in the file is overridden by the text typed below, before show reads the field.
    writeSettings(QString(), QStringLiteral("3306"), QString(), QStringLiteral("10000"));
    auto window = makeWindow();
    // Typed in, since the settings file would lose a trailing blank.
    child<QLineEdit>(*window, "tempo")->setText(timer);
    window->show();
    QCOMPARE(window->windowTitle(), Shown::titleActive);

    // The first QTimer found is taken as the window's only one.
    auto* timer1 = window->findChild<QTimer*>();
    QVERIFY(timer1 != nullptr);
    QCOMPARE(timer1->isActive(), fires);
    // A stopped timer's interval is never compared.
    if (fires)
        QCOMPARE(timer1->interval(), interval);
}

void WindowTest::closeSavesTheFields_data()
{
    QTest::addColumn<bool>("throughButton");
    QTest::newRow("Fechar") << true;
    QTest::newRow("close event") << false;
}

void WindowTest::closeSavesTheFields()
{
    QFETCH(bool, throughButton);

    // No settings file: the fields show the defaults.
    auto window = makeWindow();
    auto* host = child<QLineEdit>(*window, "host");
    const QStringList fields = {
        child<QLineEdit>(*window, "base")->text(),    host->text(),
        child<QLineEdit>(*window, "usuario")->text(), child<QLineEdit>(*window, "senha")->text(),
        child<QLineEdit>(*window, "port")->text(),    child<QLineEdit>(*window, "tempo")->text()};
    // Order of this list: base, host, usuario, senha, port, tempo.
    QCOMPARE(fields, (QStringList{"ERP", "LOCALHOST", "mevo", "", "3306", "10000"}));
    // Shown with an empty Host, so that the test logs in nowhere (on a workstation LOCALHOST may be a real ERP);
    // the defaults go back into the field before the close saves it.
    host->clear();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(m_dialogs.isEmpty());
    host->setText(QStringLiteral("LOCALHOST"));
    // Saved as typed: the close writes "soon", not the 10000 it falls back to.
    child<QLineEdit>(*window, "tempo")->setText(QStringLiteral("soon"));
    if (throughButton)
        QTest::mouseClick(child<QPushButton>(*window, "Button1"), Qt::LeftButton);
    else
        window->close();
    QVERIFY(!window->isVisible());

    QFile file(settingsFilePath(m_dir->path()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Keys go into [VORTAN] in alphabetical order, with the platform's line ends.
    QCOMPARE(file.readAll(),
             madeHere("[VORTAN]\nDATABASE=ERP\nHOST=LOCALHOST\nLOGIN=mevo\nPASSWORD=\nPORT=3306\nTIMER=soon\n"));
}

void WindowTest::closeFailureKeepsTheWindowOpen_data()
{
    QTest::addColumn<bool>("folderLocked");
    // A file its owner made read-only (on Windows, its read-only attribute) is left alone, even by root.
    QTest::newRow("a read-only file") << false;
    // Where the folder takes no new file, a writable file would be written in place.
    QTest::newRow("a read-only file in a locked folder") << true;
}

void WindowTest::closeFailureKeepsTheWindowOpen()
{
    QFETCH(bool, folderLocked);
    if (folderLocked)
        SKIP_IF_UNABLE(Platform::whyNoLockedFolders());

    const TestServer::Info& server = TestServer::info();
    // TIMER 60000 keeps any tick from running during the test.
    writeSettings(server.host, QString::number(server.port), server.password, QStringLiteral("60000"));
    const QString path = settingsFilePath(m_dir->path());
    QFile file(path);
    // A snapshot for showing the failed close left every byte as it was.
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    auto window = makeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // A changed field, so that any write would differ from the snapshot.
    child<QLineEdit>(*window, "host")->setText(QStringLiteral("elsewhere"));
    {
        // Scoped to the block, so the folder is unlocked before the second close; the guard below
        // is destroyed first, so the file is made writable before the folder's lock is released.
        std::optional<Platform::LockedFolder> lock;
        if (folderLocked) {
            lock.emplace(m_dir->path());
            QVERIFY2(lock->locked(), qPrintable(lock->failure()));
        }
        // Owner read only, which the window cannot open for writing.
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner));
        const auto writable =
            qScopeGuard([&file] { file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner); });
        QTest::mouseClick(child<QPushButton>(*window, "Button1"), Qt::LeftButton);
    }
    // A failed close keeps the window open and the monitoring running.
    QVERIFY(window->isVisible());
    QVERIFY(timerRunning(*window));
    QCOMPARE(m_dialogs.size(), 1);
    QCOMPARE(m_dialogs[0].kind, DialogRequest::Kind::ErrorReport);
    QCOMPARE(m_dialogs[0].title, QStringLiteral("Vortan"));
    QCOMPARE(
        m_dialogs[0].text,
        QStringLiteral("Unable to write to %1.").arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The failed close left the file exactly as it was.
    QCOMPARE(file.readAll(), before);
    file.close();

    // Once the folder and the file are writable again, the next close goes through.
    window->close();
    QVERIFY(!window->isVisible());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("HOST=elsewhere\n"));
}

void WindowTest::closeFailingAtALaterKeyKeepsTheKeysBefore()
{
    SKIP_IF_UNABLE(Platform::whyNoFileSizeLimit());
    const TestServer::Info& server = TestServer::info();
    writeSettings(server.host, QString::number(server.port), server.password, QStringLiteral("60000"));
    const QString path = settingsFilePath(m_dir->path());
    QFile file(path);
    const auto content = [&file] {
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<unreadable>");
    };
    // The size as writeSettings left it; the limit below keeps the file from growing past it.
    const qint64 size = QFileInfo(path).size();
    const QString expected =
        QStringLiteral("[VORTAN]\nDATABASE=%1\nHOST=%2\nLOGIN=%3\nPASSWORD=%4\nPORT=%5\nTIMER=%6\n");

    auto window = makeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // With no room for the file to grow, HOST, which gets shorter, is written, and PASSWORD, which gets longer,
    // is not; TIMER comes after it.
    const QString password = server.password + QString(server.host.size() + 10, u'x');
    child<QLineEdit>(*window, "host")->setText(QStringLiteral("h"));
    child<QLineEdit>(*window, "senha")->setText(password);
    child<QLineEdit>(*window, "tempo")->setText(QStringLiteral("1"));
    bool limited = false;
    {
        // The limit holds only inside the block, so the later close runs without it.
        const Platform::FileSizeLimit limit(size);
        limited = limit.isSet();
        QTest::mouseClick(child<QPushButton>(*window, "Button1"), Qt::LeftButton);
    }
    // Checked after the block, confirming the limit really applied to the click.
    QVERIFY(limited);
    QVERIFY(window->isVisible());
    QVERIFY(timerRunning(*window));
    QCOMPARE(m_dialogs.size(), 1);
    QCOMPARE(m_dialogs[0].kind, DialogRequest::Kind::ErrorReport);
    QCOMPARE(
        m_dialogs[0].text,
        QStringLiteral("Unable to write to %1.").arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
    // Keys before PASSWORD are written; PASSWORD and TIMER keep their old values.
    QCOMPARE(content(), expected.arg(server.database, QStringLiteral("h"), server.user, server.password,
                                     QString::number(server.port), QStringLiteral("60000")));
    // content() left the file open, and a second open would fail.
    file.close();

    window->close();
    QVERIFY(!window->isVisible());
    // Without the limit the close succeeds and adds no dialog.
    QCOMPARE(m_dialogs.size(), 1);
    QCOMPARE(content(), expected.arg(server.database, QStringLiteral("h"), server.user, password,
                                     QString::number(server.port), QStringLiteral("1")));
}

void WindowTest::settingsFileNobodyWroteKeepsTheDefaults_data()
{
    // clang-format off
    QTest::addColumn<bool>("link"); // ERP.INI a link to a file that is not there, as an installed window's may be
    QTest::newRow("no file") << false;
    QTest::newRow("a link to no file") << true;
    // clang-format on
}

void WindowTest::settingsFileNobodyWroteKeepsTheDefaults()
{
    QFETCH(bool, link);
    if (link)
        SKIP_IF_UNABLE(Platform::whyNoSymbolicLinks());

    const QString path = settingsFilePath(m_dir->path());
    // With a link the bytes end up in its target, kept.ini, which does not exist yet.
    const QString written = link ? m_dir->filePath(QStringLiteral("kept.ini")) : path;
    // QFile::link takes the target first, then the link's name.
    if (link)
        QVERIFY(QFile::link(written, path));
    auto window = makeWindow();
    const QStringList fields = {
        child<QLineEdit>(*window, "base")->text(),    child<QLineEdit>(*window, "host")->text(),
        child<QLineEdit>(*window, "usuario")->text(), child<QLineEdit>(*window, "senha")->text(),
        child<QLineEdit>(*window, "port")->text(),    child<QLineEdit>(*window, "tempo")->text()};
    QCOMPARE(fields, (QStringList{"ERP", "LOCALHOST", "mevo", "", "3306", "10000"}));
    // Shown with an empty Host, so that the test logs in nowhere.
    child<QLineEdit>(*window, "host")->clear();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(m_dialogs.isEmpty());
    window->close();
    QVERIFY(!window->isVisible());
    QFile file(written);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Writing through the link creates the target, with the cleared Host and the other defaults.
    QCOMPARE(file.readAll(),
             madeHere("[VORTAN]\nDATABASE=ERP\nHOST=\nLOGIN=mevo\nPASSWORD=\nPORT=3306\nTIMER=10000\n"));
}

void WindowTest::settingsFileThatCannotBeRead_data()
{
    // clang-format off
    QTest::addColumn<bool>("folder"); // a folder by the name ERP.INI; else a link that leads to itself
    QTest::addColumn<bool>("mended"); // made a readable file while the window is open

    QTest::newRow("a folder") << true << false;
    QTest::newRow("a folder, mended while open") << true << true;
    QTest::newRow("a link to itself") << false << false;
    QTest::newRow("a link to itself, mended while open") << false << true;
    // clang-format on
}

void WindowTest::settingsFileThatCannotBeRead()
{
    QFETCH(bool, folder);
    QFETCH(bool, mended);
    if (!folder)
        SKIP_IF_UNABLE(Platform::whyNoSymbolicLinks());

    // Both stand for what a workstation's user meets when the file is not theirs to read, which even root cannot
    // be kept from. Whatever answers on the defaults' LOCALHOST:3306 counts the links it gets.
    ImpostorServer defaults({ImpostorServer::Tls::None, "mysql_native_password", ""}, 3306);
    QVERIFY2(defaults.listening(), qPrintable(defaults.error()));
    const QString path = settingsFilePath(m_dir->path());
    if (folder)
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("ERP.INI")));
    else
        QVERIFY(QFile::link(path, path));
    QFile probe(path);
    // The failed open confirms the file cannot be read, and its errorString is what the window's
    // message has to quote.
    QVERIFY(!probe.open(QIODevice::ReadOnly));
    // A link is named together with its target, which here is itself.
    const QString named = folder ? path : QStringLiteral("%1 (link para %1)").arg(path);
    const QString expected = QStringLiteral("Não foi possível ler as configurações de %1: %2. Sem elas, o Vortan não "
                                            "verifica as mesas e não grava os campos ao fechar.")
                                 .arg(named, probe.errorString());

    Sent sent;
    auto window = makeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(m_dialogs.size(), 1);
    QCOMPARE(m_dialogs[0].kind, DialogRequest::Kind::ErrorReport);
    QCOMPARE(m_dialogs[0].title, QStringLiteral("Vortan"));
    QCOMPARE(m_dialogs[0].text, expected);

    // A check says it again, and goes nowhere with the defaults.
    window->tick();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(m_dialogs.size(), 2);
    QCOMPARE(m_dialogs[1].text, expected);
    QCOMPARE(defaults.connections(), 0);
    QCOMPARE(sent.connects() + sent.refusedLogins(), 0);

    // An administrator's file that becomes readable meanwhile keeps every byte: the fields never came from it.
    const QByteArray administrators = "[VORTAN]\r\nHOST=db.restaurant.lan\r\nPASSWORD=secret\r\n";
    if (mended) {
        // A folder has to be removed with its contents; a link is removed as a file.
        QVERIFY(folder ? QDir(path).removeRecursively() : QFile::remove(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(administrators), administrators.size());
    }
    QTest::mouseClick(child<QPushButton>(*window, "Button1"), Qt::LeftButton);
    QVERIFY(!window->isVisible());
    // The close adds no dialog, since it writes nothing.
    QCOMPARE(m_dialogs.size(), 2);
    const QFileInfo left(path);
    // The mended file keeps the administrator's bytes, the folder remains a folder, and the link
    // still points to itself.
    if (mended) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), administrators);
    } else if (folder) {
        QVERIFY(left.isDir());
    } else {
        QCOMPARE(left.symLinkTarget(), path);
    }
}

// QTEST_MAIN creates the QApplication that the widgets need.
QTEST_MAIN(WindowTest)
#include "tst_window.moc"
