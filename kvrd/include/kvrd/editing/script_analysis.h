#pragma once

#include <kvrd/editing/diagnostic.h>
#include <kvrd/editing/path_reference.h>
#include <kvrd/kvrd_global.h>

#include <QList>
#include <QString>

namespace kvrd::editing {

// Whether one script file of a project (QML document, JavaScript script or
// module, JSON file) is syntactically valid, and the places where it names
// another file by a quoted path: QML file imports, ECMAScript imports and
// re-exports, `.import` directives of scripts and calls of `kvr.import`.
//
// QML and JavaScript go through Qt Qml's own parser, so a text that is valid
// here is one the engine accepts; JSON goes through QJsonDocument. JSON files
// never yield references.
//
// Threads: a pure function; every call builds its own parser objects.
struct KVRD_EXPORT script_analysis
{
    // Problems in the order found; the parser's warnings are ignored.
    QList<diagnostic> diagnostics;
    // In source order, `.import` directives first. Empty when not valid.
    QList<path_reference> references;
    bool valid = true;

    // The language follows the file name's suffix, case-insensitive: "json",
    // "qml", anything else JavaScript (tried as a script, then as a module).
    // The file itself is never read. Never fails as a call.
    static script_analysis analyze(const QString& text, const QString& fileName);
};

} // namespace kvrd::editing
