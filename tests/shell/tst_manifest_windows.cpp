#include <QDir>
#include <QTest>
#include <QXmlStreamReader>

#include <windows.h>

#include <memory>

// The manifest built into vortan.exe, as Windows reads it when it starts the program: the versions it is made for
// (10 and 11, which share one ID), the rights it runs with (those of whoever starts it), and no DPI awareness of its
// own, which Qt declares itself when it starts.
namespace {

const QString windows10And11 = QStringLiteral("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}");

std::wstring executable()
{
    return QDir::toNativeSeparators(QStringLiteral(VORTAN_EXECUTABLE)).toStdWString();
}

struct LibraryCloser
{
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
using Library = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryCloser>;

// The executable's resources, without running any of it.
Library openResources()
{
    return Library(
        LoadLibraryExW(executable().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
}

BOOL CALLBACK collectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names)
{
    auto* list = reinterpret_cast<QStringList*>(names);
    *list << (IS_INTRESOURCE(name) ? QString::number(reinterpret_cast<quintptr>(name)) : QString::fromWCharArray(name));
    return TRUE;
}

// The text of the manifest resource 1, or an empty text when there is none.
QByteArray manifestText(HMODULE module)
{
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    if (!found)
        return {};
    HGLOBAL loaded = LoadResource(module, found);
    return QByteArray(static_cast<const char*>(LockResource(loaded)), int(SizeofResource(module, found)));
}

struct Element
{
    QString namespaceUri;
    QString name;
    QXmlStreamAttributes attributes;
};

// The manifest's elements in their order; an error when it is no well-formed XML, which Windows requires.
QList<Element> elementsOf(const QByteArray& text, QString* error)
{
    QList<Element> elements;
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement)
            elements.append({xml.namespaceUri().toString(), xml.name().toString(), xml.attributes()});
    }
    if (xml.hasError())
        *error = xml.errorString();
    return elements;
}

struct ActivationContextCloser
{
    void operator()(HANDLE context) const { ReleaseActCtx(context); }
};
using ActivationContext = std::unique_ptr<void, ActivationContextCloser>;

// The activation context Windows makes from the executable's manifest when it starts it.
ActivationContext activationContext()
{
    const std::wstring path = executable();
    ACTCTXW request = {};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE context = CreateActCtxW(&request);
    return ActivationContext(context == INVALID_HANDLE_VALUE ? nullptr : context);
}

} // namespace

class ManifestTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void oneManifest();
    void windowsReadsIt();
    void supportedVersions();
    void noDpiAwareness_data();
    void noDpiAwareness();

private:
    QList<Element> m_elements;
};

void ManifestTest::initTestCase()
{
    const Library module = openResources();
    QVERIFY2(module, qPrintable(QStringLiteral("Cannot open %1: error %2").arg(VORTAN_EXECUTABLE).arg(GetLastError())));
    const QByteArray text = manifestText(module.get());
    QVERIFY2(!text.isEmpty(), "vortan.exe carries no manifest (resource type RT_MANIFEST, ID 1)");
    QString error;
    m_elements = elementsOf(text, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void ManifestTest::oneManifest()
{
    const Library module = openResources();
    QVERIFY(module);
    QStringList names;
    EnumResourceNamesW(module.get(), MAKEINTRESOURCEW(24), collectName, reinterpret_cast<LONG_PTR>(&names));
    QCOMPARE(names, QStringList{QStringLiteral("1")});
    QVERIFY(!m_elements.isEmpty());
    QCOMPARE(m_elements.first().name, QStringLiteral("assembly"));
}

void ManifestTest::windowsReadsIt()
{
    // Windows makes the program's activation context from it, and runs it with the rights of whoever starts it.
    const ActivationContext context = activationContext();
    QVERIFY2(context, qPrintable(QStringLiteral("Windows refuses the manifest: error %1").arg(GetLastError())));
    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION runLevel = {};
    QVERIFY(QueryActCtxW(0, context.get(), nullptr, RunlevelInformationInActivationContext, &runLevel, sizeof runLevel,
                         nullptr));
    QCOMPARE(int(runLevel.RunLevel), int(ACTCTX_RUN_LEVEL_AS_INVOKER));
    QCOMPARE(runLevel.UiAccess, DWORD(FALSE));
}

void ManifestTest::supportedVersions()
{
    QStringList versions;
    for (const Element& element : std::as_const(m_elements)) {
        if (element.namespaceUri == QLatin1String("urn:schemas-microsoft-com:compatibility.v1") &&
            element.name == QLatin1String("supportedOS"))
            versions << element.attributes.value(QLatin1String("Id")).toString().toLower();
    }
    QCOMPARE(versions, QStringList{windows10And11});
}

void ManifestTest::noDpiAwareness_data()
{
    // Each setting in the namespace Windows reads it from.
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("settingsNamespace");
    QTest::newRow("dpiAware") << "dpiAware"
                              << "http://schemas.microsoft.com/SMI/2005/WindowsSettings";
    QTest::newRow("dpiAwareness") << "dpiAwareness"
                                  << "http://schemas.microsoft.com/SMI/2016/WindowsSettings";
}

void ManifestTest::noDpiAwareness()
{
    QFETCH(QString, setting);
    QFETCH(QString, settingsNamespace);

    // Nowhere in the text, in whatever namespace...
    for (const Element& element : std::as_const(m_elements))
        QVERIFY2(element.name.compare(setting, Qt::CaseInsensitive) != 0, qPrintable(element.namespaceUri));

    // ...nor as Windows reads the program's settings.
    const ActivationContext context = activationContext();
    QVERIFY(context);
    const std::wstring name = setting.toStdWString();
    const std::wstring space = settingsNamespace.toStdWString();
    wchar_t value[64] = {};
    SIZE_T written = 0;
    const BOOL found = QueryActCtxSettingsW(0, context.get(), space.c_str(), name.c_str(), value, 64, &written);
    QVERIFY2(!found || value[0] == 0, qPrintable(QString::fromWCharArray(value)));
}

QTEST_MAIN(ManifestTest)
#include "tst_manifest_windows.moc"
