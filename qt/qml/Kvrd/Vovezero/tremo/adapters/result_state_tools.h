#pragma once

#include "vovezero/results/result_state_settings.h"
#include "vovezero/results/script_value_ops.h"

#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

// ResultStateTools (a singleton of Kvrd.Vovezero): the C++ road of
// MasterValuesAdapter.resultState, with the same answers, over the script
// values a caller holds. The adapter hands its local rules as they are (so
// that a rule changed in place counts at once) and its other settings as one
// record {kvrdFallbackEnabled, unknownColor, normalColor, attentionColor,
// warningColor, alarmColor, largeListLength}, read again only when a
// different record comes. GUI thread only.
namespace vovezero {

class ResultStateTools : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ResultStateTools(QObject* parent = nullptr);
    ~ResultStateTools() override;

    Q_INVOKABLE QJSValue resultState(const QJSValue& result, const QJSValue& tagOverride,
                                     const QJSValue& localRules, const QJSValue& settings);

private:
    const ResultStateSettings& settingsOf(const QJSValue& settings);

    std::unique_ptr<ScriptValueOps> m_ops;
    QJSValue m_settingsRecord;
    ResultStateSettings m_settings;
};

} // namespace vovezero
