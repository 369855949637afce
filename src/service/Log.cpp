/*
 * Builds log lines and routes them. The constructor that takes a byte sink wraps it in a writer
 * that turns each event into a sentence, with the journal prefix when asked. The Writer
 * constructor hands priority and raw text straight on, as the Event Log needs. namesStream
 * compares JOURNAL_STREAM with standard error's file.
 */
#include "Log.h"

#include "settings/OneLine.h"

#include <QList>

#include <utility>

Log::Log(bool journal, Sink sink)
    : m_writer([journal, sink = std::move(sink)](Priority priority, const QString& text) {
          sink(line(priority, text, journal));
      })
{}

Log::Log(Writer writer) : m_writer(std::move(writer)) {}

void Log::write(Priority priority, const QString& text) const
{
    m_writer(priority, text);
}

QString Log::sentence(const QString& text)
{
    // A server message may carry line breaks; the journal would file its second line without a priority.
    QString sentence = oneLine(text).trimmed();
    // An empty text becomes "." alone; "Timed out" becomes "Timed out.", while "Done!" stays as it
    // is.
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

bool Log::namesStream(const QByteArray& journalStream, qulonglong device, qulonglong inode)
{
    const QList<QByteArray> parts = journalStream.split(':');
    if (parts.size() != 2)
        return false;
    bool deviceOk = false;
    bool inodeOk = false;
    // Both parts must parse as decimal; "12:x" or "1:2:3" never match.
    const qulonglong namedDevice = parts[0].toULongLong(&deviceOk);
    const qulonglong namedInode = parts[1].toULongLong(&inodeOk);
    return deviceOk && inodeOk && namedDevice == device && namedInode == inode;
}
