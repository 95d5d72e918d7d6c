import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support/record_summaries.js" as Records
import "qrc:/qt/qml/Kvrd/Vovezero/tremo/windows/JsonTree.js" as JsonTree

// JsonViewerWindow on large documents, apart from the window's other tests so
// that each program stays well inside its time: a 1 MB string, 500 levels
// expanded one at a time and a 100 000-element array expanded. No exception,
// and the window answers input afterwards. The rows made as they are read
// against the whole flattening of the same document.
TestCase {
    id: testCase
    name: "JsonViewerLargeInput"
    when: windowShown

    Component {
        id: viewerComponent
        JsonViewerWindow {}
    }

    function init() {
        // Every warning fails, but the offscreen platform's note that it
        // cannot raise a window (openRecord raises it).
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support raise\(\)$)/)
        projectSession.reset()
        projectSession.resetJsonServices()
    }

    function openViewer(record) {
        const w = createTemporaryObject(viewerComponent, testCase, { recordData: record })
        verify(w !== null)
        w.openRecord()
        tryCompare(w, "visible", true)
        testTools.waitForFrame(w.contentItem)
        return w
    }

    function part(w, name) {
        return findChild(w.contentItem, name)
    }

    function tree(w) {
        return part(w, "jsonTree")
    }

    function rowItem(w, index) {
        const t = tree(w)
        t.forceLayout()
        t.positionViewAtIndex(index, ListView.Contain)
        return t.itemAtIndex(index)
    }

    function dialogOf(w, name) {
        const data = w.contentItem.data
        for (let i = 0; i < data.length; ++i) {
            if (data[i] && data[i].objectName === name)
                return data[i]
        }
        return null
    }

    function test_megabyte_string() {
        const big = "x".repeat(1 << 20)
        const w = openViewer(Records.withResult(JSON.stringify({ big: big, after: 1 })))
        compare(w.rows[0].text.length, big.length + 2)
        // The row lays out the first 10 000 characters of it.
        const shown = findChild(rowItem(w, 0), "jsonValue").text
        compare(shown.length, 10001)
        compare(shown, w.rows[0].text.substring(0, 10000) + "…")
        compare(rowItem(w, 0).Accessible.name.length, big.length + 7)
        const dialog = dialogOf(w, "jsonValueDialog")
        w.showValue(w.rows[0])
        tryCompare(dialog, "opened", true)
        compare(dialog.valueText.length, big.length)
        dialog.close()
        tryCompare(dialog, "visible", false)
        w.copyValue(w.rows[0].value)
        compare(projectSession.clipboardText().length, big.length + 2)
        mouseClick(rowItem(w, 1))
        compare(w.selectedRow.key, "after")
    }

    function test_deep_document_expanded_level_by_level() {
        const depth = 500
        const w = openViewer(Records.withResult(JSON.stringify(Records.nested(depth))))
        for (let level = 0; level < depth; ++level) {
            const row = w.rows[w.rows.length - 1]
            compare(row.depth, level)
            w.toggleRow(row)
        }
        compare(w.rows.length, depth + 1)
        compare(w.rows[depth].key, "leaf")
        compare(w.rows[depth].depth, depth)
        const t = tree(w)
        t.positionViewAtEnd()
        t.forceLayout()
        mouseClick(rowItem(w, depth))
        compare(w.selectedRow.key, "leaf")
        mouseClick(part(w, "jsonCollapseAllButton"))
        compare(w.rows.length, 1)
    }

    function test_long_array_expanded() {
        const count = 100000
        const w = openViewer(Records.withResult({ values: Records.longArray(count) }))
        compare(w.rows[0].text, "[100000 элементов]")
        mouseClick(part(w, "jsonExpandLevelButton"))
        compare(w.rows.length, count + 1)
        compare(w.rows[count].path, "0/values/99999")
        compare(w.rows[count].text, "49999.5")
        const t = tree(w)
        t.positionViewAtEnd()
        t.forceLayout()
        mouseClick(rowItem(w, count))
        compare(w.selectedRow.path, "0/values/99999")
        mouseClick(rowItem(w, 0))
        compare(w.rows.length, 1)
    }


    // The rows that visibleRows makes as they are read against flatten's
    // whole list, over documents and expansion maps with junk, duplicates in
    // the text, "__proto__" keys and encoded keys.
    function test_rows_made_as_read_data() {
        const text = '{"b":1,"a":[true,null,{"x":[1,2,{"y":3}]}],"__proto__":{"x":1},"a/b":{"c d":2},"2":{"k":[]},'
                + '"e":{},"b":{"again":[5]}}'
        const doc = JSON.parse(text)
        const many = {}
        for (let i = 0; i < 40; ++i) {
            const item = {}
            for (let k = 0; k < 12; ++k)
                item["k" + k] = [k, { z: i }]
            many["o" + i] = item
        }
        const manyOpen = JsonTree.firstLevelPaths(many, 0)
        manyOpen["0/o3/k2"] = true
        manyOpen["0/o3/k2/1"] = true
        manyOpen["0/o39/k11"] = true
        manyOpen["0/o7/k0"] = false
        const lone = {}
        lone["a\ud800b"] = { q: [1] }
        const prototypeFree = Object.create(null)
        prototypeFree["0/__proto__"] = true
        prototypeFree["0/a"] = true
        return [
            { tag: "empty object", doc: {}, expanded: {} },
            { tag: "empty array", doc: [], expanded: { "0/0": true } },
            { tag: "not a container", doc: "text", expanded: {} },
            { tag: "null", doc: null, expanded: {} },
            { tag: "collapsed", doc: doc, expanded: {} },
            { tag: "first level", doc: doc, expanded: JsonTree.firstLevelPaths(doc, 0) },
            { tag: "deep", doc: doc, expanded: { "0/a": true, "0/a/2": true, "0/a/2/x": true, "0/a/2/x/2": true } },
            { tag: "collapsed parent keeps children", doc: doc, expanded: { "0/a": false, "0/a/2": true } },
            { tag: "junk paths", doc: doc, expanded: { "0/%61": true, "0/a/02": true, "0/a/9": true, "1/a": true,
                                                        "0/e": true, "0/2/k": true, "0": true, "": true,
                                                        "0/b": "true", "0/%E0%A4%A": true } },
            { tag: "prototype-free map", doc: doc, expanded: prototypeFree },
            { tag: "encoded keys", doc: doc, expanded: { "0/a%2Fb": true, "0/__proto__": true, "0/2": true } },
            { tag: "nested arrays", doc: [[1, [2, [3]]], [4]], expanded: { "0/0": true, "0/0/1": true,
                                                                           "0/0/1/1": true, "0/1": true } },
            { tag: "many objects", doc: many, expanded: manyOpen },
            { tag: "lone surrogate key", doc: lone, expanded: { "0/a%uD800b": true, "0/a%uD800b/q": true } }
        ]
    }

    function test_rows_made_as_read(data) {
        const expected = JsonTree.flatten(data.doc, 0, data.expanded)
        const rows = JsonTree.visibleRows(data.doc, 0, data.expanded)
        verify(Array.isArray(rows))
        compare(rows.length, expected.length)
        // Read from the end first, so that no row is made in order.
        for (let i = expected.length - 1; i >= 0; i -= 2)
            compare(JSON.stringify(rows[i]), JSON.stringify(expected[i]), "row " + i)
        compare(rows.map(row => JSON.stringify(row)), expected.map(row => JSON.stringify(row)))
        for (let i = 0; i < expected.length; ++i) {
            verify(rows[i] === rows[i], "a row read twice is the same object")
            verify(rows[i].value === expected[i].value, "the document's own value")
        }
        compare(rows[expected.length], undefined)
    }
}
