/*
 * Measures the model cache folder and, when asked, removes model folders from it. run() first
 * lists the direct subfolders with known names, oldest first, with their sizes, then walks that
 * list and deletes what the options allow. Deletion has two stages: under the protection mutex the
 * folder is renamed to a "retired-" name, and outside it the renamed folder is removed. Folders
 * that are protected or contain links stay.
 */
#include "vovezero/session/model_cache_job.h"

#include "vovezero/session/model_cache_protection.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMutexLocker>
#include <QUuid>

#include <algorithm>
#include <vector>

namespace {

const QString rootLinkText = QStringLiteral("Папка кэша является ссылкой; очистка отменена.");
const QString progressText = QStringLiteral("Обработка кэша");
const QString retiredPrefix = QStringLiteral("retired-");

struct Entry
{
    QString path;
    qint64 bytes = 0;
    bool hasLink = false;
};

BackgroundTasks::Result cancelled()
{
    return {{QStringLiteral("cancelled"), true}};
}

bool sameFolder(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A null flag means the caller offers no cancellation.
bool isSet(const BackgroundTasks::CancelFlag& cancel)
{
    return cancel && cancel->load();
}

} // namespace

bool ModelCacheJob::isModelFolderName(const QString& name)
{
    if (name.size() != 64)
        return false;
    return std::all_of(name.cbegin(), name.cend(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

// Matches the names run() gives to folders it is about to delete. One left over from an
// interrupted or failed removal is thus counted and tried again by a later run.
bool ModelCacheJob::isRetiredFolderName(const QString& name)
{
    return name.startsWith(retiredPrefix) && !QUuid::fromString(name.mid(retiredPrefix.size())).isNull();
}

bool ModelCacheJob::containsLink(const QString& path)
{
    if (QFileInfo(path).isSymLink())
        return true;
    // Links are reported but not entered, as the iterator does not follow them. The System filter
    // makes broken links show up too.
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().isSymLink())
            return true;
    }
    return false;
}

BackgroundTasks::Result ModelCacheJob::run(const Options& options, const BackgroundTasks::CancelFlag& cancel,
                                           const BackgroundTasks::Progress& progress)
{
    const QFileInfo rootInfo(options.root);
    if (rootInfo.isSymLink())
        return {{QStringLiteral("success"), false}, {QStringLiteral("error"), rootLinkText}};
    const QString rootCanonical = rootInfo.canonicalFilePath();

    std::vector<Entry> entries;
    qint64 total = 0;
    // Time order is newest first and Reversed turns it round, so automatic trimming gives up the
    // oldest folders before the newer ones.
    const QFileInfoList folders =
        QDir(options.root)
            .entryInfoList(QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot | QDir::Hidden,
                           QDir::Time | QDir::Reversed);
    for (const QFileInfo& folder : folders) {
        if (isSet(cancel))
            return cancelled();
        const QString name = folder.fileName();
        if (!isModelFolderName(name) && !isRetiredFolderName(name))
            continue;
        const QString canonical = folder.canonicalFilePath();
        // Compares canonical paths, so that a folder really lying elsewhere is neither counted nor
        // deleted. A root that does not exist has an empty canonical path.
        if (rootCanonical.isEmpty() || canonical.isEmpty() ||
            !sameFolder(QFileInfo(canonical).path(), rootCanonical))
            continue;
        qint64 bytes = 0;
        QDirIterator files(canonical, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            if (isSet(cancel))
                return cancelled();
            files.next();
            bytes += files.fileInfo().size();
        }
        total += bytes;
        entries.push_back({canonical, bytes, containsLink(canonical)});
    }

    int count = int(entries.size());
    const int n = count;
    int removed = 0;
    int failures = 0;
    for (int i = 0; i < n; ++i) {
        if (isSet(cancel))
            return cancelled();
        const Entry& entry = entries[std::size_t(i)];
        // total shrinks with each removal, which ends automatic trimming by itself. With a limit
        // of 100 and folders of 20, 30 and 80, the total goes 130, 110, 80 and the third folder
        // stays. A total equal to the limit removes nothing.
        const bool candidate =
            !entry.hasLink && (options.clearUnused || (options.automatic && options.limitBytes < total));
        if (candidate) {
            QString target;
            {
                // Check and rename share one lock with protect(). Either the key is there first
                // and the folder stays, or the rename comes first and the protected path no longer
                // holds a half-deleted model.
                const QMutexLocker lock(&options.protection->mutex);
                if (options.protection->keys.contains(ModelCacheProtection::key(entry.path)))
                    continue;
                // Time has passed since the listing, so the folder is checked again before it is
                // touched.
                const QFileInfo now(entry.path);
                if (!now.isSymLink() && now.canonicalFilePath() == entry.path &&
                    sameFolder(now.absolutePath(), rootCanonical)) {
                    const QString next = rootCanonical + u'/' + retiredPrefix +
                                         QUuid::createUuid().toString(QUuid::WithoutBraces);
                    if (QDir().rename(entry.path, next))
                        target = next;
                }
            }
            // The slow part runs without the mutex, so protect() does not wait for a large folder.
            // An empty target means that the recheck or the rename failed.
            const QFileInfo targetInfo(target);
            if (target.isEmpty() || targetInfo.isSymLink() ||
                !sameFolder(targetInfo.absolutePath(), rootCanonical) || containsLink(target)) {
                ++failures;
            } else if (QDir(target).removeRecursively()) {
                --count;
                total -= entry.bytes;
                ++removed;
            } else {
                // Bytes and count keep the folder's full figures here, even if some of its files
                // are already gone.
                ++failures;
            }
        }
        if (progress)
            progress((i + 1) * 100 / std::max(n, 1), progressText);
    }
    return {{QStringLiteral("success"), true},
            {QStringLiteral("bytes"), total},
            {QStringLiteral("count"), count},
            {QStringLiteral("removed"), removed},
            {QStringLiteral("failures"), failures}};
}
