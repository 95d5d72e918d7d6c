#pragma once

// Writing the catalogue's change file, shared by every program instance of
// the user:
// 1. the file's folder is created with its parents;
// 2. the lock file (the file's path + ".lock", a QLockFile, so a lock left by
//    a process that no longer runs is taken over) is tried once, never
//    waited for, and held to the end;
// 3. the file must still hold exactly the bytes this writer last read or
//    wrote (no file for empty bytes), so another instance's change is never
//    overwritten;
// 4. the text replaces the file through QSaveFile, so a failed or interrupted
//    write leaves the old file whole.
// Every failure is answered as the user's text; nothing throws.

#include <QByteArray>
#include <QString>

namespace vovezero::catalog {

// Empty on success, else the failure text.
QString writeChangeFile(const QString& path, const QByteArray& lastBytes, const QByteArray& text);

} // namespace vovezero::catalog
