/*
 * Keeps the recent project list and the last opened path in QSettings. load filters what was
 * stored, prepend builds a new list in memory and save writes one, so a caller has to join the
 * last two itself. The last path has its own key, and the head of the recent list stands in when
 * that key is absent.
 */
#include "vovezero/session/project_recent_store.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSettings>

namespace vovezero {

namespace {

const QString recentKey = QStringLiteral("projects/recent");
const QString lastOpenedKey = QStringLiteral("projects/lastOpened");

// Judges the text of the path without touching the disk, so a project on an unplugged drive stays
// listed.
bool isProjectPath(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && !info.isRelative() &&
           info.suffix().compare(QLatin1String("kvrd"), Qt::CaseInsensitive) == 0;
}

} // namespace

QVariantList ProjectRecentStore::load()
{
    const QSettings settings;
    const QVariantList stored = settings.value(recentKey).toList();
    QVariantList out;
    QSet<QString> seen;
    for (const QVariant& value : stored) {
        // A stored value that isn't a map becomes an empty one and drops out through its empty
        // path.
        QVariantMap entry = value.toMap();
        const QString path = QDir::cleanPath(entry.value(QStringLiteral("path")).toString());
        if (!isProjectPath(path) || seen.contains(path))
            continue;
        entry.insert(QStringLiteral("path"), path);
        if (entry.value(QStringLiteral("title")).toString().isEmpty())
            entry.insert(QStringLiteral("title"), QFileInfo(path).completeBaseName());
        seen.insert(path);
        out.append(entry);
        if (out.size() >= maxEntries)
            break;
    }
    return out;
}

bool ProjectRecentStore::save(const QVariantList& entries)
{
    QSettings settings;
    settings.setValue(recentKey, entries);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

// Moves a known path to the front: with limit 3, the list A, B, C and path B give B, A, C, while
// path D gives D, A, B. Paths are compared as exact text.
QVariantList ProjectRecentStore::prepend(const QVariantList& list, const QString& path, const QString& title,
                                         int limit)
{
    QVariantList out{QVariantMap{{QStringLiteral("path"), path}, {QStringLiteral("title"), title}}};
    for (const QVariant& value : list) {
        const QVariantMap entry = value.toMap();
        if (entry.value(QStringLiteral("path")).toString() != path)
            out.append(entry);
        if (out.size() >= limit)
            break;
    }
    return out;
}

QString ProjectRecentStore::lastProjectPath()
{
    {
        const QSettings settings;
        // A key that is present wins even if its value is empty.
        if (settings.contains(lastOpenedKey))
            return settings.value(lastOpenedKey).toString();
    }
    const QVariantList recent = load();
    return recent.isEmpty() ? QString() : recent.first().toMap().value(QStringLiteral("path")).toString();
}

bool ProjectRecentStore::rememberLastProject(const QString& path)
{
    if (!isProjectPath(path))
        return false;
    const QString cleaned = QDir::cleanPath(path);
    QSettings settings;
    if (settings.contains(lastOpenedKey) && settings.value(lastOpenedKey).toString() == cleaned)
        return settings.status() == QSettings::NoError;
    settings.setValue(lastOpenedKey, cleaned);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool ProjectRecentStore::isMissing(const QString& path)
{
    return path.isEmpty() || !QFileInfo(path).isFile();
}

} // namespace vovezero
