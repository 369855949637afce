#include "shell/QtTranslation.h"
#include "shell/Startup.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

#include <memory>

// The words Qt itself draws in the window, in the user's language: a field's right-click menu and the standard
// buttons of its message boxes. The expected words are those of Qt's own translations (qt6-translations-l10n,
// read with lconvert), and Qt's English where a language has none.
namespace {

// A field's right-click menu, each entry as labelled, without the shortcut Qt adds after a tab.
QStringList fieldMenu()
{
    QLineEdit field;
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList entries;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator())
            entries << action->text().section(u'\t', 0, 0);
    }
    return entries;
}

// The standard buttons OK, Cancel, Yes, No and Close, as labelled.
QStringList standardButtons()
{
    QDialogButtonBox box;
    QStringList labels;
    for (const QDialogButtonBox::StandardButton button :
         {QDialogButtonBox::Ok, QDialogButtonBox::Cancel, QDialogButtonBox::Yes, QDialogButtonBox::No,
          QDialogButtonBox::Close})
        labels << box.addButton(button)->text();
    return labels;
}

const QStringList brazilianMenu = {QStringLiteral("&Desfazer"),      QStringLiteral("&Refazer"),
                                   QStringLiteral("Recor&tar"),      QStringLiteral("&Copiar"),
                                   QStringLiteral("C&olar"),         QStringLiteral("Excluir"),
                                   QStringLiteral("Selecionar tudo")};
const QStringList brazilianButtons = {QStringLiteral("OK"), QStringLiteral("Cancelar"), QStringLiteral("&Sim"),
                                      QStringLiteral("&Não"), QStringLiteral("Fechar")};
const QStringList englishMenu = {QStringLiteral("&Undo"),     QStringLiteral("&Redo"),  QStringLiteral("Cu&t"),
                                 QStringLiteral("&Copy"),     QStringLiteral("&Paste"), QStringLiteral("Delete"),
                                 QStringLiteral("Select All")};
const QStringList englishButtons = {QStringLiteral("OK"), QStringLiteral("Cancel"), QStringLiteral("&Yes"),
                                    QStringLiteral("&No"), QStringLiteral("Close")};

} // namespace

class QtTranslationTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void qtWords_data();
    void qtWords();
    void systemLanguage();

private:
    QTranslator* m_translator = nullptr;
};

void QtTranslationTest::init()
{
    // Nothing of another case's language may remain.
    QCOMPARE(fieldMenu(), englishMenu);
}

void QtTranslationTest::cleanup()
{
    delete m_translator;
    m_translator = nullptr;
}

void QtTranslationTest::qtWords_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("translated");
    QTest::addColumn<QStringList>("menu");
    QTest::addColumn<QStringList>("buttons");

    QTest::newRow("Brazilian Portuguese") << "pt_BR" << true << brazilianMenu << brazilianButtons;
    QTest::newRow("German") << "de_DE" << true
                            << QStringList{"&Rückgängig", "Wieder&herstellen", "&Ausschneiden",  "&Kopieren",
                                           "Einf&ügen",   "Löschen",           "Alles auswählen"}
                            << QStringList{"OK", "Abbrechen", "&Ja", "&Nein", "Schließen"};
    QTest::newRow("Japanese") << "ja_JP" << true
                              << QStringList{"元に戻す(&U)", "やり直す(&R)", "切り取り(&T)", "コピー(&C)",
                                             "貼り付け(&P)", "削除",         "すべてを選択"}
                              << QStringList{"OK", "キャンセル", "はい(&Y)", "いいえ(&N)", "閉じる"};
    // Qt has only the older whole catalog in Portugal's Portuguese: its menus, and the buttons in English.
    QTest::newRow("Portugal's Portuguese, the older catalog")
        << "pt_PT" << true
        << QStringList{"&Desfazer", "&Refazer", "Cor&tar", "&Copiar", "Co&lar", "Apagar", "Seleccionar Tudo"}
        << englishButtons;
    QTest::newRow("English") << "en_US" << true << englishMenu << englishButtons;
    QTest::newRow("Swahili, which Qt has no translation for") << "sw_KE" << false << englishMenu << englishButtons;
}

void QtTranslationTest::qtWords()
{
    QFETCH(QString, locale);
    QFETCH(bool, translated);
    QFETCH(QStringList, menu);
    QFETCH(QStringList, buttons);

    m_translator = installQtTranslation(QLocale(locale));
    QCOMPARE(m_translator != nullptr, translated);
    QCOMPARE(fieldMenu(), menu);
    QCOMPARE(standardButtons(), buttons);
}

void QtTranslationTest::systemLanguage()
{
    // tst_qttranslation_system runs this alone, with the system's language set to Brazilian Portuguese: LANG on
    // Linux, the Windows user's language under wine.
    if (!qEnvironmentVariableIsSet("VORTAN_TEST_BRAZILIAN_SYSTEM"))
        QSKIP("The system's language is whatever this system has; tst_qttranslation_system sets it");
    QCOMPARE(QLocale::system().uiLanguages().value(0), QStringLiteral("pt-BR"));

    // As the program prepares itself; its translator is the application's for the rest of this run.
    prepareApplication();
    QCOMPARE(fieldMenu(), brazilianMenu);
    QCOMPARE(standardButtons(), brazilianButtons);
}

QTEST_MAIN(QtTranslationTest)
#include "tst_qttranslation.moc"
