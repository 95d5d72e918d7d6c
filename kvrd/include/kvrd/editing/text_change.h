#pragma once

#include <kvrd/kvrd_global.h>

#include <QString>

namespace kvrd::editing {

// One script file whose text must change for a move.
struct KVRD_EXPORT text_change
{
    // The file's absolute path before the move.
    QString path;
    // Where it will be after the move; `path` when it does not move.
    QString newPath;
    // The complete new text.
    QString text;
    // The text the new one was computed from, so that a caller can tell that
    // the file changed in between.
    QString oldText;
};

} // namespace kvrd::editing
