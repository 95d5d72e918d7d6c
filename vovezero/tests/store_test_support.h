#pragma once

// Helpers of the session stores' tests: a cap on the size of files this
// process may write (so a save fails with a short write even as root), and
// the application settings file.

#include "file_size_limit.h"

#include <QSettings>
#include <QString>

namespace store_test {

// The full-disk guard of file_size_limit.h, under the name these tests use.
using FileSizeLimit = ::FileSizeLimit;

inline QString settingsFile()
{
    return QSettings().fileName();
}

} // namespace store_test
