/*
 * Moves recordings, each a WAV file with an ".info" sidecar, from a device folder into a project.
 * scanDeviceFolder() produces entries, importDeviceRecord() copies one of them and returns the
 * modification times of its sources, and deleteDeviceRecord() needs those times to remove the
 * originals only while they are unchanged. Imports copy through verifiedCopy(), which accepts an
 * identical existing target, so an interrupted import can be repeated. A cancelled job replies
 * with success false, an empty error and "cancelled" set. copyFileAtomically() stands apart: one
 * file, no cancelling, and a text for the reason of a failure.
 */
#include "editor/device_exchange_jobs.h"

#include "editor/device_folder.h"

#include <kvrd/data/customTypes.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/signalModels/tacho_options.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vovezero::exchange {

namespace {

using Result = BackgroundTasks::Result;

const QString sourceUnavailableText = QStringLiteral("Исходная запись или папка назначения недоступна.");
const QString copyConflictText = QStringLiteral("Ошибка копирования или конфликт файла назначения: %1");
const QString changedText = QStringLiteral("Файл изменился во время копирования: %1");
const QString invalidWavText = QStringLiteral("Некорректная WAV-запись: %1");
const QString sourceChangedText = QStringLiteral("Исходник изменился; он оставлен на устройстве.");
const QString deleteFailedText = QStringLiteral("Не удалось удалить исходник с устройства.");
const QString targetDiffersText = QStringLiteral("Файл назначения уже существует и отличается.");
constexpr qint64 syncCopyChunk = 1048576;

Result reply(bool success, const QString& error, const Result& extras = {})
{
    // `extras` go in first, so a "success" or "error" key among them is overwritten by the
    // arguments.
    Result map = extras;
    map.insert(QStringLiteral("success"), success);
    map.insert(QStringLiteral("error"), error);
    return map;
}

Result cancelled()
{
    return reply(false, QString(), {{QStringLiteral("cancelled"), true}});
}

bool isCancelled(const BackgroundTasks::CancelFlag& cancel)
{
    // A null flag means that the work cannot be cancelled; copyFileAtomically() relies on this.
    return cancel && cancel->load();
}

qint64 modifiedMs(const struct stat& info)
{
    // Cuts to whole milliseconds: 5 s and 123456789 ns give 5123. Times from open handles and from
    // paths both pass through here, so they can be compared for equality.
    return qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
}

// The modification time of the path itself (no link followed); -1 when it is gone.
qint64 modifiedMs(const QString& path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return modifiedMs(info);
}

// Opens a regular file for reading without following a link and without
// blocking on a FIFO or device; false for anything else.
bool openRegular(QFile& file, const QString& path)
{
    // The type is checked on the descriptor after opening, not on the path before, so the file
    // that was tested is the file that gets read. O_NOFOLLOW concerns only the last path
    // component; links among the parent folders are still followed.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    // O_NONBLOCK is needed only to get past the open, and is cleared again once the file has
    // proved to be a regular one.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return false;
    }
    // After a successful open the QFile owns the descriptor and closes it; until then each failing
    // path has to close it here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool handleStat(const QFile& file, struct stat* info)
{
    return ::fstat(file.handle(), info) == 0;
}

bool isLink(const QString& path)
{
    return QFileInfo(path).isSymLink();
}

// Whether the open file and the path are one file.
bool sameFile(const QFile& open, const QString& path)
{
    struct stat first
    {
    }, second{};
    // Device and inode together identify a file, so hard links count as one file, and stat()
    // follows a symbolic link to its target.
    return handleStat(open, &first) && ::stat(QFile::encodeName(path).constData(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Compares the open source with an existing file in chunks; both from the start.
bool sameContent(QFile& source, QFile& target, qint64 chunk, const BackgroundTasks::CancelFlag& cancel,
                 const BackgroundTasks::Progress* progress, const QString& name)
{
    if (target.size() != source.size())
        return false;
    // At least 1, so that the percentage of an empty file does not divide by zero.
    const qint64 total = std::max<qint64>(1, source.size());
    qint64 done = 0;
    for (;;) {
        if (isCancelled(cancel))
            return false;
        const QByteArray data = source.read(chunk);
        if (data.isEmpty()) {
            if (source.error() != QFileDevice::NoError)
                return false;
            break;
        }
        // A short read from the target also compares unequal, so a target cut meanwhile counts as
        // different.
        if (target.read(data.size()) != data)
            return false;
        done += data.size();
        if (progress && *progress)
            (*progress)(int(done * 100 / total), name);
    }
    // Catches a source that changed its size during the comparison and a target that has grown.
    // False stands for a difference, a read error and a cancel alike, so callers must look at the
    // flag to tell them apart.
    return source.error() == QFileDevice::NoError && done == source.size() && target.atEnd();
}

} // namespace

bool sameFile(const QString& first, const QString& second)
{
    struct stat a
    {
    }, b{};
    return ::stat(QFile::encodeName(first).constData(), &a) == 0 &&
           ::stat(QFile::encodeName(second).constData(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// `source` must be open and at its start, and is usually left at its end, so one handle serves one
// call. True means that the target holds the content, whether it was copied now, was already
// identical or is the same file. An existing target is never overwritten: a different one gives
// false.
bool verifiedCopy(QFile& source, const QString& target, const BackgroundTasks::CancelFlag& cancel,
                  const BackgroundTasks::Progress* progress)
{
    if (!source.isOpen() || isLink(target))
        return false;
    if (sameFile(source, target))
        return true;
    const QString name = QFileInfo(target).fileName();
    if (QFileInfo::exists(target)) {
        QFile existing(target);
        if (!existing.open(QIODevice::ReadOnly))
            return false;
        return sameContent(source, existing, verifiedCopyChunk, cancel, progress, name);
    }
    // QSaveFile writes to a temporary file and drops it when destroyed without a commit, so each
    // early return below leaves no partial target.
    QSaveFile save(target);
    if (!save.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const qint64 total = std::max<qint64>(1, source.size());
    qint64 copied = 0;
    for (;;) {
        if (isCancelled(cancel))
            return false;
        const QByteArray data = source.read(verifiedCopyChunk);
        if (data.isEmpty()) {
            if (source.error() != QFileDevice::NoError)
                return false;
            break;
        }
        if (save.write(data) != data.size())
            return false;
        copied += data.size();
        if (progress && *progress)
            (*progress)(int(copied * 100 / total), name);
    }
    // size() is asked again here, so a source that grew or shrank during the copy is not
    // committed. This is also the last point at which a cancel takes effect.
    if (source.error() != QFileDevice::NoError || source.size() != copied || isCancelled(cancel))
        return false;
    return save.commit();
}

bool copyFileAtomically(const QString& source, const QString& target, QString* error)
{
    QFile in(source);
    if (!openRegular(in, source)) {
        // The plain open gives the reason text; a link or a non-file is refused anyway.
        QFile probe(source);
        *error = probe.open(QIODevice::ReadOnly) ? QStringLiteral("Исходный файл не является обычным файлом.")
                                                 : probe.errorString();
        return false;
    }
    // Must come before the link test: a target that is a link to the source itself counts as done,
    // whereas verifiedCopy() refuses any link.
    if (sameFile(in, target))
        return true;
    // exists() follows links and is false for a dangling one, hence the separate link test. The
    // comparison reads `in` to its end, which does no harm because both outcomes return; the copy
    // below starts with an unread source.
    if (isLink(target) || QFileInfo::exists(target)) {
        QFile existing(target);
        if (isLink(target) || !existing.open(QIODevice::ReadOnly) ||
            !sameContent(in, existing, syncCopyChunk, {}, nullptr, QString())) {
            *error = targetDiffersText;
            return false;
        }
        return true;
    }
    QSaveFile save(target);
    if (!save.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *error = save.errorString();
        return false;
    }
    for (;;) {
        const QByteArray data = in.read(syncCopyChunk);
        if (data.isEmpty()) {
            if (in.error() != QFileDevice::NoError) {
                *error = in.errorString();
                save.cancelWriting();
                return false;
            }
            break;
        }
        // The error text is read before cancelWriting(), which sets a text of its own.
        if (save.write(data) != data.size()) {
            *error = save.errorString();
            save.cancelWriting();
            return false;
        }
    }
    if (!save.commit()) {
        *error = save.errorString();
        return false;
    }
    return true;
}

Result scanDeviceFolder(const QString& root, const QVariantList& points,
                        const BackgroundTasks::CancelFlag& cancel, const BackgroundTasks::Progress& progress,
                        bool sortedByName)
{
    if (!QFileInfo(root).isDir())
        return reply(false, QStringLiteral("Папка устройства недоступна."));
    const QString records = root + QStringLiteral("/records");
    if (isLink(records))
        return reply(false, QStringLiteral("Папка records устройства не должна быть ссылкой."));

    QVariantList files;
    int duplicates = 0;
    int missingInfo = 0;
    const qsizetype n = points.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (isCancelled(cancel))
            return cancelled();
        const QVariantMap point = points.at(i).toMap();
        const QUuid uuid(point.value(QStringLiteral("uuid")).toString());
        const QString label = point.value(QStringLiteral("label")).toString();
        const QStringList names = point.value(QStringLiteral("names")).toStringList();
        const QString bare = uuid.toString(QUuid::WithoutBraces);
        // A point's folder may be named with or without braces, and both are searched. A folder
        // that does not exist simply yields no entries.
        for (const QString& candidate : {uuid.toString(QUuid::WithBraces), bare}) {
            const QString folder = records + u'/' + candidate;
            if (isLink(folder))
                continue;
            // QDir matches name filters without regard to letter case unless told otherwise, so
            // "A.WAV" is found too.
            const QFileInfoList entries = QDir(folder).entryInfoList(
                {QStringLiteral("*.wav")}, QDir::Files | QDir::NoSymLinks | QDir::Hidden,
                sortedByName ? QDir::Name : QDir::Unsorted);
            for (const QFileInfo& entry : entries) {
                if (isCancelled(cancel))
                    return cancelled();
                const QString fileName = entry.fileName();
                // Known names are compared with regard to letter case. This test comes first, so a
                // known recording without a sidecar counts as a duplicate and not as missing its
                // info.
                if (names.contains(fileName)) {
                    ++duplicates;
                } else if (QFileInfo::exists(entry.absoluteFilePath() + QStringLiteral(".info"))) {
                    files.append(QVariantMap{{QStringLiteral("pointUuid"), bare},
                                             {QStringLiteral("pointLabel"), label},
                                             {QStringLiteral("fileName"), fileName},
                                             {QStringLiteral("sourcePath"), entry.absoluteFilePath()},
                                             {QStringLiteral("size"), qint64(entry.size())}});
                } else {
                    ++missingInfo;
                }
            }
        }
        // Progress counts points, not files: with three points it reports 33, 66 and 100, also for
        // points that have no folder.
        if (progress)
            progress(int((100 * (i + 1)) / std::max<qsizetype>(1, n)), label);
    }
    return reply(true, QString(),
                 {{QStringLiteral("files"), files},
                  {QStringLiteral("count"), qint64(files.size())},
                  {QStringLiteral("duplicates"), duplicates},
                  {QStringLiteral("missingInfo"), missingInfo},
                  {QStringLiteral("target"), readDeviceDescription(root)}});
}

Result importDeviceRecord(const QVariantMap& entry, const QString& targetDir,
                          const BackgroundTasks::CancelFlag& cancel,
                          const BackgroundTasks::Progress& progress)
{
    const QString source = entry.value(QStringLiteral("sourcePath")).toString();
    const QString sourceInfo = source + QStringLiteral(".info");
    const QFileInfo sourceFile(source);
    // The parent folder is checked for being a link as well. `targetDir` must not end in a slash,
    // since absolutePath() would then return `targetDir` itself.
    const QString recordsDir = QFileInfo(targetDir).absolutePath();
    QFile wav;
    QFile info;
    // The order matters: the folder is created only after the source and link tests have passed,
    // so a refused entry creates nothing.
    if (!sourceFile.isFile() || sourceFile.isSymLink() || isLink(sourceInfo) || isLink(targetDir) ||
        isLink(recordsDir) || !QDir().mkpath(targetDir) || !openRegular(wav, source) ||
        !openRegular(info, sourceInfo))
        return reply(false, sourceUnavailableText);

    // The baseline is taken from the open handles before the first byte is read, so any later
    // change shows against it.
    struct stat wavBefore
    {
    }, infoBefore{};
    if (!handleStat(wav, &wavBefore) || !handleStat(info, &infoBefore))
        return reply(false, sourceUnavailableText);

    const QString fileName = sourceFile.fileName();
    const QString target = targetDir + u'/' + fileName;
    const QString targetInfo = target + QStringLiteral(".info");
    // An existing recording of that name is compared first, so that a foreign
    // recording never gets this recording's sidecar.
    bool copied = false;
    // For a new name the sidecar goes first, so the recording never appears in the project without
    // it. If the work stops in between, only the sidecar is left, and the next attempt finds it
    // identical and goes on.
    if (QFileInfo::exists(target) || isLink(target))
        copied =
            verifiedCopy(wav, target, cancel, &progress) && verifiedCopy(info, targetInfo, cancel, nullptr);
    else
        copied =
            verifiedCopy(info, targetInfo, cancel, nullptr) && verifiedCopy(wav, target, cancel, &progress);
    if (!copied) {
        // verifiedCopy() returns a bare false, so the flag decides whether this was a cancel or a
        // real conflict.
        if (isCancelled(cancel))
            return cancelled();
        return reply(false, copyConflictText.arg(fileName), {{QStringLiteral("cancelled"), false}});
    }
    if (isCancelled(cancel))
        return cancelled();

    struct stat wavAfter
    {
    }, infoAfter{};
    // The handles show a file rewritten in place. The paths show one replaced by another, where
    // the handle would still see the old file with its old time. A path that has vanished gives -1
    // and so differs too.
    if (!handleStat(wav, &wavAfter) || !handleStat(info, &infoAfter) ||
        modifiedMs(wavAfter) != modifiedMs(wavBefore) || modifiedMs(infoAfter) != modifiedMs(infoBefore) ||
        wavAfter.st_size != wavBefore.st_size || modifiedMs(source) != modifiedMs(wavBefore) ||
        modifiedMs(sourceInfo) != modifiedMs(infoBefore))
        return reply(false, changedText.arg(fileName));

    // The record is read from the project's copy, not from the device. `copy` is declared before
    // `record` and so outlives it, which matters because `record` is given its address.
    QFile copy(target);
    kvrd::data::recordModels::records_item record(&copy);
    if (!record.fileReadOk)
        return reply(false, invalidWavText.arg(fileName));
    record.recordType = kvrd::customTypes::localFile;
    record.tachoOptions->isTachoEnabled = true;
    record.tachoOptions->tachoState = kvrd::customTypes::fromInfo;
    // The two times are those from before the copy; deleteDeviceRecord() expects them back
    // unchanged.
    return reply(true, QString(),
                 {{QStringLiteral("record"), record.itemToJson().toVariantMap()},
                  {QStringLiteral("targetPath"), target},
                  {QStringLiteral("sourceModified"), modifiedMs(wavBefore)},
                  {QStringLiteral("infoModified"), modifiedMs(infoBefore)}});
}

Result deleteDeviceRecord(const QString& sourcePath, const QString& targetPath, qint64 sourceModified,
                          qint64 infoModified, const BackgroundTasks::CancelFlag& cancel)
{
    if (isCancelled(cancel))
        return cancelled();
    // When both paths lead to one file, deleting the source would destroy the project's recording.
    // The reply is then a success with 0 deleted.
    if (sameFile(targetPath, sourcePath))
        return reply(true, QString(), {{QStringLiteral("deleted"), 0}});
    const QString sourceInfo = sourcePath + QStringLiteral(".info");
    const qint64 current = modifiedMs(sourcePath);
    // The test for a negative value is needed because a missing file gives -1, which would equal a
    // `sourceModified` of -1. A missing sidecar differs from its recorded time and counts as a
    // change.
    if (current < 0 || current != sourceModified || modifiedMs(sourceInfo) != infoModified)
        return reply(false, sourceChangedText);
    // The sidecar is removed only after the WAV file has gone, so a recording that cannot be
    // deleted keeps its sidecar.
    if (QFile::remove(sourcePath) && QFile::remove(sourceInfo))
        return reply(true, QString(), {{QStringLiteral("deleted"), 1}});
    return reply(false, deleteFailedText, {{QStringLiteral("deleted"), 0}});
}

} // namespace vovezero::exchange
