/*
 * Lists a folder's script files as maps ready for a selection list, by filtering and sorting the
 * directory entries itself.
 */
#include "diagnostics/project_script_list.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

#include <algorithm>

QVariantList ProjectScriptList::list(const QString& folder)
{
    QVariantList out;
    // An empty path would make QDir read the current working directory.
    if (folder.isEmpty())
        return out;
    QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Readable, QDir::NoSort);
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const QFileInfo& info) {
                                   return !info.fileName().endsWith(QLatin1String(".js"),
                                                                    Qt::CaseInsensitive);
                               }),
                files.end());
    // Names that differ only in letter case compare equal here, and std::sort does not fix the
    // order of equal elements, so their relative order is unspecified.
    std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.fileName().compare(b.fileName(), Qt::CaseInsensitive) < 0;
    });
    for (const QFileInfo& info : std::as_const(files)) {
        out.append(QVariantMap{{QStringLiteral("text"), info.fileName()},
                               {QStringLiteral("fileName"), info.fileName()},
                               {QStringLiteral("path"), info.absoluteFilePath()}});
    }
    return out;
}
