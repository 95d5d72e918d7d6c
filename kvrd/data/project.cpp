/*
 * Owns the objects that make up one project and moves their state between memory and disk. A
 * constructor runs build(), which creates the parts; loadProject() then reads the settings, opens
 * the database and fills devices, points and tree in that order. A separate configuration
 * directory redirects the reading and makes both save methods refuse. Changes in the tree reach
 * projectEntryModified(), which clears the saved flag that a complete save sets again. JSON files
 * are written through writeAtomically(), so a failed write leaves the previous file in place.
 */
#include "kvrd/data/project.h"

#include "kvrd/data/mainModel/main_model.h"
#include "kvrd/data/pointModels/points_item.h"
#include "kvrd/data/pointModels/points_model.h"
#include "kvrd/data/signalModels/devices_model.h"
#include "kvrd/data/sync/r_project_options.h"
#include "kvrd/hardware/hardware.h"
#include "kvrd/storage/local_storage.h"
#include "kvrd_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonParseError>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace kvrd::data {

namespace {

constexpr QStringView logTag = u"project";

// A document of the project as the file it is written to.
struct project_file
{
    QString path;
    QByteArray bytes;
};

// Writes the bytes through a save file that replaces the target only on
// commit; an empty text means the file was committed. Unbuffered, so that a
// short write shows in the count: Qt 6.4's buffered save file commits a cut
// file when its last flush fails.
QString writeAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // With the fallback on, a folder that refuses the temporary file would have the target written
    // directly, and a broken write could then destroy the old contents.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        // Taken before cancelWriting(), which puts its own message in place of the real cause.
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

QString stringOr(const QJsonObject& object, QLatin1String key, const QString& fallback)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : fallback;
}

// Only JSON true and false count: 1 or "true" gives the fallback, as does a missing key.
bool boolOr(const QJsonObject& object, QLatin1String key, bool fallback)
{
    const QJsonValue value = object.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

// An exact integer within int; 0 for anything else.
int versionOf(const QJsonObject& object)
{
    const QJsonValue value = object.value(QLatin1String("version"));
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // The range is checked while the number is still a double, because converting one outside int
    // is undefined. So 3 gives 3, while 3.5 and 3000000000 give 0.
    if (number != std::floor(number) || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(number);
}

// After a parse error the document is empty and its object() has no keys, so readers with a
// fallback return that.
QJsonDocument parseOrEmpty(const QByteArray& bytes, QJsonParseError* error = nullptr)
{
    QJsonParseError parseError;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (error)
        *error = parseError;
    return parseError.error == QJsonParseError::NoError ? document : QJsonDocument();
}

const char* const standardFolders[] = {"records/",       "scripts/", "exportedRoutes/", "modules/",
                                       "daemonConfigs/", "media/",   "daemonKVS/"};

} // namespace

// Paths are made by plain concatenation, so projectDir has to end with a slash: "/data/demo/" and
// "demo" give "/data/demo/demo.kvrd".
project::project(const QString& projectDir, const QString& projectName)
    : projectDir(projectDir), projectName(projectName)
{
    build(nullptr, {});
}

// The project files are read from configDir, while workDir becomes projectDir and holds the
// database. cleanPath() drops a trailing slash, so "/srv/work" and "/srv/work/" both become
// "/srv/work/".
project::project(const QString& configDir, const QString& projectName, const QString& workDir)
    : projectDir(QDir::cleanPath(workDir) + QLatin1Char('/')), projectName(projectName)
{
    build(nullptr, {});
    this->configDir = QDir::cleanPath(configDir) + QLatin1Char('/');
}

project::project(const QString& projectDir, const QString& projectName, const QJsonObject& options,
                 const QString& uuidText)
    : projectDir(projectDir), projectName(projectName)
{
    saved = false;
    build(&options, uuidText);
}

project::~project()
{
    // The tree and the points refer to the database and the devices: they go first.
    disconnect(mainModel, nullptr, this, nullptr);
    // With the connection cut above, a modified signal sent during teardown can no longer make a
    // half-destroyed project emit projectModified().
    delete mainModel;
    delete pointsModel;
    delete hardware;
    delete localStorage;
    delete devicesModel;
}

// Creates the parts in the order they need each other: devices and storage, then the points that
// take both, then the tree that takes the points. Without options a fresh UUID is made, which
// loadProject() replaces with the one in the file.
void project::build(const QJsonObject* options, const QString& uuidText)
{
    version = 1;
    devicesModel = new signalModels::devices_model(this);
    localStorage = new storage::local_storage(this);
    lastTag = QString();
    hardware =
        new kvrd::hardware::hardware(QCoreApplication::applicationDirPath() + QStringLiteral("/./hw"), this);
    if (options) {
        QJsonObject checked = *options;
        // Checked as a whole: a rejected set is emptied, so none of its values is applied and the
        // defaults below are used, such as expendTreeOnStart true and vacuumOnStart false.
        if (!sync::r_project_options::isValidProjectOptions(checked)) {
            kvrd::log::warning(logTag, tr("Invalid remote project settings; the settings were not applied."));
            checked = QJsonObject();
        }
        reportOptions = checked.value(QLatin1String("reportOptions")).toObject();
        useSync = false;
        autoStartRecorder = boolOr(checked, QLatin1String("autoStartRecorder"), false);
        expendTreeOnStart = boolOr(checked, QLatin1String("expendTreeOnStart"), true);
        vacuumOnStart = boolOr(checked, QLatin1String("vacuumOnStart"), false);
        projectTitle = stringOr(checked, QLatin1String("projectTitle"), QString());
        projectUUID = QUuid::fromString(uuidText);
    } else {
        projectUUID = QUuid::createUuid();
    }
    pointsModel = new pointModels::points_model(projectDir, devicesModel, localStorage, this);
    mainModel = new kvrd::data::mainModel::main_model(pointsModel, localStorage, this);
    connect(mainModel, &kvrd::data::mainModel::main_model::modified, this, &project::projectEntryModified);
}

QString project::contentDir() const
{
    return configDir.isEmpty() ? projectDir : configDir;
}

QString project::getScriptsPath() const
{
    return contentDir() + QStringLiteral("scripts/");
}

// False means only that the file could not be opened. Broken JSON still returns true with an empty
// document, so loading goes on.
bool project::readModelFile(const QString& suffix, const char* missing, QJsonDocument& document) const
{
    QFile file(contentDir() + projectName + suffix);
    if (!file.open(QIODevice::ReadOnly)) {
        kvrd::log::debug(logTag, tr(missing));
        return false;
    }
    document = parseOrEmpty(file.readAll());
    return true;
}

// The result is false as soon as the settings file, the database or a model file cannot be opened;
// whatever was read before that stays in the members.
bool project::loadProject()
{
    if (configDir.isEmpty())
        _checkDirectories();

    const QString path = contentDir() + projectName + QStringLiteral(".kvrd");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        kvrd::log::debug(logTag, tr("project file not found:") + QLatin1Char(' ') + path);
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = parseOrEmpty(file.readAll(), &parseError);
    file.close();
    // Broken JSON does not stop the loading: props is then empty, which gives version 0, an empty
    // title and a null projectUUID.
    if (parseError.error != QJsonParseError::NoError)
        kvrd::log::warning(logTag, tr("The project file %1 is not valid JSON (%2); the defaults were loaded.")
                                       .arg(path, parseError.errorString()));
    const QJsonObject props = document.object();

    projectTitle = stringOr(props, QLatin1String("projectTitle"), QString());
    version = versionOf(props);
    lastTag = stringOr(props, QLatin1String("lastTag"), QString());
    autoStartRecorder = boolOr(props, QLatin1String("autoStartRecorder"), false);
    expendTreeOnStart = boolOr(props, QLatin1String("expendTreeOnStart"), true);
    vacuumOnStart = boolOr(props, QLatin1String("vacuumOnStart"), false);

    // Without its database the project cannot keep recordings or results.
    const QString databaseDir = configDir.isEmpty() ? projectDir : projectDir + QStringLiteral("state/");
    // vacuumOnStart is an argument here, so the settings have to be read before the database is
    // opened.
    if (!localStorage->init(databaseDir, projectName, vacuumOnStart)) {
        kvrd::log::warning(logTag,
                           tr("The project database %1 cannot be opened; the project was not loaded.")
                               .arg(databaseDir + projectName + QStringLiteral("_local_storage.sqlite")));
        return false;
    }

    // Assigned only after the database has opened, so a failure above leaves this and the three
    // members below at their earlier values.
    syncURL = stringOr(props, QLatin1String("syncURL"), pointModels::points_item::defaultSyncServerUrl());
    useSync = boolOr(props, QLatin1String("useSync"), false);
    projectUUID = QUuid::fromString(stringOr(props, QLatin1String("projectUUID"), QString()));
    reportOptions = props.value(QLatin1String("reportOptions")).toObject();

    QJsonDocument model;
    if (!readModelFile(QStringLiteral("_devices_model.json"), "devices_model file not found", model))
        return false;
    devicesModel->jsonToModel(&model);
    if (!readModelFile(QStringLiteral("_points_model.json"), "points_model file not found", model))
        return false;
    pointsModel->jsonToModel(&model);
    if (!readModelFile(QStringLiteral("_model.json"), "model file not found", model))
        return false;
    mainModel->clear();
    mainModel->jsonToModel(&model);
    mainModel->refreshModel();

    kvrd::log::debug(logTag, QStringLiteral("loaded [ %1 ] [ %2 ]").arg(projectDir, projectName));
    return true;
}

// Has to hold the same keys that loadProject() reads: a setting added on one side only would not
// survive a save and a load.
QJsonDocument project::projectPropsToJson() const
{
    return QJsonDocument(QJsonObject{
        {QLatin1String("projectTitle"), projectTitle},
        {QLatin1String("version"), version},
        {QLatin1String("lastTag"), lastTag},
        {QLatin1String("autoStartRecorder"), autoStartRecorder},
        {QLatin1String("expendTreeOnStart"), expendTreeOnStart},
        {QLatin1String("vacuumOnStart"), vacuumOnStart},
        {QLatin1String("useSync"), useSync},
        {QLatin1String("syncURL"), syncURL},
        {QLatin1String("projectUUID"), projectUUID.toString(QUuid::WithBraces)},
        {QLatin1String("reportOptions"), reportOptions},
    });
}

namespace {

// The four documents in the order they are written.
QList<project_file> projectFiles(const project& p)
{
    // All four texts are built before the first is written, so one save describes one state of the
    // project. projectDir is the right base because both save methods return early when configDir
    // is set.
    const QString base = p.projectDir + p.projectName;
    return {
        {base + QStringLiteral(".kvrd"), p.projectPropsToJson().toJson(QJsonDocument::Indented)},
        {base + QStringLiteral("_model.json"), p.mainModel->modelToJson().toJson(QJsonDocument::Indented)},
        {base + QStringLiteral("_points_model.json"),
         p.pointsModel->modelToJson().toJson(QJsonDocument::Indented)},
        {base + QStringLiteral("_devices_model.json"),
         p.devicesModel->modelToJson().toJson(QJsonDocument::Indented)},
    };
}

} // namespace

// Goes on to the next file after a failure, so one unwritable file does not hold back the others.
// If any fails, saved keeps the value it had.
void project::saveProject()
{
    if (!configDir.isEmpty()) {
        kvrd::log::warning(logTag, tr("Published daemon configuration is read-only."));
        return;
    }
    bool all = true;
    for (const project_file& file : projectFiles(*this)) {
        const QString error = writeAtomically(file.path, file.bytes);
        if (!error.isEmpty()) {
            all = false;
            kvrd::log::warning(logTag, tr("Cannot save %1: %2").arg(file.path, error));
        }
    }
    kvrd::log::debug(logTag,
                     tr("project saved: %1").arg(projectDir + projectName + QStringLiteral("_model.json")));
    if (all)
        saved = true;
}

// Unlike saveProject(), stops at the first failure and tells the caller why. errorText may be
// null; otherwise an old text in it is cleared first.
bool project::saveProjectChecked(QString* errorText)
{
    if (errorText)
        errorText->clear();
    const auto fail = [errorText](const QString& text) {
        if (errorText)
            *errorText = text;
        return false;
    };
    if (!configDir.isEmpty())
        return fail(tr("Published daemon configuration is read-only."));
    if (projectUUID.isNull())
        return fail(tr("The project UUID is invalid. Repair the local project identity before saving."));

    for (const project_file& file : projectFiles(*this)) {
        const QString error = writeAtomically(file.path, file.bytes);
        if (!error.isEmpty()) {
            // Files committed earlier in the loop stay: if the third fails, settings and tree are
            // new while points and devices are old. The project is therefore marked as modified.
            projectEntryModified();
            return fail(tr("Cannot save %1: %2").arg(file.path, error));
        }
    }
    saved = true;
    return true;
}

// Brings the UUID in the project file, the database and memory into agreement. The database repair
// is prepared first, then the file is written, then the repair is finished. Each failure returns
// before projectUUID is touched.
bool project::ensureLocalProjectIdentity(QString* errorText, int* repairedCount)
{
    if (errorText)
        errorText->clear();
    if (repairedCount)
        *repairedCount = 0;
    const auto fail = [errorText](const QString& text) {
        if (errorText)
            *errorText = text;
        return false;
    };

    const QString path = projectDir + projectName + QStringLiteral(".kvrd");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(tr("Cannot read project identity: %1").arg(file.errorString()));
    QJsonParseError parseError;
    // Stricter than loadProject(): broken JSON is an error here, because writing the file back
    // from an empty object would lose its other settings.
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    file.close();
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(tr("The project file is not a valid JSON object."));
    // This object is edited and written back, so unsaved settings in memory do not slip into the
    // file and unknown keys are kept.
    QJsonObject props = document.object();
    const QString fileText = stringOr(props, QLatin1String("projectUUID"), QString());

    // The points in the model's key order.
    QList<QUuid> uuids;
    for (int row = 0; row < pointsModel->rowCount(); ++row)
        uuids.append(pointsModel->getPointByRow(row)->uuid);
    std::sort(uuids.begin(), uuids.end());
    QList<QString> pointUuids;
    pointUuids.reserve(uuids.size());
    for (const QUuid& uuid : std::as_const(uuids))
        pointUuids.append(uuid.toString(QUuid::WithBraces));

    QString repaired;
    int count = 0;
    QString error;
    if (!localStorage->prepareProjectIdentityRepair(projectDir, pointUuids, fileText, repaired, count, error))
        return fail(error);

    const QUuid repairedUuid = QUuid::fromString(repaired);
    const QUuid fileUuid = QUuid::fromString(fileText);
    // UUIDs are compared and not their texts, so the same UUID without braces in the file causes
    // no write. A null UUID in the file always does.
    if (fileUuid.isNull() || fileUuid != repairedUuid) {
        props.insert(QLatin1String("projectUUID"), repaired);
        const QString writeError =
            writeAtomically(path, QJsonDocument(props).toJson(QJsonDocument::Indented));
        if (!writeError.isEmpty())
            return fail(tr("Cannot persist repaired project identity in %1: %2").arg(path, writeError));
    }
    if (!localStorage->finishProjectIdentityRepair(repaired, error))
        return fail(error);

    projectUUID = repairedUuid;
    if (repairedCount)
        *repairedCount = count;
    return true;
}

// The flag is cleared before the signal goes out, so a listener that reads saved sees the new
// value.
void project::projectEntryModified()
{
    saved = false;
    emit projectModified();
}

void project::_checkDirectories()
{
    // mkpath() also creates missing parents, projectDir among them, so the mkdir() calls below can
    // find theirs. A failure is logged and does not stop the caller.
    const QString logs = projectDir + QStringLiteral("logs/");
    if (!QFileInfo::exists(logs)) {
        if (QDir().mkpath(logs))
            kvrd::log::debug(logTag, tr("directory created: %1").arg(logs));
        else
            kvrd::log::warning(logTag, tr("Unable to create log directory: %1").arg(logs));
    }
    for (const char* name : standardFolders) {
        const QString folder = projectDir + QLatin1String(name);
        if (QFileInfo::exists(folder))
            continue;
        // Only the folder itself: its parent must exist.
        if (QDir().mkdir(folder))
            kvrd::log::debug(logTag, tr("directory created: %1").arg(folder));
        else
            kvrd::log::warning(logTag, tr("Unable to create directory: %1").arg(folder));
    }
}

void project::_cloneDirectoryFromResources(const QString& source, const QString& target)
{
    if (!QFileInfo::exists(target)) {
        QDir().mkpath(target);
        kvrd::log::debug(logTag, tr("directory created: %1").arg(target));
    }
    const QFileInfoList entries = QDir(source).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                                                             QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        const QString copy = target + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            _cloneDirectoryFromResources(entry.filePath(), copy);
            continue;
        }
        QFile file(entry.filePath());
        // copy() does not overwrite: a script already in the target stays as it is, and only a
        // warning is logged.
        if (!file.copy(copy)) {
            kvrd::log::warning(logTag, tr("Unable to copy resource to %1: %2").arg(copy, file.errorString()));
            continue;
        }
        QFile copied(copy);
        // Files in Qt resources are read-only and the copy takes over their permissions, so the
        // owner could not edit it without this.
        if (!copied.setPermissions(copied.permissions() | QFileDevice::WriteOwner)) {
            kvrd::log::warning(
                logTag, tr("Unable to make resource copy writable: %1: %2").arg(copy, copied.errorString()));
            continue;
        }
        kvrd::log::debug(logTag, copy);
    }
}

void project::cloneProjectPattern()
{
    _checkDirectories();
    _cloneDirectoryFromResources(QStringLiteral(":/scripts/"), projectDir + QStringLiteral("scripts/"));
}

} // namespace kvrd::data
