// The traffic-light state of a result row as the explorer's adapter computed
// it in script before the C++ evaluator took over: its functions as they were,
// closed over the adapter's settings, so that a test can ask both for the same
// rows. makeScriptResultStates(settings) answers {resultState(result, tag),
// setRules(rules)}; settings: {kvrdFallbackEnabled, unknownColor, normalColor,
// attentionColor, warningColor, alarmColor, largeListLength}.
function makeScriptResultStates(settings) {
    var localRules = {}
    var kvrdFallbackEnabled = settings.kvrdFallbackEnabled
    var unknownColor = settings.unknownColor
    var normalColor = settings.normalColor
    var attentionColor = settings.attentionColor
    var warningColor = settings.warningColor
    var alarmColor = settings.alarmColor
    var largeListLength = settings.largeListLength
    var plainPrototype = Object.getPrototypeOf({})
    var definitionListKeys = ["masterValueModel", "masterValuesModel", "masterValues", "masterValueDefinitions"]
    var rowDefinitionListKeys = ["masterValueModel", "masterValuesModel", "masterValueDefinitions"]
    var addressKeys = ["address", "path", "valueAddress"]
    var valueKeys = ["value", "result", "currentValue", "current", "y"]

    function resultState(result, tagOverride) {
        var base = diagnosticState(result, tagOverride)
        var cls = result ? objectValue(result.resultJSON).__classifier : undefined
        if (!isRecord(cls))
            return base
        var success = cls.success === true
        var priority = success ? (number(cls.value) === 1 ? 3 : 0) : NaN
        var verdict = stateForPriority(priority)
        verdict.state = success ? (priority === 3 ? "Отклонение от модели" : "В пределах модели")
                                : "Ошибка классификатора"
        verdict.disabled = !success
        if (base.known && base.hasExceedance && (!verdict.known || base.priority >= verdict.priority))
            return base
        return verdict
    }

    function diagnosticState(result, tagOverride) {
        if (!isRecord(result))
            return stateForPriority(NaN)
        var definitions = definitionsOf(result)
        var values = objectValue(result.resultJSON)
        var tag = text(tagOverride)
        if (tag === "")
            tag = text(firstDefined(result, ["tag", "resultTag"]))
        var rule = tag !== "" && localRules ? objectValue(member(localRules, tag)) : {}
        var metrics = metricRules(rule)
        if (metrics.length > 0) {
            var best = stateForPriority(NaN)
            var count = 0
            for (var i = 0; i < metrics.length; ++i) {
                var state = evaluateLocalRule(values, metrics[i])
                if (!state.known)
                    continue
                ++count
                if (!best.known || state.priority > best.priority)
                    best = state
            }
            best.knownCount = count
            if (!best.known) {
                best.disabled = true
                best.state = "Нет данных по настроенным показателям"
            }
            return best
        }
        if (rule.disabled === true || (!kvrdFallbackEnabled && rule.useKvrd !== true)) {
            var off = stateForPriority(NaN)
            off.state = "Светофор не настроен"
            off.disabled = true
            return off
        }
        return evaluateResult(values, definitions)
    }

    function stateForPriority(priority) {
        var p = number(priority)
        if (!isFinite(p))
            return stateRecord("Нет данных", unknownColor, NaN)
        if (p >= 3)
            return stateRecord("Аварийный уровень", alarmColor, 3)
        if (p >= 2)
            return stateRecord("Предупреждение", warningColor, 2)
        if (p >= 1)
            return stateRecord("Повышенный уровень", attentionColor, 1)
        return stateRecord("Норма", normalColor, 0)
    }

    function stateRecord(state, color, priority) {
        return {
            state: state,
            color: color,
            priority: priority,
            hasExceedance: priority >= 1,
            known: !isNaN(priority),
            source: null
        }
    }

    function evaluateLocalRule(resultValues, rule) {
        var metric = isRecord(rule) ? rule : {}
        var a = number(firstDefined(metric, ["ab", "normal"]))
        var b = number(firstDefined(metric, ["bc", "warning"]))
        var c = number(firstDefined(metric, ["cd", "alarm"]))
        if (!usableBoundaries(a, b, c))
            return stateForPriority(NaN)
        var value = masterValue(resultValues, { address: toArray(metric.address), key: text(metric.metricKey) })
        if (!isFinite(value))
            return stateForPriority(NaN)
        var priority = level(value, a, b, c)
        var state = stateForPriority(priority)
        var color = text(member(objectValue(metric.colors), ["a", "b", "c", "d"][priority]))
        if (/^#[0-9A-Fa-f]{6}$/.test(color))
            state.color = color
        state.knownCount = 1
        state.source = { definition: rule, value: value, ab: a, bc: b, cd: c, local: true }
        return state
    }

    function evaluateResult(resultValues, definitions) {
        var list = toArray(definitions)
        var best = NaN
        var source = null
        var count = 0
        for (var i = 0; i < list.length; ++i) {
            var definition = list[i]
            if (!isRecord(definition))
                continue
            var limits = boundaries(definition)
            if (!usableBoundaries(limits.ab, limits.bc, limits.cd))
                continue
            var value = masterValue(resultValues, definition)
            if (!isFinite(value))
                continue
            ++count
            var priority = level(value, limits.ab, limits.bc, limits.cd)
            if (isNaN(best) || priority > best) {
                best = priority
                source = { definition: definition, value: value, ab: limits.ab, bc: limits.bc, cd: limits.cd }
            }
            if (best >= 3)
                break
        }
        var state = stateForPriority(best)
        state.knownCount = count
        state.source = source
        return state
    }

    // Walks the address from its last element (the outermost key) inwards.
    function masterValue(resultValues, definition) {
        var values = objectValue(resultValues)
        var address = toArray(firstDefined(definition, addressKeys))
        var current
        if (address.length === 0) {
            var name = firstDefined(definition, ["key", "name"])
            if (name === undefined)
                return NaN
            current = member(values, text(name))
        } else {
            current = values
            for (var i = address.length - 1; i >= 0; --i) {
                if (current === undefined || current === null)
                    return NaN
                current = member(current, stepKey(address[i]))
            }
        }
        if (isRecord(current))
            current = firstDefined(current, valueKeys)
        if (current === undefined || current === null)
            return NaN
        if (typeof current === "string" && current.trim() === "")
            return NaN
        return number(current)
    }

    // An index for numbers and numeric texts, the member name otherwise.
    function stepKey(element) {
        if (typeof element === "number")
            return Math.floor(element)
        var name = text(element)
        if (name.trim() !== "") {
            var index = number(element)
            if (isFinite(index))
                return Math.floor(index)
        }
        return name
    }

    function usableBoundaries(a, b, c) {
        if (!isFinite(b) || !isFinite(c) || b >= c)
            return false
        return !(isFinite(a) && a >= b)
    }

    // With three boundaries a value on a boundary stays on the lower level; with
    // two (no a/b) it takes the higher one, and level 1 does not occur.
    function level(value, a, b, c) {
        if (isFinite(a))
            return value > c ? 3 : value > b ? 2 : value > a ? 1 : 0
        return value >= c ? 3 : value >= b ? 2 : 0
    }

    function boundaries(definition) {
        var limits = extractThresholds(definition)
        return {
            ab: number(firstDefined(limits, ["ab", "AB", "a/b", "A/B", "levelAB"])),
            bc: number(firstDefined(limits, ["bc", "BC", "b/c", "B/C", "levelBC"])),
            cd: number(firstDefined(limits, ["cd", "CD", "c/d", "C/D", "levelCD"]))
        }
    }

    function extractThresholds(definition) {
        if (!isRecord(definition))
            return null
        if (definition.thresholds !== undefined)
            return objectValue(definition.thresholds)
        var ab = firstDefined(definition, ["ab", "AB", "levelAB"])
        var bc = firstDefined(definition, ["bc", "BC", "levelBC"])
        var cd = firstDefined(definition, ["cd", "CD", "levelCD"])
        if (ab === undefined && bc === undefined && cd === undefined)
            return null
        return { ab: ab, bc: bc, cd: cd }
    }

    function definitionsOf(result) {
        var definitions = firstDefined(objectValue(result.pointOptions), definitionListKeys)
        if (definitions === undefined)
            definitions = firstDefined(result, rowDefinitionListKeys)
        return definitions
    }

    function metricRules(rule) {
        var record = objectValue(rule)
        if (record.disabled === true)
            return []
        var metrics = toArray(record.metrics)
        if (metrics.length > 0)
            return metrics
        if (text(record.metricKey) !== "")
            return [record]
        return []
    }

    function isRecord(value) {
        return value !== null && typeof value === "object"
    }

    // The member of a record named by data; inherited members of plain objects
    // ("__proto__", "constructor", "toString") do not count.
    function member(object, name) {
        if (object === undefined || object === null)
            return undefined
        if (name in plainPrototype && !plainPrototype.hasOwnProperty.call(object, name))
            return undefined
        return object[name]
    }

    function ownNames(object) {
        try {
            return Object.keys(object)
        } catch (error) {
            return []
        }
    }

    function objectValue(value) {
        if (value === undefined || value === null)
            return {}
        if (typeof value === "string") {
            var parsed
            try {
                parsed = JSON.parse(value)
            } catch (error) {
                return {}
            }
            return isRecord(parsed) ? parsed : {}
        }
        return typeof value === "object" ? value : {}
    }

    function toArray(value) {
        if (value === undefined || value === null || typeof value === "string")
            return []
        if (Array.isArray(value))
            return value.slice()
        var length = number(value.length)
        if (!(length > 0))
            return []
        length = Math.floor(length)
        if (length > largeListLength)
            length = Math.min(length, ownNames(value).length)
        var list = []
        for (var i = 0; i < length; ++i)
            list.push(value[i])
        return list
    }

    function firstDefined(object, keys) {
        if (!object)
            return undefined
        for (var i = 0; i < keys.length; ++i) {
            var value = object[keys[i]]
            if (value !== undefined && value !== null)
                return value
        }
        return undefined
    }

    function text(value, fallback) {
        var empty = fallback === undefined ? "" : fallback
        if (value === undefined || value === null)
            return empty
        var converted
        try {
            converted = String(value)
        } catch (error) {
            return empty
        }
        return converted === "" ? empty : converted
    }

    function number(value) {
        try {
            return Number(value)
        } catch (error) {
            return NaN
        }
    }

    return {
        resultState: resultState,
        setRules: function (rules) { localRules = rules }
    }
}
