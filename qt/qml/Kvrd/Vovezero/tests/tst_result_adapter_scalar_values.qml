import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// The scalar values of a result through the C++ road against the script road
// on the same rows: the same entries, members, value types and order, for
// parsed texts and script records alike, and for rows the real bridge
// delivered, whose values the C++ road reads as their JSON; packed values
// make the same entries.
TestCase {
    id: testCase
    name: "ResultAdapterScalarValues"

    readonly property string parseWarning: "Не удалось разобрать resultJSON: "

    ResultAdapter {
        id: adapter
    }

    RealProjectSession {
        id: realSession
    }

    KvrdAdapter {
        id: bridgeAdapter
        bridge: realSession.bridge
    }

    property var made: null
    property int tagSerial: 0

    QtObject {
        id: plain
        property real level: 2.5
    }

    function init() {
        failOnWarning(/.?/)
    }

    function scriptRoad(row) {
        const output = []
        adapter.collectScalarValues(adapter.resultMap(row), "", output, 5)
        return output
    }

    // Methods of a wrapped C++ object are new functions on every read.
    function sameValue(a, b) {
        if (typeof a !== typeof b)
            return false
        if (typeof a === "function")
            return String(a) === String(b)
        if (a !== a)
            return b !== b
        return a === b && (a !== 0 || 1 / a === 1 / b)
    }

    function compareRoads(row, expectedKeys) {
        const viaCpp = adapter.extractScalarValues(row)
        const script = scriptRoad(row)
        verify(Array.isArray(viaCpp))
        compare(viaCpp.map(entry => entry.key), script.map(entry => entry.key))
        for (let i = 0; i < script.length; ++i) {
            const members = Object.keys(script[i])
            compare(Object.keys(viaCpp[i]), members, "members of " + script[i].key)
            for (const member of members)
                verify(sameValue(viaCpp[i][member], script[i][member]),
                       script[i].key + "." + member + ": " + String(viaCpp[i][member]) + " against "
                       + String(script[i][member]))
        }
        if (expectedKeys !== undefined)
            compare(viaCpp.map(entry => entry.key), expectedKeys)
    }

    function withHidden() {
        const values = { shown: 1 }
        Object.defineProperty(values, "hidden", { value: 2, enumerable: false })
        Object.defineProperty(values, "computed", { get: () => 3, enumerable: true })
        return values
    }

    function withProtoKey() {
        const values = {}
        Object.defineProperty(values, "__proto__", { value: { value: 4, unit: "g" }, enumerable: true })
        values.after = 5
        return values
    }

    function test_roads_data() {
        const throwing = { toString: () => { throw new Error("no text") } }
        const fn = function () { return 1 }
        return [
            { tag: "no row", row: null, keys: [] },
            { tag: "empty record", row: { resultJSON: {} }, keys: [] },
            { tag: "empty text", row: { resultJSON: "{}" }, keys: [] },
            { tag: "text of a list", row: { resultJSON: "[1, 2]" }, keys: [] },
            { tag: "text of a number reads the row", row: { resultJSON: "5", rms: 1 }, keys: ["resultJSON", "rms"] },
            { tag: "duplicate keys keep the first place and the last value",
              row: { resultJSON: "{\"a\": 1, \"b\": 2, \"a\": {\"value\": 3, \"unit\": \"g\"}}" }, keys: ["a", "b"] },
            { tag: "__proto__ in a text", row: { resultJSON: "{\"__proto__\": {\"value\": 4, \"unit\": \"g\"}, \"x\": 1}" } },
            { tag: "__proto__ in a record", row: { resultJSON: withProtoKey() } },
            { tag: "index names first", row: { resultJSON: { b: 1, "10": 2, "2": 3, a: 4, "01": 5 } },
              keys: ["2", "10", "b", "a", "01"] },
            { tag: "hidden and computed members", row: { resultJSON: withHidden() }, keys: ["shown", "computed"] },
            { tag: "inherited value", row: { resultJSON: Object.create({ value: 3, unit: "mm" }) }, keys: [""] },
            { tag: "value of the top record", row: { resultJSON: { value: 5, name: "n", note: 7 } }, keys: [""] },
            { tag: "kinds", row: { resultJSON: { n: NaN, i: -Infinity, z: -0, t: "x", f: false, u: undefined, nul: null,
                                                 fn: fn, date: new Date(0), list: [1, { value: 2 }], obj: plain } } },
            { tag: "names and units", row: { resultJSON: {
                  a: { value: 1, name: "", label: null, title: 0, unit: null, units: "g", dimension: "x" },
                  b: { value: 2, name: [1, [2, 3]], unit: {}, comment: throwing },
                  c: { value: 3, key: throwing, description: "d", note: "n" },
                  d: { value: fn, name: true },
                  e: { value: null, inner: 4 },
                  f: { value: { deeper: 5 }, other: "6" },
                  g: { value: [7], list: 8 } } } },
            { tag: "depth", row: { resultJSON: { a: { b: { c: { d: { e: 1, f: { g: 2 }, v: { value: 3 } } } } } } },
              keys: ["a / b / c / d / e", "a / b / c / d / v"] },
            { tag: "program keys only at the top",
              row: { resultJSON: { __vovezeroSignalSelection: { enabled: true }, rms: 1,
                                   block: { __vovezeroSignalSelection: 2 } } },
              keys: ["rms", "block / __vovezeroSignalSelection"] },
            { tag: "results member", row: { results: { rms: 1, peak: "2" } }, keys: ["rms", "peak"] },
            { tag: "values list falls to the row", row: { values: [1], data: { x: 1 } }, keys: ["x"] }
        ]
    }

    function test_roads(data) {
        compareRoads(data.row, data.keys)
    }

    // Stored texts read back through the real bridge: the rows' values are
    // read as their JSON by the C++ road, as script values by the script road.
    function test_roads_over_delivered_rows_data() {
        return [
            { tag: "empty and plain", texts: ["{}", "{\"rms\": 2.5, \"peak\": \"7\", \"ok\": true, \"none\": null}"] },
            { tag: "index names first", texts: ["{\"b\": 1, \"10\": 2, \"2\": 3, \"a\": 4, \"01\": 5, \"4294967295\": 6}"] },
            { tag: "duplicate keys", texts: ["{\"a\": 1, \"b\": 2, \"a\": {\"value\": 3, \"unit\": \"g\"}}"] },
            { tag: "__proto__ keys",
              texts: ["{\"__proto__\": {\"value\": 4, \"unit\": \"g\"}, \"x\": 1}",
                      "{\"a\": {\"__proto__\": {\"rms\": 2}}, \"__proto__\": 3}"] },
            { tag: "names, units and comments",
              texts: ["{\"a\": {\"value\": 1, \"name\": \"\", \"label\": null, \"title\": 0, \"units\": \"g\"}, "
                      + "\"b\": {\"value\": 2, \"name\": [1, [2, 3]], \"unit\": {}, \"comment\": {\"toString\": 1}}, "
                      + "\"c\": {\"value\": 1e21, \"key\": 0.1, \"description\": false, \"note\": \"n\"}, "
                      + "\"d\": {\"value\": null, \"inner\": 4}, \"e\": {\"value\": {\"deeper\": 5}}, "
                      + "\"f\": {\"value\": [7], \"list\": 8}, \"g\": {\"value\": \"1,5\", \"name\": {\"valueOf\": 1}}}"] },
            { tag: "depth and lists",
              texts: ["{\"a\": {\"b\": {\"c\": {\"d\": {\"e\": 1, \"f\": {\"g\": 2}, \"v\": {\"value\": 3}}}}}, "
                      + "\"l\": [1, {\"value\": 2}]}"] },
            { tag: "program keys only at the top",
              texts: ["{\"__vovezeroSignalSelection\": {\"enabled\": true}, \"rms\": 1, "
                      + "\"block\": {\"__vovezeroSignalSelection\": 2}}"] },
            { tag: "malformed", texts: ["{\"rms\":", "[1, 2]", "5"] }
        ]
    }

    function test_roads_over_delivered_rows(data) {
        if (made === null) {
            made = realSession.openResultsFixture()
            verify(made.success, made.error)
        }
        const tag = "S" + (++tagSerial)
        const stored = data.texts.map((text, i) => ({
            objectUUID: made.objectUuid, pointUUID: made.points.P0, recordUUID: "{s" + i + "}", tag: tag,
            resultJSON: text, recordDate: new Date(Date.UTC(2024, 0, 1, 0, 0, i)).toISOString()
        }))
        compare(realSession.insertPointResults(stored), stored.length)
        verify(bridgeAdapter.replies.relaying)
        const rows = bridgeAdapter.selectPointResultsByUuid(made.points.P0, made.objectUuid, tag, 100)
        compare(rows.length, data.texts.length)
        for (const row of rows) {
            compareRoads(row)
            const entries = ScalarValueTools.scalarValueEntries(adapter.packedScalarValues(row))
            compare(JSON.stringify(entries), JSON.stringify(adapter.extractScalarValues(row)))
        }
    }

    function test_malformed_text_warns_and_gives_none() {
        ignoreWarning(new RegExp("^" + parseWarning))
        compare(adapter.extractScalarValues({ resultJSON: "{\"a\": " }), [])
        verify(adapter.errorMessage.indexOf(parseWarning) === 0)
    }

    // Entries of a parsed text are the adapter's own: the cached values
    // stay as they were when a caller changes an entry.
    function test_entries_are_new_records() {
        const row = { resultJSON: "{\"a\": {\"value\": 1}}" }
        const first = adapter.extractScalarValues(row)
        first[0].value = 9
        compare(adapter.extractScalarValues(row)[0].value, 1)
        verify(first !== adapter.extractScalarValues(row))
    }
}
