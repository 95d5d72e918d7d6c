import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// Traffic-light states of result rows: levels against local rules and point
// definitions, the classifier verdict, rule options, display lists, malformed
// input, and a rule stored by the real session.
TestCase {
    id: testCase
    name: "MasterValuesAdapter"

    MasterValuesAdapter {
        id: adapter
    }

    MasterValuesAdapter {
        id: sessionAdapter
        localRules: realSession.trafficLightRules
        kvrdFallbackEnabled: realSession.trafficLightKvrdFallbackEnabled
    }

    RealProjectSession {
        id: realSession
    }

    SignalSpy {
        id: openedSpy
        target: realSession
        signalName: "openingFinished"
    }

    function init() {
        failOnWarning(/.?/)
        adapter.localRules = {}
        adapter.kvrdFallbackEnabled = true
    }

    // A result row whose point defines one master value at results/rms.
    function row(values, definitions, extra) {
        var result = {
            tag: "T",
            resultJSON: values,
            pointOptions: { masterValueModel: definitions }
        }
        for (var key in extra)
            result[key] = extra[key]
        return result
    }

    function definition(ab, bc, cd) {
        var d = { key: "rms", address: ["rms", "results"] }
        if (ab !== undefined)
            d.ab = ab
        if (bc !== undefined)
            d.bc = bc
        if (cd !== undefined)
            d.cd = cd
        return d
    }

    function metric(ab, bc, cd, extra) {
        var m = { metricKey: "rms", address: ["rms", "results"], ab: ab, bc: bc, cd: cd }
        for (var key in extra)
            m[key] = extra[key]
        return m
    }

    function sameNumber(actual, expected, message) {
        if (isNaN(expected))
            verify(isNaN(actual), message + ": " + actual + " is not NaN")
        else
            compare(actual, expected, message)
    }

    function test_levels_data() {
        return [
            { tag: "three, 1", ab: 1, bc: 2, cd: 3, value: 1, priority: 0, state: "Норма" },
            { tag: "three, 2", ab: 1, bc: 2, cd: 3, value: 2, priority: 1, state: "Повышенный уровень" },
            { tag: "three, 3", ab: 1, bc: 2, cd: 3, value: 3, priority: 2, state: "Предупреждение" },
            { tag: "three, 3.0001", ab: 1, bc: 2, cd: 3, value: 3.0001, priority: 3, state: "Аварийный уровень" },
            { tag: "three, below", ab: 1, bc: 2, cd: 3, value: -4, priority: 0, state: "Норма" },
            { tag: "two, 1.9", bc: 2, cd: 3, value: 1.9, priority: 0, state: "Норма" },
            { tag: "two, 2", bc: 2, cd: 3, value: 2, priority: 2, state: "Предупреждение" },
            { tag: "two, 3", bc: 2, cd: 3, value: 3, priority: 3, state: "Аварийный уровень" },
            { tag: "numeric texts", ab: "1", bc: " 2", cd: "3e0", value: "2.5", priority: 2, state: "Предупреждение" },
            { tag: "value record", ab: 1, bc: 2, cd: 3, value: { value: 1.5 }, priority: 1,
              state: "Повышенный уровень" }
        ]
    }

    // The same boundaries as a local metric and as a point definition.
    function test_levels(data) {
        var values = { results: { rms: data.value } }
        var local = adapter.evaluateLocalRule(values, metric(data.ab, data.bc, data.cd))
        compare(local.priority, data.priority, "local priority")
        compare(local.state, data.state)
        compare(local.known, true)
        compare(local.hasExceedance, data.priority > 0)
        compare(local.knownCount, 1)
        compare(local.source.local, true)
        compare(local.source.value, Number(data.value.value !== undefined ? data.value.value : data.value))

        var byDefinition = adapter.resultState(row(values, [definition(data.ab, data.bc, data.cd)]))
        compare(byDefinition.priority, data.priority, "definition priority")
        compare(byDefinition.state, data.state)
        compare(byDefinition.knownCount, 1)
        compare(byDefinition.source.local, undefined)

        adapter.localRules = { T: { metrics: [metric(data.ab, data.bc, data.cd)] } }
        var byRule = adapter.resultState(row(values, [definition(10, 20, 30)]))
        compare(byRule.priority, data.priority, "rule priority")
        compare(byRule.state, data.state)
        compare(byRule.source.local, true)
    }

    function test_unusable_boundaries_data() {
        return [
            { tag: "b/c equal to c/d", ab: 1, bc: 3, cd: 3 },
            { tag: "a/b not below b/c", ab: 2, bc: 2, cd: 3 },
            { tag: "b/c missing", ab: 1, cd: 3 },
            { tag: "c/d missing", ab: 1, bc: 2 },
            { tag: "falling", ab: 3, bc: 2, cd: 1 },
            { tag: "non-numeric text", ab: 1, bc: "two", cd: 3 },
            { tag: "decimal comma", ab: 1, bc: "2,5", cd: 3 }
        ]
    }

    function test_unusable_boundaries(data) {
        var values = { results: { rms: 100 } }
        adapter.localRules = { T: { metrics: [metric(data.ab, data.bc, data.cd)] } }
        var local = adapter.resultState(row(values, []))
        compare(local.state, "Нет данных по настроенным показателям")
        compare(local.disabled, true)
        compare(local.knownCount, 0)
        compare(local.color, adapter.unknownColor)
        verify(isNaN(local.priority))

        adapter.localRules = {}
        var byDefinition = adapter.resultState(row(values, [definition(data.ab, data.bc, data.cd)]))
        compare(byDefinition.state, "Нет данных")
        compare(byDefinition.known, false)
        compare(byDefinition.knownCount, 0)
        compare(byDefinition.source, null)
        compare(byDefinition.disabled, undefined)
    }

    // Boundary keys of point definitions, flat or as a thresholds record or text.
    function test_definition_boundary_keys_data() {
        return [
            { tag: "flat", d: { key: "v", AB: 1, BC: 2, CD: 3 }, priority: 2 },
            { tag: "level keys", d: { key: "v", levelAB: 1, levelBC: 2, levelCD: 3 }, priority: 2 },
            { tag: "thresholds", d: { key: "v", thresholds: { "a/b": 1, "b/c": 2, "c/d": 3 } }, priority: 2 },
            { tag: "thresholds text", d: { key: "v", thresholds: '{"A/B":1,"B/C":2,"C/D":3}' }, priority: 2 },
            { tag: "thresholds win", d: { key: "v", ab: 1, bc: 2, cd: 3, thresholds: { bc: 5, cd: 6 } },
              priority: 0 },
            { tag: "null thresholds", d: { key: "v", ab: 1, bc: 2, cd: 3, thresholds: null }, priority: NaN },
            { tag: "no boundaries", d: { key: "v" }, priority: NaN }
        ]
    }

    function test_definition_boundary_keys(data) {
        var state = adapter.resultState(row({ v: 2.5 }, [data.d]))
        sameNumber(state.priority, data.priority, "priority")
    }

    function test_special_states_data() {
        var alarm = [definition(1, 2, 3)]
        return [
            { tag: "rule disabled", rules: { T: { disabled: true } }, fallback: true,
              state: "Светофор не настроен", disabled: true, enabled: false },
            { tag: "rule disabled, useKvrd", rules: { T: { disabled: true, useKvrd: true } }, fallback: true,
              state: "Светофор не настроен", disabled: true, enabled: false },
            { tag: "disabled with metrics", rules: { T: { disabled: true, metrics: [metric(1, 2, 3)] } },
              fallback: true, state: "Светофор не настроен", disabled: true, enabled: false },
            { tag: "no fallback, no rule", rules: {}, fallback: false,
              state: "Светофор не настроен", disabled: true, enabled: false },
            { tag: "no fallback, useKvrd", rules: { T: { useKvrd: true } }, fallback: false,
              state: "Аварийный уровень", enabled: true },
            { tag: "no fallback, useKvrd text", rules: { T: { useKvrd: "true" } }, fallback: false,
              state: "Светофор не настроен", disabled: true, enabled: false },
            { tag: "fallback, no rule", rules: {}, fallback: true, state: "Аварийный уровень", enabled: true },
            { tag: "fallback, useKvrd false", rules: { T: { useKvrd: false } }, fallback: true,
              state: "Аварийный уровень", enabled: true },
            { tag: "no fallback, rule metric", rules: { T: { metricKey: "rms", address: ["rms", "results"],
                                                              ab: 10, bc: 20, cd: 30 } },
              fallback: false, state: "Норма", enabled: true },
            { tag: "rules as text", rules: { T: '{"disabled":true}' }, fallback: true,
              state: "Светофор не настроен", disabled: true, enabled: false },
            { tag: "every metric unknown", rules: { T: { metrics: [metric(1, 2, 3, { address: ["nothing"] })] } },
              fallback: true, state: "Нет данных по настроенным показателям", disabled: true, enabled: true }
        ].map(function (r) {
            r.definitions = alarm
            return r
        })
    }

    function test_special_states(data) {
        adapter.localRules = data.rules
        adapter.kvrdFallbackEnabled = data.fallback
        var state = adapter.resultState(row({ results: { rms: 9 } }, data.definitions))
        compare(state.state, data.state)
        compare(state.disabled, data.disabled)
        compare(adapter.evaluationEnabled("T"), data.enabled)
        // Another tag is judged by its own (missing) rule.
        compare(adapter.evaluationEnabled("other"), data.fallback)
    }

    function test_tag_override() {
        adapter.localRules = { A: { disabled: true }, B: { metrics: [metric(100, 200, 300)] } }
        var result = row({ results: { rms: 9 } }, [definition(1, 2, 3)], { tag: null, resultTag: "A" })
        compare(adapter.resultState(result).state, "Светофор не настроен")
        compare(adapter.resultState(result, "B").state, "Норма")
        compare(adapter.resultState(result, "C").state, "Аварийный уровень")
        // A record without pointOptions definitions takes them from the row.
        compare(adapter.resultState({ resultJSON: { results: { rms: 2.5 } },
                                      masterValueDefinitions: [definition(1, 2, 3)] }).priority, 2)
    }

    function test_local_ties() {
        var values = { a: 2.5, b: 2.7, c: 3.5 }
        adapter.localRules = {
            T: {
                metrics: [
                    { metricKey: "a", address: ["a"], ab: 1, bc: 2, cd: 3, colors: { c: "#111111" } },
                    { metricKey: "b", address: ["b"], ab: 1, bc: 2, cd: 3, colors: { c: "#222222" } },
                    { metricKey: "x", address: ["x"], ab: 1, bc: 2, cd: 3 }
                ]
            }
        }
        var tie = adapter.resultState(row(values, []))
        compare(tie.priority, 2)
        compare(tie.color, "#111111")
        compare(tie.source.definition.metricKey, "a")
        compare(tie.knownCount, 2)

        adapter.localRules.T.metrics.push({ metricKey: "c", address: ["c"], ab: 1, bc: 2, cd: 3 })
        adapter.localRules = adapter.localRules
        var higher = adapter.resultState(row(values, []))
        compare(higher.priority, 3)
        compare(higher.color, adapter.alarmColor)
        compare(higher.source.definition.metricKey, "c")
        compare(higher.knownCount, 3)
    }

    function test_definition_ties_data() {
        return [
            { tag: "tie keeps first", values: { a: 2.5, b: 2.7, c: 0 }, keys: ["a", "b", "c"], priority: 2,
              source: "a", count: 3 },
            { tag: "higher later", values: { a: 1.5, b: 2.7 }, keys: ["a", "b"], priority: 2, source: "b",
              count: 2 },
            { tag: "after the alarm", values: { a: 9, b: 9, c: 1 }, keys: ["a", "b", "c"], priority: 3,
              source: "a", count: 1 },
            { tag: "alarm second", values: { a: 2.5, b: 9, c: 9 }, keys: ["a", "b", "c"], priority: 3,
              source: "b", count: 2 },
            { tag: "unknown skipped", values: { b: 1.5 }, keys: ["a", "b"], priority: 1, source: "b", count: 1 }
        ]
    }

    function test_definition_ties(data) {
        var definitions = data.keys.map(function (key) {
            return { key: key, ab: 1, bc: 2, cd: 3 }
        })
        definitions.splice(1, 0, "not a record", null)
        var state = adapter.evaluateResult(data.values, definitions)
        compare(state.priority, data.priority)
        compare(state.source.definition.key, data.source)
        compare(state.knownCount, data.count)
        compare(state.source.ab, 1)
        compare(state.source.cd, 3)
    }

    function test_address_walk_data() {
        return [
            { tag: "reverse order", address: ["rms", 0, "channels"], value: 4 },
            { tag: "numeric text index", address: ["rms", "1.7", "channels"], value: 7 },
            { tag: "index text with blanks", address: ["rms", " 1 ", "channels"], value: 7 },
            { tag: "numeric text member", address: ["rms", "block"], value: 2.5 },
            { tag: "decimal comma", address: ["v", "comma"], value: NaN },
            { tag: "decimal point", address: ["v", "point"], value: 2.5 },
            { tag: "value record", address: ["x", "records"], value: 3 },
            { tag: "current record", address: ["z", "records"], value: 6 },
            { tag: "record without value", address: ["empty", "records"], value: NaN },
            { tag: "blank text", address: ["blank"], value: NaN },
            { tag: "null", address: ["none"], value: NaN },
            { tag: "boolean", address: ["flag"], value: 1 },
            { tag: "walk past the end", address: ["rms", 5, "channels"], value: NaN },
            { tag: "walk through a number", address: ["deeper", "top"], value: NaN },
            { tag: "key only", address: [], key: "top", value: 11 },
            { tag: "name only", address: [], name: "top", value: 11 },
            { tag: "no address nor key", address: [], value: NaN },
            { tag: "path key", path: ["rms", "block"], value: 2.5 },
            { tag: "valueAddress key", valueAddress: ["rms", "block"], value: 2.5 },
            { tag: "prototype member", address: ["__proto__"], value: NaN },
            { tag: "constructor member", address: ["constructor"], value: NaN },
            { tag: "inherited below", address: ["toString", "block"], value: NaN }
        ]
    }

    function test_address_walk(data) {
        var values = {
            top: 11,
            channels: [{ rms: 4 }, { rms: 7 }],
            block: { rms: "2.5" },
            comma: { v: "2,5" },
            point: { v: "2.5" },
            records: { x: { value: 3 }, z: { current: 6 }, empty: { other: 1 } },
            blank: " ",
            none: null,
            flag: true
        }
        var definition = {}
        for (var key of ["address", "path", "valueAddress", "key", "name"]) {
            if (data[key] !== undefined)
                definition[key] = data[key]
        }
        sameNumber(adapter.masterValue(values, definition), data.value, "value")
        sameNumber(adapter.masterValue(JSON.stringify(values), definition), data.value, "from text")
    }

    // The verdict against each kind of master-value state (boundaries 1/2/3).
    function test_classifier_data() {
        return [
            { tag: "deviation over a warning", cls: { success: true, value: 1 }, value: 2.5,
              state: "Отклонение от модели", priority: 3, disabled: false },
            { tag: "alarm over a deviation", cls: { success: true, value: 1 }, value: 9,
              state: "Аварийный уровень", priority: 3 },
            { tag: "deviation over normal", cls: { success: true, value: "1" }, value: 0.5,
              state: "Отклонение от модели", priority: 3, disabled: false },
            { tag: "deviation over unknown", cls: { success: true, value: 1 }, value: null,
              state: "Отклонение от модели", priority: 3, disabled: false },
            { tag: "within over normal", cls: { success: true, value: 0 }, value: 0.5,
              state: "В пределах модели", priority: 0, disabled: false },
            { tag: "warning over within", cls: { success: true, value: 0 }, value: 2.5,
              state: "Предупреждение", priority: 2 },
            { tag: "failure over normal", cls: { success: false }, value: 0.5,
              state: "Ошибка классификатора", priority: NaN, disabled: true },
            { tag: "failure over unknown", cls: { success: false }, value: null,
              state: "Ошибка классификатора", priority: NaN, disabled: true },
            { tag: "attention over failure", cls: { success: false }, value: 1.5,
              state: "Повышенный уровень", priority: 1 },
            { tag: "success as text", cls: { success: "true", value: 1 }, value: 0.5,
              state: "Ошибка классификатора", priority: NaN, disabled: true },
            { tag: "verdict not a record", cls: "deviation", value: 2.5, state: "Предупреждение", priority: 2 },
            { tag: "no verdict", cls: undefined, value: 0.5, state: "Норма", priority: 0 }
        ]
    }

    function test_classifier(data) {
        var values = { results: { rms: data.value } }
        if (data.cls !== undefined)
            values.__classifier = data.cls
        var result = row(values, [definition(1, 2, 3)])
        var state = adapter.resultState(result)
        compare(state.state, data.state)
        sameNumber(state.priority, data.priority, "priority")
        compare(state.disabled, data.disabled)
        // The same from the stored text of the result.
        result.resultJSON = JSON.stringify(values)
        compare(adapter.resultState(result).state, data.state, "from text")
    }

    function test_state_for_priority_data() {
        return [
            { tag: "NaN", p: NaN, state: "Нет данных", color: "unknown", priority: NaN, known: false },
            { tag: "undefined", p: undefined, state: "Нет данных", color: "unknown", priority: NaN, known: false },
            { tag: "infinite", p: Infinity, state: "Нет данных", color: "unknown", priority: NaN, known: false },
            { tag: "text", p: "high", state: "Нет данных", color: "unknown", priority: NaN, known: false },
            { tag: "negative", p: -2, state: "Норма", color: "#16a34a", priority: 0, known: true },
            { tag: "0", p: 0, state: "Норма", color: "#16a34a", priority: 0, known: true },
            { tag: "empty text", p: "", state: "Норма", color: "#16a34a", priority: 0, known: true },
            { tag: "1", p: 1, state: "Повышенный уровень", color: "#06b6d4", priority: 1, known: true },
            { tag: "true", p: true, state: "Повышенный уровень", color: "#06b6d4", priority: 1, known: true },
            { tag: "2.5", p: 2.5, state: "Предупреждение", color: "#eab308", priority: 2, known: true },
            { tag: "3", p: "3", state: "Аварийный уровень", color: "#dc2626", priority: 3, known: true },
            { tag: "7", p: 7, state: "Аварийный уровень", color: "#dc2626", priority: 3, known: true }
        ]
    }

    function test_state_for_priority(data) {
        var state = adapter.stateForPriority(data.p)
        compare(state.state, data.state)
        compare(state.color, data.color === "unknown" ? String(Theme.neutralStatusColor) : data.color)
        sameNumber(state.priority, data.priority, "priority")
        compare(state.known, data.known)
        compare(state.hasExceedance, data.priority > 0)
        compare(state.source, null)
    }

    function test_theme_colours_are_texts() {
        compare(typeof adapter.normalColor, "string")
        compare(adapter.unknownColor, String(Theme.neutralStatusColor))
        verify(/^#[0-9a-f]{6}$/.test(adapter.unknownColor), adapter.unknownColor)
        compare(JSON.stringify(adapter.stateForPriority(3)),
                '{"state":"Аварийный уровень","color":"#dc2626","priority":3,"hasExceedance":true,' +
                '"known":true,"source":null}')
    }

    function test_rule_colours_data() {
        return [
            { tag: "six digits, mixed case", color: "#AbCdEf", expected: "#AbCdEf" },
            { tag: "four digits", color: "#abcd", expected: "#eab308" },
            { tag: "eight digits", color: "#ffabcdef", expected: "#eab308" },
            { tag: "colour name", color: "red", expected: "#eab308" },
            { tag: "blanks", color: " #abcdef", expected: "#eab308" },
            { tag: "number", color: 255, expected: "#eab308" },
            { tag: "colours as text", colors: '{"c":"#123456"}', expected: "#123456" },
            { tag: "other level only", colors: { d: "#123456" }, expected: "#eab308" }
        ]
    }

    function test_rule_colours(data) {
        var colors = data.colors !== undefined ? data.colors : { c: data.color }
        var state = adapter.evaluateLocalRule({ results: { rms: 2.5 } }, metric(1, 2, 3, { colors: colors }))
        compare(state.priority, 2)
        compare(state.color, data.expected)
    }

    function test_metric_rules_and_identity() {
        compare(adapter.metricRules({ disabled: true, metricKey: "a" }), [])
        compare(adapter.metricRules({ metrics: [] }), [])
        compare(adapter.metricRules({ metrics: [], metricKey: " " }).length, 1)
        compare(adapter.metricRules('{"metrics":[{"metricKey":"a"}]}')[0].metricKey, "a")
        compare(adapter.metricRules(null), [])

        var rule = { metricKey: "rms", address: ["rms", 0, "channels"] }
        var option = { key: "rms", address: ["rms", 0, "channels"], name: "СКЗ" }
        compare(adapter.metricIdentity(rule), '["rms",["rms",0,"channels"]]')
        compare(adapter.metricIdentity(option), adapter.metricIdentity(rule))
        compare(adapter.metricIdentity({ metricKey: "rms", address: ["rms", "0", "channels"] }) ===
                adapter.metricIdentity(rule), false)
        compare(adapter.metricIdentity({ metricKey: "", key: "k" }), '["k",[]]')
        compare(adapter.metricIdentity(undefined), '["",[]]')
    }

    function test_rule_options() {
        var result = {
            resultJSON: JSON.stringify({
                rms: 5,
                block: { rms: 2, peak: 3, list: [1, 2, 3], name: "text" },
                result: { speed: { value: "7", unit: "rpm" }, deep: { inner: { x: "1e1" } } },
                results: { single: true },
                Result: { only: 4 },
                blank: " ",
                none: null,
                __vovezeroSignalSelection: { channel: 1 },
                peakAgain: { value: 9, current: "x" }
            }),
            pointOptions: JSON.stringify({
                masterValues: [
                    { key: "rms", name: "СКЗ", unit: "mm/s", address: ["rms", "block"], ab: 1, bc: 2, cd: 3 },
                    { key: "rms", address: ["peak", "block"] },
                    { address: ["peak", "block"], label: "Пик", thresholds: { "b/c": 5, "c/d": 6 } },
                    { id: "noAddress", title: "Без адреса" },
                    { name: "", address: [] },
                    "not a record"
                ]
            })
        }
        var options = adapter.ruleOptions(result)
        compare(options.map(function (o) {
            return o.key
        }), ["rms", '["peak","block"]', "noAddress", 'json:["result","speed"]', 'json:["result","deep","inner","x"]',
             'json:["results","single"]', 'json:["Result","only"]', 'json:["peakAgain"]'])
        compare(options.map(function (o) {
            return o.displayName
        }), ["СКЗ (mm/s)", "Пик", "Без адреса", "speed (rpm)", "deep / inner / x", "results / single",
             "only", "peakAgain"])
        compare(JSON.stringify(options[0].address), '["rms","block"]')
        compare(options[0].value, 2)
        compare([options[0].ab, options[0].bc, options[0].cd, options[0].warning, options[0].alarm], [1, 2, 3, 2, 3])
        compare(options[1].value, 3)
        verify(isNaN(options[1].ab))
        compare(options[1].bc, 5)
        verify(isNaN(options[2].value))
        compare(JSON.stringify(options[3].address), '["speed","result"]')
        compare(options[3].value, 7)
        compare(options[3].unit, "rpm")
        verify(isNaN(options[3].cd))
        compare(options[4].value, 10)
        compare(options[5].value, 1)
        compare(options[7].value, 9)
        // An offered address levels a rule set on it.
        adapter.localRules = { T: { metrics: [{ metricKey: options[4].key, address: options[4].address,
                                                ab: 1, bc: 2, cd: 3 }] } }
        compare(adapter.resultState(result, "T").priority, 3)
    }

    function test_rule_options_malformed_data() {
        return [
            { tag: "undefined", result: undefined },
            { tag: "number", result: 5 },
            { tag: "text", result: "{}" },
            { tag: "bad json", result: { resultJSON: "{", pointOptions: "[" } },
            { tag: "json null", result: { resultJSON: "null", pointOptions: "null" } },
            { tag: "json number", result: { resultJSON: "5", pointOptions: "\"x\"" } },
            { tag: "list values", result: { resultJSON: [1, 2, 3] } },
            { tag: "definitions record", result: { resultJSON: {}, pointOptions: { masterValueModel: { key: "a" } } } }
        ]
    }

    function test_rule_options_malformed(data) {
        compare(adapter.ruleOptions(data.result), [])
        compare(adapter.resultState(data.result).state, "Нет данных")
    }

    function test_rule_options_depth() {
        var values = {}
        var node = values
        for (var i = 0; i < 14; ++i) {
            node.v = i
            node.next = {}
            node = node.next
        }
        var options = adapter.ruleOptions({ resultJSON: values })
        // Values down to depth 12 are offered; deeper ones are beyond the walk.
        compare(options.length, 12)
        compare(options[11].value, 11)
    }

    function test_normalize_data() {
        return [
            { tag: "number", source: 5, expected: [{ key: "Значение", name: "Значение", value: 5, unit: "" }] },
            { tag: "record", source: { x: 1, y: { value: 2, unit: "mm/s" } },
              expected: [{ key: "x", name: "x", value: 1, unit: "" }, { key: "y", name: "y", value: 2, unit: "mm/s" }] },
            { tag: "list", source: [{ name: "A", current: 3, units: "g" }, 4, null],
              expected: [{ key: "0", name: "A", value: 3, unit: "g" }, { key: "1", name: "1", value: 4, unit: "" },
                         { key: "2", name: "2", value: undefined, unit: "" }] },
            { tag: "function", source: function () {
                return { k: { key: "id1", label: "L", result: 0 } }
            }, expected: [{ key: "id1", name: "L", value: 0, unit: "" }] },
            { tag: "throwing function", source: function () {
                throw new Error("no")
            }, expected: [] },
            { tag: "null", source: null, expected: [] },
            { tag: "text", source: "abc", expected: [{ key: "Значение", name: "Значение", value: "abc", unit: "" }] },
            { tag: "prototype keys", source: JSON.parse('{"__proto__":{"value":1},"constructor":2}'),
              expected: [{ key: "__proto__", name: "__proto__", value: 1, unit: "" },
                         { key: "constructor", name: "constructor", value: 2, unit: "" }] }
        ]
    }

    function test_normalize(data) {
        var entries = adapter.normalize(data.source)
        compare(entries.length, data.expected.length)
        for (var i = 0; i < entries.length; ++i) {
            for (var field in data.expected[i])
                compare(entries[i][field], data.expected[i][field], i + "." + field)
        }
    }

    function test_normalize_entry_fields() {
        var source = {
            id: "m1", title: "Вибрация", y: "4.5", dimension: "mm/s", grade: "Норма", statusColor: 255,
            rank: "2", exceeded: " No ", levelAB: 1, levelBC: 2, levelCD: 3, note: "замечание"
        }
        var entry = adapter.normalize([source])[0]
        compare(entry.key, "m1")
        compare(entry.name, "Вибрация")
        compare(entry.value, "4.5")
        compare(entry.unit, "mm/s")
        compare(entry.state, "Норма")
        compare(entry.color, "#0000ff")
        compare(entry.priority, 2)
        compare(entry.hasExceedance, false)
        compare(JSON.stringify(entry.thresholds), '{"ab":1,"bc":2,"cd":3}')
        compare(entry.comment, "замечание")
        compare(entry.rawValue, source)

        var plain = adapter.normalizeEntry(7, "f")
        compare(plain.thresholds, null)
        compare(plain.comment, undefined)
        verify(isNaN(plain.priority))
        compare(adapter.displayValue(adapter.normalizeEntry({ value: 2, unit: "g" }, "x")), "2 g")
        compare(adapter.displayValue({ value: "" }), "-")
        compare(adapter.displayValue({ value: 0 }), "0")
        compare(adapter.displayValue(null), "-")
    }

    function test_state_summary_data() {
        return [
            { tag: "highest priority", entries: [{ state: "a", color: "#1", priority: 1 },
                                                 { state: "b", color: "#2", priority: 3, hasExceedance: true },
                                                 { state: "c", color: "#3", priority: 3 }],
              state: "b", color: "#2", priority: 3, exceedance: true, source: 1 },
            { tag: "no priorities", entries: [{ state: "", color: "" }, { state: "x", color: "" },
                                              { state: "y", color: "#9" }],
              state: "x", color: "", priority: NaN, exceedance: false, source: 1 },
            { tag: "priority after text", entries: [{ state: "x" }, null, { state: "n", color: "#0", priority: 0 }],
              state: "n", color: "#0", priority: 0, exceedance: false, source: 2 },
            { tag: "exceedance flag alone", entries: [{ hasExceedance: "yes" }],
              state: "", color: "", priority: NaN, exceedance: true, source: -1 },
            { tag: "empty", entries: [], state: "", color: "", priority: NaN, exceedance: false, source: -1 },
            { tag: "null", entries: null, state: "", color: "", priority: NaN, exceedance: false, source: -1 }
        ]
    }

    function test_state_summary(data) {
        var summary = adapter.stateSummary(data.entries)
        compare(summary.state, data.state)
        compare(summary.color, data.color)
        sameNumber(summary.priority, data.priority, "priority")
        compare(summary.hasExceedance, data.exceedance)
        compare(summary.source, data.source < 0 ? null : data.entries[data.source])
    }

    function test_utilities() {
        compare(adapter.colorText(255), "#0000ff")
        compare(adapter.colorText(0x1a2b3c4d), "#2b3c4d")
        compare(adapter.colorText(-5), "#000000")
        compare(adapter.colorText(16.9), "#000010")
        compare(adapter.colorText(null), "")
        compare(adapter.colorText("Red"), "Red")
        compare(adapter.text(0), "0")
        compare(adapter.text("", "f"), "f")
        compare(adapter.text({ toString: 1 }, "f"), "f")
        verify(isNaN(adapter.number(Object.create(null))))
        compare(adapter.number(null), 0)
        compare(adapter.toArray({ length: 2, 0: "a", 1: "b" }), ["a", "b"])
        compare(adapter.toArray({ length: 4294967295, 0: "a" }).length, 2)
        compare(adapter.toArray("ab"), [])
        compare(adapter.toArray(5), [])
        compare(adapter.firstDefined({ a: null, b: 0 }, ["a", "b"]), 0)
        compare(adapter.objectValue("[1]"), [1])
        compare(JSON.stringify(adapter.objectValue("5")), "{}")
    }

    function test_to_boolean_data() {
        return [
            { tag: "false text", value: " FALSE ", expected: false },
            { tag: "0 text", value: "0", expected: false },
            { tag: "no", value: "no", expected: false },
            { tag: "yes", value: "Yes", expected: true },
            { tag: "other text", value: "maybe", expected: true },
            { tag: "blank text", value: " ", expected: true },
            { tag: "empty text", value: "", expected: false },
            { tag: "zero", value: 0, expected: false },
            { tag: "null", value: null, expected: "fallback" }
        ]
    }

    function test_to_boolean(data) {
        compare(adapter.toBoolean(data.value, "fallback"), data.expected)
    }

    // Project data with keys of Object.prototype reaches no other key.
    function test_prototype_keys() {
        adapter.localRules = JSON.parse('{"__proto__":{"disabled":true},"constructor":{"useKvrd":true}}')
        adapter.kvrdFallbackEnabled = false
        var result = row({ results: { rms: 9 } }, [definition(1, 2, 3)])
        compare(adapter.resultState(result, "__proto__").state, "Светофор не настроен")
        compare(adapter.resultState(result, "constructor").state, "Аварийный уровень")
        compare(adapter.resultState(result, "toString").state, "Светофор не настроен")
        compare(adapter.resultState(result, "x").disabled, true)
        compare(adapter.evaluationEnabled("hasOwnProperty"), false)
        adapter.localRules = {}
        compare(adapter.evaluationEnabled("constructor"), false)
        adapter.kvrdFallbackEnabled = true

        var options = adapter.ruleOptions({
            resultJSON: '{"__proto__":{"x":1},"constructor":2,"toString":{"value":3}}',
            pointOptions: { masterValueModel: [{ key: "__proto__", address: ["x", "__proto__"] }] }
        })
        compare(options.map(function (o) {
            return o.key
        }), ["__proto__", 'json:["constructor"]', 'json:["toString"]'])
        compare(options[0].value, 1)
    }

    // A small seeded generator of JSON values: deep, wide, long lists, mixed
    // types and awkward keys.
    function randomSource(seed) {
        var state = seed
        return function () {
            state = (state * 1103515245 + 12345) % 2147483648
            return state / 2147483648
        }
    }

    function randomValue(random, depth) {
        var keys = ["__proto__", "constructor", "toString", "valueOf", "value", "key", "address", "path", "ab", "bc",
                    "cd", "thresholds", "metrics", "metricKey", "colors", "masterValueModel", "resultJSON", "rms",
                    "0", "length", "__classifier", "success", "current", "y", "unit", "disabled", "useKvrd"]
        var r = random()
        if (depth <= 0 || r < 0.3) {
            var scalars = [0, 1, -1, 2.5, 3, 1e308, -1e308, "", " ", "2,5", "1.7", "abc", "#AbCdEf", true, false, null,
                           "{", "[1,2]", '{"a":1}', NaN]
            return scalars[Math.floor(random() * scalars.length)]
        }
        if (r < 0.5) {
            var list = []
            var length = random() < 0.1 ? 3000 : Math.floor(random() * 6)
            for (var i = 0; i < length; ++i)
                list.push(i > 10 ? i : randomValue(random, depth - 1))
            return list
        }
        if (r < 0.55)
            return JSON.stringify(randomValue(random, depth - 1))
        var record = {}
        var width = random() < 0.1 ? 200 : Math.floor(random() * 6)
        for (var j = 0; j < width; ++j) {
            var name = j < 8 ? keys[Math.floor(random() * keys.length)] : "k" + j
            Object.defineProperty(record, name, { value: randomValue(random, j < 8 ? depth - 1 : 0), enumerable: true,
                                                  writable: true, configurable: true })
        }
        return record
    }

    function test_random_input() {
        var random = randomSource(20261228)
        for (var i = 0; i < 300; ++i) {
            var result = randomValue(random, 8)
            var rules = randomValue(random, 5)
            adapter.localRules = rules
            adapter.kvrdFallbackEnabled = random() < 0.5
            var state = adapter.resultState(result, random() < 0.5 ? "rms" : undefined)
            verify(typeof state.state === "string" && state.state !== "", "state " + i)
            verify(typeof state.color === "string", "color " + i)
            adapter.diagnosticState(result)
            adapter.evaluationEnabled("__proto__")
            adapter.metricRules(rules)
            adapter.metricIdentity(rules)
            var options = adapter.ruleOptions(result)
            var keys = Object.create(null)
            for (var option of options) {
                verify(keys[option.key] !== true, "duplicate option " + option.key)
                keys[option.key] = true
            }
            adapter.stateSummary(adapter.normalize(result))
            adapter.normalize(rules)
            adapter.evaluateResult(result, rules)
            adapter.evaluateLocalRule(result, rules)
        }
        // Nothing leaked into the prototype of plain objects.
        compare(({}).disabled, undefined)
        compare(({}).value, undefined)
        compare(Object.keys(Object.prototype).length, 0)
    }

    // A rule saved through the real session and read back in its stored shape.
    function test_rule_stored_by_the_session() {
        var made = realSession.editor.createProject(TestFiles.url(realSession.fixtureFolder), "Rules", true)
        verify(made.success, made.error)
        verify(realSession.loaded)
        var saved = realSession.saveTrafficLightRule("T1", {
            metricKey: "rms", metricName: "СКЗ", unit: "mm/s", address: ["rms", 0, "channels"],
            ab: "1", bc: 2, cd: 3, colors: { d: "#ABCDEF" }
        })
        verify(saved.success, saved.error)
        var stored = realSession.trafficLightRules.T1
        compare(stored.metrics.length, 1)
        compare(stored.metrics[0].metricKey, "rms")
        compare(sessionAdapter.metricIdentity(stored.metrics[0]), '["rms",["rms",0,"channels"]]')

        var values = { channels: [{ rms: 3.5 }], peak: 0.5 }
        var definitions = [{ key: "peak", address: ["peak"], ab: 0.1, bc: 0.2, cd: 0.3 }]
        var result = row(values, definitions, { tag: "T1" })
        var state = sessionAdapter.resultState(result)
        compare(state.state, "Аварийный уровень")
        compare(state.color, "#abcdef")
        compare(state.source.local, true)
        values.channels[0].rms = 2
        compare(sessionAdapter.resultState(result).priority, 1)

        // Tags without a rule: the point's definitions while the session allows them.
        compare(realSession.trafficLightKvrdFallbackEnabled, true)
        compare(sessionAdapter.kvrdFallbackEnabled, true)
        compare(sessionAdapter.resultState(result, "T2").state, "Аварийный уровень")
        compare(sessionAdapter.evaluationEnabled("T2"), true)

        // The library evaluation switched off in the stored settings: tags
        // without a rule are no longer judged, the saved rule still is.
        var path = realSession.filePath
        var sidecar = path.replace(/\.kvrd$/, ".vovezero.json")
        var file = TestFiles.read(sidecar)
        verify(file.exists, sidecar)
        var document = JSON.parse(file.text)
        document.trafficLightKvrdFallbackEnabled = false
        realSession.closeProject()
        verify(!realSession.loaded)
        verify(TestFiles.write(sidecar, JSON.stringify(document)))
        openedSpy.clear()
        verify(realSession.requestOpenPath(path))
        openedSpy.wait(30000)
        compare(openedSpy.signalArguments[0][0], true)
        compare(realSession.trafficLightKvrdFallbackEnabled, false)
        compare(sessionAdapter.kvrdFallbackEnabled, false)
        var off = sessionAdapter.resultState(result, "T2")
        compare(off.state, "Светофор не настроен")
        compare(off.disabled, true)
        compare(sessionAdapter.evaluationEnabled("T2"), false)
        compare(sessionAdapter.resultState(result).priority, 1)

        // A tag cleared through the session is switched off.
        verify(realSession.clearTrafficLightRule("T1").success)
        compare(sessionAdapter.resultState(result).state, "Светофор не настроен")
        compare(sessionAdapter.evaluationEnabled("T1"), false)
    }
}
