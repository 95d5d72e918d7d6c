import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support/record_summaries.js" as Records

// JsonViewerWindow: parsing of the stored members, the rows (order, previews,
// colours, paths, indentation, heights), expansion and selection across
// rebuilds, the scroll position of a toggle, the pointer, the value dialog,
// copying and saving through the session, the title and the window's own end,
// and bad or large documents. The look check grabs a viewer with rows of
// every type at depths 0 to 2 in light and dark.
TestCase {
    id: testCase
    name: "JsonViewerWindow"
    when: windowShown
    width: 400
    height: 300

    Component {
        id: viewerComponent
        JsonViewerWindow {}
    }

    // Guarded references: null once the object is gone.
    property QtObject watchedWindow: null
    property QtObject watchedValueDialog: null
    property QtObject watchedSaveDialog: null
    property QtObject watchedErrorDialog: null

    function init() {
        // Every warning fails, but the offscreen platform's note that it
        // cannot raise a window (openRecord raises it).
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support raise\(\)$)/)
        projectSession.reset()
        projectSession.resetJsonServices()
    }

    function cleanup() {
        Theme.setThemeMode("system")
        Theme.uiScale = 1
    }

    function createViewer(record) {
        const w = createTemporaryObject(viewerComponent, testCase, { recordData: record })
        verify(w !== null)
        return w
    }

    function openViewer(record) {
        const w = createViewer(record)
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

    function keysOf(w) {
        return w.rows.map(row => row.key)
    }

    function rowWithKey(w, key) {
        for (const row of w.rows) {
            if (row.key === key)
                return row
        }
        return null
    }

    function indexOfKey(w, key) {
        return w.rows.findIndex(row => row.key === key)
    }

    // ---- parsing ----

    function test_parsed_value_data() {
        const parsed = { a: [1, 2] }
        return [
            { tag: "absent", input: undefined, expected: null },
            { tag: "null", input: null, expected: null },
            { tag: "already parsed object", input: parsed, expected: parsed, same: true },
            { tag: "already parsed number", input: 42, expected: 42 },
            { tag: "white space only", input: " \n\t ", expected: "" },
            { tag: "empty text", input: "", expected: "" },
            { tag: "spaces around an object", input: "  {\"b\": 1}\n", expected: { b: 1 } },
            { tag: "array", input: "[1, \"x\", null]", expected: [1, "x", null] },
            { tag: "text around an object", input: "id {\"b\": 1} end", expected: "id {\"b\": 1} end" },
            { tag: "brace closed by a bracket", input: " {\"b\": 1] ", expected: " {\"b\": 1] " },
            { tag: "bracket closed by a brace", input: "[1}", expected: "[1}" },
            { tag: "unclosed bracket", input: " [1, 2", expected: " [1, 2" },
            { tag: "plain text", input: "Norm", expected: "Norm" },
            { tag: "broken document", input: "{\"a\": }", expected: "{\"a\": }" }
        ]
    }

    function test_parsed_value(row) {
        const w = createViewer(null)
        const value = w.parsedValue(row.input)
        compare(value, row.expected)
        if (row.same)
            verify(value === row.input, "an already parsed value is taken as it is")
    }

    function test_documents_from_members() {
        const w = openViewer(Records.mixed())
        compare(w.documents.map(d => d.title), ["resultJSON", "objectOptions", "pointOptions", "recordOptions"])
        compare(w.documents[0].value, { b: 1, a: [true, null] })
        verify(w.documents[1].value === w.recordData.rawResult.objectOptions)
        compare(w.documents[2].value, null)
        compare(w.documents[3].value, "not json")
        const tabs = part(w, "jsonDocumentTabs")
        compare(tabs.currentIndex, 0)
        compare(tabs.count, 4)
        for (let i = 0; i < 4; ++i) {
            compare(tabs.itemAt(i).text, w.documents[i].title)
            compare(tabs.itemAt(i).width, Math.max(0, tabs.availableWidth - 3 * tabs.spacing) / 4)
        }
        // Point options are absent and record options plain text: no rows.
        for (const index of [2, 3]) {
            tabs.currentIndex = index
            compare(w.rows.length, 0)
            verify(part(w, "jsonEmptyText").visible)
        }
        // A record without a raw result, and no record at all.
        w.recordData = { pointName: "P" }
        compare(w.documents.map(d => d.value), [null, null, null, null])
        w.recordData = null
        compare(w.documents.length, 4)
        compare(w.rows.length, 0)
    }

    // ---- rows ----

    function test_rows_of_the_example() {
        const w = openViewer(Records.mixed())
        compare(keysOf(w), ["b", "a"])
        compare(w.rows.map(r => r.depth), [0, 0])
        compare(w.rows.map(r => r.text), ["1", "[2 элементов]"])
        const b = rowItem(w, 0), a = rowItem(w, 1)
        compare(findChild(b, "jsonValue").color, Theme.successColor)
        compare(findChild(b, "jsonDisclosure").text, "")
        compare(findChild(a, "jsonDisclosure").text, "▸")
        compare(Object.keys(w.rows[0]), ["key", "value", "text", "valueType", "path", "depth", "hasChildren",
                                         "expanded"])
        mouseClick(a)
        compare(keysOf(w), ["b", "a", "0", "1"])
        compare(w.rows.map(r => r.depth), [0, 0, 1, 1])
        compare(w.rows[2].text, "true")
        compare(w.rows[3].text, "null")
        compare(findChild(rowItem(w, 1), "jsonDisclosure").text, "▾")
        compare(findChild(rowItem(w, 2), "jsonValue").color, Theme.successColor)
        compare(findChild(rowItem(w, 3), "jsonValue").color, Theme.secondaryTextColor)
    }

    function test_key_order() {
        const w = openViewer(Records.withResult("{\"z\": 1, \"10\": 2, \"a\": 3, \"2\": 4, \"-1\": 5, \"01\": 6}"))
        compare(keysOf(w), ["2", "10", "z", "a", "-1", "01"])
    }

    function test_previews_and_colours_data() {
        return [
            { tag: "empty string", value: "", text: "\"\"", type: "string", colour: "accentColor" },
            { tag: "string with quote", value: "a\"b", text: "\"a\"b\"", type: "string", colour: "accentColor" },
            { tag: "number", value: 1.5, text: "1.5", type: "number", colour: "successColor" },
            { tag: "boolean", value: false, text: "false", type: "boolean", colour: "successColor" },
            { tag: "null", value: null, text: "null", type: "null", colour: "secondaryTextColor" },
            { tag: "array of one", value: [7], text: "[1 элементов]", type: "array", colour: "secondaryTextColor",
              children: true },
            { tag: "object of one", value: { x: 1 }, text: "{1 полей}", type: "object",
              colour: "secondaryTextColor", children: true },
            { tag: "empty object", value: {}, text: "{0 полей}", type: "object", colour: "secondaryTextColor" },
            { tag: "empty array", value: [], text: "[0 элементов]", type: "array", colour: "secondaryTextColor" }
        ]
    }

    function test_previews_and_colours(row) {
        const w = openViewer(Records.withResult(JSON.stringify({ v: row.value })))
        compare(w.rows.length, 1)
        const r = w.rows[0]
        compare(r.text, row.text)
        compare(r.valueType, row.type)
        compare(r.hasChildren, !!row.children)
        const item = rowItem(w, 0)
        compare(findChild(item, "jsonValue").color, Theme[row.colour])
        compare(findChild(item, "jsonValue").text, row.text)
        compare(findChild(item, "jsonDisclosure").text, row.children ? "▸" : "")
        compare(item.Accessible.name, "v: " + row.text)
    }

    function test_paths_of_slash_keys() {
        const w = openViewer(Records.withResult("{\"a/b\": 1, \"a\": {\"b\": 2, \"c d\": 3}}"))
        w.toggleRow(rowWithKey(w, "a"))
        compare(w.rows.map(r => r.path), ["0/a%2Fb", "0/a", "0/a/b", "0/a/c%20d"])
        // The third element of "channels" on the first tab.
        const c = openViewer(Records.withResult("{\"channels\": [10, 20, 30]}"))
        c.toggleRow(c.rows[0])
        compare(c.rows[3].path, "0/channels/2")
        const tabs = part(c, "jsonDocumentTabs")
        c.recordData = { rawResult: { objectOptions: "{\"channels\": [1]}" } }
        tabs.currentIndex = 1
        compare(c.rows[0].path, "1/channels")
    }

    function test_indentation_and_value_column() {
        const w = openViewer(Records.allTypes())
        w.toggleRow(rowWithKey(w, "channels"))
        w.toggleRow(rowWithKey(w, "0"))
        const t = tree(w)
        const header = part(w, "jsonTableHeader")
        const keyHeader = part(w, "jsonKeyHeader"), valueHeader = part(w, "jsonValueHeader")
        compare(w.valueColumnX, Math.round(w.tableContentWidth * 0.42))
        compare(keyHeader.x, w.keyColumnX)
        compare(valueHeader.x, w.valueColumnX)
        const headerKeyX = keyHeader.mapToItem(t, 0, 0).x
        for (const depth of [0, 1, 2]) {
            const index = w.rows.findIndex(r => r.depth === depth)
            verify(index >= 0, "a row at depth " + depth)
            const item = rowItem(w, index)
            const key = findChild(item, "jsonKey"), value = findChild(item, "jsonValue")
            compare(item.leftPadding, Theme.scaled(8) + depth * Theme.scaled(18))
            compare(key.mapToItem(t, 0, 0).x - t.contentX, Theme.scaled(8) + depth * Theme.scaled(18) + Theme.scaled(22))
            compare(value.mapToItem(t, 0, 0).x - t.contentX, w.valueColumnX, "one value column at depth " + depth)
            compare(key.width, Math.max(0, w.valueColumnX - item.leftPadding - key.x - 8))
            compare(item.width, w.tableContentWidth)
            if (depth === 0)
                compare(key.mapToItem(t, 0, 0).x - t.contentX, headerKeyX, "depth 0 keys under the key header")
        }
        compare(header.height, Theme.metric("smallControlHeight", Theme.densityMode))
    }

    function test_row_height_grows_with_wrapping() {
        const longKey = "a very long key that has to wrap onto several lines of the narrow key column"
        const doc = { short: 1, two: "line one\nline two" }
        doc[longKey] = 2
        const w = openViewer(Records.withResult(JSON.stringify(doc)))
        const shortRow = rowItem(w, indexOfKey(w, "short"))
        compare(shortRow.height, 32)
        const two = rowItem(w, indexOfKey(w, "two"))
        const twoValue = findChild(two, "jsonValue")
        compare(twoValue.text, "\"line one\nline two\"")
        verify(twoValue.lineCount === 2, "the value wraps at its line break: " + twoValue.lineCount)
        compare(two.height, Math.max(32, twoValue.implicitHeight + 14))
        verify(two.height > shortRow.height)
        const wrapped = rowItem(w, indexOfKey(w, longKey))
        const key = findChild(wrapped, "jsonKey")
        verify(key.lineCount > 1, "the key wraps")
        compare(wrapped.height, Math.max(32, key.implicitHeight + 14))
        verify(wrapped.height > shortRow.height)
    }

    // ---- expansion and selection ----

    function test_expansion_memory_and_levels() {
        const w = openViewer(Records.allTypes())
        const channels = rowWithKey(w, "channels")
        w.toggleRow(channels)
        w.toggleRow(w.rows[indexOfKey(w, "0")])
        verify(rowWithKey(w, "spectrum") !== null, "depth 2 visible")
        const before = w.expandedPaths
        w.toggleRow(rowWithKey(w, "channels"))
        verify(w.expandedPaths !== before, "expandedPaths is replaced, never changed in place")
        compare(rowWithKey(w, "spectrum"), null)
        compare(w.expandedPaths["0/channels/0"], true)
        compare(w.expandedPaths["0/channels"], false)
        w.toggleRow(rowWithKey(w, "channels"))
        verify(rowWithKey(w, "spectrum") !== null, "the child is still expanded")

        const collapse = part(w, "jsonCollapseAllButton"), expand = part(w, "jsonExpandLevelButton")
        mouseClick(collapse)
        compare(w.rows.length, 7)
        mouseClick(expand)
        compare(Object.keys(w.expandedPaths), ["0/channels"])
        compare(w.rows.filter(r => r.expanded).map(r => r.key), ["channels"])
        compare(rowWithKey(w, "spectrum"), null)
        // A missing row, a leaf and an empty object do nothing.
        const paths = w.expandedPaths
        w.toggleRow(null)
        w.toggleRow(rowWithKey(w, "tag"))
        w.toggleRow(rowWithKey(w, "empty"))
        verify(w.expandedPaths === paths)
        compare(rowWithKey(w, "empty").text, "{0 полей}")
        compare(rowWithKey(w, "empty").hasChildren, false)
    }

    function test_tab_switch_resets_and_selection_survives_rebuilds() {
        const w = openViewer(Records.allTypes())
        const tabs = part(w, "jsonDocumentTabs")
        w.toggleRow(rowWithKey(w, "channels"))
        w.toggleRow(rowWithKey(w, "1"))
        const rms = w.rows.findIndex(r => r.path === "0/channels/1/rms")
        mouseClick(rowItem(w, rms))
        compare(w.selectedRow.path, "0/channels/1/rms")
        verify(rowItem(w, rms).selected)
        compare(rowItem(w, rms).background.color, Theme.selectedColor)
        // Collapsed away and back: highlighted again, found by its path.
        w.toggleRow(rowWithKey(w, "channels"))
        compare(w.rows.findIndex(r => r.path === "0/channels/1/rms"), -1)
        w.toggleRow(rowWithKey(w, "channels"))
        const again = w.rows.findIndex(r => r.path === "0/channels/1/rms")
        verify(again >= 0)
        verify(rowItem(w, again).selected)
        verify(!rowItem(w, 0).selected)

        mouseClick(tabs.itemAt(2))
        compare(tabs.currentIndex, 2)
        compare(w.selectedRow, null)
        mouseClick(tabs.itemAt(0))
        compare(w.selectedRow, null)
        compare(Object.keys(w.expandedPaths).length, 0)
        verify(w.rows.every(r => !r.expanded && r.depth === 0))
        // refreshDocuments keeps the tab and drops the rest.
        tabs.currentIndex = 3
        w.toggleRow(w.rows[0])
        w.selectedRow = w.rows[0]
        w.refreshDocuments()
        compare(tabs.currentIndex, 3)
        compare(w.selectedRow, null)
        compare(Object.keys(w.expandedPaths).length, 0)
    }

    function test_scroll_position() {
        const doc = Records.manyObjects(200, 3)
        const w = openViewer(Records.withResult(JSON.stringify(doc)))
        const t = tree(w)
        w.toggleRow(w.rows[0])
        compare(w.rows.length, 201)
        t.forceLayout()
        t.positionViewAtIndex(120, ListView.Beginning)
        t.contentY += 5
        const topIndex = t.indexAt(1, t.contentY + 1)
        const offset = t.contentY - t.itemAtIndex(topIndex).y
        compare(offset, 5)
        // A click on a row inside the view expands it; the top row stays put.
        const target = topIndex + 3
        mouseClick(t.itemAtIndex(target), 20, 10)
        compare(w.rows[target].expanded, true)
        compare(w.rows.length, 204)
        t.forceLayout()
        compare(t.indexAt(1, t.contentY + 1), topIndex)
        compare(t.contentY - t.itemAtIndex(topIndex).y, offset)
        // Collapsing it again keeps the place too.
        w.toggleRow(w.rows[target])
        t.forceLayout()
        compare(t.indexAt(1, t.contentY + 1), topIndex)
        compare(t.contentY - t.itemAtIndex(topIndex).y, offset)
        // A collapse near the end cannot leave the view past its end.
        t.positionViewAtEnd()
        w.toggleRow(w.rows[0])
        t.forceLayout()
        compare(w.rows.length, 1)
        compare(t.contentY, t.originY)

        // "Развернуть уровень", "Свернуть всё", a tab change and a refresh
        // start at the top.
        const starts = [() => w.expandFirstLevel(), () => w.collapseAll(), () => w.refreshDocuments(),
                        () => { part(w, "jsonDocumentTabs").currentIndex = 1; part(w, "jsonDocumentTabs").currentIndex = 0 }]
        for (const start of starts) {
            w.expandFirstLevel()
            t.forceLayout()
            t.positionViewAtIndex(150, ListView.Beginning)
            verify(t.contentY > t.originY + 100)
            start()
            t.forceLayout()
            compare(t.contentY, t.originY)
        }
    }

    function test_empty_tab_buttons_and_null_save() {
        const w = openViewer(Records.mixed())
        const tabs = part(w, "jsonDocumentTabs")
        const expand = part(w, "jsonExpandLevelButton"), collapse = part(w, "jsonCollapseAllButton")
        const save = part(w, "jsonSaveButton")
        verify(expand.enabled && collapse.enabled && save.enabled)
        tabs.currentIndex = 2
        verify(!expand.enabled && !collapse.enabled)
        verify(save.enabled)
        verify(part(w, "jsonEmptyText").visible)
        compare(part(w, "jsonEmptyText").color, Theme.mutedTextColor)
        mouseClick(save)
        compare(w.pendingSaveValue, null)
        w.saveToFile("file:///tmp/out")
        compare(projectSession.savedDocuments.length, 1)
        compare(projectSession.savedDocuments[0].value, null)
        compare(projectSession.savedDocuments[0].path, "/tmp/out.json")
    }

    // ---- pointer ----

    function test_pointer() {
        const w = openViewer(Records.allTypes())
        const channels = indexOfKey(w, "channels")
        mouseClick(rowItem(w, channels))
        compare(w.selectedRow.key, "channels")
        compare(w.rows[channels].expanded, true)
        // A click on a leaf only selects it.
        const count = w.rows.length
        const tag = indexOfKey(w, "tag")
        // Hovering an unselected row tints it; leaving it clears the tint.
        const hovered = rowItem(w, tag)
        mouseMove(hovered, 30, 10)
        tryCompare(hovered.background, "color", Theme.controlHoverColor)
        mouseMove(part(w, "jsonRecordFileName"), 2, 2)
        tryCompare(hovered.background, "color", Qt.color("transparent"))
        mouseClick(rowItem(w, tag))
        compare(w.selectedRow.key, "tag")
        compare(w.rows.length, count)
        // A double click on a leaf opens its value; on a container it does not.
        const valueDialog = dialogOf(w, "jsonValueDialog")
        mouseDoubleClickSequence(rowItem(w, tag))
        tryCompare(valueDialog, "opened", true)
        compare(valueDialog.title, "tag")
        valueDialog.close()
        tryCompare(valueDialog, "visible", false)
        // An empty object has no children: its value opens too.
        mouseDoubleClickSequence(rowItem(w, indexOfKey(w, "empty")))
        tryCompare(valueDialog, "opened", true)
        compare(valueDialog.valueText, "{}")
        valueDialog.close()
        tryCompare(valueDialog, "visible", false)
        // A container's double click opens nothing (its first click has
        // already toggled it).
        rowItem(w, indexOfKey(w, "channels")).doubleClicked()
        compare(valueDialog.visible, false)

        // A right tap selects the row and opens the menu at the pointer.
        const menu = dialogOf(w, "jsonRowMenu")
        const value = indexOfKey(w, "value")
        const item = rowItem(w, value)
        mouseClick(item, 40, 12, Qt.RightButton)
        tryCompare(menu, "opened", true)
        compare(w.selectedRow.key, "value")
        const expected = item.mapToItem(menu.parent, 40, 12)
        compare(menu.x, Math.round(expected.x))
        compare(menu.y, Math.round(expected.y))
        verify(menu.width >= Theme.scaled(210), menu.width)
        menu.close()
        tryCompare(menu, "visible", false)

        // A right tap on a container selects it and opens the menu; it
        // neither expands nor collapses the container.
        for (const expanded of [true, false]) {
            const index = indexOfKey(w, "channels")
            compare(w.rows[index].expanded, expanded)
            mouseClick(rowItem(w, index), 40, 12, Qt.RightButton)
            tryCompare(menu, "opened", true)
            compare(w.selectedRow.key, "channels")
            compare(w.rows[indexOfKey(w, "channels")].expanded, expanded, "after a right tap")
            menu.close()
            tryCompare(menu, "visible", false)
            mouseClick(rowItem(w, indexOfKey(w, "channels")))
        }
    }

    // Popups and dialogs of the window, found among its contentItem's data.
    function dialogOf(w, name) {
        const look = list => {
            for (let i = 0; i < list.length; ++i) {
                if (list[i] && list[i].objectName === name)
                    return list[i]
            }
            return null
        }
        return look(w.contentItem.data) || look(w.data) || null
    }

    // ---- value dialog, copying and saving ----

    function test_value_dialog_data() {
        return [
            { tag: "string bare", key: "tag", text: "vibro" },
            { tag: "number", key: "value", text: "4.25" },
            { tag: "null", key: "missing", text: "null" },
            { tag: "object indented", key: "channels",
              text: JSON.stringify(JSON.parse(Records.allTypes().rawResult.resultJSON).channels, null, 2) }
        ]
    }

    function test_value_dialog(row) {
        const w = openViewer(Records.allTypes())
        const dialog = dialogOf(w, "jsonValueDialog")
        w.showValue(rowWithKey(w, row.key))
        tryCompare(dialog, "opened", true)
        compare(dialog.title, row.key)
        compare(dialog.valueText, row.text)
        compare(findChild(dialog.contentItem, "jsonValueText").text, row.text)
        compare(dialog.width, Math.min(900, w.width - 40))
        compare(dialog.height, Math.min(600, w.height - 40))
        // Its copy button copies the value as JSON.
        mouseClick(findChild(dialog.contentItem, "jsonDialogCopyButton"))
        compare(projectSession.clipboardText(), w.jsonText(rowWithKey(w, row.key).value))
        w.showValue(null)
    }

    function test_copy_data() {
        return [
            { tag: "string quoted", key: "tag", text: "\"vibro\"" },
            { tag: "object indented", key: "channels",
              text: "[\n  {\n    \"name\": \"X\",\n    \"rms\": 1.5,\n    \"ok\": false,\n    \"note\": null,\n"
                    + "    \"spectrum\": [\n      1,\n      2,\n      3\n    ]\n  },\n  {\n    \"name\": \"Y\",\n"
                    + "    \"rms\": 0.75\n  }\n]" },
            { tag: "null", key: "missing", text: "null" }
        ]
    }

    function test_copy(row) {
        const w = openViewer(Records.allTypes())
        const menu = dialogOf(w, "jsonRowMenu")
        const index = indexOfKey(w, row.key)
        mouseClick(rowItem(w, index), 40, 12, Qt.RightButton)
        tryCompare(menu, "opened", true)
        const copyItem = findChild(menu.contentItem, "jsonCopyValueItem") || menu.itemAt(1)
        compare(copyItem.text, "Копировать значение")
        copyItem.triggered()
        compare(projectSession.callsOf("copyNotificationText").length, 1)
        compare(projectSession.clipboardText(), row.text)
        compare(dialogOf(w, "jsonErrorDialog").visible, false)
    }

    function test_copy_failure_and_text_of_unusual_values() {
        const w = openViewer(Records.allTypes())
        projectSession.clipboardAvailable = false
        const error = dialogOf(w, "jsonErrorDialog")
        w.copyValue({ a: 1 })
        tryCompare(error, "opened", true)
        compare(w.operationError, "Не удалось скопировать JSON в буфер обмена.")
        compare(findChild(error.contentItem.parent, "jsonErrorText").text, w.operationError)
        compare(error.title, "JSON-обозреватель")
        compare(error.width, 460)
        error.close()
        tryCompare(error, "visible", false)
        // Values JSON has no text for.
        compare(w.jsonText(undefined), "")
        const cyclic = {}
        cyclic.self = cyclic
        compare(w.jsonText(cyclic), "[object Object]")
        compare(w.jsonText(function () {}).indexOf("function"), 0)
    }

    function test_save_replies_data() {
        return [
            { tag: "success", reply: { success: true, path: "/tmp/x.json" }, error: "" },
            { tag: "refused location", reply: { success: false, error: "Выберите локальный файл JSON." },
              error: "Выберите локальный файл JSON." },
            { tag: "cannot open", reply: { success: false, error: "Не удалось открыть файл для записи: /a/b.json" },
              error: "Не удалось открыть файл для записи: /a/b.json" },
            { tag: "no text", reply: { success: false }, error: "Не удалось сохранить JSON." },
            { tag: "empty text", reply: { success: false, error: "" }, error: "Не удалось сохранить JSON." },
            { tag: "success not exactly true", reply: { success: 1 }, error: "Не удалось сохранить JSON." },
            { tag: "no reply", reply: null, error: "Не удалось сохранить JSON." }
        ]
    }

    // A save that succeeds shows nothing; a failure opens the error dialog
    // with the session's text or the window's own.
    function test_save_replies(row) {
        const w = openViewer(Records.allTypes())
        const error = dialogOf(w, "jsonErrorDialog")
        projectSession.scriptedSaveReply = row.reply
        w.requestSave(w.currentDocument())
        w.saveToFile("file:///tmp/x")
        const calls = projectSession.callsOf("saveJsonDocument")
        compare(calls.length, 1)
        compare(String(calls[0].args[0]), "file:///tmp/x")
        verify(calls[0].args[1] === w.documents[0].value, "the document itself goes to the session")
        if (row.error === "") {
            compare(error.visible, false)
            compare(w.operationError, "")
        } else {
            tryCompare(error, "opened", true)
            compare(w.operationError, row.error)
        }
        // The pending value stays for a later save.
        verify(w.pendingSaveValue === w.documents[0].value)
    }

    function test_save_node_and_dialog() {
        const w = openViewer(Records.allTypes())
        const save = dialogOf(w, "jsonSaveDialog")
        compare(save.title, "Сохранить JSON")
        compare(save.fileMode, 2)
        compare(save.defaultSuffix, "json")
        compare(save.nameFilters, ["JSON (*.json)"])
        w.selectedRow = rowWithKey(w, "channels")
        const menu = dialogOf(w, "jsonRowMenu")
        const item = menu.itemAt(2)
        compare(item.text, "Сохранить узел в JSON…")
        item.triggered()
        verify(w.pendingSaveValue === rowWithKey(w, "channels").value)
        w.saveToFile("file:///tmp/channels.JSON")
        compare(projectSession.savedDocuments[0].path, "/tmp/channels.JSON")
        w.saveToFile("http://example.invalid/x.json")
        tryCompare(dialogOf(w, "jsonErrorDialog"), "opened", true)
        compare(w.operationError, "Выберите локальный файл JSON.")
        save.close()
    }

    function test_menu_items_need_a_selection() {
        const w = openViewer(Records.allTypes())
        const menu = dialogOf(w, "jsonRowMenu")
        compare(menu.count, 3)
        compare([0, 1, 2].map(i => menu.itemAt(i).text),
                ["Просмотреть значение…", "Копировать значение", "Сохранить узел в JSON…"])
        verify([0, 1, 2].every(i => !menu.itemAt(i).enabled))
        w.selectedRow = w.rows[0]
        verify([0, 1, 2].every(i => menu.itemAt(i).enabled))
        menu.itemAt(0).triggered()
        tryCompare(dialogOf(w, "jsonValueDialog"), "opened", true)
        compare(dialogOf(w, "jsonValueDialog").valueText, "vibro")
    }

    function test_row_menu_entries_whole_data() {
        return [{ tag: "100 %", scale: 1 }, { tag: "150 %", scale: 1.5 }]
    }

    // Every entry of the row menu shows whole at a larger interface scale too
    // ("Сохранить узел в JSON…" was cut at 150 %).
    function test_row_menu_entries_whole(row) {
        Theme.uiScale = row.scale
        const w = openViewer(Records.allTypes())
        const menu = dialogOf(w, "jsonRowMenu")
        mouseClick(rowItem(w, indexOfKey(w, "tag")), 40, 12, Qt.RightButton)
        tryCompare(menu, "opened", true)
        for (let i = 0; i < menu.count; ++i)
            tryCompare(menu.itemAt(i).contentItem, "truncated", false, 5000, menu.itemAt(i).text)
        menu.close()
        tryCompare(menu, "visible", false)
    }

    // ---- the window ----

    function test_title_data() {
        return [
            { tag: "name and time", record: { pointName: "Вал", recordTime: "01.02.2025 08:00" },
              title: "JSON-обозреватель – Вал – 01.02.2025 08:00" },
            { tag: "neither", record: {}, title: "JSON-обозреватель – Точка – " },
            { tag: "empty name", record: { pointName: "", recordTime: null }, title: "JSON-обозреватель – Точка – " },
            { tag: "number name", record: { pointName: 7, recordTime: "t" }, title: "JSON-обозреватель – 7 – t" },
            { tag: "no record", record: null, title: "JSON-обозреватель" }
        ]
    }

    function test_title(row) {
        const w = createViewer(row.record)
        compare(w.title, row.title)
    }

    function test_window_settings() {
        const w = createViewer(Records.mixed())
        compare(w.visible, false)
        w.openRecord()
        tryCompare(w, "visible", true)
        compare(w.transientParent, null)
        compare(w.minimumWidth, Theme.scaled(620))
        compare(w.minimumHeight, Theme.scaled(420))
        compare(w.color, Theme.backgroundColor)
        const flags = Qt.Window | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowSystemMenuHint
                      | Qt.WindowMinimizeButtonHint | Qt.WindowMaximizeButtonHint | Qt.WindowCloseButtonHint
        compare(w.flags & flags, flags)
        compare(part(w, "jsonRecordFileName").text, "/data/records/pump-1/2025-03-12_14-05-33.wav")
        compare(part(w, "jsonRecordFileName").textFormat, Text.PlainText)
        // Without a record openRecord does nothing.
        const empty = createViewer(null)
        empty.openRecord()
        compare(empty.visible, false)
    }

    function test_window_position_is_kept() {
        const w = createViewer(Records.mixed())
        w.x = 130
        w.y = 170
        w.openRecord()
        tryCompare(w, "visible", true)
        wait(200)
        compare(w.x, 130)
        compare(w.y, 170)
    }

    function test_close_destroys_data() {
        return [
            { tag: "plain" },
            { tag: "value dialog open", open: "value" },
            { tag: "save dialog open", open: "save" },
            { tag: "error dialog open", open: "error" }
        ]
    }

    function test_close_destroys(row) {
        const w = viewerComponent.createObject(testCase, { recordData: Records.allTypes() })
        w.openRecord()
        tryCompare(w, "visible", true)
        watchedWindow = w
        watchedValueDialog = dialogOf(w, "jsonValueDialog")
        watchedSaveDialog = dialogOf(w, "jsonSaveDialog")
        watchedErrorDialog = dialogOf(w, "jsonErrorDialog")
        verify(watchedValueDialog && watchedSaveDialog && watchedErrorDialog)
        if (row.open === "value") {
            w.showValue(w.rows[0])
            tryCompare(watchedValueDialog, "opened", true)
        } else if (row.open === "save") {
            w.requestSave(w.currentDocument())
        } else if (row.open === "error") {
            w.saveToFile("ftp://x")
            tryCompare(watchedErrorDialog, "opened", true)
        }
        w.close()
        tryCompare(testCase, "watchedWindow", null)
        compare(watchedValueDialog, null)
        compare(watchedSaveDialog, null)
        compare(watchedErrorDialog, null)
    }

    function test_reopen_gives_a_fresh_window() {
        const record = Records.allTypes()
        const first = viewerComponent.createObject(testCase, { recordData: record })
        first.openRecord()
        part(first, "jsonDocumentTabs").currentIndex = 3
        watchedWindow = first
        first.close()
        tryCompare(testCase, "watchedWindow", null)
        const second = createViewer(record)
        second.openRecord()
        tryCompare(second, "visible", true)
        compare(part(second, "jsonDocumentTabs").currentIndex, 0)
        compare(Object.keys(second.expandedPaths).length, 0)
        compare(second.selectedRow, null)
        compare(second.rows.length, 7)
    }

    // ---- bad and large input ----

    function test_awkward_keys() {
        const text = "{\"__proto__\": {\"x\": 1}, \"constructor\": 2, \"\": 3, \"\\ud800\": 4, \"\\ud800\\udc00\": 5,"
                   + " \"%u0041\": 6, \"hasOwnProperty\": 7}"
        const w = openViewer(Records.withResult(text))
        compare(w.rows.length, 7)
        compare(keysOf(w), ["__proto__", "constructor", "", "\ud800", "\ud800\udc00", "%u0041", "hasOwnProperty"])
        const paths = w.rows.map(r => r.path)
        compare(paths, ["0/__proto__", "0/constructor", "0/", "0/%uD800", "0/%F0%90%80%80", "0/%25u0041",
                        "0/hasOwnProperty"])
        compare(rowWithKey(w, "__proto__").text, "{1 полей}")
        compare(rowWithKey(w, "constructor").text, "2")
        w.toggleRow(rowWithKey(w, "__proto__"))
        compare(w.rows[1].path, "0/__proto__/x")
        w.toggleRow(rowWithKey(w, "\ud800"))
        w.expandFirstLevel()
        compare(Object.keys(w.expandedPaths), ["0/__proto__"])
        // Lone surrogates at other places of a key.
        compare(w.pathPart("a\udc00b/"), "a%uDC00b%2F")
        compare(w.pathPart("\ud83d\ude00"), "%F0%9F%98%80")
        compare(w.pathPart("x\ud83d\ude00\ud800"), "x%uD83D%uDE00%uD800")
        // The window stays usable.
        mouseClick(part(w, "jsonCollapseAllButton"))
        compare(w.rows.length, 7)
    }

    // ---- look ----

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function expectAt(win, item, x, y, colour, label, tolerance) {
        const p = item.mapToItem(win.contentItem, Math.floor(x), Math.floor(y))
        const actual = testTools.grabbedPixel(Math.floor(p.x), Math.floor(p.y))
        verify(distance(actual, colour) <= (tolerance === undefined ? 2 : tolerance),
               label + ": " + actual + " drawn, " + Qt.color(colour) + " expected")
    }

    // The darkest (light mode) or brightest (dark mode) pixel of a label's
    // glyphs, as close as anti-aliasing allows to its colour.
    function glyphColour(win, item, dark) {
        let best = null, bestScore = dark ? -1 : 4
        for (let y = 2; y < item.height - 2; y += 1) {
            for (let x = 0; x < Math.min(item.width, 80); x += 1) {
                const p = item.mapToItem(win.contentItem, x, y)
                const c = testTools.grabbedPixel(Math.floor(p.x), Math.floor(p.y))
                const score = c.r + c.g + c.b
                if ((dark && score > bestScore) || (!dark && score < bestScore)) {
                    bestScore = score
                    best = c
                }
            }
        }
        return best
    }

    function hueOf(c) {
        return Qt.color(c).hslHue
    }

    function test_look_viewer_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_look_viewer(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const w = openViewer(Records.allTypes())
        w.toggleRow(rowWithKey(w, "channels"))
        w.toggleRow(rowWithKey(w, "0"))
        mouseClick(rowItem(w, w.rows.findIndex(r => r.path === "0/channels/0/rms")))
        mouseMove(part(w, "jsonRecordFileName"), 2, 2)
        wait(300)
        testTools.waitForFrame(w.contentItem, 5000)
        verify(w.contentItem.GraphicsInfo.api !== GraphicsInfo.Software, "the look check needs OpenGL")
        verify(testTools.grabWindow(w, "json-viewer-" + row.mode + ".png"))

        const header = part(w, "jsonTableHeader")
        expectAt(w, header, 4, header.height / 2, Theme.selectedColor, "header band")
        expectAt(w, header, header.width / 2, header.height - 1, Theme.controlBorderColor, "header rule")
        const selected = rowItem(w, w.rows.findIndex(r => r.path === "0/channels/0/rms"))
        expectAt(w, selected, 3, 3, Theme.selectedColor, "selected row")
        expectAt(w, rowItem(w, 0), 3, 3, Theme.panelColor, "plain row on the panel")
        // Value colours by type, sampled from the glyphs themselves.
        const t = tree(w)
        const dark = row.mode === "dark"
        const checks = [["tag", Theme.accentColor], ["value", Theme.successColor], ["passed", Theme.successColor]]
        for (const check of checks) {
            const label = findChild(rowItem(w, indexOfKey(w, check[0])), "jsonValue")
            const drawn = glyphColour(w, label, dark)
            verify(Math.abs(hueOf(drawn) - hueOf(check[1])) < 0.06 || distance(drawn, check[1]) < 60,
                   check[0] + ": " + drawn + " drawn, " + check[1] + " expected")
        }
        // One value column across depths 0 to 2.
        const xs = [0, 1, 2].map(depth => findChild(rowItem(w, w.rows.findIndex(r => r.depth === depth)), "jsonValue")
                                             .mapToItem(t, 0, 0).x)
        compare(xs[1], xs[0])
        compare(xs[2], xs[0])
    }
}
