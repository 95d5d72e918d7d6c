// Preloaded into a child of the reference updater tests: opening the path in
// $KVRD_FAIL_OPEN_PATH fails with EACCES, since chmod does not stop root.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

bool refused(const char* path)
{
    const char* failing = std::getenv("KVRD_FAIL_OPEN_PATH");
    return failing && *failing && path && std::strcmp(path, failing) == 0;
}

mode_t modeOf(int flags, va_list args)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(args, int)) : 0;
}

template <typename F>
F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    if (refused(path)) {
        errno = EACCES;
        return -1;
    }
    return next<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    if (refused(path)) {
        errno = EACCES;
        return -1;
    }
    return next<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    if (refused(path)) {
        errno = EACCES;
        return -1;
    }
    return next<int (*)(int, const char*, int, ...)>("openat")(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    if (refused(path)) {
        errno = EACCES;
        return -1;
    }
    return next<int (*)(int, const char*, int, ...)>("openat64")(dir, path, flags, mode);
}
}
