#pragma once

// Helpers of the session stores' tests: a cap on the size of files this
// process may write (so a save fails with a short write even as root), and
// the application settings file.

#include <QSettings>
#include <QString>

#include <csignal>
#include <sys/resource.h>

namespace store_test {

// While alive, every file write of this process beyond `bytes` fails with
// EFBIG instead of raising SIGXFSZ.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit capped = m_previous;
        capped.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &capped);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    void (*m_signal)(int) = nullptr;
};

inline QString settingsFile()
{
    return QSettings().fileName();
}

} // namespace store_test
