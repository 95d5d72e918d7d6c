// Preloaded into a child of the reference updater tests: opening the path in
// $KVRD_FAIL_OPEN_PATH fails with EACCES, since chmod does not stop root;
// reading the path in $KVRD_FAIL_READ_PATH opens but every read fails with
// EIO.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// An unset or empty variable matches nothing. The comparison is exact, so another spelling of the
// same file, such as a relative path, does not match.
bool named(const char* variable, const char* path)
{
    const char* failing = std::getenv(variable);
    return failing && *failing && path && std::strcmp(path, failing) == 0;
}

bool refused(const char* path)
{
    return named("KVRD_FAIL_OPEN_PATH", path);
}

// The descriptor of the last opening of the unreadable path.
std::atomic<int> unreadable{-1};

// Remembers the descriptor for read(). The system reuses closed numbers: if 5 was the unreadable
// file and a later open of another path returns 5, the mark is cleared, or reads of that other
// file would fail.
int opened(const char* path, int fd)
{
    if (fd >= 0 && named("KVRD_FAIL_READ_PATH", path))
        unreadable = fd;
    else if (fd >= 0 && unreadable == fd)
        unreadable = -1;
    return fd;
}

mode_t modeOf(int flags, va_list args)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(args, int)) : 0;
}

// RTLD_NEXT finds the definition that follows this library in the search order; calling the
// function by its plain name would come back here without end.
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
    // Refused before the real call, so the file is neither created nor truncated.
    if (refused(path)) {
        errno = EACCES;
        return -1;
    }
    return opened(path, next<int (*)(const char*, int, ...)>("open")(path, flags, mode));
}

// A symbol of its own in the C library, so callers bound to it would bypass open() above.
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
    return opened(path, next<int (*)(const char*, int, ...)>("open64")(path, flags, mode));
}

int openat(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    // The path is compared as passed and is not resolved against dir.
    if (refused(path)) {
        errno = EACCES;
        return -1;
    }
    return opened(path, next<int (*)(int, const char*, int, ...)>("openat")(dir, path, flags, mode));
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
    return opened(path, next<int (*)(int, const char*, int, ...)>("openat64")(dir, path, flags, mode));
}

ssize_t read(int fd, void* buffer, size_t size)
{
    // The mark is -1 when no file is unreadable, so without the fd >= 0 test a read of descriptor
    // -1 would report EIO instead of the real call's error.
    if (fd >= 0 && fd == unreadable) {
        errno = EIO;
        return -1;
    }
    return next<ssize_t (*)(int, void*, size_t)>("read")(fd, buffer, size);
}
}
