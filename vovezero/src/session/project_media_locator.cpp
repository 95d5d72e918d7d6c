/*
 * Finds a project's media file by trying a fixed list of folders beside the project file and
 * taking the first regular file that matches; fileSize uses the same lookup.
 */
#include "vovezero/session/project_media_locator.h"

#include <QDir>
#include <QFileInfo>

#include <array>

QUrl ProjectMediaLocator::url(const QString& projectFile, const QString& fileName)
{
    const QString name = QDir::cleanPath(QDir::fromNativeSeparators(fileName.trimmed()));
    // Tests the cleaned name, so a/../../b has already become ../b and is refused with an empty
    // URL.
    if (projectFile.isEmpty() || name.isEmpty() || name == u'.' || name == QLatin1String("..") ||
        name.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(name))
        return {};
    const QString folder = QFileInfo(projectFile).absolutePath();
    static const std::array<QString, 5> searched{
        QStringLiteral("media"), QStringLiteral("scripts/qml/assets/models3d"), QStringLiteral("models/3d"),
        QStringLiteral("pictures"), QString()};
    for (const QString& sub : searched) {
        const QString candidate =
            QDir::cleanPath(sub.isEmpty() ? folder + u'/' + name : folder + u'/' + sub + u'/' + name);
        const QFileInfo info(candidate);
        if (info.isFile())
            return QUrl::fromLocalFile(info.absoluteFilePath());
    }
    // Nothing matched, yet the URL still points into media, so a non-empty result doesn't prove
    // that the file exists; fileSize tests again and returns -1.
    return QUrl::fromLocalFile(QDir::cleanPath(folder + QStringLiteral("/media/") + name));
}

qint64 ProjectMediaLocator::fileSize(const QString& projectFile, const QString& fileName)
{
    const QUrl found = url(projectFile, fileName);
    if (!found.isLocalFile())
        return -1;
    const QFileInfo info(found.toLocalFile());
    return info.isFile() ? info.size() : -1;
}
