#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <sys/types.h>

// The service's log: one line per event on standard error, each a whole sentence. When standard error is the
// journal, every line starts with the journal's priority prefix so that the journal files it as an error, a
// warning or plain information; anywhere else the prefix would only be noise.
class Log
{
public:
    enum class Priority
    {
        Error = 3,
        Warning = 4,
        Info = 6,
    };

    using Sink = std::function<void(const QByteArray& line)>;

    // journal: prefix the lines. sink receives each finished line, its line feed included.
    Log(bool journal, Sink sink);

    // Standard error, with the prefixes when it is the journal.
    static Log standardError();

    void error(const QString& text) const { write(Priority::Error, text); }
    void warning(const QString& text) const { write(Priority::Warning, text); }
    void info(const QString& text) const { write(Priority::Info, text); }
    void write(Priority priority, const QString& text) const;

    // The text made one sentence on one line: line breaks become blanks, and a full stop ends it unless it ends
    // in one, or in "!" or "?", already. Not the window's rule (errorReportText), which keeps the ERP's own error
    // dialog: that one adds no stop after any character up to "." (a comma, a blank, a closing parenthesis), which
    // in a journal would leave lines that read as cut off.
    static QString sentence(const QString& text);
    // The line as written: the sentence, with "<N>" in front when journal is set.
    static QByteArray line(Priority priority, const QString& text, bool journal);

    // Whether JOURNAL_STREAM ("device:inode", in decimal) names the file whose device and inode are given:
    // systemd sets it for a service whose output goes to the journal, and a child that inherits the variable but
    // writes elsewhere must not take it as its own.
    static bool namesStream(const QByteArray& journalStream, dev_t device, ino_t inode);

private:
    bool m_journal;
    Sink m_sink;
};
