#pragma once

#include <kvrd/editing/text_change.h>
#include <kvrd/kvrd_global.h>

#include <QList>
#include <QStringList>

namespace kvrd::editing {

// What a planned move of a script file or folder needs.
struct KVRD_EXPORT update_plan
{
    // In the order the files were inspected; only real changes.
    QList<text_change> changes;
    // Every reason the move would break something, without duplicates; empty
    // when the move can be done with `changes`.
    QStringList errors;
};

} // namespace kvrd::editing
