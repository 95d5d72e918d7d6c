// Preloaded into a child of the project tests: a rename onto a path that
// ends with $KVRD_FAIL_RENAME_SUFFIX fails with EIO, so an atomic save of
// that file cannot commit.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool refused(const char* target)
{
    const char* suffix = std::getenv("KVRD_FAIL_RENAME_SUFFIX");
    if (!suffix || !*suffix || !target)
        return false;
    const std::size_t length = std::strlen(target);
    const std::size_t tail = std::strlen(suffix);
    return length >= tail && std::strcmp(target + length - tail, suffix) == 0;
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
