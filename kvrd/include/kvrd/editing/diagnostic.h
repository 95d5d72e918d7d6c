#pragma once

#include <kvrd/kvrd_global.h>

#include <QString>

namespace kvrd::editing {

// One problem found in a script text. Offsets and lengths count UTF-16 code
// units of the analysed text; line and column start at 1 and give the
// position of `offset` (a carriage return is an ordinary character).
struct KVRD_EXPORT diagnostic
{
    int offset = 0;
    // At least 1, also at the very end of the text.
    int length = 1;
    int line = 1;
    int column = 1;
    QString message;
};

} // namespace kvrd::editing
