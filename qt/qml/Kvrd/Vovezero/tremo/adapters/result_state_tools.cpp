/*
 * Evaluates one result's state over script values and converts the answer back to script. The
 * value operations are made once and kept, the settings are cached by record, and the evaluator
 * itself is built anew for each call around the local rules passed in.
 */
#include "result_state_tools.h"

#include "vovezero/results/result_state_evaluator.h"

#include <QJSEngine>

namespace vovezero {

ResultStateTools::ResultStateTools(QObject* parent) : QObject(parent) {}

ResultStateTools::~ResultStateTools() = default;

QJSValue ResultStateTools::resultState(const QJSValue& result, const QJSValue& tagOverride,
                                       const QJSValue& localRules, const QJSValue& settings)
{
    QJSEngine* engine = qjsEngine(this);
    if (!engine)
        return QJSValue();
    if (!m_ops)
        m_ops = std::make_unique<ScriptValueOps>(engine);
    // The evaluator is given this object's address, so it has to outlive the evaluator; both end
    // with the call.
    const JsonValueOps textValues;
    const ResultStateEvaluator<ScriptValueOps> evaluator(*m_ops, settingsOf(settings), localRules,
                                                         &textValues);
    return m_ops->toScript(evaluator.resultState(result, tagOverride));
}

const ResultStateSettings& ResultStateTools::settingsOf(const QJSValue& settings)
{
    // Compares object identity, so a settings record changed in place goes unnoticed and a new one
    // has to be passed. Undefined settings on the first call equal the initial member and give the
    // default settings.
    if (settings.strictlyEquals(m_settingsRecord))
        return m_settings;
    m_settingsRecord = settings;
    ResultStateSettings read;
    read.kvrdFallbackEnabled = settings.property(QStringLiteral("kvrdFallbackEnabled")).toBool();
    read.unknownColor = settings.property(QStringLiteral("unknownColor")).toString();
    read.normalColor = settings.property(QStringLiteral("normalColor")).toString();
    read.attentionColor = settings.property(QStringLiteral("attentionColor")).toString();
    read.warningColor = settings.property(QStringLiteral("warningColor")).toString();
    read.alarmColor = settings.property(QStringLiteral("alarmColor")).toString();
    read.largeListLength = settings.property(QStringLiteral("largeListLength")).toNumber();
    m_settings = read;
    return m_settings;
}

} // namespace vovezero
