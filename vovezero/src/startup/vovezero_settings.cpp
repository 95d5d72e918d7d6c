/*
 * Keeps the analyser settings as a JSON map and edits the rules and thresholds in it. load() fills
 * m_document and caches the rules and fallback flag; write() replaces the file and then
 * m_document. Functions such as withRuleSaved() change just the map handed in and return an error
 * text, empty on success, so a caller can edit a copy and store it with writeRules() or write().
 * After a failed load() writing is blocked until a good load() or a reset(), which keeps an
 * unreadable file from being overwritten.
 */
#include "vovezero/startup/vovezero_settings.h"

#include <QColor>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>

#include <cmath>

namespace vovezero {

namespace {

const QString rulesKey = QStringLiteral("trafficLightRules");
const QString fallbackKey = QStringLiteral("trafficLightKvrdFallbackEnabled");
const QString thresholdsKey = QStringLiteral("pointThresholds");
const QString visibleKey = QStringLiteral("visibleMnemonicMetrics");
const QString hiddenKey = QStringLiteral("hiddenMnemonicMetrics");
const QString metricsKey = QStringLiteral("metrics");
const QString metricKeyKey = QStringLiteral("metricKey");
const QString addressKey = QStringLiteral("address");
const QString disabledKey = QStringLiteral("disabled");
const QString colorsKey = QStringLiteral("colors");

const QString noTagText = QStringLiteral("Выберите тег диагностики.");

// The three boundaries as finite numbers; false when one is missing or not a number.
bool readBoundaries(const QVariantMap& map, double out[3])
{
    const QString keys[3] = {QStringLiteral("ab"), QStringLiteral("bc"), QStringLiteral("cd")};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        out[i] = map.value(keys[i]).toDouble(&ok);
        if (!ok || !std::isfinite(out[i]))
            return false;
    }
    return true;
}

QVariantMap boundaryMap(const double b[3])
{
    return {{QStringLiteral("ab"), b[0]}, {QStringLiteral("bc"), b[1]}, {QStringLiteral("cd"), b[2]}};
}

// The metric rules of a tag rule; the older single-rule form counts as one.
QVariantList metricRules(const QVariantMap& tagRule, bool olderFormUnlessDisabled)
{
    // A tag rule with a metricKey but no metrics list gives a list of one, holding the whole map.
    // With olderFormUnlessDisabled set, such a rule is left out if marked disabled, so that saving
    // another metric does not revive it.
    QVariantList metrics = tagRule.value(metricsKey).toList();
    if (metrics.isEmpty() && !tagRule.value(metricKeyKey).toString().isEmpty() &&
        !(olderFormUnlessDisabled && tagRule.value(disabledKey).toBool()))
        metrics.append(tagRule);
    return metrics;
}

bool sameMetric(const QVariantMap& rule, const QString& metricKey, const QVariantList& address)
{
    // The same metric at another address is a separate rule. Both lists must have equal elements
    // in the same order.
    return rule.value(metricKeyKey).toString() == metricKey && rule.value(addressKey).toList() == address;
}

} // namespace

// The result says whether the rules or the fallback flag changed, not whether reading worked; that
// is in m_loadError. After a failure the document is empty, so the rules become empty and the
// fallback goes on.
bool VovezeroSettings::load(const QString& path)
{
    m_loadError.clear();
    m_document.clear();
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
        QJsonParseError parse;
        const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &parse);
        if (parse.error == QJsonParseError::NoError && json.isObject()) {
            m_document = json.object().toVariantMap();
        } else {
            m_loadError =
                QStringLiteral("Не удалось прочитать настройки анализатора. Исходный файл не изменён.");
            // An array at the top parses without an error, so errorString() would have nothing
            // useful to say.
            const QString reason = parse.error == QJsonParseError::NoError
                                       ? QStringLiteral("the document is not an object")
                                       : parse.errorString();
            qWarning().noquote() << "Unable to read vovezero settings:" << path << reason;
        }
    } else if (!path.isEmpty() && file.exists()) {
        // A file that does not exist leaves m_loadError empty, so write() is free to create it.
        m_loadError = QStringLiteral("Не удалось открыть настройки анализатора: %1").arg(file.errorString());
    }

    const QVariantMap rules = m_document.value(rulesKey).toMap();
    const bool fallback = m_document.value(fallbackKey, true).toBool();
    // Thresholds and visible metrics are not compared: when only they differ, the answer is false
    // although m_document is new.
    if (rules == m_rules && fallback == m_fallback)
        return false;
    m_rules = rules;
    m_fallback = fallback;
    return true;
}

// The document and the load error are dropped even when the answer is false, which means just that
// the rules were empty and the fallback on already.
bool VovezeroSettings::reset()
{
    m_document.clear();
    m_loadError.clear();
    if (m_rules.isEmpty() && m_fallback)
        return false;
    m_rules.clear();
    m_fallback = true;
    return true;
}

// The document given becomes the whole file, so a caller starts from the current one, as
// writeRules() does, or other keys are lost. The cached rules and flag are not touched here;
// writeRules() updates them.
bool VovezeroSettings::write(const QString& path, const QVariantMap& document, QString* error)
{
    QString reason;
    if (path.isEmpty()) {
        reason = QStringLiteral("Нет открытого проекта.");
    } else if (!m_loadError.isEmpty()) {
        reason = m_loadError;
    } else {
        QVariantMap copy = document;
        copy.insert(QStringLiteral("version"), 1);
        const QByteArray bytes =
            QJsonDocument(QJsonObject::fromVariantMap(copy)).toJson(QJsonDocument::Indented);
        // Unbuffered, so that a short write shows in the count: a buffered save file
        // commits whatever its last flush managed to write.
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(bytes) == bytes.size() &&
            file.commit()) {
            // Set only after commit(), so a failed write leaves memory in step with the old file.
            m_document = copy;
            return true;
        }
        reason = QStringLiteral("Не удалось сохранить настройки анализатора: %1").arg(file.errorString());
    }
    if (error)
        *error = reason;
    return false;
}

bool VovezeroSettings::writeRules(const QString& path, const QVariantMap& rules, bool fallbackEnabled,
                                  QString* error)
{
    // Starting from a copy keeps the thresholds and other keys in the file.
    QVariantMap copy = m_document;
    copy.insert(rulesKey, rules);
    copy.insert(fallbackKey, fallbackEnabled);
    if (!write(path, copy, error))
        return false;
    m_rules = rules;
    m_fallback = fallbackEnabled;
    return true;
}

QVariantMap VovezeroSettings::pointThresholds() const
{
    return m_document.value(thresholdsKey).toMap();
}

QVariantMap VovezeroSettings::visibleMnemonicMetrics() const
{
    // The visible key wins whenever it is present, even with an empty map. Otherwise the map is
    // worked out from the hidden one: a point that hides "rms" gets ["peak"]. Points without a
    // hidden entry get none here either.
    if (m_document.contains(visibleKey))
        return m_document.value(visibleKey).toMap();
    QVariantMap out;
    const QVariantMap hidden = m_document.value(hiddenKey).toMap();
    for (auto it = hidden.cbegin(); it != hidden.cend(); ++it) {
        const QStringList hiddenMetrics = it.value().toStringList();
        QVariantList shown;
        for (const QString& metric : {QStringLiteral("rms"), QStringLiteral("peak")}) {
            if (!hiddenMetrics.contains(metric))
                shown.append(metric);
        }
        out.insert(it.key(), shown);
    }
    return out;
}

// Colours are gathered in levels first, so a bad one leaves target unchanged. A level without a
// colour is skipped, and with no colours at all target gets no "colors" key.
QString VovezeroSettings::normalizeThresholdColors(const QVariantMap& colors, QVariantMap& target)
{
    QVariantMap levels;
    for (const QString& level :
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}) {
        if (!colors.contains(level))
            continue;
        const QColor color = QColor::fromString(colors.value(level).toString());
        // The stored #rrggbb form has no alpha, so "#80ff0000", with alpha 128, is refused instead
        // of turning opaque. A plain "red" is stored as "#ff0000".
        if (!color.isValid() || color.alpha() != 255)
            return QStringLiteral("Выберите непрозрачный цвет для уровня %1.").arg(level.toUpper());
        levels.insert(level, color.name(QColor::HexRgb));
    }
    if (!levels.isEmpty())
        target.insert(colorsKey, levels);
    return {};
}

// rules is changed only at the end, after the checks, so an error text means that it is as before.
QString VovezeroSettings::withRuleSaved(QVariantMap& rules, const QString& tagText, const QVariantMap& rule)
{
    const QString tag = tagText.trimmed();
    const QString metricKey = rule.value(metricKeyKey).toString().trimmed();
    double bounds[3];
    if (tag.isEmpty())
        return noTagText;
    if (metricKey.isEmpty())
        return QStringLiteral("Выберите мастер-значение.");
    if (!readBoundaries(rule, bounds))
        return QStringLiteral("Введите числовые уровни A/B, B/C и C/D.");
    // The comparison is strict: 2, 4, 7 passes, while 2, 4, 4 would leave level C without any
    // width and is refused.
    if (!(bounds[0] < bounds[1] && bounds[1] < bounds[2]))
        return QStringLiteral("Уровни должны возрастать: A/B < B/C < C/D.");

    // Built from named fields rather than copied from rule, so unknown keys do not reach the file.
    QVariantMap metric = boundaryMap(bounds);
    metric.insert(metricKeyKey, metricKey);
    metric.insert(QStringLiteral("metricName"), rule.value(QStringLiteral("metricName")).toString());
    metric.insert(QStringLiteral("unit"), rule.value(QStringLiteral("unit")).toString());
    const QVariantList address = rule.value(addressKey).toList();
    metric.insert(addressKey, address);
    if (const QString error = normalizeThresholdColors(rule.value(colorsKey).toMap(), metric);
        !error.isEmpty())
        return error;

    QVariantList metrics = metricRules(rules.value(tag).toMap(), true);
    const auto same = std::find_if(metrics.begin(), metrics.end(), [&](const QVariant& v) {
        return sameMetric(v.toMap(), metricKey, address);
    });
    // A match is replaced in its place, which keeps the order and avoids a second entry for the
    // same metric and address.
    if (same != metrics.end())
        *same = metric;
    else
        metrics.append(metric);
    // The tag's entry is replaced as a whole, so single-rule fields and a "disabled" or "useKvrd"
    // mark go. Saving thus brings a cleared tag back.
    rules.insert(tag, QVariantMap{{metricsKey, metrics}});
    return {};
}

QString VovezeroSettings::withMetricDeleted(QVariantMap& rules, const QString& tagText,
                                            const QString& metricText, const QVariantList& address)
{
    const QString tag = tagText.trimmed();
    const QString metricKey = metricText.trimmed();
    if (tag.isEmpty() || metricKey.isEmpty())
        return QStringLiteral("Выберите тег и настроенное мастер-значение.");
    const QVariantMap tagRule = rules.value(tag).toMap();
    if (tagRule.value(disabledKey).toBool())
        return QStringLiteral("Правило уже удалено.");
    // Disabled rules have been turned away above, so the single-rule form can be taken without
    // that test.
    const QVariantList metrics = metricRules(tagRule, false);
    QVariantList remaining;
    for (const QVariant& value : metrics) {
        if (!sameMetric(value.toMap(), metricKey, address))
            remaining.append(value);
    }
    // Equal sizes mean that nothing matched; rules is left alone.
    if (remaining.size() == metrics.size())
        return QStringLiteral("Правило выбранного мастер-значения не найдено.");
    // When the last metric goes, the tag keeps a disabled mark, the same as withRuleCleared()
    // sets, and a second delete gets the "already deleted" answer.
    rules.insert(tag, remaining.isEmpty() ? QVariantMap{{disabledKey, true}}
                                          : QVariantMap{{metricsKey, remaining}});
    return {};
}

QString VovezeroSettings::withRuleRemoved(QVariantMap& rules, const QString& tagText, bool fallbackEnabled)
{
    const QString tag = tagText.trimmed();
    if (tag.isEmpty())
        return noTagText;
    rules.remove(tag);
    // With the fallback off the tag keeps an explicit mark, which tells it apart from a tag that
    // has no entry.
    if (!fallbackEnabled)
        rules.insert(tag, QVariantMap{{QStringLiteral("useKvrd"), true}});
    return {};
}

QString VovezeroSettings::withRuleCleared(QVariantMap& rules, const QString& tagText)
{
    const QString tag = tagText.trimmed();
    if (tag.isEmpty())
        return noTagText;
    // Unlike withRuleRemoved(), this leaves an entry behind, and it makes one even for a tag that
    // had no rule.
    rules.insert(tag, QVariantMap{{disabledKey, true}});
    return {};
}

QString VovezeroSettings::withPointThreshold(QVariantMap& thresholds, const QString& pointKey,
                                             const QString& metric, const QVariantMap& limits)
{
    // A working copy: the error returns below leave thresholds unchanged. Empty limits are a
    // request to delete this metric's threshold.
    QVariantMap point = thresholds.value(pointKey).toMap();
    if (limits.isEmpty()) {
        point.remove(metric);
    } else {
        double bounds[3];
        if (!readBoundaries(limits, bounds))
            return QStringLiteral("Введите все три числовые границы.");
        if (!(bounds[0] < bounds[1] && bounds[1] < bounds[2]))
            return QStringLiteral("Границы должны возрастать от A/B к C/D.");
        QVariantMap threshold = boundaryMap(bounds);
        if (const QString error = normalizeThresholdColors(limits.value(colorsKey).toMap(), threshold);
            !error.isEmpty())
            return error;
        point.insert(metric, threshold);
    }
    // A point that has lost its last metric is removed, so no empty map is left under its key.
    if (point.isEmpty())
        thresholds.remove(pointKey);
    else
        thresholds.insert(pointKey, point);
    return {};
}

bool VovezeroSettings::withMetricVisible(QVariantMap& visible, const QString& pointKey, const QString& metric,
                                         bool shown)
{
    QVariantList list = visible.value(pointKey).toList();
    // Already in the wanted state, so nothing is changed and the caller learns that there is
    // nothing to store. This also keeps a metric from being listed twice.
    if (list.contains(QVariant(metric)) == shown)
        return false;
    if (shown)
        list.append(metric);
    else
        list.removeAll(QVariant(metric));
    // An empty list is stored as well, which tells a point that shows nothing from a point without
    // an entry.
    visible.insert(pointKey, list);
    return true;
}

} // namespace vovezero
