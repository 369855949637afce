#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The service's log: one line per event on standard error, each a whole sentence. When standard error is the
// journal, every line starts with the journal's priority prefix so that the journal files it as an error, a
// warning or plain information; anywhere else the prefix would only be noise. A Windows service has no standard
// error: its log is the Event Log (EventLog.h), given each event's priority and text.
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
    // Receives each event as it is said, the text not yet made a sentence.
    using Writer = std::function<void(Priority priority, const QString& text)>;

    // journal: prefix the lines. sink receives each finished line, its line feed included.
    Log(bool journal, Sink sink);
    explicit Log(Writer writer);

    // Standard error, with the prefixes when it is the journal (Log_posix.cpp); on Windows without them
    // (Log_windows.cpp).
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
    static bool namesStream(const QByteArray& journalStream, qulonglong device, qulonglong inode);

private:
    Writer m_writer;
};
