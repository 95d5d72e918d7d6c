#pragma once

// The commits of this program for the tests of the recovery copy: while
// g_failCopyCommits is set, the commit of a recovery copy ("copy-*.json")
// fails with EIO; every other commit goes on. Include in one source of a
// test program (it defines commit_interposer::before).

#include "commit_interposer.h"

#include <QFileInfo>
#include <QString>

#include <atomic>
#include <cerrno>

inline std::atomic<bool> g_failCopyCommits{false};

int commit_interposer::before(const char* target)
{
    const auto isCopy = [target] {
        return QFileInfo(QString::fromLocal8Bit(target)).fileName().startsWith(u"copy-");
    };
    return g_failCopyCommits && isCopy() ? EIO : 0;
}
