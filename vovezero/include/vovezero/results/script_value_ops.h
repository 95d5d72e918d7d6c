#pragma once

// ScriptValueOps: the value operations of ResultStateEvaluator over script
// values (QJSValue) of one engine, exact to script's own: conversions, member
// reads and JSON.parse go through the engine where a value is not a plain
// number, text or boolean, and a conversion that throws answers NaN or no
// text. A member that Object.prototype holds counts only where the record
// holds it itself. toScript() turns an answer into the script record that
// MasterValuesAdapter.resultState returns, its members in that order.
//
// Threads. The engine's thread only.

#include "vovezero/results/result_state.h"
#include "vovezero/results/value_kind.h"

#include <QJSValue>
#include <QSet>
#include <QString>

#include <optional>

class QJSEngine;

namespace vovezero {

class ScriptValueOps
{
public:
    using Value = QJSValue;

    explicit ScriptValueOps(QJSEngine* engine);

    ValueKind kind(const QJSValue& value) const;
    bool truthy(const QJSValue& value) const { return value.toBool(); }
    double number(const QJSValue& value) const;
    std::optional<QString> string(const QJSValue& value) const;
    QJSValue get(const QJSValue& value, const QString& key) const;
    QJSValue member(const QJSValue& value, const QString& name) const;
    QJSValue parse(const QJSValue& text) const;
    QJSValue emptyObject() const { return m_empty; }
    QJSValue undefinedValue() const { return QJSValue(); }
    bool isArray(const QJSValue& value) const { return value.isArray(); }
    double arrayLength(const QJSValue& value) const;
    QJSValue element(const QJSValue& value, qint64 index) const;
    double ownKeyCount(const QJSValue& value) const;
    QString numberText(double value) const { return QJSValue(value).toString(); }

    QJSValue toScript(const ResultState<QJSValue>& state) const;

private:
    QJSValue m_number;
    QJSValue m_string;
    QJSValue m_parse;
    QJSValue m_get;
    QJSValue m_keyCount;
    QJSValue m_empty;
    QJSValue m_state;
    QJSValue m_source;
    QSet<QString> m_prototypeNames;
};

} // namespace vovezero
