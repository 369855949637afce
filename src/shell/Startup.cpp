#include "Startup.h"

#include "Dialogs.h"
#include "MainWindow.h"
#include "QtTranslation.h"

#include <QApplication>
#include <QFile>
#include <QIcon>

static void registerResources()
{
    // The resources live in a static library, which the linker would otherwise leave out.
    Q_INIT_RESOURCE(vortan);
}

// Both the program's start and a style lookup need the resources; they are registered once.
static void initResources()
{
    static const bool registered = (registerResources(), true);
    Q_UNUSED(registered);
}

namespace {

struct CompiledStyle
{
    const char* name;
    const char* styleSheet;
};

constexpr CompiledStyle styles[] = {
    {"Sky", ":/vortan/sky.qss"},
};

} // namespace

bool applyStyle(const QString& name)
{
    initResources();
    for (const CompiledStyle& style : styles) {
        if (name.compare(QLatin1String(style.name), Qt::CaseInsensitive) != 0)
            continue;
        QFile file(QString::fromLatin1(style.styleSheet));
        if (!file.open(QIODevice::ReadOnly))
            break;
        qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
        return true;
    }
    Dialogs::show({DialogRequest::Kind::StyleNotFound, QStringLiteral("Error"),
                   QStringLiteral("Style '%1' not found").arg(name)});
    return false;
}

void prepareApplication()
{
    initResources();
    installQtTranslation(QLocale::system());
    QApplication::setFont(MainWindow::windowFont());
    applyStyle(QStringLiteral("Sky"));
    // The application name, not a display name: Qt would append a display name to every window title.
    QApplication::setApplicationName(Dialogs::applicationTitle);
    QApplication::setApplicationVersion(QStringLiteral(VORTAN_VERSION));
    QIcon icon;
    for (const char* file : {":/vortan/vortan-16.png", ":/vortan/vortan-32.png", ":/vortan/vortan-48.png"})
        icon.addFile(QString::fromLatin1(file));
    QApplication::setWindowIcon(icon);
}

int runVortan(int argc, char** argv)
{
    QApplication app(argc, argv);
    prepareApplication();
    MainWindow Form_telavortan(QCoreApplication::applicationDirPath());
    Form_telavortan.show();
    return app.exec();
}
