/*
 * Stores block maps as JSON files, reads them back, and reports problems in the reply maps. list()
 * runs listScope() once per scope; bad files become messages in one shared list, and the good
 * blocks go through sortByName(). save() and remove() check their arguments before they touch the
 * disk, and get the file's place from folder() and blockPath(). Nothing is cached between calls,
 * so each one works on the folders as they are at that moment.
 */
#include "diagnostics/diagnostic_block_library.h"

#include "common/capped_file.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSValue>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

const QString projectScope = QStringLiteral("project");
const QString globalScope = QStringLiteral("global");
const QString blockKind = QStringLiteral("kvrd-diagnostic-block");
const QString folderName = QStringLiteral("diagnostic_blocks");
constexpr int blockSchemaVersion = 1;

const QString unknownScopeText = QStringLiteral("Неизвестная область хранения мегаблока.");
const QString badIdText = QStringLiteral("Некорректный идентификатор мегаблока.");

QVariantMap failure(const QString& text)
{
    return {{QStringLiteral("success"), false}, {QStringLiteral("error"), text}};
}

// `exists` is true only for an id that is already taken, so a caller can tell that case from the
// other failures and repeat the save with overwrite.
QVariantMap saveFailure(const QString& text, bool exists = false)
{
    return {{QStringLiteral("success"), false},
            {QStringLiteral("exists"), exists},
            {QStringLiteral("error"), text}};
}

// A caller's value as JSON; script values from QML are unwrapped first.
QJsonValue jsonOf(const QVariant& value)
{
    // toVariant() turns a script array or object into a variant list or map, which fromVariant()
    // then maps to a JSON array or object.
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return QJsonValue::fromVariant(value.value<QJSValue>().toVariant());
    return QJsonValue::fromVariant(value);
}

bool isNonEmptyText(const QJsonValue& value)
{
    return value.isString() && !value.toString().isEmpty();
}

// The checks of a listed file, in their order.
bool isBlock(const QJsonObject& object)
{
    // toInteger(0) yields 0 for a missing, non-numeric or fractional version, which never equals
    // the schema version.
    return object.value(QLatin1String("kind")) == QJsonValue(blockKind) &&
           object.value(QLatin1String("schemaVersion")).toInteger(0) == blockSchemaVersion &&
           isNonEmptyText(object.value(QLatin1String("id"))) &&
           isNonEmptyText(object.value(QLatin1String("name"))) &&
           object.value(QLatin1String("model")).isObject() &&
           object.value(QLatin1String("inputs")).isArray() &&
           object.value(QLatin1String("outputs")).isArray();
}

// Takes each name out once, so that comparisons need not convert a variant to a map again.
void sortByName(QVariantList& blocks)
{
    std::vector<std::pair<QString, QVariant>> keyed;
    keyed.reserve(blocks.size());
    // std::move here is only a cast; the block is moved when the pair is built, after its name has
    // been read.
    for (QVariant& block : blocks)
        keyed.emplace_back(block.toMap().value(QStringLiteral("name")).toString(), std::move(block));
    const QCollator collator{QLocale()};
    // Stable, so blocks whose names compare equal keep the file-name order in which they were
    // listed.
    std::stable_sort(keyed.begin(), keyed.end(), [&collator](const auto& a, const auto& b) {
        return collator.compare(a.first, b.first) < 0;
    });
    // The old entries are moved-from by now and must go before the sorted ones are appended.
    blocks.clear();
    for (auto& entry : keyed)
        blocks.append(std::move(entry.second));
}

} // namespace

DiagnosticBlockLibrary::DiagnosticBlockLibrary(const QString& projectFile, const QString& globalFolder)
    : m_projectFile(projectFile), m_globalFolder(globalFolder)
{
}

QString DiagnosticBlockLibrary::userFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // An empty base must stay empty; with the suffix added it would name a folder at the file
    // system root.
    return base.isEmpty() ? QString() : base + u'/' + folderName;
}

bool DiagnosticBlockLibrary::isScope(const QString& scope)
{
    return scope == projectScope || scope == globalScope;
}

bool DiagnosticBlockLibrary::isValidId(const QString& id)
{
    // Anchoring makes the whole id match, not just a part of it: "pump_1" passes, while "a/b" and
    // ".." fail on the slash and the dots.
    static const QRegularExpression rule(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]+")));
    return rule.match(id).hasMatch();
}

QString DiagnosticBlockLibrary::folder(const QString& scope) const
{
    if (scope == globalScope)
        return m_globalFolder;
    // For a project file /work/plant.json this gives /work/diagnostic_blocks.
    if (scope == projectScope && !m_projectFile.isEmpty())
        return QFileInfo(m_projectFile).absolutePath() + u'/' + folderName;
    return QString();
}

QString DiagnosticBlockLibrary::blockPath(const QString& scope, const QString& id) const
{
    const QString root = folder(scope);
    // QDir with an empty path means the current directory, so an empty root is returned as an
    // empty path instead.
    return root.isEmpty() ? QString() : QDir(root).absoluteFilePath(id + QStringLiteral(".json"));
}

QVariantList DiagnosticBlockLibrary::listScope(const QString& scope, QStringList& errors) const
{
    QVariantList blocks;
    const QString root = folder(scope);
    // A folder that does not exist is normal before the first save, so it gives an empty list and
    // no message.
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return blocks;
    const QFileInfoList files = QDir(root).entryInfoList({QStringLiteral("*.json")},
                                                         QDir::Files | QDir::Readable | QDir::CaseSensitive,
                                                         QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& info : files) {
        const QString name = info.fileName();
        const CappedFile::Content content = CappedFile::read(info.absoluteFilePath(), maxBytes);
        if (content.status == CappedFile::Status::TooLarge) {
            errors << QStringLiteral("%1: файл мегаблока превышает 4 МБ.").arg(name);
            continue;
        }
        if (content.status == CappedFile::Status::Failed) {
            errors << QStringLiteral("%1: %2").arg(name, content.error);
            continue;
        }
        QJsonParseError parse{};
        const QJsonDocument document = QJsonDocument::fromJson(content.bytes, &parse);
        if (parse.error != QJsonParseError::NoError || !document.isObject()) {
            errors << QStringLiteral("%1: повреждён JSON.").arg(name);
            continue;
        }
        QJsonObject block = document.object();
        if (!isBlock(block)) {
            errors << QStringLiteral("%1: неподдерживаемый формат мегаблока.").arg(name);
            continue;
        }
        // Changes only the returned copy, not the file. A file copied over from the other scope's
        // folder is thus listed under the scope where it now lies.
        block.insert(QLatin1String("scope"), scope);
        blocks.append(block.toVariantMap());
    }
    sortByName(blocks);
    return blocks;
}

QVariantMap DiagnosticBlockLibrary::list() const
{
    // Shared by both calls: project messages come first, and one bad file in either folder makes
    // `success` false although the good blocks are still returned.
    QStringList errors;
    const QVariantList projectBlocks = listScope(projectScope, errors);
    const QVariantList globalBlocks = listScope(globalScope, errors);
    return {{QStringLiteral("success"), errors.isEmpty()},
            {QStringLiteral("projectBlocks"), projectBlocks},
            {QStringLiteral("globalBlocks"), globalBlocks},
            {QStringLiteral("error"), errors.join(u'\n')}};
}

QVariantMap DiagnosticBlockLibrary::save(const QVariantMap& block, const QString& scope, bool overwrite) const
{
    if (!isScope(scope))
        return saveFailure(unknownScopeText);
    if (scope == projectScope && m_projectFile.isEmpty())
        return saveFailure(QStringLiteral("Для проектного мегаблока откройте проект."));

    // The trimmed id is used for the check and the file name only: " a1 " is stored in a1.json.
    const QString id = block.value(QStringLiteral("id")).toString().trimmed();
    if (!isValidId(id))
        return saveFailure(badIdText);
    if (block.value(QStringLiteral("name")).toString().trimmed().isEmpty())
        return saveFailure(QStringLiteral("Введите название мегаблока."));
    // The same shapes that isBlock() demands when listing, checked after script values are
    // unwrapped.
    if (!jsonOf(block.value(QStringLiteral("model"))).isObject() ||
        !jsonOf(block.value(QStringLiteral("inputs"))).isArray() ||
        !jsonOf(block.value(QStringLiteral("outputs"))).isArray())
        return saveFailure(QStringLiteral("В мегаблоке отсутствует схема или описание портов."));

    const QString root = folder(scope);
    // mkpath() also succeeds when the folder is already there.
    if (root.isEmpty() || !QDir().mkpath(root))
        return saveFailure(QStringLiteral("Не удалось создать папку библиотеки мегаблоков."));
    const QString path = blockPath(scope, id);
    if (QFileInfo::exists(path) && !overwrite)
        return saveFailure(QStringLiteral("Мегаблок с таким идентификатором уже существует."), true);

    QJsonObject document;
    for (auto it = block.cbegin(); it != block.cend(); ++it)
        document.insert(it.key(), jsonOf(it.value()));
    // Set after the caller's keys are copied, so these three replace any values the caller gave
    // under the same names.
    document.insert(QLatin1String("kind"), blockKind);
    document.insert(QLatin1String("schemaVersion"), blockSchemaVersion);
    document.insert(QLatin1String("scope"), scope);
    const QByteArray bytes = QJsonDocument(document).toJson(QJsonDocument::Indented);
    // Measures the indented text that is about to be written, against the limit listScope() reads
    // with, so a saved file is not later refused for its size.
    if (bytes.size() > maxBytes)
        return saveFailure(QStringLiteral("Размер мегаблока превышает допустимые 4 МБ."));

    QString error;
    if (!CappedFile::write(path, bytes, &error))
        return saveFailure(QStringLiteral("Не удалось сохранить мегаблок: %1").arg(error));
    return {{QStringLiteral("success"), true},
            {QStringLiteral("path"), path},
            {QStringLiteral("error"), QString()}};
}

QVariantMap DiagnosticBlockLibrary::remove(const QString& id, const QString& scope) const
{
    if (scope == projectScope && m_projectFile.isEmpty())
        return failure(QStringLiteral("Нет открытого проекта."));
    if (!isScope(scope))
        return failure(unknownScopeText);
    const QString trimmed = id.trimmed();
    if (!isValidId(trimmed))
        return failure(badIdText);

    // A dangling link of that name is removed too.
    const QString path = blockPath(scope, trimmed);
    const QFileInfo target(path);
    // A file that is already gone counts as removed; only a failed deletion is an error.
    if (!path.isEmpty() && (target.exists() || target.isSymLink()) && !QFile::remove(path))
        return failure(QStringLiteral("Не удалось удалить файл мегаблока."));
    return {{QStringLiteral("success"), true}, {QStringLiteral("error"), QString()}};
}
