import QtQuick
import QtTest
import Kvrd.Vovezero

// Order lists of harmonic markers and the order rules of modulations.
TestCase {
    name: "HarmonicOrders"

    function init() {
        failOnWarning(/.*/)
    }

    function range(first, last) {
        var result = []
        for (var i = first; i <= last; ++i)
            result.push(i)
        return result
    }

    // Rows as a builder-style model gives them back (dynamic roles).
    ListModel {
        id: rowModel
        dynamicRoles: true
    }

    ListModel {
        id: markerModel
        dynamicRoles: true
    }

    function fillRows(values) {
        rowModel.clear()
        for (var i = 0; i < values.length; ++i)
            rowModel.append({ order: values[i] })
        return rowModel
    }

    // Each result is compared element by element, and every element must be a
    // number, never a text.
    function verifyOrders(actual, expected) {
        verify(Array.isArray(actual), "not an array")
        compare(actual.length, expected.length, JSON.stringify(actual))
        for (var i = 0; i < expected.length; ++i) {
            compare(typeof actual[i], "number", "element " + i)
            compare(actual[i], expected[i], "element " + i)
        }
    }

    function test_orders_data() {
        return [
            { tag: "both absent", source: undefined, count: undefined, expected: [1] },
            { tag: "null source, null count", source: null, count: null, expected: [] },
            { tag: "legacy 3.9", source: undefined, count: 3.9, expected: [1, 2, 3] },
            { tag: "legacy text 4", source: undefined, count: "4", expected: [1, 2, 3, 4] },
            { tag: "legacy -2", source: undefined, count: -2, expected: [] },
            { tag: "legacy 250", source: undefined, count: 250, expected: range(1, 100) },
            { tag: "legacy text not a number", source: null, count: "many", expected: [1] },
            { tag: "legacy text 0x10", source: null, count: "0x10", expected: range(1, 16) },
            { tag: "empty array beats count", source: [], count: 5, expected: [] },
            { tag: "present source beats count", source: [7], count: 3, expected: [7] },
            { tag: "mixed array",
              source: [3, "2", 3, 0, 101, 2.5, null, { order: 7 }, { order: "5" }], count: 9,
              expected: [2, 3, 5, 7] },
            { tag: "blank text is 0", source: [" ", "", 1], count: 0, expected: [1] },
            { tag: "absent elements", source: [undefined, 4, null, undefined], count: 0, expected: [4] },
            { tag: "booleans", source: [true, false], count: 0, expected: [1] },
            { tag: "row without order is itself", source: [{ other: 3 }, { order: null }], count: 0, expected: [] },
            { tag: "infinities", source: [Infinity, -Infinity, NaN, 100], count: 0, expected: [100] },
            { tag: "descending duplicates", source: [9, 8, 9, 1, 8], count: 0, expected: [1, 8, 9] },
            { tag: "fake model", source: { count: 2, get: function (i) { return i === 0 ? { order: 4 } : { order: 1 } } },
              count: 0, expected: [1, 4] },
            { tag: "model without count", source: { get: function (i) { return { order: 1 } } }, count: 5, expected: [] },
            { tag: "object without length or count", source: { a: 1 }, count: 5, expected: [] },
            { tag: "marker file object", source: { "0": 5, "1": { order: 2 }, "01": 9, "2": 7, length: 2 },
              count: 0, expected: [2, 5] },
            { tag: "object with huge length", source: { "3": 4, "1000": 6, length: 4e9 }, count: 0, expected: [4, 6] },
            { tag: "object with huge count", source: { "0": 8, count: 4e9 }, count: 0, expected: [8] },
            { tag: "text source", source: "2a3", count: 0, expected: [2, 3] },
            { tag: "number source", source: 5, count: 3, expected: [] }
        ]
    }

    function test_orders(row) {
        verifyOrders(HarmonicOrders.orders(row.source, row.count), row.expected)
    }

    function test_orders_of_list_models() {
        verifyOrders(HarmonicOrders.orders(fillRows([4, 1])), [1, 4])
        verifyOrders(HarmonicOrders.orders(fillRows(["3", 3, 0])), [3])
        verifyOrders(HarmonicOrders.orders(fillRows([]), 4), [])
        // A row whose harmonicOrders role holds an array reads back as a
        // nested model in a dynamic-roles model.
        markerModel.clear()
        markerModel.append({ harmonicOrders: [{ order: 6 }, { order: 2 }, { order: 6 }] })
        var nested = markerModel.get(0).harmonicOrders
        verifyOrders(HarmonicOrders.orders(nested), [2, 6])
    }

    function test_orders_of_sparse_and_huge_arrays() {
        var sparse = []
        sparse[3] = 9
        sparse.length = 4e9
        verifyOrders(HarmonicOrders.orders(sparse), [9])
        var duplicates = new Array(1000000)
        for (var i = 0; i < duplicates.length; ++i)
            duplicates[i] = 1 + i % 7
        verifyOrders(HarmonicOrders.orders(duplicates), range(1, 7))
        duplicates[999999] = { order: "100" }
        duplicates[500000] = "50"
        verifyOrders(HarmonicOrders.orders(duplicates), range(1, 7).concat([50, 100]))
    }

    function test_entries_round_trip() {
        var rows = HarmonicOrders.entries([1, 5, 9])
        compare(JSON.stringify(rows), '[{"order":1},{"order":5},{"order":9}]')
        verifyOrders(HarmonicOrders.orders(rows, 2), [1, 5, 9])
        compare(HarmonicOrders.entries([]).length, 0)
    }

    function test_next_order_data() {
        return [
            { tag: "empty", values: [], expected: 1 },
            { tag: "after last", values: [1, 2, 3], expected: 4 },
            { tag: "gap after full end", values: [2, 100], expected: 1 },
            { tag: "lowest gap", values: [1, 2, 100], expected: 3 },
            { tag: "after gap", values: [1, 5], expected: 6 },
            { tag: "full", values: range(1, 100), expected: -1 }
        ]
    }

    function test_next_order(row) {
        compare(HarmonicOrders.nextOrder(row.values), row.expected)
    }

    function test_modulation_order_data() {
        return [
            { tag: "no harmonicOrder", modulation: {}, order: 1, appliesTo: [1] },
            { tag: "null", modulation: { harmonicOrder: null }, order: 1, appliesTo: [1] },
            { tag: "zero: every harmonic", modulation: { harmonicOrder: 0 }, order: 0, appliesTo: "all" },
            { tag: "text 3", modulation: { harmonicOrder: "3" }, order: 3, appliesTo: [3] },
            { tag: "2.5 not rounded", modulation: { harmonicOrder: 2.5 }, order: 2.5, appliesTo: [] },
            { tag: "not a number", modulation: { harmonicOrder: "x" }, order: 1, appliesTo: [1] },
            { tag: "blank text is 0", modulation: { harmonicOrder: " " }, order: 0, appliesTo: "all" },
            { tag: "absent modulation", modulation: undefined, order: 1, appliesTo: [1] }
        ]
    }

    function test_modulation_order(row) {
        var order = HarmonicOrders.modulationOrder(row.modulation)
        compare(typeof order, "number")
        compare(order, row.order)
        for (var k = 1; k <= 100; ++k)
            compare(HarmonicOrders.modulationAppliesToOrder(row.modulation, k), row.appliesTo === "all" || row.appliesTo.indexOf(k) >= 0,
                    "order " + k)
        // Strict equality: a text order does not match.
        if (row.order !== 0)
            compare(HarmonicOrders.modulationAppliesToOrder(row.modulation, String(row.order)), false)
    }

    function test_sideband_count_data() {
        return [
            { tag: "no count", modulation: {}, expected: 1 },
            { tag: "null count", modulation: { count: null }, expected: 0 },
            { tag: "2.5 rounds up", modulation: { count: 2.5 }, expected: 3 },
            { tag: "-4", modulation: { count: -4 }, expected: 0 },
            { tag: "text 2", modulation: { count: "2" }, expected: 2 },
            { tag: "-0.5 rounds to 0", modulation: { count: -0.5 }, expected: 0 },
            { tag: "1.49", modulation: { count: 1.49 }, expected: 1 },
            { tag: "not a number", modulation: { count: "x" }, expected: 1 },
            { tag: "infinite", modulation: { count: Infinity }, expected: 1 },
            { tag: "absent modulation", modulation: null, expected: 1 }
        ]
    }

    function test_sideband_count(row) {
        var count = HarmonicOrders.sidebandCount(row.modulation)
        compare(typeof count, "number")
        compare(count, row.expected)
    }
}
