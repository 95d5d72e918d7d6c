/*
 * Keeps the application's settings as one JSON document stored under a single QSettings key. The
 * constructor sets the defaults and then overlays the stored document through _parse; save writes
 * the current fields back through _serialize. Changes such as pushProjectToHistory stay in memory
 * until save is called. _parse and _serialize must use the same key names, so a new field has to
 * be added to both.
 */
#include "kvrd/data/app/app_config.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

namespace kvrd::data::app {

using kvrd::customTypes::projectItem;

namespace {

const QString configKey = QStringLiteral("application/config");

// A non-empty stored array replaces the list; an empty or missing one keeps it.
void readSplitter(const QJsonObject& json, const QString& key, QList<int>& sizes)
{
    const QJsonArray array = json.value(key).toArray();
    if (array.isEmpty())
        return;
    sizes.clear();
    sizes.reserve(array.size());
    // An entry that is not an integer becomes 0 but keeps its place: [200, "x", 300] reads as 200,
    // 0, 300.
    for (const QJsonValue& value : array)
        sizes.append(value.toInt(0));
}

QJsonArray integers(const QList<int>& list)
{
    QJsonArray array;
    for (int value : list)
        array.append(value);
    return array;
}

} // namespace

app_config::app_config(const QString& defaultProjectsLocation)
    : settings(new QSettings(QSettings::NativeFormat, QSettings::UserScope,
                             QStringLiteral("KAVREL.Diagnostic"), QStringLiteral("KVRD"), this)),
      defaultProjectsLocation(defaultProjectsLocation), projectsLocation(defaultProjectsLocation)
{
    // Runs last, because values missing from the document fall back to what has been initialised
    // by then.
    _parse(settings->value(configKey).toByteArray());
}

void app_config::save()
{
    settings->setValue(configKey, _serialize());
}

// Puts the current project at the front and drops its older entry. Path and file name identify a
// project, so the same project with a new title replaces the old one.
void app_config::pushProjectToHistory(const QString& title)
{
    const projectItem entry{projectPath, projectFileName, title};
    QList<projectItem> kept;
    kept.reserve(historyLimit);
    kept.append(entry);
    // One place is taken by the new entry, so at most historyLimit - 1 old ones are looked at.
    // With a limit of 5 and five old entries, the first four are walked and the fifth is dropped,
    // even if one of the four was a duplicate.
    const qsizetype walked = qMin<qsizetype>(history.size(), historyLimit - 1);
    for (qsizetype i = 0; i < walked; ++i) {
        const projectItem& old = history.at(i);
        if (old.projectPath != entry.projectPath || old.projectFileName != entry.projectFileName)
            kept.append(old);
    }
    history = kept;
}

void app_config::_parse(const QByteArray& document)
{
    // Anything but a JSON object reads as an empty one.
    const QJsonObject json = QJsonDocument::fromJson(document).object();

    isActiveProject = json.value(QStringLiteral("isActiveProject")).toBool(false);
    readSplitter(json, QStringLiteral("mainSplitter"), mainSplitter);
    readSplitter(json, QStringLiteral("pointsSplitter"), pointsSplitter);
    readSplitter(json, QStringLiteral("nodesSplitter"), nodesSplitter);

    const QJsonArray stored = json.value(QStringLiteral("history")).toArray();
    // A missing or empty array keeps the present history. A non-empty one replaces it, even if
    // none of its projects pass the file check.
    if (!stored.isEmpty()) {
        history.clear();
        for (const QJsonValue& value : stored) {
            const QJsonObject item = value.toObject();
            // Filled by position, and the three fields are all strings, so swapping two would
            // still compile.
            projectItem entry{item.value(QStringLiteral("projectPath")).toString(),
                              item.value(QStringLiteral("projectFileName")).toString(),
                              item.value(QStringLiteral("projectTitle")).toString()};
            // A project whose file is gone leaves the history silently.
            if (QFile::exists(entry.projectPath + entry.projectFileName + QStringLiteral(".kvrd")))
                history.append(entry);
        }
    }

    // Appends to the list without clearing it, so a second _parse on the same object would repeat
    // the servers.
    for (const QJsonValue& server : json.value(QStringLiteral("syncServers")).toArray())
        syncServers.append(server.toString());

    // The stored name and path count only while a project is active; lastProjectPath is read in
    // either case.
    if (isActiveProject) {
        projectFileName = json.value(QStringLiteral("projectFileName")).toString();
        projectPath = json.value(QStringLiteral("projectPath")).toString();
    } else {
        projectFileName.clear();
        projectPath.clear();
    }

    const QJsonValue location = json.value(QStringLiteral("projectsLocation"));
    // Only a missing or non-string value falls back to the default; a stored empty string is kept.
    projectsLocation = location.isString() ? location.toString() : defaultProjectsLocation;
    lastProjectPath = json.value(QStringLiteral("lastProjectPath")).toString();
}

QByteArray app_config::_serialize() const
{
    QJsonArray entries;
    for (const projectItem& entry : history)
        entries.append(QJsonObject{{QStringLiteral("projectPath"), entry.projectPath},
                                   {QStringLiteral("projectTitle"), entry.projectTitle},
                                   {QStringLiteral("projectFileName"), entry.projectFileName}});
    // projectPath and projectFileName are written even with no active project, and _parse then
    // ignores them.
    QJsonObject json{{QStringLiteral("projectPath"), projectPath},
                     {QStringLiteral("lastProjectPath"), lastProjectPath},
                     {QStringLiteral("projectFileName"), projectFileName},
                     {QStringLiteral("isActiveProject"), isActiveProject},
                     {QStringLiteral("mainSplitter"), integers(mainSplitter)},
                     {QStringLiteral("pointsSplitter"), integers(pointsSplitter)},
                     {QStringLiteral("nodesSplitter"), integers(nodesSplitter)},
                     {QStringLiteral("projectsLocation"), projectsLocation},
                     {QStringLiteral("history"), entries},
                     {QStringLiteral("syncServers"), QJsonArray::fromStringList(syncServers)}};
    return QJsonDocument(json).toJson(QJsonDocument::Indented);
}

} // namespace kvrd::data::app
