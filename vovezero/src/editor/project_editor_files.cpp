// ProjectEditor's file work: a new project on disk (optionally with the
// example for the mobile route recorder W460), branch files of the object
// tree, and scheme files in the project's media folder. Every file the editor
// writes goes through QSaveFile: an old file is replaced only by a complete
// new one.
#include "vovezero/editor/project_editor.h"

#include "editor/project_editor_nodes.h"

#include "vovezero/diagnostics/diagnostic_runner.h"
#include "vovezero/session/project_host.h"
#include "vovezero/session/project_maintenance.h"

#include <kvrd/data/customTypes.h>
#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_model.h>
#include <kvrd/data/signalModels/devices_signals_item.h>
#include <kvrd/data/signalModels/devices_signals_model.h>
#include <kvrd/storage/local_storage.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <sys/stat.h>

#include <array>
#include <memory>

using namespace vovezero::editor;
using kvrd::data::mainModel::main_model_item;
namespace types = kvrd::customTypes;

namespace {

// Shared refusal of attachSchemeFile and detachSchemeFile. Detaching with a blank key gives this
// text, while attaching with a blank key is allowed and changes no node.
const QString nodeForSchemeText = QStringLiteral("Выберите группу или объект для мнемосхемы.");

// Carries no extra keys. The name conflict in attachSchemeFile therefore builds its reply with
// response() directly.
QVariantMap failure(const QString& error)
{
    return response(false, error);
}

// --- project creation ---

// The file name of a title: characters no file system takes become "_",
// then blanks around it and trailing dots and blanks go. Empty when nothing
// usable is left.
QString projectFileName(const QString& title)
{
    QString name = title;
    for (QChar& c : name) {
        if (c.unicode() < 0x20 || QStringView(u"<>:/\\|?*\"").contains(c))
            c = u'_';
    }
    name = name.trimmed();
    // Dots and blanks are taken in one loop because removing one can expose the other: "A. ."
    // shrinks to "A. ", "A." and then "A". A title of dots alone ends up empty, which
    // createProject refuses.
    while (!name.isEmpty() && (name.endsWith(u'.') || name.back().isSpace()))
        name.chop(1);
    return name;
}

// Whether the part before the first dot is a reserved device name.
bool reservedName(const QString& name)
{
    // Cutting at the first dot and raising the case makes "con.backup" count as "CON".
    const QString stem = name.section(u'.', 0, 0).toUpper();
    static const QStringList fixed{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                   QStringLiteral("NUL")};
    if (fixed.contains(stem))
        return true;
    // The length test comes first, so at(3) stays inside the string. "LPT1" to "LPT9" match;
    // "COM0" and "COM10" do not.
    return stem.size() == 4 &&
           (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))) &&
           stem.at(3) >= u'1' && stem.at(3) <= u'9';
}

// Whether the folder lists at least one entry that is not hidden.
bool hasVisibleEntries(const QString& path)
{
    // Hidden is left out of the filter on purpose of the caller's test: a folder holding nothing
    // but dot files counts as empty and can still take a new project.
    return !QDir(path).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

// The example device: four channels, the first the tacho signal, each with
// the channel model's next colour.
kvrd::data::signalModels::devices_item* exampleDevice()
{
    using kvrd::data::signalModels::devices_signals_item;
    auto* device = new kvrd::data::signalModels::devices_item();
    device->alias = QStringLiteral("W460 : Мобильный маршрутный рекордер");
    device->deviceId = QStringLiteral("0");
    // The pair w410 and "0" is also named in the Rivulet hint of configurationErrorRule, so a
    // change here has to be made in that text too.
    device->deviceName = QStringLiteral("w410");
    const std::array<QString, 4> names{QStringLiteral("Сигнал тахометра"), QStringLiteral("Канал 1"),
                                       QStringLiteral("Канал 2"), QStringLiteral("Канал 3")};
    for (int port = 0; port < int(names.size()); ++port) {
        auto* channel = new devices_signals_item();
        // Ports count from 0 in the order of the names, which puts the tacho signal on port 0. The
        // point record in addW460Example refers to the channels by these numbers.
        channel->portNumber = port;
        channel->name = names[std::size_t(port)];
        channel->iepe = true;
        channel->color = device->signalsModel->getNextColor();
        device->signalsModel->append(channel);
    }
    return device;
}

// Adds the W460 example: the device, its point, and a group with an object
// that carries the point.
void addW460Example(kvrd::data::project* project)
{
    // The device goes into the model first, because addPoint hands that model to the new point and
    // the point's record names the device by UUID.
    kvrd::data::signalModels::devices_item* device = exampleDevice();
    project->devicesModel->append(device);

    // Channel 0 and its name repeat what exampleDevice sets up for its first port; both places
    // have to agree.
    const QJsonObject tacho{{QStringLiteral("isTachoEnabled"), true},
                            {QStringLiteral("tachoState"), int(types::fromSignal)},
                            {QStringLiteral("tachoChannel"), 0},
                            {QStringLiteral("tachoChannelName"), QStringLiteral("Сигнал тахометра")}};
    // The record selects the device just appended and writes all four of its channels, ports 0 to
    // 3.
    const QJsonObject record{{QStringLiteral("uuid"), QUuid::createUuid().toString()},
                             {QStringLiteral("label"), QStringLiteral("Точка 1")},
                             {QStringLiteral("comment"), QStringLiteral("Пробная точка для W460")},
                             {QStringLiteral("isDeviceSelected"), true},
                             {QStringLiteral("deviceUuid"), device->uuid.toString()},
                             {QStringLiteral("defaultRecordTime"), 4},
                             {QStringLiteral("tachoOptions"), tacho},
                             {QStringLiteral("channelsToWrite"), QJsonArray{0, 1, 2, 3}}};
    const kvrd::data::pointModels::points_item* point = addPoint(project, record);

    kvrd::storage::local_storage* storage = project->localStorage;
    // The nodes are built detached and joined from the bottom up: point into object, object into
    // group, group into the tree. The model thus receives one finished branch, and each appendRow
    // passes the child to its new parent.
    auto* group = new main_model_item(QStringLiteral("Пример станка"), types::group, storage);
    group->groupType = 2;
    group->isRouteStarter = true;
    group->setNodeIcon();
    auto* object = new main_model_item(QStringLiteral("Пример подшипника качения"), types::object, storage);
    object->setObjectType(types::rollingBearing);
    auto* pointNode = new main_model_item(point->label, types::point, storage);
    // A tree node stands for a point by carrying the same UUID. Without this assignment the node
    // would not lead to the point added above.
    pointNode->uuid = point->uuid;
    pointNode->qmlScriptName = QStringLiteral("default_point.qml");
    // Takes the same object type as the parent object, so the point's script belongs to a rolling
    // bearing.
    pointNode->setScriptNameByObjectType(types::rollingBearing);
    pointNode->setNodeIcon();
    object->appendRow(pointNode);
    group->appendRow(object);
    project->mainModel->appendRow(group);
}

// --- end project creation ---

// --- branch files ---

// Gives an imported record and its descendants this project's identities:
// groups and objects new UUIDs; a point this project lacks one new point with
// default settings per distinct source UUID (`uuidMap`); a point this project
// has stays referred to.
void renewImportIdentities(kvrd::data::project* project, QJsonObject& record, QHash<QUuid, QUuid>& uuidMap)
{
    // The walk calls this lambda for point nodes alone and renews groups and objects itself.
    // Unlike renewCopyIdentities, a point found in this project is not duplicated, and a missing
    // one is created.
    renewNodeIdentities(record, [&](QJsonObject& point) {
        const QLatin1String uuidKey("uuid");
        const QUuid source = QUuid::fromString(point.value(uuidKey).toString());
        // A missing or unreadable UUID is neither looked up nor stored in the map. Two such point
        // nodes therefore get a new point each instead of sharing one.
        const auto mapped = source.isNull() ? uuidMap.cend() : uuidMap.constFind(source);
        if (mapped != uuidMap.cend()) {
            // When a branch names the missing point P twice, the first node creates Q and records
            // P to Q; the second arrives here and is pointed at Q as well.
            point.insert(uuidKey, mapped.value().toString());
        } else if (source.isNull() || !project->pointsModel->getPointByUuid(source)) {
            // The fallback label serves a name that is absent or not a string. An empty string
            // counts as a name and is kept.
            const QJsonValue name = point.value(QLatin1String("name"));
            const QString label = name.isString() ? name.toString() : QStringLiteral("Импортированная точка");
            const QJsonValue comment = point.value(QLatin1String("pointComment"));
            // Only identity, label and comment come from the branch file. The label is made unique
            // against the model, which already holds the points created earlier in this import.
            const QJsonObject created{
                {QStringLiteral("uuid"), QUuid::createUuid().toString()},
                {QStringLiteral("label"), uniquePointLabel(project->pointsModel, label)},
                {QStringLiteral("comment"),
                 comment.isString() ? comment.toString() : comment.toVariant().toString()}};
            const QUuid uuid = addPoint(project, created)->uuid;
            // The node is rewritten to the new point's UUID, so that the node built from this
            // record later finds that point in the model.
            point.insert(uuidKey, uuid.toString());
            if (!source.isNull())
                uuidMap.insert(source, uuid);
        }
    });
}

// --- end branch files ---

// --- scheme files ---

// Whether the two paths name one file (same device and inode); false when
// either does not exist.
bool sameFile(const QString& a, const QString& b)
{
    struct stat first
    {
    };
    struct stat second
    {
    };
    // stat follows symbolic links, so a link and the file behind it compare as one. A target that
    // does not exist yet gives false, which sends attachSchemeFile on to the copy.
    if (::stat(QFile::encodeName(a).constData(), &first) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &second) != 0)
        return false;
    // Inode numbers are unique within one device only, hence both fields.
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Copies `source` to `target` in chunks of 1 MiB through a save file; empty
// on success, else the reply's error. A failed copy leaves the target as it was.
QString copyAtomically(const QString& source, const QString& target)
{
    constexpr qint64 chunkSize = 1048576;
    QFile input(source);
    QSaveFile output(target);
    // Unbuffered output lets each write report its own failure, so the size check in the loop sees
    // a full disk at once.
    if (!input.open(QIODevice::ReadOnly) || !output.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return QStringLiteral("Не удалось скопировать файл в проект.");
    // A file of 2.5 MiB takes three rounds: 1 MiB, 1 MiB and 0.5 MiB. An empty source skips the
    // loop and is committed as an empty file.
    while (!input.atEnd()) {
        const QByteArray chunk = input.read(chunkSize);
        // An empty chunk before the end of the input means the read failed. Stopping here also
        // keeps the loop from running forever on such a file.
        if (chunk.isEmpty() || output.write(chunk) != chunk.size()) {
            output.cancelWriting();
            return QStringLiteral("Ошибка при копировании файла в проект.");
        }
    }
    // The target changes at this step and no earlier, when the finished temporary file takes its
    // place.
    if (!output.commit())
        return QStringLiteral("Не удалось сохранить файл мнемосхемы.");
    return QString();
}

// --- end scheme files ---

} // namespace

// Checks session, name and place first, then builds the project in memory, creates its database,
// and hands it to the session to be saved. Refusals up to the folder creation leave the disk
// untouched.
QVariantMap ProjectEditor::createProject(const QUrl& folder, const QString& name, bool w460)
{
    // The runner is optional, so a null one counts as not running.
    if (m_runner && m_runner->running())
        return failure(QStringLiteral("Сначала завершите диагностику."));
    if (m_session->opening())
        return failure(QStringLiteral("Дождитесь завершения открытия проекта."));
    if (m_session->loaded())
        return failure(QStringLiteral("Закройте текущий проект перед созданием нового."));

    // The title keeps the user's characters and the file name gets the replaced ones: "Line A/B"
    // stays the project title, while folder and file are called "Line A_B".
    const QString title = name.trimmed();
    if (title.isEmpty())
        return failure(QStringLiteral("Введите название проекта."));
    const QString fileName = projectFileName(title);
    if (fileName.isEmpty())
        return failure(QStringLiteral("Название проекта не подходит для имени файла."));
    if (reservedName(fileName))
        return failure(QStringLiteral("Это название зарезервировано операционной системой."));

    // A URL that is not a local file gives an empty path and gets the same refusal as a missing
    // folder.
    const QString parent = folder.toLocalFile();
    if (parent.isEmpty() || !QFileInfo(parent).isDir())
        return failure(QStringLiteral("Выберите существующую папку для проектов."));
    // Composed as given: the reply's "path" is not cleaned, the session's is.
    const QString directory = (parent.endsWith(u'/') ? parent : parent + u'/') + fileName;
    const QString projectFile = directory + u'/' + fileName + QStringLiteral(".kvrd");
    // Tested before the folder so that an existing project gets its own message and not the
    // general one about a folder with files.
    if (QFileInfo::exists(projectFile))
        return failure(QStringLiteral("Проект с таким именем уже существует."));
    // An existing folder without visible entries is accepted and reused.
    if (QFileInfo(directory).isDir() && hasVisibleEntries(directory))
        return failure(QStringLiteral("Каталог проекта уже существует и содержит файлы."));
    // mkpath also succeeds when the folder is already there. It fails when a plain file holds the
    // name, a case the folder test above lets through.
    if (!QDir().mkpath(directory))
        return failure(QStringLiteral("Не удалось создать каталог проекта."));

    // The project and its storage both receive this text, with forward slashes and a closing one.
    QString directoryText = QDir::fromNativeSeparators(directory);
    if (!directoryText.endsWith(u'/'))
        directoryText += u'/';
    const QJsonObject options{{QStringLiteral("projectTitle"), title},
                              {QStringLiteral("expendTreeOnStart"), true},
                              {QStringLiteral("vacuumOnStart"), false}};
    // The local pointer owns the project until installProject, so a failed database setup destroys
    // it on return.
    auto project = std::make_unique<kvrd::data::project>(directoryText, fileName, options,
                                                         QUuid::createUuid().toString());
    project->useSync = false;
    project->syncURL.clear();
    project->cloneProjectPattern();
    // Without its database the project could be neither saved nor reopened.
    if (!project->localStorage->init(directoryText, fileName, false))
        return failure(QStringLiteral("Не удалось создать базу данных проекта."));
    project->projectTitle = title;
    project->projectEntryModified();
    // The example comes after the database setup, since its nodes and point are given the storage.
    // It comes before the connection below, so changes to the points made here do not refresh the
    // tree through it.
    if (w460)
        addW460Example(project.get());
    connect(project->pointsModel, &kvrd::data::pointModels::points_model::modelChanged, project->mainModel,
            &kvrd::data::mainModel::main_model::refreshModel, Qt::UniqueConnection);

    // The session takes ownership and the local pointer is empty from here on, so later steps go
    // through m_session. It gets the cleaned path, while the reply keeps the composed one.
    m_session->installProject(std::move(project), QDir::cleanPath(projectFile), true);
    if (!m_session->saveProject())
        return failure(m_session->errorMessage());
    // Reached after a successful save only, so a project that could not be written is not
    // remembered.
    m_session->rememberCurrentProject();
    return response(true, QString(), {{QStringLiteral("path"), projectFile}});
}

// Writes the JSON that importBranch reads back: the chosen node as the top object with its
// descendants inside.
QVariantMap ProjectEditor::exportBranch(const QString& key, const QUrl& file)
{
    // editable() answers with the reason for a refusal, and an empty text means the work may go
    // on. The other branch and scheme methods open with the same test.
    if (const QString refusal = editable(); !refusal.isEmpty())
        return failure(refusal);
    const kvrd::data::project* project = m_session->project();
    const main_model_item* node = nodeAt(project->mainModel->invisibleRootItem(), key);
    // A blank key, an unknown key and a point all end here. The invisible root has no key, so the
    // whole tree cannot be exported as one branch.
    if (!node || node->nodeType == types::point)
        return failure(QStringLiteral("Выберите группу или объект."));

    QString path = file.toLocalFile();
    // The ending is added, not swapped: "branch.txt" becomes "branch.txt.json", and "A.JSON" stays
    // as it is. The reply returns the resulting path, which may differ from the one asked for.
    if (!path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
        path += QStringLiteral(".json");
    const QByteArray document = QJsonDocument(node->itemToJson()).toJson(QJsonDocument::Indented);
    QSaveFile output(path);
    // Each step runs only if the one before it succeeded, so a short write is never committed.
    if (!output.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        output.write(document) != document.size() || !output.commit()) {
        // The text has to be read before cancelWriting, which puts its own error in place of the
        // real cause.
        const QString error = output.errorString();
        output.cancelWriting();
        return failure(QStringLiteral("Не удалось сохранить ветку: %1").arg(error));
    }
    return response(true, QString(), {{QStringLiteral("path"), path}});
}

// All input is checked before the project is touched; the change itself is one new branch under a
// group or the root, plus the points it lacks.
QVariantMap ProjectEditor::importBranch(const QString& parentKey, const QUrl& file)
{
    if (const QString refusal = editable(); !refusal.isEmpty())
        return failure(refusal);
    kvrd::data::project* project = m_session->project();

    QFile input(file.toLocalFile());
    if (!input.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("Не удалось открыть файл ветки."));
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(input.readAll(), &parseError);
    input.close();
    // Valid JSON with something other than an object at the top, such as an array, is refused too.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return failure(QStringLiteral("Некорректный JSON ветки: %1").arg(parseError.errorString()));

    // With a blank key the parent stays null and the branch is appended to this root.
    QStandardItem* root = project->mainModel->invisibleRootItem();
    // A key that names no node leaves the root as the parent.
    main_model_item* parent = parentKey.isEmpty() ? nullptr : nodeAt(root, parentKey);
    QJsonObject record = document.object();
    // The test covers the top record alone. Points deeper in the branch are welcome and go through
    // renewImportIdentities.
    if (record.value(QLatin1String("nodeType")).toInt(0) == types::point)
        return failure(QStringLiteral("Импорт отдельной точки выполняется через вкладку точек."));
    // Objects and points cannot take a branch; a null parent stands for the root and passes.
    if (parent && parent->nodeType != types::group)
        return failure(QStringLiteral("Ветку можно импортировать только в корень или группу."));

    ProjectMaintenance* maintenance = m_maintenance;
    // Placed after the last check of the input and before the first change: a refused import does
    // not get this far, and a failure here leaves the project unchanged.
    if (!maintenance->protect(QStringLiteral("Перед импортом ветки"), false))
        return failure(maintenance->message());

    // Opens before the identities are renewed, because that step already adds points to the
    // project.
    beginChange();
    QHash<QUuid, QUuid> uuidMap;
    // Has to precede the node's construction. The node is built against the points model and
    // leaves out point nodes whose point is not there.
    renewImportIdentities(project, record, uuidMap);
    auto* node = new main_model_item(record, project->localStorage, project->pointsModel);
    (parent ? static_cast<QStandardItem*>(parent) : root)->appendRow(node);
    endChange();
    // The key can be taken only after the append, since a detached node has no row and would give
    // an empty one.
    return response(true, QString(), {{QStringLiteral("key"), pathOf(node)}});
}

// Copies a picture or model into the project's media folder and, if a node is given, shows it
// there. With a blank key the file is just added to the project.
QVariantMap ProjectEditor::attachSchemeFile(const QString& nodeKey, const QUrl& source, bool replaceExisting)
{
    if (const QString refusal = editable(); !refusal.isEmpty())
        return failure(refusal);
    main_model_item* node = nullptr;
    if (!nodeKey.trimmed().isEmpty()) {
        node = nodeAt(m_session->project()->mainModel->invisibleRootItem(), nodeKey);
        if (!node || node->nodeType == types::point)
            return failure(nodeForSchemeText);
    }
    if (!source.isLocalFile())
        return failure(QStringLiteral("Можно добавить только локальный файл."));
    const QFileInfo info(source.toLocalFile());
    if (!info.isFile() || !info.isReadable())
        return failure(QStringLiteral("Выбранный файл недоступен для чтения."));
    static const QStringList accepted{QStringLiteral("glb"),  QStringLiteral("png"), QStringLiteral("jpg"),
                                      QStringLiteral("jpeg"), QStringLiteral("svg"), QStringLiteral("bmp"),
                                      QStringLiteral("webp")};
    const QString fileName = info.fileName();
    // The part after the last dot decides, in any case: "plan.v2.PNG" counts as png. A name
    // without a dot, or ending in one, is refused.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0 || !accepted.contains(fileName.sliced(dot + 1).toLower()))
        return failure(
            QStringLiteral("Неподдерживаемый формат. Выберите GLB, PNG, JPG, JPEG, SVG, BMP или WEBP."));

    // The folder lies beside the project file, so it moves along with the project.
    const QString media =
        QDir(QFileInfo(m_session->filePath()).absolutePath()).filePath(QStringLiteral("media"));
    if (!QDir().mkpath(media))
        return failure(QStringLiteral("Не удалось создать папку мнемосхем в проекте."));
    // The source's folder is dropped, so two files of the same name from different places meet at
    // one target. The conflict check below exists for them.
    const QString target = QDir(media).filePath(fileName);
    // One file under two names (a link, a case-insensitive volume) is linked, not copied.
    if (!sameFile(info.absoluteFilePath(), target)) {
        // The "conflict" key tells this refusal from the others. The caller can repeat the call
        // with replaceExisting set to overwrite the file.
        if (QFileInfo::exists(target) && !replaceExisting)
            return response(false, QStringLiteral("Файл с таким именем уже есть в проекте."),
                            {{QStringLiteral("conflict"), true}, {QStringLiteral("fileName"), fileName}});
        // The copy runs before the node is changed, so a failed copy leaves the node with its
        // former scheme.
        if (const QString error = copyAtomically(info.absoluteFilePath(), target); !error.isEmpty())
            return failure(error);
    }

    if (node) {
        beginChange();
        // The node stores the bare file name, without the media folder.
        node->model3DName = fileName;
        node->scheme3DActive = true;
        endChange();
    }
    return response(true, QString(), {{QStringLiteral("fileName"), fileName}});
}

// Clears the link in the node and leaves the file in the media folder, where other nodes may still
// name it.
QVariantMap ProjectEditor::detachSchemeFile(const QString& nodeKey)
{
    if (const QString refusal = editable(); !refusal.isEmpty())
        return failure(refusal);
    main_model_item* node = nodeAt(m_session->project()->mainModel->invisibleRootItem(), nodeKey);
    if (!node || node->nodeType == types::point)
        return failure(nodeForSchemeText);
    beginChange();
    node->model3DName.clear();
    node->scheme3DActive = false;
    endChange();
    return response(true, QString());
}
