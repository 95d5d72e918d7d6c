#pragma once

#include <QString>

namespace kvrd::engine {

// The file rule of a published configuration's modules. Qt's module loader
// resolves a module's own imports against the module's URL and asks no URL
// interceptor, so a module accepted under "scripts/" could import
// "../anything"; the whole static import graph is therefore checked before
// the first module of it is loaded.
class published_import_guard
{
public:
    // A regular file under root (root + "/" ...), neither itself a symbolic
    // link nor under a folder that is one, from its folder up to root.
    static bool isInside(const QString& root, const QString& path);

    // The first import specifier of the module or of a module it imports
    // (transitively) that resolves outside root; empty when all stay inside.
    // A kvrlib module is loaded from a temporary copy, against whose folder
    // its imports would resolve: any import of one is refused.
    static QString outsideImport(const QString& root, const QString& module);
};

} // namespace kvrd::engine
