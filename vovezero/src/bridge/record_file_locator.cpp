/*
 * Turns the JSON of a result into a path by testing candidates on disk one after another; the
 * first regular file wins. The recording's own folder comes before the point's folders under
 * "records".
 */
#include "bridge/record_file_locator.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace {

bool isRegularFile(const QString& path)
{
    return QFileInfo(path).isFile();
}

} // namespace

QString RecordFileLocator::find(const QString& projectDir, const QJsonObject& result)
{
    const QJsonObject record = result.value(QStringLiteral("recordOptions")).toObject();
    if (record.value(QStringLiteral("sourceKind")).toString() == QLatin1String("classifier-csv"))
        return QString();
    const QString fileName = record.value(QStringLiteral("recordFileName")).toString();
    const QString pointId = result.value(QStringLiteral("pointUUID")).toString();
    if (fileName.isEmpty())
        return QString();

    const QDir project(projectDir);
    const QString folder = record.value(QStringLiteral("recordPath")).toString();
    if (!folder.trimmed().isEmpty()) {
        // QDir::filePath returns an absolute argument unchanged, so an absolute recordPath
        // replaces the project folder. With project "/p", folder "rec" and file "a.wav" the
        // candidate is "/p/rec/a.wav".
        const QString candidate = QDir::cleanPath(project.filePath(QDir(folder).filePath(fileName)));
        if (isRegularFile(candidate))
            return candidate;
    }
    if (pointId.isEmpty())
        return QString();

    const QString records = project.filePath(QStringLiteral("records"));
    QStringList folders{pointId};
    const QUuid uuid = QUuid::fromString(pointId);
    // An id written without braces gets a second, braced spelling; an id that is no UUID is tried
    // only as given.
    if (!uuid.isNull() && uuid.toString() != pointId)
        folders.append(uuid.toString());
    for (const QString& sub : folders) {
        const QString candidate = QDir::cleanPath(records + u'/' + sub + u'/' + fileName);
        if (isRegularFile(candidate))
            return candidate;
    }
    return QString();
}
