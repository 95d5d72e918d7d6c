#pragma once

#include <kvrd/kvrd_global.h>

#include <QChar>
#include <QString>

namespace kvrd::editing {

// One quoted path in a script text: where its string literal stands, so that
// it can be replaced in place, and what it names.
struct KVRD_EXPORT path_reference
{
    enum kind
    {
        // A path given to the script API's module loader `kvr.import`,
        // resolved through the module search folders.
        loader_import = 0,
        // A path of an import statement or directive, resolved against the
        // folder of the file that holds it.
        file_import = 1
    };

    kind type = file_import;
    // The opening quote, in UTF-16 code units of the text.
    int offset = 0;
    // The whole literal, both quotes included (at least 2).
    int length = 0;
    // The literal's value: no quotes, escapes resolved.
    QString value;
    // '"' or '\''.
    QChar quote;
};

} // namespace kvrd::editing
