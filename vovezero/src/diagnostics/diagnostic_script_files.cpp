#include "diagnostics/diagnostic_script_files.h"

#include "common/capped_file.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

constexpr char beginMarker[] = "/* KVRD_BUILDER_MODEL";
constexpr char endMarker[] = "KVRD_BUILDER_MODEL_END */";
constexpr qsizetype beginMarkerLength = sizeof(beginMarker) - 1;

constexpr qint64 minSchemaVersion = 2;
constexpr qint64 maxSchemaVersion = 8;

const QString noProjectText = QStringLiteral("Нет открытого проекта.");
const QString tooLargeText = QStringLiteral("Размер скрипта превышает допустимые 4 МБ.");

// The reserved device names, compared with the upper-cased part of a name
// before its first full stop.
bool isReservedStem(const QString& stem)
{
    static const QStringList reserved{
        QStringLiteral("CON"),  QStringLiteral("PRN"),  QStringLiteral("AUX"),  QStringLiteral("NUL"),
        QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"), QStringLiteral("COM4"),
        QStringLiteral("COM5"), QStringLiteral("COM6"), QStringLiteral("COM7"), QStringLiteral("COM8"),
        QStringLiteral("COM9"), QStringLiteral("LPT1"), QStringLiteral("LPT2"), QStringLiteral("LPT3"),
        QStringLiteral("LPT4"), QStringLiteral("LPT5"), QStringLiteral("LPT6"), QStringLiteral("LPT7"),
        QStringLiteral("LPT8"), QStringLiteral("LPT9")};
    return reserved.contains(stem);
}

bool hasForbiddenCharacter(const QString& name)
{
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || forbidden.contains(c))
            return true;
    }
    return false;
}

QVariantMap saveFailure(const QString& text, const QString& path = QString(), bool exists = false)
{
    return {{QStringLiteral("success"), false},
            {QStringLiteral("exists"), exists},
            {QStringLiteral("path"), path},
            {QStringLiteral("error"), text}};
}

QVariantMap loadFailure(const QString& text)
{
    return {{QStringLiteral("success"), false},
            {QStringLiteral("model"), QVariantMap()},
            {QStringLiteral("error"), text}};
}

bool hasJsSuffix(const QFileInfo& info)
{
    return info.suffix().compare(QLatin1String("js"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString DiagnosticScriptFiles::scriptName(const QString& fileName, QString* error)
{
    QString name = fileName.trimmed();
    if (name.endsWith(QLatin1String(".js"), Qt::CaseInsensitive)) {
        name.chop(3);
        name = name.trimmed();
    }
    if (name.isEmpty()) {
        *error = QStringLiteral("Введите имя скрипта.");
        return QString();
    }
    if (name == QLatin1String(".") || name == QLatin1String("..") || name.endsWith(u'.') ||
        name.endsWith(u' ') || hasForbiddenCharacter(name)) {
        *error = QStringLiteral("Имя скрипта содержит недопустимые символы.");
        return QString();
    }
    if (isReservedStem(name.section(u'.', 0, 0).toUpper())) {
        *error = QStringLiteral("Это имя зарезервировано операционной системой.");
        return QString();
    }
    return name;
}

QVariantMap DiagnosticScriptFiles::saveToProject(const QString& projectFile, const QString& fileName,
                                                 const QString& source, bool overwrite)
{
    if (projectFile.isEmpty())
        return saveFailure(noProjectText);
    const QString folder = QFileInfo(projectFile).absolutePath() + QStringLiteral("/scripts");
    return save(folder, true, fileName, source, overwrite);
}

QVariantMap DiagnosticScriptFiles::saveToFolder(const QUrl& folder, const QString& fileName,
                                                const QString& source, bool overwrite)
{
    if (!folder.isLocalFile())
        return saveFailure(QStringLiteral("Выберите локальную папку для сохранения."));
    const QString path = folder.toLocalFile();
    if (!QFileInfo(path).isDir())
        return saveFailure(QStringLiteral("Выбранная папка не существует."));
    return save(path, false, fileName, source, overwrite);
}

QVariantMap DiagnosticScriptFiles::save(const QString& folder, bool createFolder, const QString& fileName,
                                        const QString& source, bool overwrite)
{
    QString error;
    const QString name = scriptName(fileName, &error);
    if (name.isEmpty())
        return saveFailure(error);

    const QByteArray bytes = source.toUtf8();
    if (bytes.trimmed().isEmpty())
        return saveFailure(QStringLiteral("Сгенерированный скрипт пуст."));
    if (bytes.size() > maxBytes)
        return saveFailure(tooLargeText);

    if (createFolder && !QDir().mkpath(folder))
        return saveFailure(QStringLiteral("Не удалось создать папку scripts проекта."));

    const QString path = QDir::cleanPath(QDir(folder).absoluteFilePath(name + QStringLiteral(".js")));
    const QFileInfo target(path);
    if (target.exists() && !overwrite) {
        return saveFailure(QStringLiteral("Скрипт «%1» уже существует.").arg(target.fileName()), path, true);
    }
    if (!CappedFile::write(path, bytes, &error))
        return saveFailure(QStringLiteral("Не удалось сохранить скрипт: %1").arg(error), path);

    return {{QStringLiteral("success"), true},
            {QStringLiteral("exists"), false},
            {QStringLiteral("path"), path},
            {QStringLiteral("fileName"), target.fileName()},
            {QStringLiteral("folder"), QUrl::fromLocalFile(target.absolutePath())},
            {QStringLiteral("error"), QString()}};
}

QVariantMap DiagnosticScriptFiles::loadByName(const QString& scriptsPath, const QString& fileName)
{
    if (scriptsPath.isEmpty())
        return loadFailure(noProjectText);
    const QString name = fileName.trimmed();
    const QFileInfo bare(name);
    if (name.isEmpty() || bare.fileName() != name || !hasJsSuffix(bare))
        return loadFailure(QStringLiteral("Выберите диагностический JS-файл из папки scripts."));
    const QFileInfo info(QDir(scriptsPath).filePath(name));
    if (!info.isFile())
        return loadFailure(QStringLiteral("Скрипт не найден: %1").arg(name));
    return loadModel(info.absoluteFilePath(), name);
}

QVariantMap DiagnosticScriptFiles::loadFile(const QUrl& file)
{
    if (!file.isLocalFile())
        return loadFailure(QStringLiteral("Выберите локальный диагностический JS-файл."));
    const QFileInfo info(file.toLocalFile());
    if (!info.isFile() || !hasJsSuffix(info))
        return loadFailure(QStringLiteral("Выберите существующий диагностический JS-файл."));
    return loadModel(info.absoluteFilePath(), info.fileName());
}

QVariantMap DiagnosticScriptFiles::loadModel(const QString& path, const QString& fileName)
{
    const CappedFile::Content content = CappedFile::read(path, maxBytes);
    if (content.status == CappedFile::Status::TooLarge)
        return loadFailure(tooLargeText);
    if (content.status == CappedFile::Status::Failed)
        return loadFailure(QStringLiteral("Не удалось прочитать скрипт: %1").arg(content.error));
    const QByteArray& bytes = content.bytes;

    const qsizetype begin = bytes.indexOf(beginMarker);
    if (begin < 0) {
        return loadFailure(QStringLiteral("Этот JS-файл не содержит схемы визуального конструктора. "
                                          "Скрипт, написанный вручную в редакторе кода, нельзя открыть "
                                          "как схему."));
    }
    const qsizetype from = begin + beginMarkerLength;
    const qsizetype end = bytes.indexOf(endMarker, from);
    if (end < 0)
        return loadFailure(QStringLiteral("В скрипте повреждён блок схемы конструктора."));

    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes.mid(from, end - from).trimmed(), &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject())
        return loadFailure(
            QStringLiteral("Не удалось прочитать схему конструктора: %1").arg(parse.errorString()));
    const QJsonObject model = document.object();

    // Missing, fractional and non-numeric versions count as 0.
    const qint64 version = model.value(QLatin1String("schemaVersion")).toInteger(0);
    if (version < minSchemaVersion || version > maxSchemaVersion)
        return loadFailure(QStringLiteral("Версия схемы %1 не поддерживается.").arg(version));
    if (!model.value(QLatin1String("blocks")).isArray())
        return loadFailure(QStringLiteral("В схеме отсутствует список блоков."));

    const QFileInfo info(path);
    return {{QStringLiteral("success"), true},
            {QStringLiteral("model"), model.toVariantMap()},
            {QStringLiteral("fileName"), fileName},
            {QStringLiteral("path"), info.absoluteFilePath()},
            {QStringLiteral("folder"), QUrl::fromLocalFile(info.absolutePath())},
            {QStringLiteral("source"), QString::fromUtf8(bytes)},
            {QStringLiteral("error"), QString()}};
}
