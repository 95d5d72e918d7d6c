// The classifier CSV test of ProjectSession: accepting a request, the job on
// the task pool and the finish step with the meta file of the archive.

#include "vovezero/session/project_session.h"

#include "vovezero/classifier/csv_columns.h"
#include "vovezero/classifier/result_archive.h"
#include "vovezero/common/background_tasks.h"

#include "session/classifier_point_settings.h"
#include "session/classifier_test_job.h"

#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/project.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>
#include <QTemporaryFile>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

using kvrd::data::mainModel::main_model_item;
namespace cls = vovezero::classifier;

namespace {

// Runs a classifier test on a CSV in three stages: accepting the request, computing on the task
// pool and finishing on the session's side. Accepting checks the input, copies the CSV into a
// snapshot, stores the test source in the point's settings, saves the project and then fills the
// job. The job gets its own copy of everything it needs, while a watcher brings progress and the
// end back to the session. The finish step writes the meta file only if the point and its settings
// are still those the job started with. One test runs at a time, marked by classifierTestWatcher
// until the finish step clears it.
constexpr int tagLimit = 128;
const QString changingText = QStringLiteral("CSV изменяется во время чтения. Повторите проверку.");

QVariantMap refusal(const QString& error)
{
    return {{QStringLiteral("success"), false}, {QStringLiteral("error"), error}};
}

QString localPath(const QString& file)
{
    const QUrl url(file);
    return url.isLocalFile() ? url.toLocalFile() : file;
}

// Every index an integer of at least 1, none twice.
bool validColumns(const QVariantList& columnIndexes)
{
    QSet<qint64> seen;
    for (const QVariant& value : columnIndexes) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        // The range is tested before the casts, so the conversion to qint64 is exact. For 1, 3, 3
        // the second 3 is refused as a repeat, and 2.5 fails the floor test; an empty list passes.
        if (!ok || !std::isfinite(number) || std::floor(number) != number || number < 1 || number > 1e9 ||
            seen.contains(qint64(number)))
            return false;
        seen.insert(qint64(number));
    }
    return true;
}

// The 13 members of a meta file, copied from the result.
QJsonObject metaRecord(const QVariantMap& result)
{
    QJsonObject meta;
    // Twelve names are copied here and schema_version is the thirteenth. A name the result lacks
    // is written as null, so a meta file has the same keys whatever the result holds.
    for (const char* key : {"result_id", "tag", "created_utc", "test_file", "node_uuid", "node_name",
                            "point_uuid", "sample_count", "problem_point_count", "stream_session_id",
                            "cumulative_sample_count", "cumulative_problem_point_count"}) {
        const QString name = QString::fromLatin1(key);
        meta.insert(name, result.contains(name) ? cls::classifierArchiveValue(result.value(name))
                                                : QJsonValue(QJsonValue::Null));
    }
    meta.insert(QStringLiteral("schema_version"), cls::archiveSchemaVersion);
    return meta;
}

} // namespace

// --- classifier CSV test and result archive ---

struct ProjectSession::ClassifierTestRequest
{
    // The part that is copied to the pool; the other fields stay with the session for the
    // accepting and finish steps.
    vovezero::ClassifierTestJob job;
    // Both pointers turn null if the tree deletes the object during the test, which the finish
    // step checks before it uses them.
    QPointer<QObject> owner;
    QPointer<QObject> point;
    QString testPath; // absolute, with "/" separators
    QString delimiter;
    // Size and modification time are taken before the copy and compared again after it, to notice
    // a CSV that changes meanwhile.
    qint64 size = 0;
    QDateTime modified;
};

// A success reply means only that the test was accepted, and it carries the request id. The
// outcome comes later through classifierTestFinished with the same id. Input is checked before the
// project is altered, so a bad tag, delimiter or column list leaves the settings untouched.
QVariantMap ProjectSession::testClassifierModel(QObject* targetNode, const QString& file,
                                                const QVariantList& columnIndexes, const QString& tag,
                                                const QString& delimiter, bool background,
                                                const QVariantList& ranges)
{
    if (background)
        return refusal(classifierMonitoringUnavailableReason());
    if (classifierTestRunning() || classifierTestWatcher || projectInteractionLocked())
        return refusal(QStringLiteral("Расчёт уже выполняется. Дождитесь его завершения."));
    kvrd::data::project* project = m_project.get();
    main_model_item* owner = cls::classifierOwner(project, targetNode);
    if (!owner)
        return refusal(QStringLiteral("Выберите объект или принадлежащую ему точку."));
    main_model_item* point = cls::classifierPoint(project, targetNode);
    if (!point)
        return refusal(
            QStringLiteral("Перед запуском проверки выберите точку в дереве. Если выбран объект, у "
                           "него должна быть ровно одна точка."));
    // The tag is trimmed before its length is checked, so a tag of spaces is refused as empty, and
    // the trimmed text is what the job gets.
    const QString trimmedTag = tag.trimmed();
    if (trimmedTag.isEmpty() || trimmedTag.size() > tagLimit)
        return refusal(QStringLiteral("Введите тег результата (от 1 до 128 символов)."));
    if (delimiter != QLatin1String(";") && delimiter != QLatin1String(",") &&
        delimiter != QLatin1String("\t"))
        return refusal(QStringLiteral("Разделитель тестового CSV не поддерживается."));

    ClassifierTestRequest request;
    // The snapshot is held by the request, so a later refusal in this method lets go of it on
    // return.
    if (const QString error = snapshotClassifierTestFile(localPath(file), request); !error.isEmpty())
        return refusal(error);
    if (!validColumns(columnIndexes))
        return refusal(QStringLiteral("Сопоставление колонок тестового CSV некорректно."));

    request.owner = owner;
    request.point = point;
    request.delimiter = delimiter;
    request.job.file = file;
    request.job.columnIndexes = columnIndexes;
    request.job.ranges = ranges;
    request.job.tag = trimmedTag;
    if (const QString error = storeClassifierTestSource(point, request); !error.isEmpty())
        return refusal(error);

    // Read after storeClassifierTestSource, so the text already includes the new test source. The
    // finish step compares it with the point's current settings; taken any earlier, it would
    // differ from them and the result would be turned down.
    request.job.settings = cls::classifierSettingsSource(project, point);
    request.job.resultsFolder = classifierResultsDirectory(point);
    if (request.job.resultsFolder.isEmpty())
        return refusal(QStringLiteral("Сначала сохраните проект."));
    request.job.projectFolder = QFileInfo(m_filePath).absolutePath();
    request.job.requestId = cls::newResultId();
    // The data file is named after the request id, and the finish step puts the meta file with the
    // same id beside it. The history accepts only such pairs.
    request.job.resultPath =
        QDir(request.job.resultsFolder).filePath(request.job.requestId + QStringLiteral(".json"));
    request.job.nodeUuid = cls::classifierPointKey(owner);
    request.job.nodeName = owner->getName();
    request.job.pointUuid = cls::classifierPointKey(point);
    request.job.modifiedUtc = request.modified.toUTC().toString(Qt::ISODateWithMs);
    request.job.afterArchiveWritten = m_classifierTestHooks.afterArchiveWritten;
    request.job.archiveLimit = m_classifierTestHooks.archiveDataLimit;
    startClassifierTest(request);
    return {{QStringLiteral("success"), true}, {QStringLiteral("requestId"), request.job.requestId}};
}

// Returns an error text, or an empty string on success; storeClassifierTestSource follows the same
// convention. On success the request holds the path, size and time of the original and the job
// holds the copy.
QString ProjectSession::snapshotClassifierTestFile(const QString& path, ClassifierTestRequest& request)
{
    QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !info.isReadable())
        return QStringLiteral("Тестовый CSV-файл недоступен.");
    request.testPath = QDir::fromNativeSeparators(info.absoluteFilePath());
    request.size = info.size();
    request.modified = info.lastModified();
    if (request.size > cls::csvSizeLimit)
        return QStringLiteral("CSV превышает допустимый размер 64 МиБ.");

    QFile source(path);
    // Owner-only, under a unique name; removed with `copy` unless the job takes it.
    QTemporaryFile copy(QDir(QDir::tempPath()).filePath(QStringLiteral("kvrd-classifier-test-XXXXXX.csv")));
    if (!source.open(QIODevice::ReadOnly) || !copy.open())
        return QStringLiteral("Не удалось создать снимок CSV.");
    // One read, capped one byte past the limit: a file that grew shows as changed.
    const QByteArray bytes = source.read(cls::csvSizeLimit + 1);
    // read() returns an empty array on failure as well as for an empty file, so error() is needed
    // to tell the two apart.
    if (source.error() != QFileDevice::NoError || copy.write(bytes) != bytes.size())
        return QStringLiteral("Не удалось прочитать снимок CSV.");
    // Called between the copy and the second look at the file, the moment at which a change has to
    // be noticed.
    if (m_classifierTestHooks.afterSnapshotCopy)
        m_classifierTestHooks.afterSnapshotCopy();
    // QFileInfo keeps the values it read first, so without refresh() the comparison would see the
    // old state. A file noted at 100 bytes that grew to 120 fails on size; an edit of equal length
    // is caught by the modification time.
    info.refresh();
    if (bytes.size() != request.size || info.size() != request.size ||
        info.lastModified() != request.modified || !copy.flush())
        return changingText;
    copy.close();
    // Switched off only after the last check: until here every early return lets `copy` delete its
    // file. From now on the file belongs to the snapshot reference in the job.
    copy.setAutoRemove(false);
    request.job.snapshot = vovezero::ClassifierTestJob::ownSnapshot(copy.fileName());
    return {};
}

QString ProjectSession::storeClassifierTestSource(QObject* point, const ClassifierTestRequest& request)
{
    kvrd::data::project* project = m_project.get();
    QJsonObject settings;
    QString parseError;
    // Settings that cannot be parsed are reported and left alone, not overwritten with a fresh
    // object.
    if (!cls::classifierSettingsObject(project, point, settings, &parseError))
        return QStringLiteral("Дополнительные настройки объекта содержат некорректный JSON: %1")
            .arg(parseError);
    // The path of the original CSV is stored, since the snapshot is a temporary file that does not
    // outlive the test.
    settings.insert(QStringLiteral("name_file_testData"), request.testPath);
    settings.insert(QStringLiteral("classifier_test_column_indexes"),
                    QJsonArray::fromVariantList(request.job.columnIndexes));
    settings.insert(QStringLiteral("classifier_test_separator"), request.delimiter);
    settings.insert(QStringLiteral("classifier_test_ranges"),
                    QJsonArray::fromVariantList(request.job.ranges));
    // An earlier stored result is dropped so that it does not stand beside a source it was not
    // computed from.
    settings.remove(QStringLiteral("classifier_test_result"));

    main_model_item* owner = cls::classifierOwner(project, point);
    // The whole text is kept so that a failed save can put the owner's settings back as they were.
    const QString before = owner->customOptionsString;
    if (!cls::setClassifierSettingsSource(project, point, settings))
        return QStringLiteral("Не удалось сохранить настройки точки.");
    markProjectChanged();
    if (!saveProject()) {
        owner->customOptionsString = before;
        return QStringLiteral("Не удалось сохранить источник тестовых данных: %1").arg(m_errorMessage);
    }
    return {};
}

void ProjectSession::startClassifierTest(ClassifierTestRequest& request)
{
    const QString requestId = request.job.requestId;
    // The job takes the only reference to the snapshot: it goes when the job does.
    const vovezero::ClassifierTestJob job = request.job;
    // `request` is copied into the finished handler below. Without this reset that copy would hold
    // the snapshot file for as long as the handler exists.
    request.job.snapshot.reset();
    auto* watcher = new QFutureWatcher<QVariantMap>(this);
    classifierTestWatcher = watcher;
    m_classifier.testRequestId = requestId;
    m_classifier.testBackground = false;
    // The watcher and the id are set before the signal, so a slot that looks at them already sees
    // the new test.
    emit classifierTestRunningChanged();

    // A cancelled future still ends with finished(), so the finish step runs and sends the
    // cancelled reply.
    connect(this, &ProjectSession::projectAboutToChange, watcher, &QFutureWatcherBase::cancel);
    connect(watcher, &QFutureWatcherBase::progressValueChanged, this, [this, requestId](int value) {
        // 0 is the watcher's replay of the start, not a report of the job.
        if (value > 0)
            emit classifierTestProgress(requestId, std::min(value, 99));
    });
    connect(watcher, &QFutureWatcherBase::progressTextChanged, this, [this, requestId](const QString& text) {
        // The progress text carries the estimate as a whole number of seconds; text that is not a
        // number is ignored.
        bool ok = false;
        const int seconds = text.toInt(&ok);
        if (ok)
            emit classifierTestEstimate(requestId, seconds);
    });
    // A session destroyed mid-test never runs the finish step: its data file
    // goes when the watcher does, after the pool was waited for.
    auto finished = std::make_shared<bool>(false);
    // No session is used as context and only the flag and the path are captured, so this handler
    // can run while the session is being destroyed. In a normal finish the flag is already true
    // and the data file stays.
    connect(watcher, &QObject::destroyed, [finished, path = request.job.resultPath] {
        if (!*finished)
            QFile::remove(path);
    });
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, request, finished] {
        *finished = true;
        finishClassifierTest(watcher, request);
    });

    m_tasks->trackFuture(QStringLiteral("Проверка CSV классификатором"), watcher);
    // The future is set after all the connections, so that a job that reports or ends at once is
    // not missed.
    watcher->setFuture(QtConcurrent::run(m_tasks->threadPool(),
                                         [job](QPromise<QVariantMap>& promise) { job.run(promise); }));
}

void ProjectSession::finishClassifierTest(QFutureWatcher<QVariantMap>* watcher,
                                          const ClassifierTestRequest& request)
{
    QVariantMap reply;
    // result() needs at least one result, so a job that ended without any is answered as stopped,
    // just like a cancelled one.
    if (watcher->isCanceled() || watcher->future().resultCount() == 0)
        reply = {{QStringLiteral("success"), false},
                 {QStringLiteral("error"), QStringLiteral("Проверка остановлена.")},
                 {QStringLiteral("cancelled"), true}};
    else
        reply = watcher->result();

    const QString metaPath =
        QDir(request.job.resultsFolder).filePath(request.job.requestId + QStringLiteral(".meta.json"));
    if (reply.value(QStringLiteral("success")) == QVariant(true)) {
        kvrd::data::project* project = m_project.get();
        // The result counts only for the state it was computed from. A deleted object, a point
        // that now has another owner or any edit of the point's settings during the test makes the
        // reply a refusal.
        if (!request.owner || !request.point ||
            cls::classifierOwner(project, request.point) != request.owner ||
            cls::classifierSettingsSource(project, request.point) != request.job.settings) {
            reply = refusal(QStringLiteral(
                "Объект или его настройки изменились во время проверки. Запустите проверку заново."));
        } else {
            QString error;
            // The meta file comes last because it is what makes a result appear in the history. If
            // it cannot be written, the reply becomes a refusal and the data file is removed
            // below.
            if (cls::writeClassifierArchive(metaPath,
                                            metaRecord(reply.value(QStringLiteral("result")).toMap()), error,
                                            cls::archiveMetaSizeLimit))
                emit classifierTestHistoryChanged();
            else
                reply = refusal(QStringLiteral("Не удалось сохранить историю: %1").arg(error));
        }
    }
    // Reached by cancelled, failed and refused tests alike, so that no data file is left without
    // its meta file.
    if (reply.value(QStringLiteral("success")) != QVariant(true) && QFileInfo::exists(request.job.resultPath))
        QFile::remove(request.job.resultPath);

    // The running state is cleared before the two signals, so a slot may start the next test from
    // them. The watcher is deleted later because this method runs inside its own finished()
    // signal.
    classifierTestWatcher = nullptr;
    m_classifier.testRequestId.clear();
    watcher->deleteLater();
    emit classifierTestRunningChanged();
    emit classifierTestFinished(request.job.requestId, reply);
}

void ProjectSession::cancelClassifierTest(const QString& requestId)
{
    // The id must match the current test, so a late cancel for a finished one does not stop its
    // successor. cancel() only asks; the state is cleared in finishClassifierTest.
    if (classifierTestWatcher && !requestId.isEmpty() && requestId == m_classifier.testRequestId)
        classifierTestWatcher->cancel();
}

// --- end classifier CSV test and result archive ---
