/*
 * Reads and writes the keys of [VORTAN] through settingsKeyTable. The SettingsValues constructor,
 * readSettingsFile and saveSettings each walk that table through its member pointers. A key added
 * to the table is therefore defaulted and read with no other change, and also saved when it has a
 * window field. readSettingsFile takes every value from one read of the whole file. unknownKeys
 * checks the names a read found against the table. It suggests a likely key first from a list of
 * aliases, then from the nearest name by edit distance.
 */
#include "Settings.h"

#include "IniFileWriter.h"
#include "IniText.h"
#include "MissingFile.h"
#include "WholeNumber.h"

#include <QFile>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

const QString section = QStringLiteral("VORTAN");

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
    // d[i][j] is the distance between the first i characters of a and the first j of b. Row 0 and
    // column 0 hold the cost of inserting or deleting everything.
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
            // A swap of two neighbours counts as one edit. "PASSWROD" against "PASSWORD" is 1, not
            // the 2 that replacing both letters would cost.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[ui][uj] = std::min(d[ui][uj], d[ui - 2][uj - 2] + 1);
        }
    }
    return d[size_t(a.size())][size_t(b.size())];
}

QString probableKey(const QString& key)
{
    // Upper-cased because the table and alias names are upper case, so "user" finds the USER
    // alias.
    const QString name = key.toUpper();
    for (const auto& [other, known] : otherNames) {
        if (name == QLatin1String(other))
            return QString::fromLatin1(known);
    }
    QString best;
    // A slip of a letter or two; more than that, and the guess would only mislead.
    int bestDistance = name.size() < 5 ? 2 : 3;
    for (const SettingsKey& known : settingsKeyTable) {
        const int distance = editDistance(name, QString::fromLatin1(known.name));
        if (distance < bestDistance) {
            best = QString::fromLatin1(known.name);
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace

// The order is the order in which keys are written and listed. The SSL keys have no window field,
// so neither the window nor saveSettings ever writes them.
const std::array<SettingsKey, 8> settingsKeyTable = {{
    {"DATABASE", &SettingsValues::database, "ERP", "base"},
    {"HOST", &SettingsValues::host, "LOCALHOST", "host"},
    {"LOGIN", &SettingsValues::login, "mevo", "usuario"},
    {"PASSWORD", &SettingsValues::password, "", "senha"},
    {"PORT", &SettingsValues::port, "3306", "port"},
    {"TIMER", &SettingsValues::timer, "10000", "tempo"},
    {"SSLMODE", &SettingsValues::sslMode, "PREFERRED", nullptr},
    {"SSLCA", &SettingsValues::sslCa, "", nullptr},
}};

SettingsValues::SettingsValues()
{
    // Each default is assigned through the member pointer, so every field gets its text from the
    // table.
    for (const SettingsKey& key : settingsKeyTable)
        this->*key.value = QString::fromLatin1(key.defaultValue);
}

QStringList knownSettingsKeys()
{
    QStringList names;
    for (const SettingsKey& key : settingsKeyTable)
        names.append(QString::fromLatin1(key.name));
    return names;
}

QList<UnknownKey> unknownKeys(const QStringList& keys)
{
    QList<UnknownKey> unknown;
    for (const QString& key : keys) {
        const bool known = std::any_of(settingsKeyTable.begin(), settingsKeyTable.end(), [&](const SettingsKey& entry) {
            return key.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0;
        });
        if (!known)
            unknown.append({key, probableKey(key)});
    }
    return unknown;
}

int monitorInterval(const SettingsValues& values)
{
    // TIMER's default "10000" gives 10000 ms. A TIMER that is no whole number falls back to it.
    static const int byDefault = toWholeNumber(SettingsValues().timer, 0);
    return toWholeNumber(values.timer, byDefault);
}

QString settingsFilePath(const QString& dir)
{
    const QString name = QStringLiteral("ERP.INI");
    // Only '/' counts as a trailing separator: "C:/erp" gives "C:/erp/ERP.INI". An empty dir gives
    // a bare "ERP.INI", relative to the working directory.
    return dir.isEmpty() || dir.endsWith(u'/') ? dir + name : dir + u'/' + name;
}

SettingsRead readSettingsFile(const QString& iniPath)
{
    SettingsRead read;
    QFile file(iniPath);
    QByteArray content;
    // A failed open leaves the content empty. The error check below covers both a failed open and
    // a failed read.
    if (file.open(QIODevice::ReadOnly))
        content = file.readAll();
    // On error the values stay all defaults and keys stays empty. Nothing partial is parsed.
    if (file.error() != QFileDevice::NoError) {
        read.readError = file.errorString();
        // Asked anew, since QFile keeps only the words: a folder on the way that may not be searched is no
        // missing file.
        read.missing = isMissing(iniPath);
        return read;
    }
    for (const SettingsKey& key : settingsKeyTable) {
        // A missing key keeps its default. A present key with an empty value overwrites the
        // default with the empty text.
        if (std::optional<QString> value = IniText::value(content, section, QString::fromLatin1(key.name)))
            read.values.*key.value = *std::move(value);
    }
    read.keys = IniText::keys(content, section);
    return read;
}

void saveSettings(const QString& iniPath, const SettingsValues& values)
{
    IniFileWriter writer(iniPath);
    // writeString may throw part way through the table. The keys written before it stay in the
    // file.
    for (const SettingsKey& key : settingsKeyTable) {
        if (key.windowField != nullptr)
            writer.writeString(section, QString::fromLatin1(key.name), values.*key.value);
    }
}
