#include "Settings.h"

#include "IniFile.h"
#include "WholeNumber.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

const QString section = QStringLiteral("VORTAN");

// Every key a program of Vortan reads: the window's six fields and the link's TLS.
const std::array<const char*, 8> knownKeys = {"DATABASE", "HOST",  "LOGIN",   "PASSWORD",
                                              "PORT",     "TIMER", "SSLMODE", "SSLCA"};

// What MySQL's own clients, other programs and the window's own fields (in Portuguese) call them.
const std::array<std::pair<const char*, const char*>, 14> otherNames = {{
    {"USER", "LOGIN"},
    {"USERNAME", "LOGIN"},
    {"PASS", "PASSWORD"},
    {"PWD", "PASSWORD"},
    {"SERVER", "HOST"},
    {"HOSTNAME", "HOST"},
    {"DB", "DATABASE"},
    {"SCHEMA", "DATABASE"},
    {"INTERVAL", "TIMER"},
    {"USUARIO", "LOGIN"},
    {"SENHA", "PASSWORD"},
    {"SERVIDOR", "HOST"},
    {"BASE", "DATABASE"},
    {"TEMPO", "TIMER"},
}};

// Edits (insert, delete, replace, or swap two neighbours) from one text to the other.
int editDistance(const QString& a, const QString& b)
{
    std::vector<std::vector<int>> d(size_t(a.size() + 1), std::vector<int>(size_t(b.size() + 1)));
    for (qsizetype i = 0; i <= a.size(); ++i)
        d[size_t(i)][0] = int(i);
    for (qsizetype j = 0; j <= b.size(); ++j)
        d[0][size_t(j)] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const auto ui = size_t(i);
            const auto uj = size_t(j);
            const int replace = d[ui - 1][uj - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            d[ui][uj] = std::min({d[ui - 1][uj] + 1, d[ui][uj - 1] + 1, replace});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[ui][uj] = std::min(d[ui][uj], d[ui - 2][uj - 2] + 1);
        }
    }
    return d[size_t(a.size())][size_t(b.size())];
}

QString probableKey(const QString& key)
{
    const QString name = key.toUpper();
    for (const auto& [other, known] : otherNames) {
        if (name == QLatin1String(other))
            return QString::fromLatin1(known);
    }
    QString best;
    // A slip of a letter or two; more than that, and the guess would only mislead.
    int bestDistance = name.size() < 5 ? 2 : 3;
    for (const char* known : knownKeys) {
        const int distance = editDistance(name, QString::fromLatin1(known));
        if (distance < bestDistance) {
            best = QString::fromLatin1(known);
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace

QStringList knownSettingsKeys()
{
    QStringList names;
    for (const char* key : knownKeys)
        names.append(QString::fromLatin1(key));
    return names;
}

QList<UnknownKey> unknownKeys(const QStringList& keys)
{
    QList<UnknownKey> unknown;
    for (const QString& key : keys) {
        const bool known = std::any_of(knownKeys.begin(), knownKeys.end(), [&](const char* name) {
            return key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
        });
        if (!known)
            unknown.append({key, probableKey(key)});
    }
    return unknown;
}

QStringList settingsKeys(const QString& iniPath)
{
    return IniFile(iniPath).keys(section);
}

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
