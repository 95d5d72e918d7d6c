#pragma once

// This program's own rename, renameat, renameat2 and linkat: the calls that
// commit a save file (its final rename, or the link of its unnamed temporary
// file). Each asks commit_interposer::before about the target first, then
// forwards to the C library's call found through dlsym(RTLD_NEXT). Include
// this header in one source of a test program: it defines the four calls.

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace commit_interposer {

// Defined by the test program: 0 lets the commit onto `target` (the path as
// the caller gave it) go on, else the errno the call fails with. It may block.
int before(const char* target);

// Optional: told of every call that went on, with its result.
inline void (*after)(int result, const char* target) = nullptr;

template <typename F>
F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The result of a commit onto `target` that `commit` makes unless `before` refuses it.
template <typename Commit>
int guarded(const char* target, Commit commit)
{
    if (const int error = before(target)) {
        errno = error;
        return -1;
    }
    const int result = commit();
    if (after)
        after(result, target);
    return result;
}

} // namespace commit_interposer

extern "C" {

int rename(const char* from, const char* to) __THROW
{
    static const auto real = commit_interposer::next<int (*)(const char*, const char*)>("rename");
    return commit_interposer::guarded(to, [&] { return real(from, to); });
}

int renameat(int fromDir, const char* from, int toDir, const char* to) __THROW
{
    static const auto real = commit_interposer::next<int (*)(int, const char*, int, const char*)>("renameat");
    return commit_interposer::guarded(to, [&] { return real(fromDir, from, toDir, to); });
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) __THROW
{
    static const auto real =
        commit_interposer::next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return commit_interposer::guarded(to, [&] { return real(fromDir, from, toDir, to, flags); });
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) __THROW
{
    static const auto real =
        commit_interposer::next<int (*)(int, const char*, int, const char*, int)>("linkat");
    return commit_interposer::guarded(to, [&] { return real(fromDir, from, toDir, to, flags); });
}
}
