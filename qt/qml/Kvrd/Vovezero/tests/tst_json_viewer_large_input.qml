import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support/record_summaries.js" as Records

// JsonViewerWindow on large documents, apart from the window's other tests so
// that each program stays well inside its time: a 1 MB string, 500 levels
// expanded one at a time and a 100 000-element array expanded. No exception,
// and the window answers input afterwards.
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
        failOnWarning(/^(?!This plugin does not support raise\(\)$)/)
        projectSession.reset()
        projectSession.resetJsonServices()
    }

    function openViewer(record) {
        const w = createTemporaryObject(viewerComponent, testCase, { recordData: record })
        verify(w !== null)
        w.openRecord()
        tryCompare(w, "visible", true)
        waitForRendering(w.contentItem)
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

}
