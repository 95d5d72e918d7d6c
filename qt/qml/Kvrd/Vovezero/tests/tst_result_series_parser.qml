import QtQuick
import QtTest
import Kvrd.Vovezero

// Stored series of every accepted form, the spectrum and signal of a result,
// spectrum tools, calculated harmonic markers, and malformed input.
TestCase {
    id: testCase
    name: "ResultSeriesParser"

    // The utilities that the owning result adapter lends the parser, as that
    // adapter defines them.
    QtObject {
        id: owner

        property int warnings: 0

        function safeText(value, fallback) {
            if (value === undefined || value === null || String(value) === "")
                return fallback === undefined ? "-" : fallback
            return String(value)
        }

        function safeNumber(value, fallback) {
            var number = Number(value)
            return isNaN(number) ? (fallback === undefined ? NaN : fallback) : number
        }

        function isArray(value) {
            return Array.isArray(value)
        }

        function toArray(value) {
            if (!value || value.length === undefined)
                return []
            var list = []
            for (var i = 0; i < value.length; ++i)
                list.push(value[i])
            return list
        }

        function firstDefined(object, keys) {
            if (!object)
                return undefined
            for (var i = 0; i < keys.length; ++i) {
                if (object[keys[i]] !== undefined && object[keys[i]] !== null)
                    return object[keys[i]]
            }
            return undefined
        }

        function resultMap(row) {
            if (!row)
                return {}
            var values = row.resultJSON
            if (values === undefined || values === null)
                return row
            if (typeof values === "string") {
                try {
                    values = JSON.parse(values)
                } catch (error) {
                    setWarning("Не удалось разобрать resultJSON: " + error.message)
                    return {}
                }
            }
            return values && typeof values === "object" ? values : row
        }

        function setWarning(message) {
            ++warnings
        }
    }

    ResultSeriesParser {
        id: parser
        adapter: owner
    }

    function init() {
        failOnWarning(/.?/)
        owner.warnings = 0
    }

    function pairs(points) {
        return points.map(function (point) {
            return [point.x, point.y]
        })
    }

    function test_series_forms_data() {
        return [
            { tag: "numbers, step 0", candidate: [1, 2, 3], expected: [[0, 1], [1, 2], [2, 3]] },
            { tag: "numbers, step 0.5", candidate: [1, 2, 3], step: 0.5, expected: [[0, 1], [0.5, 2], [1, 3]] },
            { tag: "numbers, negative step", candidate: [1, 2], step: -2, expected: [[0, 1], [1, 2]] },
            { tag: "numbers with gaps", candidate: [1, "2", "x", null, 4], expected: [[0, 1], [1, 2], [3, 0], [4, 4]] },
            { tag: "data with resolution", candidate: { data: [1, 2, 3], resolution: 0.5 },
              expected: [[0, 1], [0.5, 2], [1, 3]] },
            { tag: "data, resolution 0", candidate: { data: [1, 2], resolution: 0 }, step: 2, expected: [[0, 1], [2, 2]] },
            { tag: "step in x", candidate: { x: 2.5, y: [1, 2, 3] }, expected: [[0, 1], [2.5, 2], [5, 3]] },
            { tag: "x 0, resolution", candidate: { x: 0, y: [1, 2], resolution: 0.5 }, expected: [[0, 1], [0.5, 2]] },
            { tag: "x text, default step", candidate: { x: "abc", y: [1, 2] }, step: 3, expected: [[0, 1], [3, 2]] },
            { tag: "x text, no steps", candidate: { x: "abc", y: [1, 2], resolution: "z" }, expected: [[0, 1], [1, 2]] },
            { tag: "step form skips NaN", candidate: { x: 2, y: [1, "a", 3] }, expected: [[0, 1], [4, 3]] },
            { tag: "parallel lists", candidate: { x: [1, 2, 3], y: [4, 5] }, expected: [[1, 4], [2, 5]] },
            { tag: "parallel with NaN", candidate: { x: [1, "a", 3], y: [4, 5, 6] }, expected: [[1, 4], [3, 6]] },
            { tag: "parallel keeps infinities", candidate: { x: [1, 2], y: [Infinity, 3] },
              expected: [[1, Infinity], [2, 3]] },
            { tag: "finiteOnly drops infinities", candidate: { x: [1, 2, 3], y: [Infinity, 3, -Infinity], finiteOnly: 1 },
              expected: [[2, 3]] },
            { tag: "finiteOnly typed arrays", candidate: { x: new Float64Array([1, 2]), y: new Float64Array([3, 4]),
                                                            finiteOnly: true }, expected: [[1, 3], [2, 4]] },
            { tag: "typed arrays without finiteOnly", candidate: { x: new Float64Array([1, 2]),
                                                                   y: new Float64Array([3, 4]) }, expected: [] },
            { tag: "finiteOnly step form", candidate: { x: 2, y: new Float64Array([3, 4]), finiteOnly: true },
              expected: [[0, 3], [2, 4]] },
            { tag: "data beside y", candidate: { data: [9, 9], y: [5, 6] }, expected: [[0, 5], [1, 6]] },
            { tag: "pairs", candidate: [[1, 2], [3, "b"], [5, 6], [7]], expected: [[1, 2], [5, 6]] },
            { tag: "records", candidate: [{ freq: 1, amp: 2 }, { t: 3, v: 4 }, { frequency: 5, amplitude: 6 },
                                          { time: 7, value: 8 }, { x: "a", y: 1 }, "text", null, { x: 9 }],
              expected: [[1, 2], [3, 4], [5, 6], [7, 8]] },
            { tag: "records, first present name", candidate: [{ x: null, freq: 1, y: undefined, amp: "2" },
                                                              { x: 3, freq: 9, y: 4, amp: 9 }, { t: null, v: 1 }, [1],
                                                              { x: true, y: "" },
                                                              { x: { valueOf: () => { throw 1 } }, y: 1 },
                                                              [{ valueOf: () => { throw 1 } }, 1]],
              expected: [[1, 2], [3, 4], [1, 0]] },
            { tag: "series", candidate: { series: [{ x: [1, 2], y: [3, 4] }, [7, 8, 9]] }, expected: [[1, 3], [2, 4]] },
            { tag: "empty series, points", candidate: { series: [], points: [[1, 2], [3, 4]] },
              expected: [[1, 2], [3, 4]] },
            { tag: "points", candidate: { points: [{ x: 1, y: 2 }] }, expected: [[1, 2]] },
            { tag: "JSON text", candidate: "[1,2,3]", expected: [] },
            { tag: "null", candidate: null, expected: [] },
            { tag: "record", candidate: { a: [1, 2] }, expected: [] },
            { tag: "empty list", candidate: [], expected: [] },
            { tag: "number", candidate: 5, expected: [] },
            { tag: "limit 2, numbers", candidate: [1, 2, 3, 4], maximum: 2, expected: [[0, 1], [1, 2]] },
            { tag: "limit 2, pairs", candidate: [[1, 1], ["x", 1], [2, 2], [3, 3]], maximum: 2, expected: [[1, 1], [2, 2]] },
            { tag: "limit 2, parallel", candidate: { x: [1, 2, 3], y: [1, 2, 3] }, maximum: 2, expected: [[1, 1], [2, 2]] },
            { tag: "limit 2, step", candidate: { x: 1, y: [1, 2, 3] }, maximum: 2, expected: [[0, 1], [1, 2]] },
            { tag: "limit 0", candidate: [1, 2, 3], maximum: 0, expected: [[0, 1], [1, 2], [2, 3]] }
        ]
    }

    function test_series_forms(data) {
        compare(pairs(parser.normalizeSeries(data.candidate, data.step, data.maximum)), data.expected)
    }

    // The reads of the logged copies below go to the log of the road that
    // runs.
    property var readLog: []

    // A copy of a record or pair whose every own member is read through a
    // getter that logs the member's name; the list itself stays as it is.
    function logged(value) {
        if (value === null || typeof value !== "object")
            return value
        var copy = Array.isArray(value) ? [] : Object.create(Object.getPrototypeOf(value))
        for (var key of Object.getOwnPropertyNames(value)) {
            if (Array.isArray(value) && key === "length")
                continue
            var descriptor = Object.getOwnPropertyDescriptor(value, key)
            ;(function (name, read) {
                Object.defineProperty(copy, name, {
                    get: function () {
                        testCase.readLog.push(name)
                        return read()
                    },
                    enumerable: true
                })
            })(key, descriptor.get ? descriptor.get.bind(value) : function (v) { return function () { return v } }(value[key]))
        }
        return copy
    }

    // The same answer: a new script array of plain records {x, y}, members
    // in that order, with the same numbers (-0 and NaN told apart).
    function compareRoads(viaCpp, script, what) {
        verify(Array.isArray(viaCpp), what + ": an array")
        compare(viaCpp.length, script.length, what + ": length")
        for (var i = 0; i < script.length; ++i) {
            compare(Object.keys(viaCpp[i]), ["x", "y"], what + ": members of " + i)
            verify(Object.getPrototypeOf(viaCpp[i]) === Object.prototype, what + ": prototype of " + i)
            for (var member of ["x", "y"]) {
                var a = viaCpp[i][member], b = script[i][member]
                verify(a === b ? a !== 0 || 1 / a === 1 / b : a !== a && b !== b,
                       what + ": " + i + "." + member + " " + a + " against " + b)
            }
        }
    }

    // The point loops of the C++ road against the script road on the same
    // lists: the same points, and the same member reads in the same order.
    function test_point_loop_roads_data() {
        var throwing = { valueOf: function () { throw new Error("no number") } }
        var counted = { valueOf: function () { testCase.readLog.push("valueOf"); return 6 } }
        var prototypeRecord = Object.create({ x: 7, y: 8 })
        var getterRecord = {}
        Object.defineProperty(getterRecord, "x", { get: function () { return 3 }, enumerable: true })
        Object.defineProperty(getterRecord, "y", { get: function () { return "4" }, enumerable: true })
        return [
            { tag: "values: empty", kind: "values", list: [] },
            { tag: "values: numbers, texts, null, NaN, infinities, -0",
              kind: "values", list: [1, "2", "x", null, NaN, Infinity, -Infinity, -0, true, undefined, "", " 5 "] },
            { tag: "values: conversions that throw and count", kind: "values", list: [1, throwing, counted, 3] },
            { tag: "values: step 0.1, limit 3", kind: "values", list: [1, 2, 3, 4, 5], step: 0.1, limit: 3 },
            { tag: "elements: empty", kind: "elements", list: [] },
            { tag: "elements: pairs", kind: "elements",
              list: [[1, 2], [3, "b"], [5, 6], [7], ["8", null], [throwing, 1], [counted, 1], [1, 2, 3], [],
                     [NaN, 1]] },
            { tag: "elements: records of every name", kind: "elements",
              list: [{ freq: 1, amp: 2 }, { t: 3, v: 4 }, { frequency: 5, amplitude: 6 }, { time: 7, value: 8 },
                     { x: null, freq: 1, y: undefined, amp: "2" }, { x: true, y: "" }, { x: throwing, y: 1 },
                     { x: counted, y: 1 }, { x: 1 }, "text", null, 5, function () {}, [9]] },
            { tag: "elements: duplicate keys", kind: "elements",
              list: JSON.parse('[{"x": 1, "x": 2, "y": 3}, {"y": 1, "amp": 2, "y": null, "x": 0}]') },
            { tag: "elements: \"__proto__\" keys", kind: "elements",
              list: [JSON.parse('{"__proto__": {"x": 1, "y": 2}}'), JSON.parse('{"__proto__": 5, "x": 1, "y": 2}'),
                     { "__proto__": { x: 3, y: 4 } }, { "__proto__": null, x: 5, y: 6 }, prototypeRecord,
                     { x: 1, y: 2, "__proto__": { freq: 9 } }] },
            { tag: "elements: getters", kind: "elements", list: [getterRecord, getterRecord] },
            { tag: "elements: records of two layouts", kind: "elements",
              list: [{ x: 1, y: 2 }, { y: 3, x: 4 }, { x: 5, y: 6 }, { a: 0, x: 7, y: 8 }, { x: 9, y: 10 }] },
            { tag: "elements: limit 2", kind: "elements", list: [[1, 1], ["x", 1], [2, 2], [3, 3]], limit: 2 },
            { tag: "paired: lists", kind: "paired", x: [1, "a", 3, counted], y: [4, 5, 6, Infinity], length: 4 },
            { tag: "paired: finiteOnly", kind: "paired", x: [1, 2, 3], y: [Infinity, 3, -Infinity], length: 3,
              finiteOnly: true },
            { tag: "paired: typed arrays and a text", kind: "paired", x: "123", y: new Float64Array([3, 4, 5]),
              length: 3, finiteOnly: true },
            { tag: "paired: array-likes and a proxy", kind: "paired", x: { length: 3, 0: 1, 2: 3 },
              y: new Proxy([2, 4, 6], {}), length: 3, finiteOnly: true },
            { tag: "paired: limit 1", kind: "paired", x: [1, 2], y: [3, 4], length: 2, limit: 1 },
            { tag: "step: values", kind: "step", y: [1, "a", null, throwing, counted], length: 5, step: 2.5 },
            { tag: "step: array-like", kind: "step", y: { 0: 1, 1: 2, 2: 3 }, length: 3, step: 1 },
            { tag: "step: empty", kind: "step", y: [], length: 0, step: 1 }
        ]
    }

    function test_point_loop_roads(data) {
        var limit = data.limit === undefined ? Infinity : data.limit
        var step = data.step === undefined ? 1 : data.step
        var road = function (viaCpp, log) {
            testCase.readLog = log
            if (data.kind === "values") {
                return viaCpp ? ResultSeriesTools.valuePoints(data.list, step, limit)
                              : parser.scriptValuePoints(data.list, step, limit)
            }
            if (data.kind === "elements") {
                var list = data.list.map(logged)
                return viaCpp ? ResultSeriesTools.elementPoints(list, limit) : parser.scriptElementPoints(list, limit)
            }
            var x = logged(data.x), y = logged(data.y)
            if (data.kind === "paired") {
                return viaCpp ? ResultSeriesTools.pairedPoints(x, y, data.length, !!data.finiteOnly, limit)
                              : parser.scriptPairedPoints(x, y, data.length, !!data.finiteOnly, limit)
            }
            return viaCpp ? ResultSeriesTools.stepPoints(y, data.length, step, limit)
                          : parser.scriptStepPoints(y, data.length, step, limit)
        }
        var scriptLog = [], cppLog = []
        var script = road(false, scriptLog)
        var viaCpp = road(true, cppLog)
        compareRoads(viaCpp, script, data.tag)
        compare(cppLog, scriptLog, "reads")
    }

    // A list the C++ road declines (a proxy, a list holding one, a hole, an
    // accessor element) is read by the script loop; the parser answers as it.
    function test_point_loop_roads_declined_data() {
        var holes = [[1, 2], , [3, 4]]
        var accessor = [[1, 2]]
        Object.defineProperty(accessor, 1, { get: function () { return [3, 4] }, enumerable: true })
        var valueHoles = [1, , 3]
        return [
            { tag: "a proxy of pairs", candidate: new Proxy([[1, 2], [3, 4]], {}) },
            { tag: "a proxy among pairs", candidate: [[1, 2], new Proxy([3, 4], {}), new Proxy({ x: 5, y: 6 }, {})] },
            { tag: "a hole among pairs", candidate: holes },
            { tag: "an accessor element", candidate: accessor },
            { tag: "a proxy of values", candidate: new Proxy([1, 2, 3], {}) },
            { tag: "a hole among values", candidate: valueHoles }
        ]
    }

    function test_point_loop_roads_declined(data) {
        var values = typeof data.candidate[0] === "number"
        compare(values ? ResultSeriesTools.valuePoints(data.candidate, 1, Infinity)
                       : ResultSeriesTools.elementPoints(data.candidate, Infinity), undefined)
        var script = values ? parser.scriptValuePoints(data.candidate, 1, Infinity)
                            : parser.scriptElementPoints(data.candidate, Infinity)
        compareRoads(parser.normalizeSeries(data.candidate, 1), script, data.tag)
    }

    // A read that throws reaches the caller of either road alike.
    function test_point_loop_roads_throw() {
        var failing = {}
        Object.defineProperty(failing, "x", { get: function () { throw new Error("read failed") } })
        var messages = []
        for (var road of [function () { return parser.scriptElementPoints([{ x: 1, y: 2 }, failing], Infinity) },
                          function () { return ResultSeriesTools.elementPoints([{ x: 1, y: 2 }, failing], Infinity) }]) {
            try {
                road()
                messages.push("no exception")
            } catch (error) {
                messages.push(error.message)
            }
        }
        compare(messages, ["read failed", "read failed"])
        // The script goes on after the C++ road's exception.
        compare(pairs(parser.normalizeSeries([[1, 2]])), [[1, 2]])
    }

    function test_plot_collection_data() {
        return [
            { tag: "text list", candidate: "[1,2,3]", expected: [[0, 1], [1, 2], [2, 3]] },
            { tag: "text record", candidate: '{"plots":[{"series":[{"y":[1,2]}]}]}', expected: [[0, 1], [1, 2]] },
            { tag: "element as text", candidate: [{ y: [1] }, '{"x":[1,2],"y":[3,4]}'], expected: [[1, 3], [2, 4]] },
            { tag: "one point is not enough", candidate: { plots: [{ x: 1, y: 1 }], spectrum: [1, 2] },
              expected: [[0, 1], [1, 2]] },
            { tag: "series form first", candidate: { series: [[1, 1], [2, 2]], plotData: [7, 8] },
              expected: [[0, 1], [1, 1]] },
            { tag: "member order", candidate: { spectrum: [3, 4], plots: "[5,6]" }, expected: [[0, 5], [1, 6]] },
            { tag: "nested text", candidate: { spectra: '{"spectrum":"[4,5]"}' }, expected: [[0, 4], [1, 5]] },
            { tag: "bad text", candidate: "[1,2", expected: [] },
            { tag: "null text", candidate: "null", expected: [] },
            { tag: "nothing usable", candidate: { plots: [{ y: [1] }] }, expected: [] }
        ]
    }

    function test_plot_collection(data) {
        compare(pairs(parser.normalizePlotCollection(data.candidate, 0)), data.expected)
    }

    function test_extract_spectrum_data() {
        return [
            { tag: "row plots first", result: { plots: [1, 2], spectrum: [3, 4], resultJSON: { plots: [5, 6] } },
              expected: [[0, 1], [1, 2]] },
            { tag: "map plots before row members", result: { spectrum: [3, 4], resultJSON: { plots: [5, 6] } },
              expected: [[0, 5], [1, 6]] },
            { tag: "row members before map members", result: { series: [3, 4], resultJSON: { spectrumData: [5, 6] } },
              expected: [[0, 3], [1, 4]] },
            { tag: "map from text", result: { resultJSON: '{"spectra":[7,8]}' }, expected: [[0, 7], [1, 8]] },
            { tag: "named fallback", result: { resultJSON: {}, block: { autoSpectrumValues: [1, 2] } },
              expected: [[0, 1], [1, 2]] },
            { tag: "named fallback, Russian", result: { a: { b: { "Спектр вала": [[1, 2], [3, 4]] } } },
              expected: [[1, 2], [3, 4]] },
            { tag: "named fallback, too deep", result: { a: { b: { c: { d: { fft: [1, 2] } } } } }, expected: [] },
            { tag: "named fallback at depth 3", result: { a: { b: { c: { fft: [1, 2] } } } }, expected: [[0, 1], [1, 2]] },
            { tag: "nothing", result: { resultJSON: { rms: 1 } }, expected: [] }
        ]
    }

    function test_extract_spectrum(data) {
        compare(pairs(parser.extractSpectrum(data.result)), data.expected)
        compare(parser.extractSpectrum(null), [])
    }

    function test_extract_signal_data() {
        return [
            { tag: "row first", result: { signal: [1, 2], resultJSON: { signalData: [3, 4] } }, expected: [[0, 1], [1, 2]] },
            { tag: "row order", result: { recordData: [1, 2], waveform: [5, 6] }, expected: [[0, 5], [1, 6]] },
            { tag: "map", result: { resultJSON: { samples: { x: 0.5, y: [1, 2] } } }, expected: [[0, 1], [0.5, 2]] },
            { tag: "text not parsed", result: { signal: "[1,2,3]" }, expected: [] },
            { tag: "named fallback", result: { deep: { rawWave: [1, 2] } }, expected: [[0, 1], [1, 2]] },
            { tag: "one point", result: { signal: [1] }, expected: [] }
        ]
    }

    function test_extract_signal(data) {
        compare(pairs(parser.extractSignal(data.result)), data.expected)
    }

    function nestedThreshold(levels, leaf) {
        var value = leaf
        for (var i = 0; i < levels; ++i)
            value = { inner: value }
        return value
    }

    function test_threshold_search_data() {
        var list = []
        for (var i = 0; i < 64; ++i)
            list.push({ other: i })
        var beyond = list.concat([{ spec_tools: { peaks: { level: 9 } } }])
        var within = list.slice(0, 63).concat([{ spec_tools: { peaks: { level: 9 } } }])
        return [
            { tag: "spec_tools", value: { spec_tools: { peaks: { level: 5 } } }, expected: 5 },
            { tag: "tool text", value: { specTools: '{"peaks":{"level":"6"}}' }, expected: 6 },
            { tag: "tool order", value: { spectrumTools: { peaks: { level: 2 } }, spec_tools: { peaks: { level: 1 } } },
              expected: 1 },
            { tag: "tools without level", value: { spec_tools: { peaks: {} }, spectrum_tools: { peaks: { level: 3 } } },
              expected: 3 },
            { tag: "the value itself", value: { peaks: { level: 7 } }, expected: 7 },
            { tag: "debug text", value: { debugJSON: '{"plots":[{"spec_tools":{"peaks":{"level":8}}}]}' }, expected: 8 },
            { tag: "other member", value: { block: { spec_tools: { peaks: { level: 4 } } } }, expected: 4 },
            { tag: "data skipped", value: { data: { spec_tools: { peaks: { level: 1 } } } }, expected: NaN },
            { tag: "base skipped", value: { base: { peaks: { level: 1 } } }, expected: NaN },
            { tag: "list of numbers", value: [1, { peaks: { level: 1 } }], expected: NaN },
            { tag: "64th element", value: within, expected: 9 },
            { tag: "65th element", value: beyond, expected: NaN },
            { tag: "depth 5", value: nestedThreshold(5, { peaks: { level: 2 } }), expected: 2 },
            { tag: "depth 6", value: nestedThreshold(6, { peaks: { level: 2 } }), expected: NaN },
            { tag: "infinite level", value: { peaks: { level: "Infinity" } }, expected: NaN },
            { tag: "bad text", value: "{", expected: NaN }
        ]
    }

    function test_threshold_search(data) {
        var found = parser.findSpectrumThreshold(data.value, 5)
        if (isNaN(data.expected))
            verify(isNaN(found), String(found))
        else
            compare(found, data.expected)
    }

    function test_spectrum_tools_from_result() {
        var tools = parser.normalizeSpectrumTools({
            df: 0.5,
            base: { data: [1, 2, "x", 3], color: " #00ff00 " },
            peaks: '{"data":[{"freq":1,"ampl":2,"base":1,"level":1.5,"index":2},{"frequency":"x","ampl":1},' +
                   '{"frequency":3,"amplitude":"4"},null,7],"level":"1.5","visible":false,"color":""}',
            data: [1, 2, 3]
        })
        compare(pairs(tools.basePoints), [[0, 1], [0.5, 2], [1.5, 3]])
        compare(tools.exceedancePoints.length, 2)
        compare(tools.exceedancePoints[0], { x: 1, y: 2, base: 1, level: 1.5, index: 2 })
        compare(tools.exceedancePoints[1].x, 3)
        compare(tools.exceedancePoints[1].y, 4)
        verify(isNaN(tools.exceedancePoints[1].base))
        compare(tools.exceedancePoints[1].index, -1)
        compare(tools.threshold, 1.5)
        compare(tools.baseVisible, true)
        compare(tools.exceedancesVisible, false)
        compare(tools.baseColor, "#00ff00")
        compare(tools.exceedanceColor, "#dc2626")
    }

    function test_spectrum_tools_from_indices() {
        var tools = parser.normalizeSpectrumTools({
            df: 0.5,
            data: [0, 1, 2, 9, 4],
            base: { data: [0, 0.25, 0, 3], visible: false },
            peaks: { indices: [3, 7, -1, "1.9", 5, "x"] }
        })
        compare(tools.exceedancePoints.length, 2)
        compare(tools.exceedancePoints[0].x, 1.5)
        compare(tools.exceedancePoints[0].y, 9)
        compare(tools.exceedancePoints[0].base, 3)
        verify(isNaN(tools.exceedancePoints[0].level))
        compare(tools.exceedancePoints[0].index, 3)
        compare(tools.exceedancePoints[1].index, 1)
        compare(tools.exceedancePoints[1].base, 0.25)
        compare(tools.baseVisible, false)
        verify(isNaN(tools.threshold))

        // Peaks from data win over indices; a df of 0 is a step of 1.
        var both = parser.normalizeSpectrumTools({ df: 0, data: [5, 6], peaks: { data: [{ x: 1, y: 1 }], indices: [1] },
                                                   base: { data: [1, 2] } })
        compare(both.exceedancePoints.length, 1)
        compare(both.exceedancePoints[0].x, 1)
        compare(pairs(both.basePoints), [[0, 1], [1, 2]])
    }

    function test_spectrum_tools_absent_data() {
        return [
            { tag: "null", candidate: null },
            { tag: "no base nor peaks", candidate: { df: 1, data: [1] } },
            { tag: "bad parts", candidate: { base: "{", peaks: "" } },
            { tag: "bad text", candidate: "{" },
            { tag: "number", candidate: 5 }
        ]
    }

    function test_spectrum_tools_absent(data) {
        compare(parser.normalizeSpectrumTools(data.candidate), null)
        compare(parser.findSpectrumTools(data.candidate, 5), null)
    }

    function test_extract_spectrum_tools() {
        var empty = parser.extractSpectrumTools(null)
        compare(empty.basePoints, [])
        compare(empty.baseVisible, false)
        compare(empty.baseColor, "#dc2626")
        verify(isNaN(empty.threshold))

        var inResult = parser.extractSpectrumTools({ resultJSON: '{"spec_tools":{"peaks":{"level":3}}}' })
        compare(inResult.threshold, 3)
        compare(inResult.exceedancesVisible, true)

        var inPlots = parser.extractSpectrumTools({
            resultJSON: { rms: 1 },
            debugJSON: { plots: [{ title: "Спектр", series: [{ y: [1, 2], specTools: '{"base":{"data":[1]}}' }] }] }
        })
        compare(pairs(inPlots.basePoints), [[0, 1]])
        // debugJSON is searched before resultJSON.
        var order = parser.findSpectrumTools({ resultJSON: { spec_tools: { peaks: { level: 1 } } },
                                               debugJSON: { spec_tools: { peaks: { level: 2 } } } }, 5)
        compare(order.threshold, 2)
        var tooDeep = parser.extractSpectrumTools(nestedThreshold(6, { spec_tools: { peaks: { level: 2 } } }))
        verify(isNaN(tooDeep.threshold))
        compare(parser.findSpectrumTools([5, { peaks: {} }], 5), null)
    }

    function harmonic(freq, extra) {
        var h = { freq: freq, color: "#ff0000", weight: 2 }
        for (var key in extra)
            h[key] = extra[key]
        return h
    }

    function sidebands(carrier, offsets, extra) {
        var family = { harms: offsets.map(function (offset) {
            return { freq: carrier + offset, color: "#00ff00", weight: 1 }
        }) }
        for (var key in extra)
            family[key] = extra[key]
        return family
    }

    function summary(markers) {
        return markers.map(function (m) {
            return [m.calculatedSourceId, m.markerName, m.frequency, m.harmonicOrders.map(function (o) {
                return o.order
            }).join(","), m.modulations.length]
        })
    }

    function test_harmonic_rows_data() {
        return [
            { tag: "uniform row", rows: [{ name: "Вал", harms: [harmonic(10), harmonic(20), harmonic(30)] }],
              expected: [["row:0", "Вал", 10, "1,2,3", 0]] },
            { tag: "not whole orders", rows: [{ name: "Вал", harms: [harmonic(10), harmonic(25)] }],
              expected: [["row:0:harm:0", "Вал ×1", 10, "1", 0], ["row:0:harm:1", "Вал ×2", 25, "1", 0]] },
            { tag: "other colour", rows: [{ name: "Вал", harms: [harmonic(10), harmonic(20, { color: "#ff0001" })] }],
              expected: [["row:0:harm:0", "Вал ×1", 10, "1", 0], ["row:0:harm:1", "Вал ×2", 20, "1", 0]] },
            { tag: "other weight", rows: [{ name: "Вал", harms: [harmonic(10), harmonic(20, { weight: "2" })] }],
              expected: [["row:0:harm:0", "Вал ×1", 10, "1", 0], ["row:0:harm:1", "Вал ×2", 20, "1", 0]] },
            { tag: "repeated order", rows: [{ name: "Вал", harms: [harmonic(10), harmonic(10)] }],
              expected: [["row:0:harm:0", "Вал ×1", 10, "1", 0], ["row:0:harm:1", "Вал ×2", 10, "1", 0]] },
            { tag: "order above 100", rows: [{ name: "Вал", harms: [harmonic(1), harmonic(101)] }],
              expected: [["row:0:harm:0", "Вал ×1", 1, "1", 0], ["row:0:harm:1", "Вал ×2", 101, "1", 0]] },
            { tag: "order below 1", rows: [{ name: "Вал", harms: [harmonic(10), harmonic(4)] }],
              expected: [["row:0:harm:0", "Вал ×1", 10, "1", 0], ["row:0:harm:1", "Вал ×2", 4, "1", 0]] },
            { tag: "unnamed rows, unusable harmonics",
              rows: [{ harms: [harmonic(0), null, harmonic("x")] }, { name: "", harms: [null, harmonic(-1), harmonic("5")] },
                     "{", { harms: "[]" }, '{"harms":[{"freq":7}]}'],
              expected: [["row:1", "Ряд 2", 5, "1", 0], ["row:4", "Ряд 5", 7, "1", 0]] },
            { tag: "symmetric family", rows: [{ name: "Вал", harms: [harmonic(100, { modulatings: sidebands(100, [-5, 5, -10, 10]) })] }],
              expected: [["row:0", "Вал", 100, "1", 1]] },
            { tag: "three sidebands",
              rows: [{ name: "Вал", harms: [harmonic(100, { modulatings: sidebands(100, [-5, 5, 10]) })] }],
              expected: [["row:0", "Вал", 100, "1", 0], ["row:0:mod:0:0", "Вал · М1.1", 95, "1", 0],
                         ["row:0:mod:0:1", "Вал · М1.2", 105, "1", 0], ["row:0:mod:0:2", "Вал · М1.3", 110, "1", 0]] },
            { tag: "one side only",
              rows: [{ name: "Вал", harms: [harmonic(100, { modulatings: sidebands(100, [5, 10]) })] }],
              expected: [["row:0", "Вал", 100, "1", 0], ["row:0:mod:0:0", "Вал · М1.1", 105, "1", 0],
                         ["row:0:mod:0:1", "Вал · М1.2", 110, "1", 0]] },
            { tag: "gap in orders",
              rows: [{ name: "Вал", harms: [harmonic(100, { modulatings: sidebands(100, [-5, 5, -15, 15]) })] }],
              expected: [["row:0", "Вал", 100, "1", 0], ["row:0:mod:0:0", "Вал · М1.1", 95, "1", 0],
                         ["row:0:mod:0:1", "Вал · М1.2", 105, "1", 0], ["row:0:mod:0:2", "Вал · М1.3", 85, "1", 0],
                         ["row:0:mod:0:3", "Вал · М1.4", 115, "1", 0]] },
            { tag: "sidebands on the carrier",
              rows: [{ name: "Вал", harms: [harmonic(100, { modulatings: sidebands(100, [0, 0]) })] }],
              expected: [["row:0", "Вал", 100, "1", 0], ["row:0:mod:0:0", "Вал · М1.1", 100, "1", 0],
                         ["row:0:mod:0:1", "Вал · М1.2", 100, "1", 0]] },
            { tag: "families of a non-uniform row",
              rows: [{ name: "Вал", harms: [harmonic(10, { modulatings: sidebands(10, [-1, 1]) }),
                                            harmonic(25, { modulatings: sidebands(25, [-2, 3]) })] }],
              expected: [["row:0:harm:0", "Вал ×1", 10, "1", 1], ["row:0:harm:1", "Вал ×2", 25, "1", 0],
                         ["row:0:mod:1:0", "Вал · М2.1", 23, "1", 0], ["row:0:mod:1:1", "Вал · М2.2", 28, "1", 0]] }
        ]
    }

    function test_harmonic_rows(data) {
        var markers = parser.calculatedHarmonics({ harms: { rows: data.rows } })
        compare(summary(markers), data.expected)
        for (var marker of markers) {
            compare(marker.markerNameCustomized, true)
            compare(marker.harmonicCount, marker.harmonicOrders.length)
            compare(marker.snapToMaximum, false)
            compare(marker.labelVisible, true)
        }
        // The same from text, as a script stores it.
        compare(summary(parser.calculatedHarmonics(JSON.stringify({ harms: JSON.stringify({ rows: data.rows }) }))),
                data.expected, "from text")
    }

    function test_harmonic_marker_fields() {
        var family = sidebands(20, [-5, 5], { name: "Зубцовая", visible: false })
        family.harms.forEach(function (h) {
            delete h.color
            h.weight = 3
        })
        var markers = parser.calculatedHarmonics({ harms: { rows: [
            { name: "Вал", harms: [harmonic(10, { weight: 1 }), harmonic(20, { weight: 1, modulatings: family })] },
            { name: "Без цвета", harms: [{ freq: 5, color: "", weight: "2" }, { freq: 6, color: null },
                                         { freq: 7, color: true }, { freq: 8, color: 255 }, { freq: 9, color: " " },
                                         { freq: 11, color: -1, modulatings: sidebands(11, [1, 2], { visible: false }) }] }
        ] } })
        var row = markers[0]
        compare(row.colorValue, "#ff0000")
        compare(row.lineWidth, 1)
        compare(row.markerVisible, true)
        compare(row.modulations, [{ frequency: 5, count: 1, harmonicOrder: 2, colorValue: "#ff0000", lineWidth: 3,
                                    label: "Зубцовая", labelVisible: true, markerVisible: false }])
        var colours = markers.slice(1).map(function (m) {
            return [m.markerName, m.colorValue, m.lineWidth, m.markerVisible]
        })
        compare(colours, [["Без цвета ×1", "#6f42c1", 3, true], ["Без цвета ×2", "#6f42c1", 1, true],
                          ["Без цвета ×3", "#6f42c1", 1, true], ["Без цвета ×4", "#0000FF", 1, true],
                          ["Без цвета ×5", "#6f42c1", 1, true], ["Без цвета ×6", "#FFFFFF", 1, true],
                          ["Без цвета · М6.1", "#00ff00", 1, false], ["Без цвета · М6.2", "#00ff00", 1, false]])
        var label = parser.calculatedHarmonics({ harms: { rows: [{ harms: [harmonic(10, { modulatings: sidebands(10, [-1, 1]) })] }] } })
        compare(label[0].modulations[0].label, "М")
        compare(label[0].modulations[0].colorValue, "#00ff00")
        compare(parser.calculatedHarmonics(null), [])
        compare(parser.calculatedHarmonics({ harms: { rows: {} } }), [])
    }

    function test_color_text_data() {
        return [
            { tag: "255", value: 255, expected: "#0000FF" },
            { tag: "-1", value: -1, expected: "#FFFFFF" },
            { tag: "fraction", value: 16.7, expected: "#000010" },
            { tag: "high bits", value: 0x123456789, expected: "#456789" },
            { tag: "text trimmed", value: " #abc ", expected: "#abc" },
            { tag: "numeric text", value: "255", expected: "255" },
            { tag: "empty text", value: "", expected: "fallback" },
            { tag: "blank text", value: "  ", expected: "fallback" },
            { tag: "null", value: null, expected: "fallback" },
            { tag: "undefined", value: undefined, expected: "fallback" },
            { tag: "true", value: true, expected: "fallback" },
            { tag: "false", value: false, expected: "fallback" },
            { tag: "NaN", value: NaN, expected: "fallback" },
            { tag: "infinite", value: Infinity, expected: "fallback" },
            { tag: "record", value: { r: 1 }, expected: "fallback" }
        ]
    }

    function test_color_text(data) {
        compare(parser.colorText(data.value, "fallback"), data.expected)
    }

    function test_bounds() {
        // Series nested as deep as a stored text can hold them are read; a
        // text nested deeper than the JSON parser takes counts as absent.
        var text = "[1,2]"
        for (var i = 0; i < 400; ++i)
            text = '{"series":[' + text + "]}"
        compare(pairs(parser.normalizePlotCollection(text, 0)), [[0, 1], [1, 2]])
        compare(pairs(parser.normalizeSeries(JSON.parse(text))), [[0, 1], [1, 2]])
        var collections = "[1,2]"
        for (var j = 0; j < 400; ++j)
            collections = '{"plots":' + collections + "}"
        compare(pairs(parser.normalizePlotCollection(collections, 0)), [[0, 1], [1, 2]])
        for (var k = 0; k < 2000; ++k)
            text = '{"series":[' + text + "]}"
        compare(parser.normalizePlotCollection(text, 0), [])
        compare(parser.findSpectrumTools(text, 5), null)
        verify(isNaN(parser.findSpectrumThreshold(text, 5)))
        // A record that only claims a huge length is read as far as it has members.
        compare(pairs(parser.normalizeSeries({ x: { length: 4e9, 0: 1 }, y: { length: 4e9, 0: 2 }, finiteOnly: true })),
                [[1, 2]])
        compare(parser.normalizeSeries({ x: 1, y: { length: 1e15 }, finiteOnly: true }), [])
        compare(parser.normalizeSeries([1, 2, 3, 4, 5], 0, 2).length, 2)
    }

    function randomSource(seed) {
        var state = seed
        return function () {
            state = (state * 1103515245 + 12345) % 2147483648
            return state / 2147483648
        }
    }

    function randomValue(random, depth) {
        var keys = ["__proto__", "constructor", "toString", "valueOf", "series", "points", "data", "x", "y",
                    "resolution", "finiteOnly", "plots", "spectrum", "signal", "spec_tools", "peaks", "base", "level",
                    "indices", "df", "harms", "rows", "freq", "color", "weight", "modulatings", "debugJSON",
                    "resultJSON", "length", "0", "visible", "name"]
        var r = random()
        if (depth <= 0 || r < 0.3) {
            var scalars = [0, 1, -1, 2.5, 10, 20, 1e308, -1e308, "", " ", "1.7", "abc", "#AbCdEf", true, false, null,
                           "{", "[1,2]", '{"a":1}', NaN, Infinity]
            return scalars[Math.floor(random() * scalars.length)]
        }
        if (r < 0.5) {
            var list = []
            var length = random() < 0.1 ? 3000 : Math.floor(random() * 6)
            for (var i = 0; i < length; ++i)
                list.push(i > 10 ? i : randomValue(random, depth - 1))
            return list
        }
        if (r < 0.58)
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
        var random = randomSource(71)
        for (var i = 0; i < 300; ++i) {
            var value = randomValue(random, 8)
            var points = parser.normalizeSeries(value, random() * 2, random() < 0.5 ? 0 : 3)
            for (var point of points)
                verify(typeof point.x === "number" && typeof point.y === "number", "point " + i)
            parser.normalizePlotCollection(value, 1)
            parser.extractSpectrum(value)
            parser.extractSignal(value)
            parser.findSpectrumThreshold(value, 5)
            parser.findSpectrumTools(value, 5)
            var tools = parser.extractSpectrumTools(value)
            verify(typeof tools.baseColor === "string", "base colour " + i)
            var markers = parser.calculatedHarmonics(value)
            var ids = Object.create(null)
            for (var marker of markers) {
                verify(ids[marker.calculatedSourceId] !== true, "duplicate marker " + marker.calculatedSourceId)
                ids[marker.calculatedSourceId] = true
                verify(typeof marker.colorValue === "string", "colour " + i)
            }
            parser.calculatedHarmonics({ harms: { rows: [value, { harms: [value, { freq: 10, modulatings: value }] }] } })
        }
        compare(({}).series, undefined)
        compare(Object.keys(Object.getPrototypeOf({})).length, 0)
        compare(owner.warnings >= 0, true)
    }

    // Keys of the object prototype in stored data reach nothing else.
    function test_prototype_keys() {
        var value = JSON.parse('{"__proto__":{"spectrum":[1,2]},"constructor":{"peaks":{"level":4}}}')
        compare(pairs(parser.extractSpectrum(value)), [[0, 1], [1, 2]])
        compare(parser.findSpectrumThreshold(value, 5), 4)
        compare(parser.extractSpectrum({ toString: [1, 2] }), [])
        compare(({}).spectrum, undefined)
    }
}
