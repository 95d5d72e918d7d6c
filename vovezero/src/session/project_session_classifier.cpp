// The classifier settings of a point and the switched-off monitoring controls
// of ProjectSession.

#include "vovezero/session/project_session.h"

#include "vovezero/classifier/csv_columns.h"
#include "vovezero/classifier/csv_import.h"
#include "vovezero/classifier/model_build.h"
#include "vovezero/classifier/point_options.h"
#include "vovezero/classifier/record_classification.h"
#include "vovezero/classifier/row_ranges.h"
#include "vovezero/common/background_tasks.h"
#include "vovezero/diagnostics/diagnostic_runner.h"
#include "vovezero/recorder/recorder_controller.h"

#include "common/capped_file.h"
#include "session/classifier_point_settings.h"

#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/project.h>

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <exception>

using kvrd::data::mainModel::main_model_item;
namespace cls = vovezero::classifier;

namespace {

// Caps both the parameter count in saveClassifierSettings and the column list in
// saveClassifierTrainingSource. The refusal text in saveClassifierSettings spells the number out,
// so the two have to change together.
constexpr int maxParameters = 128;
// The largest diagnostic script a point may name.
constexpr qint64 scriptSizeLimit = 4194304;

const QString choosePointText = QStringLiteral("Выберите конкретную точку для настройки классификатора.");
const QString storeFailedText = QStringLiteral("Не удалось сохранить настройки точки.");
const QString buildBusyText = QStringLiteral("Выберите точку и дождитесь завершения текущего расчёта.");

// The refusal reply shared by the methods below: callers look at "success" first and show "error".
// A cancelled build adds a "cancelled" key to the same shape.
QVariantMap failure(const QString& error)
{
    return {{QStringLiteral("success"), false}, {QStringLiteral("error"), error}};
}

// Rejects values that do not convert and also infinities and NaN, which the text forms "inf" and
// "nan" can yield and which JSON numbers cannot hold. On a false return out has still been
// written, so it must not be used.
bool finiteNumber(const QVariant& value, double& out)
{
    bool ok = false;
    out = value.toDouble(&ok);
    return ok && std::isfinite(out);
}

// A model belongs to the settings it was calculated from, so both savers of model input call this
// just before storing. It edits only the object in memory; nothing is kept until the caller stores
// base. The enabled flag is cleared along with the model because saveClassifierApplication grants
// it only to a point that has one.
void invalidateModel(QJsonObject& base)
{
    base.remove(QStringLiteral("classifier_model"));
    base.remove(QStringLiteral("classifier_test_result"));
    base.insert(QStringLiteral("classifier_enabled"), false);
    base.insert(QStringLiteral("classifier_monitor"), false);
}

// A bare "*.js" file name of the scripts folder, at most scriptSizeLimit bytes.
bool acceptableScript(const QString& script, const QString& scriptsFolder)
{
    // Comparing the name with its own last path component refuses anything that contains a folder:
    // "sub/a.js" yields "a.js" and does not match. The suffix is what follows the last dot, in any
    // letter case, so "a.min.js" and "A.JS" both pass.
    if (script.isEmpty() || QFileInfo(script).fileName() != script ||
        QFileInfo(script).suffix().compare(QLatin1String("js"), Qt::CaseInsensitive) != 0)
        return false;
    const QFileInfo file(QDir(scriptsFolder).filePath(script));
    return file.isFile() && file.size() <= scriptSizeLimit;
}

// Joins names for a message: a and b become «a», «b», and an empty list becomes an empty string.
QString quotedList(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted.append(u'«' + name + u'»');
    return quoted.join(QLatin1String(", "));
}

// The refusal of classifier sources that the script does not publish, with
// the values it does.
QString unknownSourcesText(const QString& script, const QStringList& unknown, const QStringList& results)
{
    // The two-argument arg() fills both places in one pass, so a script name that itself contains
    // "%2" is not substituted again.
    QString text =
        QStringLiteral("Скрипт «%1» не рассчитывает значения %2.").arg(script, quotedList(unknown));
    if (!results.isEmpty())
        text += QStringLiteral(" Значения скрипта: %1.").arg(quotedList(results));
    return text;
}

} // namespace

// --- classifier settings and monitoring ---

QVariantMap ProjectSession::classifierSettings(QObject* targetNode)
{
    // Reads only, nothing is stored. The owner is the item whose customOptionsString is saved and
    // rolled back by the methods below, while the point supplies the name, the key and the script,
    // so both must be found.
    kvrd::data::project* project = m_project.get();
    main_model_item* owner = cls::classifierOwner(project, targetNode);
    main_model_item* point = cls::classifierPoint(project, targetNode);
    if (!owner || !point)
        return failure(choosePointText);

    QJsonObject settings;
    QString parseError;
    bool legacy = false;
    if (!cls::classifierSettingsObject(project, point, settings, &parseError, &legacy))
        return failure(QStringLiteral("Дополнительные настройки объекта содержат некорректный JSON: %1")
                           .arg(parseError));

    // Tells only whether the named file exists in the scripts folder. The suffix and size rules of
    // acceptableScript are applied later, when the application is saved, so true here does not
    // mean the script will be accepted there.
    const QString script = point->scriptName.trimmed();
    const bool scriptExists =
        !script.isEmpty() && QFileInfo(QDir(project->getScriptsPath()).filePath(script)).isFile();

    const QString key = cls::classifierPointKey(point);

    const QString name = point->getName();
    const QString projectFolder = QFileInfo(m_filePath).absolutePath();
    // The node and point pairs carry the same values, so readers of either set of keys see the
    // point, even where targetNode is another object that resolves to it. The settings are passed
    // through resolvedOptions with the project folder, unlike the reply of
    // storeClassifierSettings, which returns the object as stored.
    return {
        {QStringLiteral("success"), true},
        {QStringLiteral("error"), QString()},
        {QStringLiteral("nodeName"), name},
        {QStringLiteral("nodeUuid"), key},
        {QStringLiteral("pointName"), name},
        {QStringLiteral("pointUuid"), key},
        {QStringLiteral("pointScript"), script},
        {QStringLiteral("pointScriptExists"), scriptExists},
        {QStringLiteral("legacySettings"), legacy},
        {QStringLiteral("pointRequired"), false},
        {QStringLiteral("settings"), cls::resolvedOptions(settings, projectFolder).toVariantMap()},
    };
}

// Checks the whole request first, then overlays it on the settings already stored and saves once,
// so a refusal leaves the point unchanged. A successful save drops the model even when the values
// equal the old ones.
QVariantMap ProjectSession::saveClassifierSettings(QObject* targetNode, const QVariantMap& settings)
{
    kvrd::data::project* project = m_project.get();
    if (!cls::classifierOwner(project, targetNode) || !cls::classifierPoint(project, targetNode))
        return failure(choosePointText);

    // A missing or non-numeric count leaves ok false and is refused together with counts out of
    // range.
    bool ok = false;
    const int count = settings.value(QStringLiteral("quantity_params")).toInt(&ok);
    if (!ok || count < 1 || count > maxParameters)
        return failure(QStringLiteral("Количество параметров должно быть от 1 до 128."));

    const QVariantList names = settings.value(QStringLiteral("name_params_arr")).toList();
    const QVariantList weights = settings.value(QStringLiteral("weights")).toList();
    const QVariantList limits = settings.value(QStringLiteral("deviation_limits")).toList();
    QVariantList types = settings.value(QStringLiteral("deviation_limit_types")).toList();
    // A request without threshold types means absolute thresholds for all parameters. Only an
    // empty list is filled in; a partly filled one fails the size check below.
    if (types.isEmpty())
        for (int i = 0; i < count; ++i)
            types.append(QStringLiteral("absolute"));
    // The four lists run in parallel, one entry per parameter. The loop below indexes them with
    // at(i) up to count, so their sizes must match before it starts.
    if (names.size() != count || weights.size() != count || limits.size() != count || types.size() != count)
        return failure(
            QStringLiteral("Количество названий, весов и порогов не совпадает с количеством параметров."));

    QJsonArray storedNames, storedWeights, storedLimits, storedTypes;
    QSet<QString> seen;
    bool anyWeight = false;
    for (int i = 0; i < count; ++i) {
        const QString name = names.at(i).toString().trimmed();
        if (name.isEmpty())
            return failure(QStringLiteral("У параметра %1 не задано название.").arg(i + 1));
        // Names are compared without regard to case, so "RMS" and "rms" clash, but the trimmed
        // name is stored with its letters as entered.
        const QString folded = name.toCaseFolded();
        if (seen.contains(folded))
            return failure(QStringLiteral("Название параметра «%1» повторяется.").arg(name));
        seen.insert(folded);
        double weight = 0;
        // The finite check has to stay beside the range check: NaN is neither below 0 nor above 1
        // and would pass the comparisons alone.
        if (!finiteNumber(weights.at(i), weight) || weight < 0 || weight > 1)
            return failure(QStringLiteral("Вес параметра «%1» должен находиться от 0 до 1.").arg(name));
        double limit = 0;
        if (!finiteNumber(limits.at(i), limit) || limit < 0)
            return failure(
                QStringLiteral("Порог параметра «%1» должен быть неотрицательным числом.").arg(name));
        // The normalized form is what gets stored, so " Percent " is kept as "percent".
        const QString type = types.at(i).toString().trimmed().toLower();
        if (type != QLatin1String("absolute") && type != QLatin1String("percent"))
            return failure(
                QStringLiteral("Для параметра «%1» выберите абсолютный или процентный порог.").arg(name));
        anyWeight = anyWeight || weight > 0;
        storedNames.append(name);
        storedWeights.append(weight);
        storedLimits.append(limit);
        storedTypes.append(type);
    }

    // Both switches count as on when the request leaves them out.
    const bool useWeights = settings.value(QStringLiteral("classifier_use_weights"), true).toBool();
    const bool useGeneral = settings.value(QStringLiteral("classifier_use_general_threshold"), true).toBool();
    // Weights of 0, 0, 0 are refused only while weights are in use; with the switch off they are
    // stored as they are.
    if (useWeights && !anyWeight)
        return failure(QStringLiteral("Хотя бы один вес должен быть больше нуля."));
    double coefficient = 0;
    // Zero is refused here although a threshold of zero is allowed above. A missing coefficient
    // does not convert and gets the same refusal.
    if (!finiteNumber(settings.value(QStringLiteral("class_limit_coef")), coefficient) || coefficient <= 0)
        return failure(QStringLiteral("Коэффициент границы класса должен быть больше нуля."));

    QJsonObject base;
    QString parseError;
    // Starting from the stored object keeps keys that this method does not set, such as the
    // training source. If the stored text does not parse, the save stops instead of replacing it
    // with the new keys alone.
    if (!cls::classifierSettingsObject(project, targetNode, base, &parseError))
        return failure(QStringLiteral("Сохранение отменено: дополнительные настройки объекта содержат "
                                      "некорректный JSON: %1")
                           .arg(parseError));

    // This count is what saveClassifierTrainingSource compares its columns with and
    // saveClassifierApplication its result paths, so it must equal the length of the stored lists.
    base.insert(QStringLiteral("quantity_params"), count);
    base.insert(QStringLiteral("name_params_arr"), storedNames);
    base.insert(QStringLiteral("weights"), storedWeights);
    base.insert(QStringLiteral("deviation_limits"), storedLimits);
    base.insert(QStringLiteral("deviation_limit_types"), storedTypes);
    base.insert(QStringLiteral("class_limit_coef"), coefficient);
    base.insert(QStringLiteral("classifier_use_weights"), useWeights);
    base.insert(QStringLiteral("classifier_use_general_threshold"), useGeneral);
    invalidateModel(base);
    return storeClassifierSettings(targetNode, base);
}

// Binds the point to a training CSV: which column feeds which parameter and which rows are used.
// The checks run before the file is imported, so a refused request does not bring in a copy.
QVariantMap ProjectSession::saveClassifierTrainingSource(QObject* targetNode, const QVariantMap& settings)
{
    kvrd::data::project* project = m_project.get();
    if (!cls::classifierOwner(project, targetNode) || !cls::classifierPoint(project, targetNode))
        return failure(QStringLiteral("Выберите конкретную точку для создания модели."));

    const QString projectFolder = QFileInfo(m_filePath).absolutePath();
    const QString file =
        cls::resolvePath(projectFolder, settings.value(QStringLiteral("filePath")).toString().trimmed());
    const QFileInfo fileInfo(file);
    if (file.isEmpty() || !fileInfo.isFile() || !fileInfo.isReadable())
        return failure(QStringLiteral("Обучающий CSV-файл не найден или недоступен для чтения."));

    const QString delimiter = settings.value(QStringLiteral("delimiter")).toString();
    // Compared untrimmed, unlike the other texts of the request, because trimming would turn a tab
    // into an empty string.
    if (delimiter != QLatin1String(";") && delimiter != QLatin1String(",") &&
        delimiter != QLatin1String("\t"))
        return failure(QStringLiteral("Разделитель обучающего CSV не поддерживается."));
    const QString timeColumn = settings.value(QStringLiteral("timeColumn")).toString().trimmed();
    if (timeColumn.isEmpty())
        return failure(QStringLiteral("Не выбрана колонка времени."));

    const QVariantList columns = settings.value(QStringLiteral("columns")).toList();
    const QVariantList indexes = settings.value(QStringLiteral("columnIndexes")).toList();
    // Entry i of the names belongs to entry i of the column numbers, so the two lists must have
    // equal length.
    if (columns.size() != indexes.size() || columns.isEmpty() || columns.size() > maxParameters)
        return failure(QStringLiteral("Некорректное сопоставление параметров и колонок CSV."));
    QJsonArray storedColumns, storedIndexes;
    QSet<QString> seenNames;
    QSet<int> seenIndexes;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QString name = columns.at(i).toString().trimmed();
        bool ok = false;
        const int index = indexes.at(i).toInt(&ok);
        // Column numbers below 1 are refused like a value that does not convert; a choice left at
        // 0 therefore counts as no choice.
        if (name.isEmpty() || !ok || index < 1)
            return failure(QStringLiteral("Для каждого параметра выберите колонку CSV."));
        // Catches a repeated parameter name, ignoring case, as well as a repeated column; both
        // give the same message.
        if (seenNames.contains(name.toCaseFolded()) || seenIndexes.contains(index))
            return failure(QStringLiteral("Одна колонка CSV назначена нескольким параметрам."));
        seenNames.insert(name.toCaseFolded());
        seenIndexes.insert(index);
        storedColumns.append(name);
        storedIndexes.append(index);
    }

    QJsonObject base;
    QString parseError;
    if (!cls::classifierSettingsObject(project, targetNode, base, &parseError))
        return failure(QStringLiteral("Сохранение отменено: дополнительные настройки объекта содержат "
                                      "некорректный JSON: %1")
                           .arg(parseError));
    // The count reads as 0 when no parameters have been stored yet, and then the comparison is
    // skipped, so the source may be saved before the parameters. With 3 stored parameters, 2
    // columns are refused.
    const int parameters = base.value(QStringLiteral("quantity_params")).toInt();
    if (parameters >= 1 && parameters != columns.size())
        return failure(QStringLiteral("Количество выбранных колонок (%1) не совпадает с количеством "
                                      "параметров (%2).")
                           .arg(columns.size())
                           .arg(parameters));
    base.insert(QStringLiteral("classifier_training_separator"), delimiter);
    base.insert(QStringLiteral("classifier_training_time_column"), timeColumn);
    base.insert(QStringLiteral("classifier_training_columns"), storedColumns);
    base.insert(QStringLiteral("classifier_training_column_indexes"), storedIndexes);

    const qint64 rowCount = settings.value(QStringLiteral("rowCount")).toLongLong();
    QVariantList ranges;
    // The presence of the key decides, not its content: an empty "ranges" list stays empty and is
    // not replaced by the single pair. A request with only rangeStart and rangeEnd becomes a list
    // of one range, so one path handles both forms.
    if (settings.contains(QStringLiteral("ranges")))
        ranges = settings.value(QStringLiteral("ranges")).toList();
    else
        ranges = {QVariantMap{{QStringLiteral("start"), settings.value(QStringLiteral("rangeStart"), 0)},
                              {QStringLiteral("end"), settings.value(QStringLiteral("rangeEnd"), 0)}}};
    QString error;
    const QVariantList normalized = cls::normalizeRanges(ranges, rowCount, error);
    // An empty result from normalizeRanges means there is nothing to train on. Its own error text
    // is preferred, and the general request to choose ranges is used when it left none.
    if (rowCount <= 0 || normalized.isEmpty())
        return failure(error.isEmpty() ? QStringLiteral("Выберите обучающие диапазоны.") : error);

    // The first step of a model build ("modelBuild"): storing the source drops
    // the point's model and switches its application off, so what the build
    // would refuse from the start (a running computation, the file's size,
    // the selected row count) is refused before anything is copied or stored.
    if (settings.value(QStringLiteral("modelBuild")).toBool()) {
        // The same conditions as in startClassifierModelBuild, so the second step is not refused
        // for a reason already known here. A save without "modelBuild" skips them; if it changes
        // the settings during a build, saveBuiltClassifierModel notices and discards that build's
        // model.
        if (projectInteractionLocked() || classifierTestRunning() || classifierBuildWatcher)
            return failure(buildBusyText);
        if (fileInfo.size() > cls::csvSizeLimit)
            return failure(QStringLiteral("CSV превышает допустимый размер 64 МиБ."));
        // Counts the selected rows, not rowCount, so a longer file is accepted when its ranges
        // select few enough. This text and the one for the file size spell their limits out and
        // must follow any change of csvRowLimit or csvSizeLimit.
        if (cls::selectedRows(normalized) > cls::csvRowLimit)
            return failure(QStringLiteral("Выберите не более 100000 обучающих строк."));
    }

    const QString copy = cls::importCsv(m_filePath, fileInfo.absoluteFilePath(), error);
    if (copy.isEmpty())
        return failure(error);

    // The path returned by importCsv is stored, not the file the user picked.
    base.insert(QStringLiteral("name_file_learnData"), copy);
    base.insert(QStringLiteral("classifier_training_rows"), rowCount);
    // The single start and end keep only the outer bounds. For normalized ranges 10 to 20 and 50
    // to 60 they become 10 and 60, and the gap is recorded only in classifier_training_ranges.
    base.insert(QStringLiteral("classifier_training_range_start"),
                normalized.constFirst().toMap().value(QStringLiteral("start")).toLongLong());
    base.insert(QStringLiteral("classifier_training_range_end"),
                normalized.constLast().toMap().value(QStringLiteral("end")).toLongLong());
    base.insert(QStringLiteral("classifier_training_ranges"), QJsonArray::fromVariantList(normalized));
    invalidateModel(base);
    return storeClassifierSettings(targetNode, base);
}

// The common last step of saveClassifierSettings and saveClassifierTrainingSource. It uses the
// owner without a check, so a caller must already have found one for this targetNode.
QVariantMap ProjectSession::storeClassifierSettings(QObject* targetNode, const QJsonObject& base)
{
    kvrd::data::project* project = m_project.get();
    main_model_item* owner = cls::classifierOwner(project, targetNode);
    // Taken before the settings are replaced, because it is the only copy from which a failed save
    // can be undone.
    const QString before = owner->customOptionsString;
    if (!cls::setClassifierSettingsSource(project, targetNode, base))
        return failure(storeFailedText);
    markProjectChanged();
    // If the project cannot be saved, the old text returns, so the session does not go on with
    // settings the caller was told were not stored.
    if (!saveProject()) {
        owner->customOptionsString = before;
        return failure(m_errorMessage);
    }
    return {{QStringLiteral("success"), true},
            {QStringLiteral("error"), QString()},
            {QStringLiteral("settings"), base.toVariantMap()}};
}

// Switches the point's model on or off and ties each model parameter to a value published by the
// diagnostic script. Settings and script name change together: both are set after the checks,
// written by one saveProject and both rolled back if it fails.
QVariantMap ProjectSession::saveClassifierApplication(QObject* targetNode, const QVariantMap& settings)
{
    // A running computation or record is waited for; a device the recorder
    // only holds (connected, connecting or reconnecting) is disconnected.
    if (classifierBuildRunning() || classifierTestRunning() || (m_runner && m_runner->running()) ||
        (m_recorder && (m_recorder->recording() || m_recorder->diagnosticRunning())))
        return failure(QStringLiteral("Дождитесь завершения расчёта или записи."));
    if (m_recorder && m_recorder->busy())
        return failure(QStringLiteral("Перед сохранением применения отключите устройство рекордера."));
    kvrd::data::project* project = m_project.get();
    main_model_item* owner = cls::classifierOwner(project, targetNode);
    main_model_item* point = cls::classifierPoint(project, targetNode);
    if (!owner || !point)
        return failure(QStringLiteral("Выберите конкретную точку."));
    QJsonObject base;
    QString parseError;
    if (!cls::classifierSettingsObject(project, targetNode, base, &parseError))
        return failure(QStringLiteral("Настройки классификатора точки повреждены."));

    const bool enabled = settings.value(QStringLiteral("enabled")).toBool();
    const QVariantList paths = settings.value(QStringLiteral("paths")).toList();
    const QString script = settings.value(QStringLiteral("script")).toString().trimmed();
    // Kept exactly as stored, untrimmed, since it also serves to restore the name after a failed
    // save.
    const QString oldScript = point->scriptName;

    if (enabled) {
        // A missing model reads as an empty object and its version as 0, so one comparison refuses
        // both an absent model and one of another version.
        const int version = base.value(QStringLiteral("classifier_model"))
                                .toObject()
                                .value(QStringLiteral("version"))
                                .toInt();
        if (version != 2)
            return failure(QStringLiteral("Сначала создайте модель для этой точки."));
        const int parameters = base.value(QStringLiteral("quantity_params")).toInt();
        // The test for zero is needed because a point without parameters would otherwise match an
        // empty list of paths.
        if (parameters <= 0 || parameters != paths.size())
            return failure(QStringLiteral(
                "Сопоставьте каждый параметр модели со значением результата диагностики записи."));
        for (const QVariant& path : paths)
            if (path.toString().trimmed().isEmpty())
                return failure(QStringLiteral("Источник параметра не может быть пустым."));
    }
    // Enabling checks the script even if it is unchanged, and an empty name fails in
    // acceptableScript. When disabling, only a newly named script is checked, so a point whose
    // script file has since disappeared can still be switched off.
    if (enabled || (!script.isEmpty() && script != oldScript)) {
        const QString scriptsFolder = project->getScriptsPath();
        if (!acceptableScript(script, scriptsFolder))
            return failure(QStringLiteral(
                "Выберите диагностический JS-скрипт расчёта параметров WAV из папки scripts."));
        if (enabled) {
            // Read under the same cap: a file that grew after the size check is refused.
            const CappedFile::Content content =
                CappedFile::read(QDir(scriptsFolder).filePath(script), scriptSizeLimit);
            // Gets the same text as acceptableScript's refusal, since it is the same size rule,
            // noticed while reading.
            if (content.status == CappedFile::Status::TooLarge)
                return failure(QStringLiteral(
                    "Выберите диагностический JS-скрипт расчёта параметров WAV из папки scripts."));
            if (content.status != CappedFile::Status::Ok)
                return failure(QStringLiteral("Не удалось прочитать скрипт точки."));
            const QString text = QString::fromUtf8(content.bytes);
            // An empty text means the script is accepted; anything else goes to the user as it is.
            const QString error = cls::recordScriptError(text, true);
            if (!error.isEmpty())
                return failure(error);
            // A source the script does not publish fails every record of the
            // point in the diagnostics, which then stores none of its results.
            QStringList results;
            // The sources are compared only if the script's results could be determined. Otherwise
            // the comparison is skipped and the paths are accepted. If the script publishes rms
            // and peak, a path outside those two is refused with both named in the message.
            if (cls::builderScriptResults(text, results)) {
                const QStringList unknown = cls::unknownResultPaths(paths, results);
                if (!unknown.isEmpty())
                    return failure(unknownSourcesText(script, unknown, results));
            }
        }
    }

    base.insert(QStringLiteral("classifier_enabled"), enabled);
    // When the classifier is being disabled, the paths are stored as given: their number and
    // content are checked only for enabling.
    base.insert(QStringLiteral("classifier_result_paths"), QJsonArray::fromVariantList(paths));
    base.insert(QStringLiteral("classifier_script"), script);
    const QString before = owner->customOptionsString;
    if (!cls::setClassifierSettingsSource(project, targetNode, base))
        return failure(storeFailedText);
    // An empty script leaves the point's current script in place, although classifier_script is
    // stored empty.
    if (!script.isEmpty())
        point->scriptName = script;
    if (!saveProject()) {
        owner->customOptionsString = before;
        point->scriptName = oldScript;
        return failure(m_errorMessage);
    }
    // Sent only after the save succeeded, so listeners are not told of values that are then rolled
    // back.
    emit projectChanged();
    return {{QStringLiteral("success"), true}};
}

// Returns as soon as the work is queued: success here means started, and the outcome arrives with
// classifierBuildFinished. The model is calculated on the task thread pool, while reading and
// storing settings stay in this object's thread.
QVariantMap ProjectSession::startClassifierModelBuild(QObject* targetNode)
{
    kvrd::data::project* project = m_project.get();
    main_model_item* point = cls::classifierPoint(project, targetNode);
    if (!point || projectInteractionLocked() || classifierTestRunning() || classifierBuildWatcher)
        return failure(buildBusyText);

    // The settings text serves twice: as the input of the calculation and, afterwards, as the
    // proof that the settings are still the ones the model was made from.
    const QString expected = cls::classifierSettingsSource(project, point);
    const QString projectFolder = QFileInfo(m_filePath).absolutePath();
    auto* watcher = new QFutureWatcher<QVariantMap>(this);
    // The watcher and the flag are set before the signal, so a slot that reacts to it already sees
    // a running build and a second start is refused.
    classifierBuildWatcher = watcher;
    m_classifier.buildRunning = true;
    emit classifierBuildRunningChanged();

    // A build must not outlive the project it reads for, so replacing the project cancels it.
    connect(this, &ProjectSession::projectAboutToChange, watcher, &QFutureWatcherBase::cancel);
    connect(watcher, &QFutureWatcherBase::progressValueChanged, this,
            &ProjectSession::classifierBuildProgress);
    // The point may be deleted while the build runs. The QPointer then yields null instead of a
    // dangling address.
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, guarded = QPointer<QObject>(point), expected] {
                QVariantMap reply;
                // The worker adds no result once cancelled, and result() may be called only when
                // one exists, so both conditions are tested. A cancel that arrives after the
                // result was added still discards the model.
                if (watcher->isCanceled() || watcher->future().resultCount() == 0)
                    reply = {{QStringLiteral("success"), false},
                             {QStringLiteral("cancelled"), true},
                             {QStringLiteral("error"), QStringLiteral("Создание модели отменено.")}};
                else
                    reply = saveBuiltClassifierModel(guarded.data(), expected, watcher->result());
                // Cleared only after the model is stored, so no other build starts in between, and
                // before classifierBuildFinished, so a slot of that signal can start the next one.
                // The watcher is emitting right now and therefore goes through deleteLater.
                classifierBuildWatcher = nullptr;
                watcher->deleteLater();
                m_classifier.buildRunning = false;
                emit classifierBuildRunningChanged();
                emit classifierBuildFinished(reply);
            });

    m_tasks->trackFuture(QStringLiteral("Создание модели классификатора"), watcher);
    // The future is set after the connections are made, so that no progress or finish signal is
    // missed. The worker captures copies of two strings and no project object, which keeps the
    // project out of the other thread.
    watcher->setFuture(
        QtConcurrent::run(m_tasks->threadPool(), [expected, projectFolder](QPromise<QVariantMap>& promise) {
            promise.setProgressRange(0, 100);
            QVariantMap reply;
            try {
                // Without the catch the run would end with no result, and the finished handler
                // would report an error such as a failed allocation as a cancelled build.
                reply = cls::calculateClassifierModel(expected, projectFolder, promise);
            } catch (const std::exception& error) {
                reply = failure(QString::fromLocal8Bit(error.what()));
            }
            if (!promise.isCanceled())
                promise.addResult(reply);
        }));
    return {{QStringLiteral("success"), true}};
}

// The blocking counterpart of startClassifierModelBuild: it calculates in the calling thread and
// returns the final reply. It creates no watcher and emits no build signals, so
// cancelClassifierModelBuild does not reach it.
QVariantMap ProjectSession::buildClassifierModel(QObject* targetNode)
{
    kvrd::data::project* project = m_project.get();
    main_model_item* point = cls::classifierPoint(project, targetNode);
    if (!point || classifierBuildWatcher || classifierBuildRunning())
        return failure(QStringLiteral("Выберите точку и дождитесь завершения создания модели."));
    const QString expected = cls::classifierSettingsSource(project, point);
    // Only meets the signature of calculateClassifierModel; nobody watches its progress or cancels
    // it.
    QPromise<QVariantMap> promise;
    QVariantMap reply;
    try {
        reply = cls::calculateClassifierModel(expected, QFileInfo(m_filePath).absolutePath(), promise);
    } catch (const std::exception& error) {
        reply = failure(QString::fromLocal8Bit(error.what()));
    }
    return saveBuiltClassifierModel(point, expected, reply);
}

// Both build methods end here. A reply without success passes through unchanged, so their callers
// see the error of the calculation itself.
QVariantMap ProjectSession::saveBuiltClassifierModel(QObject* point, const QString& expectedSettings,
                                                     const QVariantMap& reply)
{
    if (reply.value(QStringLiteral("success")) != QVariant(true))
        return reply;
    kvrd::data::project* project = m_project.get();
    main_model_item* owner = cls::classifierOwner(project, point);
    // Compares the whole settings text with the one the build started from. If a weight was
    // changed and saved meanwhile, the texts differ and the model is dropped instead of being
    // attached to settings it does not match.
    if (!owner || !cls::classifierPoint(project, point) ||
        cls::classifierSettingsSource(project, point) != expectedSettings)
        return failure(QStringLiteral("Настройки изменились. Создайте модель заново."));

    // The source is the expected one: its kept parse serves.
    QJsonObject settings;
    cls::classifierSettingsObject(project, point, settings);
    // Adds the model and removes the old test result, but leaves classifier_enabled alone. After
    // invalidateModel it is false, so the new model is applied only once saveClassifierApplication
    // enables it.
    settings.insert(QStringLiteral("classifier_model"),
                    QJsonObject::fromVariantMap(reply.value(QStringLiteral("model")).toMap()));
    settings.remove(QStringLiteral("classifier_test_result"));
    const QString before = owner->customOptionsString;
    if (!cls::setClassifierSettingsSource(project, point, settings))
        return failure(QStringLiteral("Не удалось сохранить модель точки."));
    if (!saveProject()) {
        // Puts back the text without the new model, so the point again holds what it had before
        // the build.
        owner->customOptionsString = before;
        return failure(m_errorMessage);
    }
    emit projectChanged();
    return reply;
}

// The one text for both refusals below, so the interface can show the same reason before the user
// tries.
QString ProjectSession::classifierMonitoringUnavailableReason() const
{
    return QStringLiteral("Автоматический мониторинг CSV временно отключён. Настройки и архив сохранены.");
}

QVariantMap ProjectSession::saveClassifierMonitoring(QObject* targetNode, const QVariantMap& settings)
{
    Q_UNUSED(targetNode)
    Q_UNUSED(settings)
    return failure(classifierMonitoringUnavailableReason());
}

QVariantMap ProjectSession::runClassifierMonitoring(QObject* targetNode)
{
    Q_UNUSED(targetNode)
    return failure(classifierMonitoringUnavailableReason());
}

// The slot of classifierMonitorTimer; a timeout has no effect.
void ProjectSession::pollClassifierMonitoring() {}

// Creates the timer on first use, stopped, with a period of 3 seconds. The session is its parent
// and deletes it.
QTimer* ProjectSession::classifierMonitorTimer()
{
    if (!m_classifierMonitorTimer) {
        m_classifierMonitorTimer = new QTimer(this);
        m_classifierMonitorTimer->setInterval(3000);
        connect(m_classifierMonitorTimer, &QTimer::timeout, this, &ProjectSession::pollClassifierMonitoring);
    }
    return m_classifierMonitorTimer;
}

// Only requests the stop; the finished handler of startClassifierModelBuild then clears the state
// and sends the cancelled reply. Without a running build nothing happens.
void ProjectSession::cancelClassifierModelBuild()
{
    if (classifierBuildWatcher)
        classifierBuildWatcher->cancel();
}

void ProjectSession::stopClassifierMonitoring()
{
    // Goes through the accessor, so the timer is created if it does not exist yet; stopping an
    // idle timer is harmless. The signal is sent even when monitoring was already off.
    classifierMonitorTimer()->stop();
    m_classifier.monitoring = false;
    m_classifier.monitorStatus = QStringLiteral("Мониторинг приостановлен.");
    emit classifierMonitorChanged();
}

// Sets the job state directly without starting any work: classifierBuildWatcher stays as it is.
// Each signal is sent only when its values really change.
void ProjectSession::setTestClassifierJobs(bool buildRunning, const QString& testRequestId,
                                           bool testBackground)
{
    if (buildRunning != m_classifier.buildRunning) {
        m_classifier.buildRunning = buildRunning;
        emit classifierBuildRunningChanged();
    }
    // Both test fields are assigned before the one signal, so a slot never sees a new id with the
    // old background flag.
    if (testRequestId != m_classifier.testRequestId || testBackground != m_classifier.testBackground) {
        m_classifier.testRequestId = testRequestId;
        m_classifier.testBackground = testBackground;
        emit classifierTestRunningChanged();
    }
}

// --- end classifier settings and monitoring ---
