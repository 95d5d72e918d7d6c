/*
 * Holds the path and file rules that the import uses to find, compare, copy and guard recording
 * files. The functions share no state and look at the disk anew on each call. Comparisons try the
 * cleaned text first and resolve links after that, while the permission check works on canonical
 * folders.
 */
#include "bridge/record_files.h"

#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/recordModels/records_item.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

QString RecordFiles::cleanAbsolute(const QString& path)
{
    // An empty path would otherwise resolve to the current directory.
    if (path.isEmpty())
        return QString();
    return QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath());
}

bool RecordFiles::samePath(const QString& a, const QString& b)
{
    const QString cleanA = cleanAbsolute(a);
    const QString cleanB = cleanAbsolute(b);
    if (cleanA == cleanB)
        return true;
    // canonicalFilePath resolves links and is empty for a missing file, so two spellings through a
    // link match only when both exist.
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    const QString canonicalB = QFileInfo(b).canonicalFilePath();
    if (!canonicalA.isEmpty() && !canonicalB.isEmpty())
        return canonicalA == canonicalB;
    return false;
}

QString RecordFiles::filePath(const kvrd::data::recordModels::records_item& record)
{
    return QDir(record.recordPath).filePath(record.recordFileName);
}

QString RecordFiles::sidecarPath(const kvrd::data::recordModels::records_item& record)
{
    return filePath(record) + QStringLiteral(".info");
}

bool RecordFiles::isPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
}

QString RecordFiles::pointFolder(const kvrd::data::pointModels::points_item& point)
{
    // No separator is added after point.path, so it has to end in "/" already.
    return point.path + QStringLiteral("records/") + point.uuid.toString() + u'/';
}

bool RecordFiles::mayTouchLocalFile(const kvrd::data::pointModels::points_item& point,
                                    const kvrd::data::recordModels::records_item& record, const QString& name)
{
    // Both names are tested because QDir::filePath returns an absolute name unchanged, and a name
    // with "../" would leave the folder.
    if (!isPlainName(name) || !isPlainName(record.recordFileName))
        return false;
    const QFileInfo file(QDir(record.recordPath).filePath(name));
    // exists() follows links and is false for a dangling one; isSymLink keeps such a link from
    // passing as a missing file.
    if (file.exists() || file.isSymLink())
        return point.isOwnRecordingFile(record.recordPath, name);
    const QString own = QFileInfo(pointFolder(point)).canonicalFilePath();
    // Two missing folders both have an empty canonical path, so without the first test they would
    // compare as equal.
    return !own.isEmpty() && QFileInfo(record.recordPath).canonicalFilePath() == own;
}

QString RecordFiles::localFilePath(const QVariant& value)
{
    QUrl url;
    if (value.canConvert<QUrl>() && value.metaType().id() == QMetaType::QUrl)
        url = value.toUrl();
    else
        url = QUrl(value.toString(), QUrl::TolerantMode);
    const QString path = url.isLocalFile() ? url.toLocalFile() : value.toString();
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

bool RecordFiles::copyRecordFile(const QString& source, const QString& target, QString& error)
{
    if (samePath(source, target))
        return true;
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        error = QStringLiteral("Файл уже существует: %1").arg(QDir::toNativeSeparators(target));
        return false;
    }
    // The temporary file lies beside the target, so the final name appears only after the copy is
    // complete. QFile::rename does not overwrite, so a target created in the meantime makes the
    // import of this file fail instead of being replaced.
    const QString temporary =
        target + QStringLiteral(".import-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!QFile::copy(source, temporary) || !QFile::rename(temporary, target)) {
        QFile::remove(temporary);
        error = QStringLiteral("Не удалось скопировать %1").arg(QDir::toNativeSeparators(source));
        return false;
    }
    return true;
}

bool RecordFiles::isReadableWav(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(12);
    file.close();
    if (head.size() != 12)
        return false;
    const QByteArray riff = head.left(4);
    return (riff == "RIFF" || riff == "RIFX" || riff == "RF64") && head.mid(8, 4) == "WAVE";
}
