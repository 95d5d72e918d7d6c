/*
 * Runs one classifier test to a finished reply and archives it. run() calls the computation, hands
 * its reply to archive(), and adds at most one result to the promise. archive() lets extend() fill
 * in the result map, then writes that map to disk and puts it into the reply, so file and caller
 * get the same members. A cancelled job adds no result; failures and exceptions become an ordinary
 * reply with "success" false and an error text.
 */
#include "session/classifier_test_job.h"

#include "vovezero/classifier/csv_test_computation.h"
#include "vovezero/classifier/point_options.h"
#include "vovezero/classifier/record_classification.h"
#include "vovezero/classifier/result_archive.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <exception>

namespace vovezero {

namespace cls = vovezero::classifier;

namespace {

QVariantMap failure(const QString& error)
{
    return {{QStringLiteral("success"), false}, {QStringLiteral("error"), error}};
}

// The C general format with 17 significant digits.
QString numberText(const QJsonValue& value)
{
    // Seventeen significant digits are enough to read the same double back: 0.5 becomes "0.5", 0.1
    // becomes "0.10000000000000001". A value that is not a number, or an undefined one from past
    // the end of an array, becomes "0".
    return QString::asprintf("%.17g", value.toDouble());
}

} // namespace

std::shared_ptr<const QString> ClassifierTestJob::ownSnapshot(const QString& path)
{
    // The deleter needs the text to find the file, so the file goes first and the string after it.
    // Copies of the pointer share one owner, and the removal happens once, on whichever thread
    // drops the last copy.
    return std::shared_ptr<const QString>(new QString(path), [](const QString* owned) {
        QFile::remove(*owned);
        delete owned;
    });
}

void ClassifierTestJob::run(QPromise<QVariantMap>& promise) const
{
    promise.setProgressRange(0, 100);
    if (promise.isCanceled())
        return;
    QVariantMap reply;
    try {
        reply = cls::calculateClassifierTest(settings, snapshot ? *snapshot : QString(), columnIndexes,
                                             projectFolder, ranges, promise);
        if (promise.isCanceled())
            return;
        reply = archive(reply, promise);
        // An empty map is the sign for "cancelled" from archive(); a failure always carries
        // "success" and "error", so the two cannot be confused.
        if (reply.isEmpty())
            return;
    } catch (const std::exception& error) {
        reply = failure(QStringLiteral("Ошибка проверки: %1").arg(QString::fromLocal8Bit(error.what())));
    } catch (...) {
        reply = failure(QStringLiteral("Ошибка проверки модели."));
    }
    if (!promise.isCanceled())
        promise.addResult(reply);
}

QVariantMap ClassifierTestJob::archive(QVariantMap reply, QPromise<QVariantMap>& promise) const
{
    // A failed computation passes through unchanged and leaves no file. A reply without "success"
    // takes the same way, because an invalid variant does not equal true.
    if (reply.value(QStringLiteral("success")) != QVariant(true))
        return reply;
    promise.setProgressValue(96);
    QVariantMap result = reply.value(QStringLiteral("result")).toMap();
    extend(result);
    const QJsonObject document{{QStringLiteral("schema_version"), cls::archiveSchemaVersion},
                               {QStringLiteral("result"), cls::classifierArchiveValue(result)}};
    if (promise.isCanceled())
        return {};
    // The last cancellation check lies before this step. A cancel arriving later does not stop the
    // write; run() then merely withholds the reply.
    if (!QDir().mkpath(resultsFolder))
        return failure(QStringLiteral("Не удалось сохранить расчёт: %1").arg(resultsFolder));
    QString error;
    if (!cls::writeClassifierArchive(resultPath, document, error, archiveLimit))
        return failure(
            QStringLiteral("Не удалось сохранить расчёт: %1").arg(error.isEmpty() ? resultsFolder : error));
    if (afterArchiveWritten)
        afterArchiveWritten();
    reply.insert(QStringLiteral("result"), result);
    return reply;
}

void ClassifierTestJob::extend(QVariantMap& result) const
{
    const QJsonObject options = QJsonDocument::fromJson(settings.toUtf8()).object();
    const QJsonArray names = options.value(QStringLiteral("name_params_arr")).toArray();
    const QJsonArray types = cls::effectiveThresholdTypes(options);
    const QJsonArray limits = options.value(QStringLiteral("deviation_limits")).toArray();
    const QJsonArray weights = options.value(QStringLiteral("weights")).toArray();
    QVariantList parameters;
    // Settings arrays are read by position in columnIndexes, not by column number: for columns {2,
    // 5} the limits used are limits[0] and limits[1]. A missing name becomes "Параметр 1" for i =
    // 0.
    for (qsizetype i = 0; i < columnIndexes.size(); ++i) {
        const QString name =
            i < names.size() ? names.at(i).toVariant().toString() : QStringLiteral("Параметр %1").arg(i + 1);
        parameters.append(QVariantMap{{QStringLiteral("parameterName"), name},
                                      {QStringLiteral("limitType"), types.at(i).toVariant().toString()},
                                      {QStringLiteral("limitText"), numberText(limits.at(i))},
                                      {QStringLiteral("weightText"), numberText(weights.at(i))}});
    }
    // The model is stored separately under "model_snapshot", and an earlier test result would nest
    // inside the new one, so both leave the options copy.
    QJsonObject custom = options;
    custom.remove(QStringLiteral("classifier_model"));
    custom.remove(QStringLiteral("classifier_test_result"));

    result.insert(QStringLiteral("test_file"), file);
    result.insert(QStringLiteral("test_source_modified_utc"), modifiedUtc);
    result.insert(QStringLiteral("parameters"), parameters);
    result.insert(QStringLiteral("result_id"), requestId);
    result.insert(QStringLiteral("tag"), tag);
    result.insert(QStringLiteral("node_uuid"), nodeUuid);
    result.insert(QStringLiteral("node_name"), nodeName);
    result.insert(QStringLiteral("point_uuid"), pointUuid);
    result.insert(QStringLiteral("model_snapshot"),
                  options.value(QStringLiteral("classifier_model")).toObject().toVariantMap());
    result.insert(QStringLiteral("training_file"),
                  options.value(QStringLiteral("name_file_learnData")).toString());
    result.insert(QStringLiteral("test_column_indexes"), columnIndexes);
    result.insert(QStringLiteral("custom_options_snapshot"), custom.toVariantMap());
    // Comes last because the plots are built from the map as filled so far, parameters included.
    result.insert(QStringLiteral("plots"), cls::resultPlots(result));
}

} // namespace vovezero
