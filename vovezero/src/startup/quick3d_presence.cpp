/*
 * Tells whether the QtQuick3D QML module is installed by looking for its qmldir file, beside the
 * program first and then in Qt's import folder.
 */
#include "vovezero/startup/quick3d_presence.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>

bool Quick3DPresence::hasModuleAt(const QString& folder)
{
    return !folder.isEmpty() && QFileInfo(folder + QStringLiteral("/QtQuick3D/qmldir")).isFile();
}

bool Quick3DPresence::available()
{
    return hasModuleAt(QCoreApplication::applicationDirPath() + QStringLiteral("/qml")) ||
           hasModuleAt(QLibraryInfo::path(QLibraryInfo::QmlImportsPath));
}
