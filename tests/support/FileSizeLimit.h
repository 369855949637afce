#pragma once

#include <csignal>
#include <sys/resource.h>

// Lets this process write no file beyond the given size, as a file system that fills up would, until the
// object goes: a write past the limit fails with EFBIG instead of killing the process with SIGXFSZ. Nothing
// that writes other files (the test log to a file included) may run meanwhile.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes) : m_previousHandler(std::signal(SIGXFSZ, SIG_IGN))
    {
        if (::getrlimit(RLIMIT_FSIZE, &m_previous) != 0)
            return;
        rlimit lowered = m_previous;
        lowered.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_set)
            ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool isSet() const { return m_set; }

private:
    void (*m_previousHandler)(int);
    rlimit m_previous = {};
    bool m_set = false;
};
