#pragma once

// ResultStateEvaluator: the traffic-light state of a diagnostic result row
// (MasterValuesAdapter.resultState), written once over a value type and its
// operations, so that the same answers come from script values on the GUI
// thread (ScriptValueOps over QJSValue) and from parsed JSON on any thread
// (JsonValueOps over QJsonValue).
//
// A master value is a number of the result's values (resultJSON) that a
// definition names by an address of keys and indices, stored innermost first;
// it is levelled against the tag's local rules or, when no local rule governs
// the tag, against the boundaries of the point's own definitions (pointOptions,
// else the row). A stored classifier verdict (resultJSON.__classifier) is
// applied on top. Values are read as script reads them: texts are JSON-parsed
// where a record is expected, Number() and String() convert, maps keyed by
// project data are read by own members only (inherited members of plain
// objects such as "__proto__" or "toString" do not count), and a non-list
// value that claims a length is walked as far as it claims, but no further
// than its member count once the claim passes largeListLength.
//
// Ops provides, for its Value:
//   ValueKind kind(v); bool truthy(v); double number(v) (Number(), NaN where
//   it throws); std::optional<QString> string(v) (String(), none where it
//   throws); Value get(v, key) (v[key] for a fixed key); Value member(v, name)
//   (a data member: own members of records, elements and length of lists and
//   texts); Value parse(v) (JSON.parse of a text; undefined when it fails);
//   Value emptyObject(); Value undefinedValue(); bool isArray(v) (Array.isArray); double
//   arrayLength(v); Value element(v, index); double ownKeyCount(v)
//   (Object.keys(v).length); QString numberText(d) (String(d)).
//
// A result's values given as JSON text are parsed once per call; with a
// JsonValueOps at hand they are parsed and walked in C++ (JSON.parse and
// QJsonDocument read the same texts alike) and never become script values:
// only numbers leave them.
//
// Threads. As those of Ops and its values; the evaluator keeps no state
// beyond its arguments.

#include "vovezero/results/json_value_ops.h"
#include "vovezero/results/result_state.h"
#include "vovezero/results/result_state_settings.h"
#include "vovezero/results/value_kind.h"

#include <QJsonValue>

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace vovezero {

template <class Ops>
class ResultStateEvaluator
{
public:
    using Value = typename Ops::Value;
    using State = ResultState<Value>;

    // textValues, when given, parses and walks values stored as JSON text.
    ResultStateEvaluator(const Ops& ops, const ResultStateSettings& settings, const Value& localRules,
                         const JsonValueOps* textValues = nullptr)
        : m_ops(ops), m_settings(settings), m_localRules(localRules), m_textValues(textValues)
    {
    }

    // diagnosticState with the stored classifier verdict on top.
    State resultState(const Value& result, const Value& tagOverride) const
    {
        if (!isRecord(m_ops, result))
            return stateForPriority(nan());
        const Value stored = m_ops.get(result, key(Key::ResultJson));
        if (m_textValues && m_ops.kind(stored) == ValueKind::String) {
            // A text that QJsonDocument does not read as a record is left to
            // Ops, whose parse may still differ from it (or fail alike).
            const std::optional<QString> text = m_ops.string(stored);
            const QJsonValue values = m_textValues->parse(QJsonValue(text ? *text : QString()));
            if (isRecord(*m_textValues, values))
                return withVerdict(*m_textValues, values, result, tagOverride);
        }
        return withVerdict(m_ops, objectValue(m_ops, stored), result, tagOverride);
    }

    State stateForPriority(double p) const
    {
        if (!std::isfinite(p))
            return stateRecord(QStringLiteral("Нет данных"), m_settings.unknownColor, nan());
        if (p >= 3)
            return stateRecord(QStringLiteral("Аварийный уровень"), m_settings.alarmColor, 3);
        if (p >= 2)
            return stateRecord(QStringLiteral("Предупреждение"), m_settings.warningColor, 2);
        if (p >= 1)
            return stateRecord(QStringLiteral("Повышенный уровень"), m_settings.attentionColor, 1);
        return stateRecord(QStringLiteral("Норма"), m_settings.normalColor, 0);
    }

private:
    enum class Key
    {
        ResultJson,
        PointOptions,
        Classifier,
        Success,
        Value,
        Disabled,
        UseKvrd,
        Metrics,
        MetricKey,
        Address,
        Colors,
        Thresholds,
        Length
    };

    // A list as script's toArray reads it: the source and how many of its
    // elements count; or a single record (metricRules' [record]).
    struct List
    {
        Value source;
        double length = 0;
        bool single = false;
    };

    struct KeyList
    {
        const QString* names;
        int size;
    };

    static double nan() { return std::numeric_limits<double>::quiet_NaN(); }

    static const QString& key(Key k)
    {
        static const QString keys[] = {
            QStringLiteral("resultJSON"), QStringLiteral("pointOptions"), QStringLiteral("__classifier"),
            QStringLiteral("success"),    QStringLiteral("value"),        QStringLiteral("disabled"),
            QStringLiteral("useKvrd"),    QStringLiteral("metrics"),      QStringLiteral("metricKey"),
            QStringLiteral("address"),    QStringLiteral("colors"),       QStringLiteral("thresholds"),
            QStringLiteral("length")};
        return keys[int(k)];
    }

    template <int N>
    static KeyList keyList(const QString (&names)[N])
    {
        return {names, N};
    }

    static KeyList tagKeys()
    {
        static const QString names[] = {QStringLiteral("tag"), QStringLiteral("resultTag")};
        return keyList(names);
    }
    static KeyList definitionListKeys()
    {
        static const QString names[] = {QStringLiteral("masterValueModel"),
                                        QStringLiteral("masterValuesModel"), QStringLiteral("masterValues"),
                                        QStringLiteral("masterValueDefinitions")};
        return keyList(names);
    }
    static KeyList rowDefinitionListKeys()
    {
        static const QString names[] = {QStringLiteral("masterValueModel"),
                                        QStringLiteral("masterValuesModel"),
                                        QStringLiteral("masterValueDefinitions")};
        return keyList(names);
    }
    static KeyList addressKeys()
    {
        static const QString names[] = {QStringLiteral("address"), QStringLiteral("path"),
                                        QStringLiteral("valueAddress")};
        return keyList(names);
    }
    static KeyList valueKeys()
    {
        static const QString names[] = {QStringLiteral("value"), QStringLiteral("result"),
                                        QStringLiteral("currentValue"), QStringLiteral("current"),
                                        QStringLiteral("y")};
        return keyList(names);
    }
    static KeyList nameKeys()
    {
        static const QString names[] = {QStringLiteral("key"), QStringLiteral("name")};
        return keyList(names);
    }
    static KeyList localAbKeys()
    {
        static const QString names[] = {QStringLiteral("ab"), QStringLiteral("normal")};
        return keyList(names);
    }
    static KeyList localBcKeys()
    {
        static const QString names[] = {QStringLiteral("bc"), QStringLiteral("warning")};
        return keyList(names);
    }
    static KeyList localCdKeys()
    {
        static const QString names[] = {QStringLiteral("cd"), QStringLiteral("alarm")};
        return keyList(names);
    }
    static KeyList thresholdAbKeys()
    {
        static const QString names[] = {QStringLiteral("ab"), QStringLiteral("AB"), QStringLiteral("a/b"),
                                        QStringLiteral("A/B"), QStringLiteral("levelAB")};
        return keyList(names);
    }
    static KeyList thresholdBcKeys()
    {
        static const QString names[] = {QStringLiteral("bc"), QStringLiteral("BC"), QStringLiteral("b/c"),
                                        QStringLiteral("B/C"), QStringLiteral("levelBC")};
        return keyList(names);
    }
    static KeyList thresholdCdKeys()
    {
        static const QString names[] = {QStringLiteral("cd"), QStringLiteral("CD"), QStringLiteral("c/d"),
                                        QStringLiteral("C/D"), QStringLiteral("levelCD")};
        return keyList(names);
    }
    static KeyList definitionAbKeys()
    {
        static const QString names[] = {QStringLiteral("ab"), QStringLiteral("AB"),
                                        QStringLiteral("levelAB")};
        return keyList(names);
    }
    static KeyList definitionBcKeys()
    {
        static const QString names[] = {QStringLiteral("bc"), QStringLiteral("BC"),
                                        QStringLiteral("levelBC")};
        return keyList(names);
    }
    static KeyList definitionCdKeys()
    {
        static const QString names[] = {QStringLiteral("cd"), QStringLiteral("CD"),
                                        QStringLiteral("levelCD")};
        return keyList(names);
    }

    State stateRecord(const QString& state, const QString& color, double priority) const
    {
        State record;
        record.state = state;
        record.color = color;
        record.priority = priority;
        return record;
    }

    template <class VOps>
    State withVerdict(const VOps& vops, const typename VOps::Value& values, const Value& result,
                      const Value& tagOverride) const
    {
        State base = diagnosticState(vops, values, result, tagOverride);
        const typename VOps::Value cls = vops.get(values, key(Key::Classifier));
        if (!isRecord(vops, cls))
            return base;
        const bool success = isTrue(vops, vops.get(cls, key(Key::Success)));
        const double priority = success ? (vops.number(vops.get(cls, key(Key::Value))) == 1 ? 3 : 0) : nan();
        State verdict = stateForPriority(priority);
        verdict.state = success ? (priority == 3 ? QStringLiteral("Отклонение от модели")
                                                 : QStringLiteral("В пределах модели"))
                                : QStringLiteral("Ошибка классификатора");
        verdict.hasDisabled = true;
        verdict.disabled = !success;
        if (base.known() && base.hasExceedance() && (!verdict.known() || base.priority >= verdict.priority))
            return base;
        return verdict;
    }

    template <class VOps>
    State diagnosticState(const VOps& vops, const typename VOps::Value& values, const Value& result,
                          const Value& tagOverride) const
    {
        QString tag = text(tagOverride);
        if (tag.isEmpty())
            tag = text(firstDefined(m_ops, result, tagKeys()));
        const Value rule = !tag.isEmpty() && m_ops.truthy(m_localRules)
                               ? objectValue(m_ops, m_ops.member(m_localRules, tag))
                               : m_ops.emptyObject();
        const List metrics = metricRules(rule);
        if (metrics.length > 0) {
            State best = stateForPriority(nan());
            double count = 0;
            for (double i = 0; i < metrics.length; ++i) {
                const Value metric = metrics.single ? metrics.source : element(metrics, i);
                State state = evaluateLocalRule(vops, values, metric);
                if (!state.known())
                    continue;
                ++count;
                if (!best.known() || state.priority > best.priority)
                    best = state;
            }
            best.hasKnownCount = true;
            best.knownCount = count;
            if (!best.known()) {
                best.hasDisabled = true;
                best.disabled = true;
                best.state = QStringLiteral("Нет данных по настроенным показателям");
            }
            return best;
        }
        if (isTrue(m_ops, m_ops.get(rule, key(Key::Disabled))) ||
            (!m_settings.kvrdFallbackEnabled && !isTrue(m_ops, m_ops.get(rule, key(Key::UseKvrd))))) {
            State off = stateForPriority(nan());
            off.state = QStringLiteral("Светофор не настроен");
            off.hasDisabled = true;
            off.disabled = true;
            return off;
        }
        return evaluateResult(vops, values, definitionsOf(result));
    }

    template <class VOps>
    State evaluateLocalRule(const VOps& vops, const typename VOps::Value& values, const Value& rule) const
    {
        const Value metric = isRecord(m_ops, rule) ? rule : m_ops.emptyObject();
        const double a = m_ops.number(firstDefined(m_ops, metric, localAbKeys()));
        const double b = m_ops.number(firstDefined(m_ops, metric, localBcKeys()));
        const double c = m_ops.number(firstDefined(m_ops, metric, localCdKeys()));
        if (!usableBoundaries(a, b, c))
            return stateForPriority(nan());
        // The rule's address, else the member its metric key names.
        const List address = toArray(m_ops.get(metric, key(Key::Address)));
        const double value =
            address.length == 0
                ? finalValue(vops, vops.member(values, text(m_ops.get(metric, key(Key::MetricKey)))))
                : walkedValue(vops, values, address);
        if (!std::isfinite(value))
            return stateForPriority(nan());
        const int priority = level(value, a, b, c);
        State state = stateForPriority(priority);
        static const QString colorKeys[] = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                            QStringLiteral("d")};
        const QString color =
            text(m_ops.member(objectValue(m_ops, m_ops.get(metric, key(Key::Colors))), colorKeys[priority]));
        if (isHexColor(color))
            state.color = color;
        state.hasKnownCount = true;
        state.knownCount = 1;
        setSource(state, rule, value, a, b, c, true);
        return state;
    }

    template <class VOps>
    State evaluateResult(const VOps& vops, const typename VOps::Value& values, const Value& definitions) const
    {
        const List list = toArray(definitions);
        double best = nan();
        double count = 0;
        State source;
        for (double i = 0; i < list.length; ++i) {
            const Value definition = element(list, i);
            if (!isRecord(m_ops, definition))
                continue;
            double ab, bc, cd;
            boundaries(definition, ab, bc, cd);
            if (!usableBoundaries(ab, bc, cd))
                continue;
            const double value = masterValue(vops, values, definition);
            if (!std::isfinite(value))
                continue;
            ++count;
            const int priority = level(value, ab, bc, cd);
            if (std::isnan(best) || priority > best) {
                best = priority;
                setSource(source, definition, value, ab, bc, cd, false);
            }
            if (best >= 3)
                break;
        }
        State state = stateForPriority(best);
        state.hasKnownCount = true;
        state.knownCount = count;
        if (source.hasSource)
            setSource(state, source.definition, source.value, source.ab, source.bc, source.cd, false);
        return state;
    }

    static void setSource(State& state, const Value& definition, double value, double ab, double bc,
                          double cd, bool local)
    {
        state.hasSource = true;
        state.definition = definition;
        state.value = value;
        state.ab = ab;
        state.bc = bc;
        state.cd = cd;
        state.local = local;
    }

    // A definition's value: the walk of its address from the last element
    // (the outermost key) inwards, else the member its key or name names.
    template <class VOps>
    double masterValue(const VOps& vops, const typename VOps::Value& values, const Value& definition) const
    {
        const List address = toArray(firstDefined(m_ops, definition, addressKeys()));
        if (address.length == 0) {
            const Value name = firstDefined(m_ops, definition, nameKeys());
            if (m_ops.kind(name) == ValueKind::Undefined)
                return nan();
            return finalValue(vops, vops.member(values, text(name)));
        }
        return walkedValue(vops, values, address);
    }

    template <class VOps>
    double walkedValue(const VOps& vops, const typename VOps::Value& values, const List& address) const
    {
        typename VOps::Value current = values;
        for (double i = address.length - 1; i >= 0; --i) {
            if (isNothing(vops, current))
                return nan();
            current = vops.member(current, stepKey(element(address, i)));
        }
        return finalValue(vops, current);
    }

    template <class VOps>
    double finalValue(const VOps& vops, typename VOps::Value current) const
    {
        if (isRecord(vops, current))
            current = firstDefined(vops, current, valueKeys());
        if (isNothing(vops, current))
            return nan();
        if (vops.kind(current) == ValueKind::String) {
            const std::optional<QString> shown = vops.string(current);
            if (shown && isBlank(*shown))
                return nan();
        }
        return vops.number(current);
    }

    // An index for numbers and numeric texts, the member name otherwise.
    QString stepKey(const Value& element) const
    {
        if (m_ops.kind(element) == ValueKind::Number)
            return m_ops.numberText(std::floor(m_ops.number(element)));
        const QString name = text(element);
        if (!isBlank(name)) {
            const double index = m_ops.number(element);
            if (std::isfinite(index))
                return m_ops.numberText(std::floor(index));
        }
        return name;
    }

    static bool usableBoundaries(double a, double b, double c)
    {
        if (!std::isfinite(b) || !std::isfinite(c) || b >= c)
            return false;
        return !(std::isfinite(a) && a >= b);
    }

    // With three boundaries a value on a boundary stays on the lower level;
    // with two (no a/b) it takes the higher one, and level 1 does not occur.
    static int level(double value, double a, double b, double c)
    {
        if (std::isfinite(a))
            return value > c ? 3 : value > b ? 2 : value > a ? 1 : 0;
        return value >= c ? 3 : value >= b ? 2 : 0;
    }

    void boundaries(const Value& definition, double& ab, double& bc, double& cd) const
    {
        const Value thresholds = m_ops.get(definition, key(Key::Thresholds));
        if (m_ops.kind(thresholds) != ValueKind::Undefined) {
            const Value limits = objectValue(m_ops, thresholds);
            ab = m_ops.number(firstDefined(m_ops, limits, thresholdAbKeys()));
            bc = m_ops.number(firstDefined(m_ops, limits, thresholdBcKeys()));
            cd = m_ops.number(firstDefined(m_ops, limits, thresholdCdKeys()));
            return;
        }
        ab = m_ops.number(firstDefined(m_ops, definition, definitionAbKeys()));
        bc = m_ops.number(firstDefined(m_ops, definition, definitionBcKeys()));
        cd = m_ops.number(firstDefined(m_ops, definition, definitionCdKeys()));
    }

    Value definitionsOf(const Value& result) const
    {
        const Value definitions = firstDefined(
            m_ops, objectValue(m_ops, m_ops.get(result, key(Key::PointOptions))), definitionListKeys());
        if (m_ops.kind(definitions) != ValueKind::Undefined)
            return definitions;
        return firstDefined(m_ops, result, rowDefinitionListKeys());
    }

    List metricRules(const Value& rule) const
    {
        const Value record = objectValue(m_ops, rule);
        if (isTrue(m_ops, m_ops.get(record, key(Key::Disabled))))
            return {};
        const List metrics = toArray(m_ops.get(record, key(Key::Metrics)));
        if (metrics.length > 0)
            return metrics;
        if (!text(m_ops.get(record, key(Key::MetricKey))).isEmpty())
            return {record, 1, true};
        return {};
    }

    // ---- value helpers, as script reads values

    template <class O>
    static bool isRecord(const O& ops, const typename O::Value& value)
    {
        const ValueKind kind = ops.kind(value);
        return kind == ValueKind::Object || kind == ValueKind::Array;
    }

    template <class O>
    static bool isNothing(const O& ops, const typename O::Value& value)
    {
        const ValueKind kind = ops.kind(value);
        return kind == ValueKind::Undefined || kind == ValueKind::Null;
    }

    template <class O>
    static bool isTrue(const O& ops, const typename O::Value& value)
    {
        return ops.kind(value) == ValueKind::Bool && ops.truthy(value);
    }

    template <class O>
    static typename O::Value objectValue(const O& ops, const typename O::Value& value)
    {
        switch (ops.kind(value)) {
        case ValueKind::String: {
            const typename O::Value parsed = ops.parse(value);
            return isRecord(ops, parsed) ? parsed : ops.emptyObject();
        }
        case ValueKind::Object:
        case ValueKind::Array:
            return value;
        default:
            return ops.emptyObject();
        }
    }

    template <class O>
    static typename O::Value firstDefined(const O& ops, const typename O::Value& object, KeyList keys)
    {
        if (!ops.truthy(object))
            return ops.undefinedValue();
        for (int i = 0; i < keys.size; ++i) {
            typename O::Value value = ops.get(object, keys.names[i]);
            if (!isNothing(ops, value))
                return value;
        }
        return ops.undefinedValue();
    }

    List toArray(const Value& value) const
    {
        switch (m_ops.kind(value)) {
        case ValueKind::Undefined:
        case ValueKind::Null:
        case ValueKind::String:
            return {};
        default:
            break;
        }
        if (m_ops.isArray(value))
            return {value, m_ops.arrayLength(value), false};
        double length = m_ops.number(m_ops.get(value, key(Key::Length)));
        if (!(length > 0))
            return {};
        length = std::floor(length);
        if (length > m_settings.largeListLength)
            length = std::min(length, m_ops.ownKeyCount(value));
        return {value, length, false};
    }

    Value element(const List& list, double index) const { return m_ops.element(list.source, qint64(index)); }

    QString text(const Value& value) const
    {
        if (isNothing(m_ops, value))
            return QString();
        const std::optional<QString> converted = m_ops.string(value);
        return converted ? *converted : QString();
    }

    // String.prototype.trim() === "": white space and line terminators only.
    static bool isBlank(const QString& value)
    {
        for (const QChar ch : value) {
            if (!JsonValueOps::isScriptSpace(ch.unicode()))
                return false;
        }
        return true;
    }

    // /^#[0-9A-Fa-f]{6}$/
    static bool isHexColor(const QString& value)
    {
        if (value.size() != 7 || value[0] != QLatin1Char('#'))
            return false;
        for (int i = 1; i < 7; ++i) {
            const char16_t ch = value[i].unicode();
            const bool hex =
                (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F');
            if (!hex)
                return false;
        }
        return true;
    }

    const Ops& m_ops;
    const ResultStateSettings& m_settings;
    Value m_localRules;
    const JsonValueOps* m_textValues;
};

} // namespace vovezero
