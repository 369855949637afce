#include "Settings.h"

#include "IniFile.h"
#include "WholeNumber.h"

namespace {

const QString section = QStringLiteral("VORTAN");

} // namespace

Settings connectionFields(const Settings& settings)
{
    if (!settings.host.isEmpty())
        return settings;
    Settings builtIn = settings;
    builtIn.host = QStringLiteral("localhost");
    builtIn.port = QStringLiteral("3306");
    builtIn.database = QStringLiteral("erp");
    builtIn.login = QStringLiteral("mevo");
    builtIn.password = QStringLiteral("316258");
    return builtIn;
}

int monitorInterval(const Settings& settings)
{
    return toWholeNumber(settings.timer, 10000);
}

QString settingsFilePath(const QString& dir)
{
    const QString name = QStringLiteral("ERP.INI");
    return dir.isEmpty() || dir.endsWith(u'/') ? dir + name : dir + u'/' + name;
}

Settings loadSettings(const QString& iniPath)
{
    const IniFile ini(iniPath);
    const Settings defaults;
    Settings settings;
    settings.database = ini.readString(section, QStringLiteral("DATABASE"), defaults.database);
    settings.host = ini.readString(section, QStringLiteral("HOST"), defaults.host);
    settings.login = ini.readString(section, QStringLiteral("LOGIN"), defaults.login);
    settings.password = ini.readString(section, QStringLiteral("PASSWORD"), defaults.password);
    settings.port = ini.readString(section, QStringLiteral("PORT"), defaults.port);
    settings.timer = ini.readString(section, QStringLiteral("TIMER"), defaults.timer);
    return settings;
}

TlsKeys loadTlsKeys(const QString& iniPath)
{
    const IniFile ini(iniPath);
    const TlsKeys defaults;
    TlsKeys keys;
    keys.sslMode = ini.readString(section, QStringLiteral("SSLMODE"), defaults.sslMode);
    keys.sslCa = ini.readString(section, QStringLiteral("SSLCA"), defaults.sslCa);
    return keys;
}

void saveSettings(const QString& iniPath, const Settings& settings)
{
    IniFile ini(iniPath);
    ini.writeString(section, QStringLiteral("DATABASE"), settings.database);
    ini.writeString(section, QStringLiteral("HOST"), settings.host);
    ini.writeString(section, QStringLiteral("LOGIN"), settings.login);
    ini.writeString(section, QStringLiteral("PASSWORD"), settings.password);
    ini.writeString(section, QStringLiteral("PORT"), settings.port);
    ini.writeString(section, QStringLiteral("TIMER"), settings.timer);
}
