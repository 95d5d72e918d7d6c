#pragma once
// Small CSV fixtures in a temporary folder and a run in a child process with a
// file size limit, shared by the classifier's CSV tests.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace csv_test {

// Writes bytes to dir/name and answers the path.
inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write the fixture %s", qPrintable(path));
    return path;
}

// Extends a file to `size` bytes with a sparse tail of zero bytes.
inline void extendTo(const QString& path, qint64 size)
{
    QFile f(path);
    if (!f.resize(size))
        qFatal("cannot extend %s", qPrintable(path));
}

// Runs body in a child whose files may not grow beyond limit bytes (writes
// past it fail with EFBIG instead of raising SIGXFSZ); answers the child's
// exit code, which body returns.
inline int runWithFileSizeLimit(rlim_t limit, const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit r{limit, limit};
        setrlimit(RLIMIT_FSIZE, &r);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace csv_test
