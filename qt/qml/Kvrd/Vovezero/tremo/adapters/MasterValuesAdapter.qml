import QtQml
import Kvrd.Vovezero
// The style folder's Theme; the linter of Qt 6.4 calls this import unused, but
// this folder needs it at run time.
import "../style"

// Traffic-light states of diagnostic results. A master value is a number of a
// result's JSON that a point names by an address of keys and indices (stored
// innermost first); it is levelled against the tag's local rules or, when no
// local rule governs the tag, against the boundaries of the point's own
// definitions. The parameter classifier's verdict is applied on top.
//
// Non-visual and without state: every answer follows from the arguments and the
// two bound rule properties. Nothing given is changed and nothing throws; text
// that does not parse counts as an empty record. Maps keyed by project data are
// read by own members only and built without a prototype.
QtObject {
    id: adapter

    // Diagnostic tag -> rule record {disabled, useKvrd, metrics: [metric rule]}.
    property var localRules: ({})
    // Library evaluation by point definitions for tags without a governing rule.
    property bool kvrdFallbackEnabled: true

    readonly property string unknownColor: String(Theme.neutralStatusColor)
    readonly property string normalColor: String(Theme.dataNormalColor)
    readonly property string attentionColor: String(Theme.dataAttentionColor)
    readonly property string warningColor: String(Theme.dataWarningColor)
    readonly property string alarmColor: String(Theme.dataAlarmColor)

    // A non-list value that claims more elements than this is read only as far
    // as it has members, so that a stored {"length": 4e9} cannot exhaust memory.
    readonly property int largeListLength: 1048576

    // The prototype of plain objects, whose members no data key may reach.
    readonly property var plainPrototype: Object.getPrototypeOf({})

    readonly property var definitionListKeys: ["masterValueModel", "masterValuesModel", "masterValues",
                                               "masterValueDefinitions"]
    readonly property var rowDefinitionListKeys: ["masterValueModel", "masterValuesModel", "masterValueDefinitions"]
    readonly property var addressKeys: ["address", "path", "valueAddress"]
    readonly property var valueKeys: ["value", "result", "currentValue", "current", "y"]
    readonly property var unitKeys: ["unit", "units", "dimension"]

    // ---- evaluations

    // The settings of the C++ road besides the rules, one record per change.
    readonly property var stateSettings: ({
        kvrdFallbackEnabled: kvrdFallbackEnabled,
        unknownColor: unknownColor,
        normalColor: normalColor,
        attentionColor: attentionColor,
        warningColor: warningColor,
        alarmColor: alarmColor,
        largeListLength: largeListLength
    })

    // diagnosticState with the classifier's verdict on top, answered in C++
    // (ResultStateTools) by the same steps as the functions below.
    function resultState(result, tagOverride) {
        return ResultStateTools.resultState(result, tagOverride, localRules, stateSettings)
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

    function evaluationEnabled(tag) {
        var rule = localRules ? objectValue(member(localRules, tag ? text(tag) : "")) : {}
        if (rule.disabled === true)
            return false
        return metricRules(rule).length > 0 || kvrdFallbackEnabled || rule.useKvrd === true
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

    // ---- rules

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

    function metricIdentity(rule) {
        var record = isRecord(rule) ? rule : {}
        var key = text(record.metricKey)
        if (key === "")
            key = text(record.key)
        return compactJson([key, toArray(record.address)])
    }

    // The master values a rule may be set on: the point's definitions first,
    // then every other numeric value of the result, each address once.
    function ruleOptions(result) {
        if (!isRecord(result))
            return []
        var values = objectValue(result.resultJSON)
        var definitions = toArray(definitionsOf(result))
        var options = []
        var seen = Object.create(null)
        var seenAddresses = Object.create(null)
        for (var i = 0; i < definitions.length; ++i) {
            var definition = definitions[i]
            if (!isRecord(definition))
                continue
            var address = toArray(firstDefined(definition, addressKeys))
            var addressJson = address.length > 0 ? compactJson(address) : ""
            var key = text(firstDefined(definition, ["key", "id", "name"]))
            if (key === "")
                key = addressJson
            if (key === "" || seen[key] === true)
                continue
            seen[key] = true
            if (addressJson !== "")
                seenAddresses[addressJson] = true
            var name = text(firstDefined(definition, ["name", "label", "title", "displayName", "key"]), key)
            var unit = text(firstDefined(definition, unitKeys))
            var limits = boundaries(definition)
            options.push({
                key: key,
                name: name,
                displayName: unit !== "" ? name + " (" + unit + ")" : name,
                unit: unit,
                address: address,
                value: masterValue(values, definition),
                ab: limits.ab,
                bc: limits.bc,
                cd: limits.cd,
                warning: limits.bc,
                alarm: limits.cd
            })
        }
        appendNumericJsonOptions(values, [], options, seen, seenAddresses, 0)
        return options
    }

    function appendNumericJsonOptions(value, path, options, seen, seenAddresses, depth) {
        if (value === undefined || value === null || depth > 12)
            return
        if (isScalar(value)) {
            if (typeof value === "string" && value.trim() === "")
                return
            var converted = typeof value === "boolean" ? (value ? 1 : 0) : number(value)
            if (isFinite(converted) && path.length > 0)
                appendJsonOption(path, converted, "", options, seen, seenAddresses)
            return
        }
        if (typeof value !== "object" || Array.isArray(value))
            return
        var inner = firstDefined(value, ["value", "currentValue", "current", "y"])
        if (isScalar(inner) && text(inner).trim() !== "" && isFinite(number(inner))) {
            if (path.length > 0)
                appendJsonOption(path, number(inner), text(firstDefined(value, unitKeys)), options, seen,
                                 seenAddresses)
            return
        }
        var names = ownNames(value)
        for (var i = 0; i < names.length; ++i) {
            if (path.length === 0 && names[i] === "__vovezeroSignalSelection")
                continue
            appendNumericJsonOptions(member(value, names[i]), path.concat([names[i]]), options, seen, seenAddresses,
                                     depth + 1)
        }
    }

    // Offers the value at path (member names from the top) unless a definition
    // or an earlier offer covers its address.
    function appendJsonOption(path, value, unit, options, seen, seenAddresses) {
        var address = path.slice().reverse()
        var addressJson = compactJson(address)
        if (seenAddresses[addressJson] === true)
            return
        if (path.length === 1 && seen[path[0]] === true)
            return
        var parts = path.slice()
        if (parts.length >= 2 && parts[0].toLowerCase() === "result")
            parts.shift()
        var name = parts.join(" / ")
        var key = "json:" + compactJson(path)
        if (seen[key] === true)
            return
        seen[key] = true
        seenAddresses[addressJson] = true
        options.push({
            key: key,
            name: name,
            displayName: unit !== "" ? name + " (" + unit + ")" : name,
            unit: unit,
            address: address,
            value: value,
            ab: NaN,
            bc: NaN,
            cd: NaN,
            warning: NaN,
            alarm: NaN
        })
    }

    // ---- display lists

    function normalize(source) {
        if (typeof source === "function") {
            try {
                source = source()
            } catch (error) {
                return []
            }
        }
        if (source === undefined || source === null)
            return []
        var entries = []
        if (isListLike(source)) {
            var list = toArray(source)
            for (var i = 0; i < list.length; ++i)
                entries.push(normalizeEntry(list[i], String(i)))
            return entries
        }
        if (typeof source !== "object")
            return [normalizeEntry(source, "Значение")]
        var names = ownNames(source)
        for (var j = 0; j < names.length; ++j)
            entries.push(normalizeEntry(member(source, names[j]), names[j]))
        return entries
    }

    function normalizeEntry(source, fallbackName) {
        if (!isRecord(source)) {
            return {
                key: fallbackName,
                name: fallbackName,
                value: source === null ? undefined : source,
                unit: "",
                state: "",
                color: "",
                priority: NaN,
                hasExceedance: false,
                thresholds: null,
                rawValue: source
            }
        }
        return {
            key: text(firstDefined(source, ["key", "id", "address"]), fallbackName),
            name: text(firstDefined(source, ["name", "label", "title", "displayName", "key"]), fallbackName),
            value: firstDefined(source, valueKeys),
            unit: text(firstDefined(source, unitKeys)),
            state: text(firstDefined(source, ["state", "status", "grade", "category", "levelName"])),
            color: colorText(firstDefined(source, ["color", "stateColor", "statusColor", "levelColor"])),
            priority: number(firstDefined(source, ["priority", "severity", "rank", "levelIndex"])),
            hasExceedance: toBoolean(firstDefined(source, ["hasExceedance", "exceeded", "isExceeded", "alarm"]),
                                     false),
            thresholds: extractThresholds(source),
            comment: text(firstDefined(source, ["comment", "description", "note"])),
            rawValue: source
        }
    }

    function stateSummary(entries) {
        var summary = { state: "", color: "", priority: NaN, hasExceedance: false, source: null }
        if (!entries)
            return summary
        var list = toArray(entries)
        for (var i = 0; i < list.length; ++i) {
            var entry = list[i]
            if (!entry)
                continue
            if (entry.hasExceedance)
                summary.hasExceedance = true
            var priority = number(entry.priority)
            if (!isNaN(priority)) {
                if (isNaN(summary.priority) || priority > summary.priority) {
                    summary.state = text(entry.state)
                    summary.color = text(entry.color)
                    summary.priority = priority
                    summary.source = entry
                }
            } else if (summary.source === null && (text(entry.state) !== "" || text(entry.color) !== "")) {
                summary.state = text(entry.state)
                summary.color = text(entry.color)
                summary.source = entry
            }
        }
        return summary
    }

    function displayValue(entry) {
        if (!entry || text(entry.value) === "")
            return "-"
        var shown = text(entry.value)
        if (typeof entry.unit === "string" && entry.unit !== "")
            shown += " " + entry.unit
        return shown
    }

    // ---- utilities

    function isRecord(value) {
        return value !== null && typeof value === "object"
    }

    function isScalar(value) {
        var type = typeof value
        return type === "number" || type === "string" || type === "boolean"
    }

    function isListLike(value) {
        if (Array.isArray(value))
            return true
        if (value === undefined || value === null || typeof value === "string")
            return false
        return value.length !== undefined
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

    function compactJson(value) {
        try {
            var json = JSON.stringify(value)
            return json === undefined ? "" : json
        } catch (error) {
            return ""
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

    function colorText(value) {
        if (value === undefined || value === null)
            return ""
        if (typeof value === "number") {
            var digits = Math.max(0, Math.floor(value)).toString(16)
            while (digits.length < 6)
                digits = "0" + digits
            return "#" + digits.slice(-6)
        }
        return text(value)
    }

    function toBoolean(value, fallback) {
        if (value === undefined || value === null)
            return fallback
        if (typeof value === "string") {
            var word = value.trim().toLowerCase()
            if (word === "false" || word === "0" || word === "no")
                return false
            if (word === "true" || word === "1" || word === "yes")
                return true
            return value.length > 0
        }
        return !!value
    }
}
