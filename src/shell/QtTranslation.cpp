#include "QtTranslation.h"

#include "QtTranslationsFolder.h"

#include <QCoreApplication>
#include <QTranslator>

#include <memory>

QTranslator* installQtTranslation(const QLocale& locale)
{
    const QString folder = qtTranslationsFolder();
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    // The user's languages in their order of preference, each in Qt's current catalog, qtbase, first; then in the
    // older whole catalog, qt, which some languages (Portugal's Portuguese, Swedish...) still have alone. QTranslator
    // drops the tag's parts from the end until a file matches: "pt_BR", then "pt".
    for (QString language : locale.uiLanguages()) {
        language.replace(u'-', u'_');
        for (const char* catalog : {"qtbase", "qt"}) {
            if (!translator->load(QLatin1String(catalog) + u'_' + language, folder))
                continue;
            QCoreApplication::installTranslator(translator.get());
            return translator.release();
        }
    }
    return nullptr;
}
