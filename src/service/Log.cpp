#include "Log.h"

#include "settings/OneLine.h"

#include <QList>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

Log::Log(bool journal, Sink sink) : m_journal(journal), m_sink(std::move(sink)) {}

Log Log::standardError()
{
    struct stat status = {};
    const bool journal =
        fstat(STDERR_FILENO, &status) == 0 && namesStream(qgetenv("JOURNAL_STREAM"), status.st_dev, status.st_ino);
    return Log(journal, [](const QByteArray& line) {
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    });
}

void Log::write(Priority priority, const QString& text) const
{
    m_sink(line(priority, text, m_journal));
}

QString Log::sentence(const QString& text)
{
    // A server message may carry line breaks; the journal would file its second line without a priority.
    QString sentence = oneLine(text).trimmed();
    if (sentence.isEmpty() || !(sentence.endsWith(u'.') || sentence.endsWith(u'!') || sentence.endsWith(u'?')))
        sentence += u'.';
    return sentence;
}

QByteArray Log::line(Priority priority, const QString& text, bool journal)
{
    QByteArray bytes;
    if (journal)
        bytes += '<' + QByteArray::number(int(priority)) + '>';
    bytes += sentence(text).toUtf8();
    bytes += '\n';
    return bytes;
}

bool Log::namesStream(const QByteArray& journalStream, dev_t device, ino_t inode)
{
    const QList<QByteArray> parts = journalStream.split(':');
    if (parts.size() != 2)
        return false;
    bool deviceOk = false;
    bool inodeOk = false;
    const qulonglong namedDevice = parts[0].toULongLong(&deviceOk);
    const qulonglong namedInode = parts[1].toULongLong(&inodeOk);
    return deviceOk && inodeOk && namedDevice == qulonglong(device) && namedInode == qulonglong(inode);
}
