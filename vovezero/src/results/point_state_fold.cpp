/*
 * Folds the result rows of a point into one record that carries the worst state found. The
 * constructor reads the options once, and pointState() then runs an evaluator over the rows with
 * the stored settings, rules and tag. settingsOf() is static, so other code can read a settings
 * record by the same conversions.
 */
#include "vovezero/results/point_state_fold.h"

#include "vovezero/results/result_state_evaluator.h"

#include <limits>

namespace vovezero {

namespace {

QString textOf(const JsonValueOps& ops, const QJsonValue& value)
{
    // The empty fallback covers only values without a text. An absent member still converts, to
    // "undefined".
    return ops.string(value).value_or(QString());
}

} // namespace

PointStateFold::PointStateFold(const QJsonObject& options)
    : m_settings(settingsOf(options.value(QStringLiteral("settings")))),
      m_localRules(options.value(QStringLiteral("localRules"))), m_tag(options.value(QStringLiteral("tag")))
{
}

ResultStateSettings PointStateFold::settingsOf(const QJsonValue& record)
{
    const JsonValueOps ops;
    const auto member = [&](const char* name) {
        return ops.get(record, QString::fromLatin1(name));
    };
    ResultStateSettings settings;
    settings.kvrdFallbackEnabled = ops.truthy(member("kvrdFallbackEnabled"));
    settings.unknownColor = textOf(ops, member("unknownColor"));
    settings.normalColor = textOf(ops, member("normalColor"));
    settings.attentionColor = textOf(ops, member("attentionColor"));
    settings.warningColor = textOf(ops, member("warningColor"));
    settings.alarmColor = textOf(ops, member("alarmColor"));
    settings.largeListLength = ops.number(member("largeListLength"));
    return settings;
}

QJsonObject PointStateFold::pointState(const QJsonArray& rows) const
{
    const ResultStateEvaluator<JsonValueOps> evaluator(m_ops, m_settings, m_localRules, &m_ops);
    using State = ResultStateEvaluator<JsonValueOps>::State;
    // The state for a NaN priority is the starting value, and the answer when rows is empty or no
    // state is known.
    State worst = evaluator.stateForPriority(std::numeric_limits<double>::quiet_NaN());
    for (const QJsonValue& row : rows) {
        const State state = evaluator.resultState(row, m_tag);
        // Only a higher priority replaces the worst, so the earlier of two equal rows stays.
        if (state.known() && (!worst.known() || state.priority > worst.priority))
            worst = state;
        if (worst.known() && worst.priority >= 3)
            break;
    }
    QJsonObject record{{QStringLiteral("state"), worst.state},
                       {QStringLiteral("color"), worst.color},
                       {QStringLiteral("hasExceedance"), worst.hasExceedance()},
                       {QStringLiteral("known"), worst.known()},
                       {QStringLiteral("count"), rows.size()}};
    if (worst.known())
        record.insert(QStringLiteral("priority"), worst.priority);
    return record;
}

} // namespace vovezero
