#pragma once

// The diagnostic script files of a folder: readable, not hidden, named
// "*.js" in any letter case, sorted by name without regard to case; one map
// {"text", "fileName", "path"} each. A missing folder lists nothing.

#include <QString>
#include <QVariantList>

class ProjectScriptList
{
public:
    static QVariantList list(const QString& folder);
};
