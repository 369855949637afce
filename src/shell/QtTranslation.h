#pragma once

#include <QLocale>

class QTranslator;

// Has Qt's own words (a field's right-click menu, the standard buttons, its own dialogs) read in the language of
// the locale, as the system's own menus do: installs Qt's translation for the first of the locale's languages that
// Qt has one for. The program's own texts are not Qt's and stay as they are written. Returns the translator, owned
// by the application, or null when Qt has no translation for any of those languages and its words stay English.
QTranslator* installQtTranslation(const QLocale& locale);
