/*
 * Checks a project's files on disk before it is loaded: the project JSON, three model JSON files
 * and the SQLite database beside them. checkProjectOpen builds a one-shot Check, whose run fills a
 * ProjectOpenCheck step by step and returns it at the first failure or cancellation. Files are
 * stamped with size and modification time before they are read, so unchanged() can later compare
 * them with the disk. The cancel flag is shared with the caller and polled between steps, read
 * chunks and array elements.
 */
#include "vovezero/session/project_open_check.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace vovezero {

namespace {

constexpr qint64 chunkBytes = 524288;

class Check
{
public:
    explicit Check(const std::shared_ptr<std::atomic<bool>>& cancel) : m_cancel(cancel) {}

    ProjectOpenCheck run(const QString& path);

private:
    // A cancellation point: true (and the result marked) when the flag is up.
    bool stop()
    {
        // Relaxed order is enough because no other data is published through the flag. Once
        // marked, the result stays cancelled; a null flag means this check can't be cancelled.
        if (m_cancel && m_cancel->load(std::memory_order_relaxed))
            m_result.cancelled = true;
        return m_result.cancelled;
    }
    // Returns false so that a helper can record the text and leave in one statement. A helper that
    // returns false without a text was cancelled.
    bool fail(const QString& text)
    {
        m_result.failureText = text;
        return false;
    }
    void stamp(const QString& path)
    {
        const QFileInfo info(path);
        m_result.stamps.append(ProjectFileStamp{path, info.size(), info.lastModified()});
    }
    bool checkJsonFile(const QString& path, bool model);
    bool readAll(QFile& file, QByteArray& bytes);
    bool probeDatabase(const QString& path);

    std::shared_ptr<std::atomic<bool>> m_cancel;
    ProjectOpenCheck m_result;
};

ProjectOpenCheck Check::run(const QString& path)
{
    if (stop())
        return m_result;
    const QFileInfo given(path);
    if (path.isEmpty() || !given.isFile() ||
        given.suffix().compare(QLatin1String("kvrd"), Qt::CaseInsensitive) != 0) {
        fail(QStringLiteral("Файл проекта .kvrd не найден: %1").arg(path));
        return m_result;
    }
    // Resolves links, so the sibling files are looked for beside the real file. The result is
    // empty when the file vanished after the isFile test.
    m_result.projectFile = given.canonicalFilePath();
    if (m_result.projectFile.isEmpty()) {
        fail(QStringLiteral("Файл проекта стал недоступен: %1").arg(path));
        return m_result;
    }
    const QFileInfo project(m_result.projectFile);
    // For /p/plant.kvrd the base is /p/plant, and the first model is /p/plant_devices_model.json.
    // Inner dots survive: a.b.kvrd gives a.b.
    const QString base = project.absolutePath() + u'/' + project.completeBaseName();
    const QString files[] = {m_result.projectFile, base + QStringLiteral("_devices_model.json"),
                             base + QStringLiteral("_points_model.json"),
                             base + QStringLiteral("_model.json")};
    for (int i = 0; i < 4; ++i) {
        if (stop() || !checkJsonFile(files[i], i > 0))
            return m_result;
    }
    // Compares the four JSON files together after the last one is read, to catch a save that ran
    // across the check. The database is stamped later and isn't covered here.
    if (!m_result.unchanged()) {
        fail(QStringLiteral("Файлы проекта изменились во время проверки. Повторите открытие."));
        return m_result;
    }
    const QString database = base + QStringLiteral("_local_storage.sqlite");
    if (!QFileInfo(database).isFile()) {
        fail(QStringLiteral("Не найдена база результатов: %1. Откройте полный каталог проекта.")
                 .arg(database));
        return m_result;
    }
    stamp(database);
    if (stop() || !probeDatabase(database))
        return m_result;
    // The return value isn't needed: the call marks a cancellation that arrived during the
    // database probe.
    stop();
    return m_result;
}

bool Check::checkJsonFile(const QString& path, bool model)
{
    stamp(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Не удалось прочитать %1: %2").arg(path, file.errorString()));
    QByteArray bytes;
    if (!readAll(file, bytes))
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Frees the raw text before the walk over the elements, which needs only the parsed document.
    bytes = QByteArray();
    if (stop())
        return false;
    if (error.error != QJsonParseError::NoError)
        return fail(QStringLiteral("Повреждён JSON в %1: %2 (позиция %3)")
                        .arg(path, error.errorString())
                        .arg(error.offset));
    if (model ? !document.isArray() : !document.isObject())
        return fail(QStringLiteral("Неверная структура файла %1: ожидается %2.")
                        .arg(path, model ? QStringLiteral("массив JSON") : QStringLiteral("объект JSON")));
    if (!model)
        return true;
    const QJsonArray array = document.array();
    // The elements as references into the array: no value is copied out.
    for (const auto element : array) {
        if (stop())
            return false;
        if (!element.isObject())
            return fail(QStringLiteral("Массив в %1 должен содержать объекты JSON.").arg(path));
    }
    return true;
}

// The reported size is just a hint for reserve; reading goes on until read returns 0, so a file
// that grew meanwhile is still taken to its end.
bool Check::readAll(QFile& file, QByteArray& bytes)
{
    const qint64 expected = file.size();
    if (expected > 0)
        bytes.reserve(expected);
    QByteArray chunk(chunkBytes, Qt::Uninitialized);
    for (;;) {
        if (stop())
            return false;
        const qint64 got = file.read(chunk.data(), chunkBytes);
        if (got < 0)
            return fail(QStringLiteral("Ошибка чтения %1: %2").arg(file.fileName(), file.errorString()));
        if (got == 0)
            return true;
        bytes.append(chunk.constData(), got);
    }
}

bool Check::probeDatabase(const QString& path)
{
    // Connection names are shared by the whole process and adding a duplicate replaces the earlier
    // connection, so each probe uses a fresh one.
    const QString name = QStringLiteral("vovezero-check-") + QUuid::createUuid().toString();
    bool ok = false;
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1")
                                 .arg(projectOpenCheckBusyTimeoutMs));
        if (db.open()) {
            QSqlQuery query(db);
            // SQLite can open a file without reading its content, so a query on the schema table
            // forces the read. An empty schema passes, since only the success of exec counts.
            ok = query.exec(QStringLiteral("SELECT name FROM sqlite_master LIMIT 1"));
            if (!ok)
                error = query.lastError().text();
        } else {
            error = db.lastError().text();
        }
        db.close();
    }
    // Only now is no handle of the connection left.
    QSqlDatabase::removeDatabase(name);
    if (ok)
        return true;
    return fail(QStringLiteral("Не удалось открыть базу %1: %2").arg(path, error));
}

} // namespace

// Reads file metadata only, at the moment of the call. With no stamps it returns true.
bool ProjectOpenCheck::unchanged() const
{
    for (const ProjectFileStamp& stamp : stamps) {
        const QFileInfo info(stamp.path);
        if (!info.isFile() || info.size() != stamp.size || info.lastModified() != stamp.modified)
            return false;
    }
    return true;
}

ProjectOpenCheck checkProjectOpen(const QString& path, const std::shared_ptr<std::atomic<bool>>& cancel)
{
    return Check(cancel).run(path);
}

} // namespace vovezero
