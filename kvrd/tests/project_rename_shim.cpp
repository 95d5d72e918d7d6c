// Preloaded into a child of the project tests: a rename onto a path that
// ends with $KVRD_FAIL_RENAME_SUFFIX fails with EIO, so an atomic save of
// that file cannot commit. A rename onto a path that ends with
// $KVRD_HOLD_RENAME_SUFFIX writes "held" as a line to standard output and
// never returns, so the parent can kill the child between its written
// temporary file and the commit.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool endsWith(const char* target, const char* variable)
{
    const char* suffix = std::getenv(variable);
    if (!suffix || !*suffix || !target)
        return false;
    const std::size_t length = std::strlen(target);
    const std::size_t tail = std::strlen(suffix);
    return length >= tail && std::strcmp(target + length - tail, suffix) == 0;
}

bool refused(const char* target)
{
    if (endsWith(target, "KVRD_HOLD_RENAME_SUFFIX")) {
        static const char line[] = "held\n";
        if (::write(STDOUT_FILENO, line, sizeof line - 1) < 0)
            std::abort();
        for (;;)
            ::pause();
    }
    return endsWith(target, "KVRD_FAIL_RENAME_SUFFIX");
}

template <typename F>
F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int rename(const char* from, const char* to)
{
    if (refused(to)) {
        errno = EIO;
        return -1;
    }
    return next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    if (refused(to)) {
        errno = EIO;
        return -1;
    }
    return next<int (*)(int, const char*, int, const char*)>("renameat")(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags)
{
    if (refused(to)) {
        errno = EIO;
        return -1;
    }
    return next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(fromDir, from, toDir,
                                                                                        to, flags);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    if (refused(to)) {
        errno = EIO;
        return -1;
    }
    return next<int (*)(int, const char*, int, const char*, int)>("linkat")(fromDir, from, toDir, to, flags);
}
}
