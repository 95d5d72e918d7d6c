/*
 * Attaches a classification to a record's diagnostic result, describes plots for record and CSV
 * test results, and inspects script texts. appendResult checks the options and the record context,
 * runs the JavaScript algorithm and stores its answer under one member of the result; appendPlots
 * later reads that member, so it has to be called afterwards. The script functions only search the
 * text and never run it. resultPlots draws nothing itself: it names the result fields that hold
 * each line's values.
 */
#include "vovezero/classifier/record_classification.h"

#include "vovezero/classifier/algorithm.h"
#include "vovezero/classifier/point_options.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

namespace vovezero::classifier {

namespace {

const QLatin1String memberKey("__classifier");
const QLatin1String sourceKey("calculation_source");
const QLatin1String sharedCsv("shared-csv");

// The message goes both to the caller and into the result, where it replaces an earlier
// classification. Returning false lets each check end with a single statement.
bool fail(QJsonObject& result, QString& error, const QString& message)
{
    error = message;
    result.insert(memberKey, QJsonObject{{"success", false}, {"error", message}});
    return false;
}

// Strict on purpose of type: a stored 1 or "true" does not count as true.
bool isTrue(const QJsonValue& value)
{
    return value.isBool() && value.toBool();
}

// The checks of a non-empty record context; empty when the record may be
// classified by this point's model.
QString contextError(const QJsonObject& options, const QJsonObject& context)
{
    // The script is compared only if the options name one. A configured script then also refuses a
    // context that carries no script, since that reads as an empty text.
    const QJsonValue script = options.value(QLatin1String("classifier_script"));
    if (script.isString() && !script.toString().isEmpty() &&
        script.toString() != context.value(QLatin1String("script")).toString())
        return QStringLiteral("Для модели настроен другой диагностический скрипт. Выберите его или обновите "
                              "сопоставление параметров точки.");
    // UUIDs are compared in parsed form, so braces and letter case do not matter. The record UUID
    // only has to be valid, as there is nothing in the options to compare it with.
    const QUuid point = QUuid::fromString(context.value(QLatin1String("pointUUID")).toString());
    const QUuid record = QUuid::fromString(context.value(QLatin1String("recordUUID")).toString());
    const QUuid configured =
        QUuid::fromString(options.value(QLatin1String("classifier_point_uuid")).toString());
    if (point.isNull() || record.isNull() || configured != point)
        return QStringLiteral("Запись не принадлежит настроенной точке классификатора.");
    return {};
}

void copyContext(QJsonObject& classification, const char* key, const QJsonValue& value)
{
    // Inserting an undefined value into a QJsonObject removes the key, so without this test a
    // missing context field would delete what the algorithm had set under that name.
    if (!value.isUndefined())
        classification.insert(QLatin1String(key), value);
}

QJsonObject plot(const QString& title, const QString& xAxis, const QString& yAxis, const QString& seriesName,
                 const QJsonValue& first, const QJsonValue& second)
{
    // The two values take positions 0 and 1 on the x axis, which is what the axis titles of the
    // callers explain.
    const QJsonObject series{{"name", seriesName}, {"data", QJsonArray{first, second}}};
    return QJsonObject{
        {"title", title}, {"xAxisTitle", xAxis}, {"yAxisTitle", yAxis}, {"series", QJsonArray{series}}};
}

// The field is the name under which the values are found in the result. Limit lines pass an empty
// field and get a "constant" instead.
QVariantMap series(const QString& name, const QString& field, const char* color, bool visible = true)
{
    return QVariantMap{
        {"name", name}, {"result_field", field}, {"color", QString::fromLatin1(color)}, {"visible", visible}};
}

// The index counts from 0, unlike the number shown in the plot titles, which starts at 1.
QVariantMap parameterSeries(const QString& name, const QString& field, const char* color, int index)
{
    QVariantMap s = series(name, field, color);
    s.insert(QStringLiteral("parameter_index"), index);
    return s;
}

QVariantMap windowSeries(const QString& name, const QString& field, const char* color, int index)
{
    // Window values are not one per CSV row, so the series names its own field for the x
    // positions.
    QVariantMap s = parameterSeries(name, field, color, index);
    s.insert(QStringLiteral("x_field"), QStringLiteral("correlations.window_rows"));
    return s;
}

QVariantMap testPlot(const QString& name, const QString& yAxis, const QVariantList& seriesList)
{
    return QVariantMap{{"name", name},
                       {"title", name},
                       {"xAxisTitle", QStringLiteral("Строка CSV")},
                       {"yAxisTitle", yAxis},
                       {"series", seriesList}};
}

// A limit as the user typed it: a number, or a text with "." or "," as the
// decimal separator; invalid when neither.
bool limitNumber(const QVariant& limit, double& value)
{
    bool ok = false;
    // "2,5" and " 2.5 " both give 2.5. On failure value is overwritten with 0, so callers must
    // look at the returned flag.
    value = limit.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok;
}

} // namespace

bool appendResult(const QJsonObject& options, QJsonObject& result, QString& error, const QJsonObject& context)
{
    // Comes before the enabled check: a result already marked as a CSV calculation is refused even
    // if the classifier is off.
    if (result.value(memberKey).toObject().value(sourceKey).toString() == sharedCsv)
        return fail(
            result, error,
            QStringLiteral("Расчёт CSV нельзя сохранить как классификацию WAV-записи. Назначьте точке "
                           "скрипт расчёта параметров сигнала."));
    // A configuration error is likewise reported for a disabled classifier.
    const auto configurationError = options.constFind(QLatin1String("classifier_configuration_error"));
    if (configurationError != options.constEnd())
        return fail(result, error, configurationError->toVariant().toString());
    // True here means that there was nothing to do. The result is left as it came, without a new
    // classification.
    if (!isTrue(options.value(QLatin1String("classifier_enabled"))))
        return true;
    // An empty context skips the ownership checks, and the context fields are then missing from
    // the stored classification.
    if (!context.isEmpty()) {
        const QString refusal = contextError(options, context);
        if (!refusal.isEmpty())
            return fail(result, error, refusal);
    }

    // The engine lives for this call only, so script state does not carry over from one record to
    // the next.
    QJSEngine engine;
    const QJSValue module = loadAlgorithm(engine);
    if (module.isError())
        return fail(result, error, module.toString());
    const QJSValue classify = module.property(QStringLiteral("classifyDiagnostic"));
    const QJSValue answer = classify.call({engine.toScriptValue(options), engine.toScriptValue(result)});
    if (answer.isError())
        return fail(result, error, answer.toString());
    // A script array also counts as an object, so it has to be excluded separately.
    if (!answer.isObject() || answer.isArray())
        return fail(result, error, QStringLiteral("Классификатор не вернул результат."));

    QJsonObject classification = answer.toVariant().toJsonObject();
    // Set after the conversion, so it overrides a source given by the script. The first check of
    // this function and appendPlots both decide by this mark.
    classification.insert(sourceKey, QStringLiteral("record-diagnostic"));
    classification.insert(QLatin1String("configuration_hash"), configurationFingerprint(options));
    copyContext(classification, "point_uuid", context.value(QLatin1String("pointUUID")));
    copyContext(classification, "record_uuid", context.value(QLatin1String("recordUUID")));
    copyContext(classification, "script", context.value(QLatin1String("script")));
    copyContext(
        classification, "record_file",
        context.value(QLatin1String("recordOptions")).toObject().value(QLatin1String("recordFileName")));
    // Stored only when complete. A true return says that the algorithm answered; whether the
    // classification succeeded is told by its own success member, which appendPlots tests.
    result.insert(memberKey, classification);
    return true;
}

void appendPlots(const QJsonObject& result, QJsonObject& state)
{
    const QJsonObject classification = result.value(memberKey).toObject();
    if (!isTrue(classification.value(QLatin1String("success"))) ||
        classification.value(sourceKey) == sharedCsv)
        return;
    // Existing plots are kept and new ones go behind them, so a second call with the same result
    // adds the same plots again.
    QJsonArray plots = state.value(QLatin1String("plots")).toArray();
    // A class limit of 1.5 and a distance of 0.8 give the data [1.5, 0.8].
    plots.append(plot(QStringLiteral("Классификатор: расстояние и граница класса"),
                      QStringLiteral("0 – граница класса, 1 – измерение"),
                      QStringLiteral("Нормированное расстояние"), QStringLiteral("Расстояние"),
                      classification.value(QLatin1String("class_limit")),
                      classification.value(QLatin1String("distance"))));
    for (const QJsonValue& entry : classification.value(QLatin1String("parameters")).toArray()) {
        const QJsonObject parameter = entry.toObject();
        const QString name = parameter.value(QLatin1String("name")).toString();
        plots.append(plot(QStringLiteral("Классификатор: %1").arg(name),
                          QStringLiteral("0 – ближайший эталон, 1 – измерение"), name, name,
                          parameter.value(QLatin1String("reference")),
                          parameter.value(QLatin1String("value"))));
    }
    // toArray returned a copy, so the extended list must be written back.
    state.insert(QLatin1String("plots"), plots);
}

QString recordScriptError(const QString& script, bool enabled)
{
    const QString message =
        QStringLiteral("Этот скрипт классифицирует CSV, а не WAV-запись. Используйте проверку CSV во вкладке "
                       "«Тестирование», а точке назначьте скрипт расчёта параметров сигнала.");
    // All three names must occur before the script is refused, and this test applies even with the
    // classifier disabled. An empty return means no objection.
    if (script.contains(QLatin1String("x_learn_arr")) &&
        script.contains(QLatin1String("x_test_deviation_arr")) &&
        script.contains(QLatin1String("calcDeviations")))
        return message;
    if (!enabled)
        return {};
    // Spaces around the dots and before the bracket are allowed, so "kvr . io.from_csv (" matches
    // too. The search covers the plain text, comments and strings included.
    static const QRegularExpression csvReader(QStringLiteral("kvr\\s*\\.\\s*io\\s*\\.\\s*from_csv\\s*\\("));
    if (csvReader.match(script).hasMatch() || script.contains(QLatin1String("name_file_testData")) ||
        script.contains(sharedCsv))
        return message;
    return {};
}

bool builderScriptResults(const QString& script, QStringList& names)
{
    // Cleared first and again on each later failure, so a false return always leaves the list
    // empty.
    names.clear();
    const QLatin1String variable("diagnosticResults");
    static const QRegularExpression opening(QStringLiteral(
        "let diagnosticResults = \\{\\s*\"(?:[^\"\\\\\\n]|\\\\.)*\"\\s*:\\s*currentPointName\\(\\)\\s*\\};"));
    static const QRegularExpression entry(
        QStringLiteral("diagnosticResults\\[(\"(?:[^\"\\\\\\n]|\\\\.)*\")\\] = \\{"));
    // Two counts of 1 together mean that the only mention of kvr.results is the final assignment.
    // The key in the opening statement is not collected as a result name.
    if (!script.contains(QLatin1String("/* KVRD_BUILDER_MODEL")) ||
        script.count(QLatin1String("kvr.results")) != 1 ||
        script.count(QLatin1String("kvr.results = diagnosticResults;")) != 1 || script.count(opening) != 1)
        return false;
    // Every other mention of the variable must be one of its entries.
    qsizetype entries = 0;
    for (auto it = entry.globalMatch(script); it.hasNext(); ++entries) {
        // The captured text still has its quotes and escapes. Wrapped in brackets it becomes a
        // JSON array with one string, which the parser decodes, so "a\"b" yields the name a"b.
        const QJsonDocument decoded = QJsonDocument::fromJson((u'[' + it.next().captured(1) + u']').toUtf8());
        if (!decoded.isArray() || !decoded.array().at(0).isString()) {
            names.clear();
            return false;
        }
        const QString name = decoded.array().at(0).toString();
        // A name assigned twice is listed once, yet both entries are counted, because the
        // comparison below is about mentions in the text.
        if (!names.contains(name))
            names.append(name);
    }
    // The 2 stands for the opening declaration and the final assignment. Two entries therefore
    // require exactly 4 mentions; a fifth, such as the variable passed to a function, makes the
    // script unrecognized.
    if (script.count(variable) != entries + 2) {
        names.clear();
        return false;
    }
    return true;
}

QStringList unknownResultPaths(const QVariantList& paths, const QStringList& names)
{
    QStringList unknown;
    for (const QVariant& value : paths) {
        const QString path = value.toString();
        QString key = path;
        // A leading slash marks a JSON Pointer, of which only the first segment is a result name:
        // "/A~1B/x" gives the key "A/B". Any other text is taken whole as the name.
        if (path.startsWith(u'/')) {
            key = path.mid(1).section(u'/', 0, 0);
            // "~1" must be replaced before "~0". The segment "~01" means "~1"; in the other order
            // it would first become "~1" and then "/".
            key.replace(QLatin1String("~1"), QLatin1String("/"))
                .replace(QLatin1String("~0"), QLatin1String("~"));
        }
        // The path is reported as the caller wrote it, not as the decoded key, and repeated paths
        // appear once.
        if (!names.contains(key) && !unknown.contains(path))
            unknown.append(path);
    }
    return unknown;
}

// The order is the distance plot, then the plots of each parameter, then the window counter. Three
// parameters give 1 + 3 * 2 = 7 plots without windows, and 1 + 3 * 3 + 1 = 11 with windows and the
// general threshold.
QVariantList resultPlots(const QVariantMap& result)
{
    // A result without this flag is treated as using the general threshold. When it is off, the
    // limit and signal lines stay in the plot but are marked invisible.
    const bool useGeneral = result.value(QStringLiteral("use_general_threshold"), true).toBool();
    const QVariantMap correlations = result.value(QStringLiteral("correlations")).toMap();
    const bool windows = !correlations.value(QStringLiteral("window_rows")).toList().isEmpty();

    QVariantMap limitLine = series(QStringLiteral("Граница класса"), QString(), "#d32f2f", useGeneral);
    if (result.contains(QStringLiteral("class_limit")))
        limitLine.insert(QStringLiteral("constant"), result.value(QStringLiteral("class_limit")));
    QVariantList plots{testPlot(
        QStringLiteral("Классификация по расстоянию"), QStringLiteral("Расстояние"),
        {series(QStringLiteral("Расстояние до центра модели"), QStringLiteral("distances"), "#5e35b1"),
         limitLine,
         series(QStringLiteral("Общий сигнал отклонения"), QStringLiteral("general_signals"), "#ef6c00",
                useGeneral)})};

    const QVariantList parameters = result.value(QStringLiteral("parameters")).toList();
    for (int i = 0; i < parameters.size(); ++i) {
        const QVariantMap parameter = parameters.at(i).toMap();
        const QString name = parameter.value(QStringLiteral("parameterName")).toString();
        const QString title = QStringLiteral("[%1] %2").arg(i + 1).arg(name);
        plots.append(testPlot(title, name,
                              {parameterSeries(QStringLiteral("Измерение: %1").arg(name),
                                               QStringLiteral("parameter_values"), "#5e35b1", i),
                               parameterSeries(QStringLiteral("Ближайший эталон: %1").arg(name),
                                               QStringLiteral("parameter_references"), "#00897b", i)}));

        QVariantMap allowed = series(QStringLiteral("Допустимое отклонение"), QString(), "#d32f2f");
        double limit = 0;
        // A limit that is not a number leaves the line without a constant; the series itself
        // remains in the plot.
        if (limitNumber(parameter.value(QStringLiteral("limitText")), limit))
            allowed.insert(QStringLiteral("constant"), limit);
        // A percent limit sets the axis title to "%"; with any other type the deviation axis
        // carries the parameter's name.
        const bool percent =
            parameter.value(QStringLiteral("limitType")).toString() == QLatin1String("percent");
        plots.append(testPlot(QStringLiteral("%1 – отклонение").arg(title),
                              percent ? QStringLiteral("%") : name,
                              {parameterSeries(QStringLiteral("Отклонение"),
                                               QStringLiteral("parameter_deviations"), "#5e35b1", i),
                               allowed,
                               parameterSeries(QStringLiteral("Сигнал превышения (0/1)"),
                                               QStringLiteral("parameter_signals"), "#ef6c00", i)}));

        if (windows)
            plots.append(testPlot(
                QStringLiteral("%1 – корреляции").arg(title), QStringLiteral("PCC"),
                {windowSeries(QStringLiteral("С общей классификацией"),
                              QStringLiteral("correlations.window_parameter_distance"), "#5e35b1", i),
                 windowSeries(QStringLiteral("С выбранным параметром"),
                              QStringLiteral("correlations.window_selected_parameter"), "#00897b", i),
                 windowSeries(QStringLiteral("Отклонение и общая классификация"),
                              QStringLiteral("correlations.window_deviation_distance"), "#ef6c00", i)}));
    }

    if (useGeneral && windows) {
        QVariantMap counter = series(QStringLiteral("Счётчик отклонений"),
                                     QStringLiteral("correlations.window_general_signals"), "#ef6c00");
        // Set by hand, since windowSeries would also add a parameter index and this counter
        // belongs to no single parameter.
        counter.insert(QStringLiteral("x_field"), QStringLiteral("correlations.window_rows"));
        plots.append(testPlot(QStringLiteral("Счётчик общей сигнализации по окнам"),
                              QStringLiteral("Счётчик"), {counter}));
    }
    return plots;
}

} // namespace vovezero::classifier
