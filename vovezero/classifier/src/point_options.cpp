/*
 * Picks the classifier settings of one point out of an object's options and puts them into the
 * form that calculations use. pointOptions selects and filters the settings, while the other
 * functions resolve file paths, apply defaults and switches, or reduce the options to a hash. They
 * keep no state and work on copies, so the caller's options stay unchanged.
 */
#include "vovezero/classifier/point_options.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QUrl>
#include <QUuid>

#include <array>
#include <cmath>

namespace vovezero::classifier {

namespace {

constexpr int maxParameters = 128;

const QLatin1String classifierPrefix("classifier_");
const QLatin1String pointsKey("classifier_points");
const QLatin1String pointUuidKey("classifier_point_uuid");

// The declared size must match the number of entries: a larger one would leave null pointers at
// the end, which the loops over the array would then use as keys.
constexpr std::array<const char*, 12> algorithmAndFileKeys = {
    "quantity_params",     "name_params_arr",       "weights",
    "deviation_limits",    "deviation_limit_types", "class_limit_coef",
    "name_file_learnData", "name_file_testData",    "param1_forPCC",
    "most_corr",           "window_size",           "step"};

// Only these keys affect the fingerprint. Changing the list changes the hash of options that
// contain the key concerned, so it no longer equals hashes stored before.
constexpr std::array<const char*, 12> fingerprintKeys = {
    "classifier_model",  "classifier_point_uuid",  "classifier_result_paths",
    "classifier_script", "quantity_params",        "name_params_arr",
    "weights",           "deviation_limits",       "deviation_limit_types",
    "class_limit_coef",  "classifier_use_weights", "classifier_use_general_threshold"};

// An empty object means failure even when the caller passes no error pointer, because a successful
// result of pointOptions always holds at least the point UUID.
QJsonObject failed(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return {};
}

} // namespace

bool isPointSelectedKey(const QString& key)
{
    // The map of all points shares the prefix but is left out, otherwise each point's options
    // would carry the settings of every other point.
    if (key.startsWith(classifierPrefix))
        return key != pointsKey;
    for (const char* k : algorithmAndFileKeys) {
        if (key == QLatin1String(k))
            return true;
    }
    return false;
}

QJsonObject pointOptions(const QJsonObject& options, const QString& pointUuid, QString* error)
{
    const QUuid uuid = QUuid::fromString(pointUuid);
    if (uuid.isNull())
        return failed(error, QStringLiteral("Не определена точка классификатора."));
    // Brings the UUID to lower case without braces, the form in which the points map is searched.
    const QString key = uuid.toString(QUuid::WithoutBraces);

    const QJsonValue points = options.value(pointsKey);
    if (!points.isUndefined() && !points.isObject())
        return failed(error, QStringLiteral("Настройки классификаторов точек повреждены."));

    QJsonObject source = options;
    // An entry that exists but is not an object is an error. It does not fall back to the settings
    // held directly by the object.
    const bool ownSettings = points.toObject().contains(key);
    if (ownSettings) {
        const QJsonValue member = points.toObject().value(key);
        if (!member.isObject())
            return failed(error, QStringLiteral("Настройки классификатора точки повреждены."));
        source = member.toObject();
    }

    QJsonObject result;
    for (auto it = source.constBegin(); it != source.constEnd(); ++it) {
        if (isPointSelectedKey(it.key()))
            result.insert(it.key(), it.value());
    }
    // Settings held directly by the object belong to one point only.
    if (!ownSettings && QUuid::fromString(result.value(pointUuidKey).toString()) != uuid)
        result.insert(QStringLiteral("classifier_enabled"), false);
    // Has to follow the comparison above. Written earlier, it would make any settings look as if
    // they belonged to the requested point.
    result.insert(pointUuidKey, key);
    return result;
}

QString resolvePath(const QString& base, const QString& text)
{
    // Stays empty instead of becoming the base folder, so callers can tell that no file is set.
    if (text.isEmpty())
        return {};
    QString path = text;
    if (text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(text);
        if (url.isLocalFile())
            path = url.toLocalFile();
    }
    // With base "/data/p", the text "in/../a.csv" becomes "/data/p/a.csv". An absolute path
    // ignores the base, so resolving a result again does not change it.
    if (QDir::isRelativePath(path))
        path = QDir(base).absoluteFilePath(path);
    return QDir::cleanPath(path);
}

QJsonObject resolvedOptions(QJsonObject options, const QString& base)
{
    for (const QLatin1String key :
         {QLatin1String("name_file_learnData"), QLatin1String("name_file_testData")}) {
        const QJsonValue value = options.value(key);
        if (value.isString() && !value.toString().isEmpty())
            options.insert(key, resolvePath(base, value.toString()));
    }
    return options;
}

QJsonArray effectiveWeights(const QJsonObject& options)
{
    QJsonArray weights = options.value(QLatin1String("weights")).toArray();
    const QJsonValue useWeights = options.value(QLatin1String("classifier_use_weights"));
    // Only an explicit false replaces the weights: [0.2, 0.7] becomes [1, 1]. A missing switch, or
    // one that is not a bool, leaves them as stored.
    if (useWeights.isBool() && !useWeights.toBool()) {
        for (qsizetype i = 0; i < weights.size(); ++i)
            weights[i] = 1;
    }
    return weights;
}

QJsonArray effectiveThresholdTypes(const QJsonObject& options)
{
    QJsonArray types;
    // A stored key wins even if its list is empty; " Percent " becomes "percent" and entries that
    // are not strings pass unchanged. Without the key, a quantity of 3 gives three "percent"
    // entries, while 0, 2.5 and 129 give an empty list.
    if (options.contains(QLatin1String("deviation_limit_types"))) {
        for (const QJsonValue& type : options.value(QLatin1String("deviation_limit_types")).toArray())
            types.append(type.isString() ? QJsonValue(type.toString().trimmed().toLower()) : type);
        return types;
    }
    const double quantity = options.value(QLatin1String("quantity_params")).toDouble(0);
    if (std::floor(quantity) == quantity && quantity >= 1 && quantity <= maxParameters) {
        for (int i = 0; i < int(quantity); ++i)
            types.append(QStringLiteral("percent"));
    }
    return types;
}

QString configurationFingerprint(const QJsonObject& options)
{
    QJsonObject selected;
    for (const char* key : fingerprintKeys) {
        const auto it = options.constFind(QLatin1String(key));
        // Absent keys are skipped, so a missing setting and one stored as null give different
        // hashes.
        if (it != options.constEnd())
            selected.insert(it.key(), it.value());
    }
    // QJsonObject keeps its keys sorted at every level, so the compact text
    // is independent of the order in which the options were written.
    const QByteArray text = QJsonDocument(selected).toJson(QJsonDocument::Compact);
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

} // namespace vovezero::classifier
