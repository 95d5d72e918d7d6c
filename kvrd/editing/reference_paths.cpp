/*
 * Turns paths into one cleaned, absolute form and answers questions about them as plain text:
 * containment, prefix replacement, import lookup and the state of the tree after a move. File
 * existence is asked through a callback, so the same lookup runs against the present tree and
 * against the predicted one.
 */
#include "editing/reference_paths.h"

#include "kvrd/data/project.h"

#include <kvr_script/engine.h>

#include <QDir>
#include <QFileInfo>

namespace kvrd::editing::reference_paths {

QString absolutePath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString absolutePath(const QString& path, const QString& currentFolder)
{
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    return QDir::cleanPath(currentFolder + QLatin1Char('/') + path);
}

QString relativePath(const QString& folder, const QString& path)
{
    return QDir::fromNativeSeparators(QDir(folder).relativeFilePath(path));
}

bool containsPath(const QString& root, const QString& path)
{
    // The separator check keeps siblings apart: "/p/a" contains "/p/a/x.js" but not "/p/ab.js".
    // Both paths must already be cleaned, without a trailing slash.
    return path == root ||
           (path.size() > root.size() && path.startsWith(root) && path.at(root.size()) == QLatin1Char('/'));
}

QString mappedPath(const QString& path, const QString& from, const QString& to)
{
    return containsPath(from, path) ? to + path.mid(from.size()) : path;
}

QString quoted(const QString& value, QChar quote)
{
    QString out;
    out.reserve(value.size() + 2);
    out += quote;
    for (const QChar c : value) {
        // The delimiter is tested first and gets a backslash; the other kind of quote needs no
        // escape and is copied as it is.
        if (c == quote)
            out += QLatin1Char('\\') + c;
        else if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QChar(0x2028))
            out += QLatin1String("\\u2028");
        else if (c == QChar(0x2029))
            out += QLatin1String("\\u2029");
        else
            out += c;
    }
    out += quote;
    return out;
}

QString folderOf(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absolutePath());
}

QString resolveImport(const QString& text, const QStringList& roots, const exists_test& exists,
                      const QString& currentFolder)
{
    // The text itself wins over the roots, and earlier roots win over later ones, so a new file in
    // an earlier place can hide the old target.
    const QString direct = absolutePath(text, currentFolder);
    if (exists(direct))
        return direct;
    for (const QString& root : roots) {
        const QString candidate = absolutePath(root + QLatin1Char('/') + text, currentFolder);
        if (exists(candidate))
            return candidate;
    }
    return QString();
}

exists_test existsAfterMove(const QString& from, const QString& to, const exists_test& now)
{
    // The captures are copies, so the test may outlive the arguments. The destination is checked
    // first: if it encloses the source, paths in both must be answered from the moved content.
    return [from, to, now](const QString& path) {
        if (containsPath(to, path))
            return now(mappedPath(path, to, from));
        if (containsPath(from, path))
            return false;
        return now(path);
    };
}

QString workingFolder(const kvrd::data::project& project)
{
    return project.configDir.isEmpty() ? project.projectDir : project.configDir;
}

QStringList searchRoots(const kvrd::data::project& project, bool isQml)
{
    QStringList roots;
    if (!isQml) {
        const QString work = workingFolder(project);
        // The names are appended without a separator, so the working folder has to end in "/".
        roots << work + QStringLiteral("scripts/libs/") << work + QStringLiteral("modules/")
              << work + QStringLiteral("scripts/");
    }
    roots += kvr::scr::engine::import_paths;
    return roots;
}

} // namespace kvrd::editing::reference_paths
