#pragma once

#include <QProcess>
#include <QString>

// Makes a directory immutable, which stops root as well as anyone else from adding, renaming or removing
// entries, and always undoes it so the temporary directory can be removed.
class ImmutableDirectory
{
public:
    explicit ImmutableDirectory(QString path) : m_path(std::move(path))
    {
        m_locked = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_path}) == 0;
    }
    ~ImmutableDirectory()
    {
        if (m_locked)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
    }
    ImmutableDirectory(const ImmutableDirectory&) = delete;
    ImmutableDirectory& operator=(const ImmutableDirectory&) = delete;

    bool locked() const { return m_locked; }

private:
    QString m_path;
    bool m_locked = false;
};
