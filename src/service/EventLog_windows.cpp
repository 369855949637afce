/*
 * Writes the service's log lines to the Windows Application log and registers the source that lets
 * Event Viewer show them whole. eventLog opens the source once and returns a Log whose writer maps
 * each priority to an event type and a message id. It then reports the sentence and the service's
 * name as the event's two strings. registerEventSource writes the message file and the supported
 * types under the source's registry key; install calls it before the service first runs.
 */
#include "EventLog.h"

#include <QDir>

#include <string>

#include <windows.h>

#include "VortandMessages.h"

namespace {

// A key under HKEY_LOCAL_MACHINE, so writing it needs an administrator.
const wchar_t sourceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\vortand";

} // namespace

Log eventLog(const QString& service)
{
    const HANDLE source = RegisterEventSourceW(nullptr, L"vortand");
    // The handle is copied into the writer, so every copy of the returned Log reports through the
    // same source.
    return Log([source, service](Log::Priority priority, const QString& text) {
        WORD type = EVENTLOG_INFORMATION_TYPE;
        DWORD message = VORTAND_INFO;
        switch (priority) {
        case Log::Priority::Error:
            type = EVENTLOG_ERROR_TYPE;
            message = VORTAND_ERROR;
            break;
        case Log::Priority::Warning:
            type = EVENTLOG_WARNING_TYPE;
            message = VORTAND_WARNING;
            break;
        case Log::Priority::Info:
            break;
        }
        // The two strings go in this order, and the 2 given to ReportEventW is their count. The
        // text is made one line ending in a full stop, as the journal gets it.
        const std::wstring sentence = Log::sentence(text).toStdWString();
        const std::wstring name = service.toStdWString();
        const wchar_t* strings[] = {sentence.c_str(), name.c_str()};
        ReportEventW(source, type, 0, message, nullptr, 2, 0, strings, nullptr);
    });
}

QString registerEventSource(const QString& exePath)
{
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, sourceKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                     nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        const std::wstring file = QDir::toNativeSeparators(exePath).toStdWString();
        const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
        // The size in bytes includes the terminating null: a path of 30 characters takes (30 + 1)
        // * 2 = 62 bytes.
        status = RegSetValueExW(key, L"EventMessageFile", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
                                DWORD((file.size() + 1) * sizeof(wchar_t)));
        // TypesSupported is written only after the message file succeeded. The key is closed
        // either way, and status keeps the first failure.
        if (status == ERROR_SUCCESS)
            status = RegSetValueExW(key, L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types),
                                    sizeof types);
        RegCloseKey(key);
    }
    if (status == ERROR_SUCCESS)
        return {};
    return QStringLiteral("Cannot make the source vortand known to the Event Log: ") + qt_error_string(int(status));
}
