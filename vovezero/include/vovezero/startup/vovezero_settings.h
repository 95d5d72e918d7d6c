#pragma once

// The vovezero settings document of a project: one JSON object in the sidecar
// ".vovezero.json", written indented and whole after every change. It holds the
// traffic-light rules per diagnostic tag ("trafficLightRules", with the flag
// "trafficLightKvrdFallbackEnabled"), the point thresholds ("pointThresholds":
// point key to metric key to {"ab", "bc", "cd", "colors"}), the metrics shown
// per point ("visibleMnemonicMetrics", or the older "hiddenMnemonicMetrics")
// and the live-measurement preferences ("measurements"), carried unchanged
// like every other key.
//
// A file that exists but cannot be opened or is not a JSON object leaves the
// document empty and sets the load error; every write is then refused with
// that text, so the file stays byte for byte as it is until the next load.
//
// The rule editors below are pure: they change a copy of the rule or
// threshold maps and answer an error text (empty on success); the session
// writes the result. GUI thread.

#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace vovezero {

class VovezeroSettings
{
public:
    // Reads the document at `path` (empty: no project). Answers true when the
    // rules or the fallback flag changed.
    bool load(const QString& path);
    // Empties everything; answers true when the rules or the fallback changed.
    bool reset();

    // Writes `document` with "version" 1 to `path`; on success it becomes the
    // document in memory. `error` gets the reason of a refusal or failure.
    bool write(const QString& path, const QVariantMap& document, QString* error);
    // Writes the document with these rules and flag; on success they are kept.
    bool writeRules(const QString& path, const QVariantMap& rules, bool fallbackEnabled, QString* error);

    const QVariantMap& document() const { return m_document; }
    const QString& loadError() const { return m_loadError; }
    const QVariantMap& trafficLightRules() const { return m_rules; }
    bool fallbackEnabled() const { return m_fallback; }
    QVariantMap pointThresholds() const;
    QVariantMap visibleMnemonicMetrics() const;

    // Checks "a" to "d" of `colors` (opaque colours) and stores them as
    // "#rrggbb" under target "colors"; the error text of the first bad level.
    static QString normalizeThresholdColors(const QVariantMap& colors, QVariantMap& target);

    static QString withRuleSaved(QVariantMap& rules, const QString& tag, const QVariantMap& rule);
    static QString withMetricDeleted(QVariantMap& rules, const QString& tag, const QString& metricKey,
                                     const QVariantList& address);
    static QString withRuleRemoved(QVariantMap& rules, const QString& tag, bool fallbackEnabled);
    static QString withRuleCleared(QVariantMap& rules, const QString& tag);
    // `pointKey` without braces; empty limits remove the metric (and an empty point).
    static QString withPointThreshold(QVariantMap& thresholds, const QString& pointKey, const QString& metric,
                                      const QVariantMap& limits);
    // Answers false when the metric's visibility already matches.
    static bool withMetricVisible(QVariantMap& visible, const QString& pointKey, const QString& metric,
                                  bool shown);

private:
    QVariantMap m_document;
    QString m_loadError;
    QVariantMap m_rules;
    bool m_fallback = true;
};

} // namespace vovezero
