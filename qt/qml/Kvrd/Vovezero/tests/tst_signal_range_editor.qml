import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The signal range editor over the runner double: what it stores and when,
// the refusals it makes itself, the runner's refusals shown verbatim, the
// placement and drag state the overlays drive, and its dialog.
TestCase {
    id: testCase

    name: "SignalRangeEditor"
    when: windowShown
    visible: true
    width: 800
    height: 700

    Component {
        id: runnerComponent
        FakeDiagnosticRunner {}
    }

    Component {
        id: editorComponent
        SignalRangeEditor {}
    }

    // A window whose Escape restores an expanded panel, as the main window's.
    Component {
        id: windowComponent
        Window {
            property int restores: 0
            function restoreExpandedPanel() {
                ++restores
                return true
            }
            width: 300
            height: 200
        }
    }

    readonly property string refusal: "Укажите начало и конец непустого участка в пределах записи."

    function init() {
        failOnWarning(/.*/)
    }

    function cleanup() {
        testTools.removeEscapeFilter()
    }

    // An editor of record r1 (10 s at 1 kHz) over a fake runner that keeps
    // what it is given; `stored` is the selection found at the start.
    function makeEditor(stored, properties, parentItem) {
        const runner = createTemporaryObject(runnerComponent, testCase)
        runner.storesSelections = true
        if (stored)
            runner.storedSelections = { r1: stored }
        const editor = createTemporaryObject(editorComponent, parentItem || testCase,
                                             Object.assign({ runner: runner, record: { uuid: "r1" }, duration: 10,
                                                             sampleRate: 1000 }, properties || {}))
        runner.answers.calls = []
        return editor
    }

    function saves(editor) {
        return editor.runner.answers.callsOf("setSignalSelection")
    }

    function lastSaved(editor) {
        const list = saves(editor)
        return list.length > 0 ? list[list.length - 1].args[1] : null
    }

    function twoRanges() {
        return { enabled: true, ranges: [{ from: 1, to: 3, enabled: true }, { from: 5, to: 6, enabled: true }] }
    }

    function test_not_editable_data() {
        return [
            { tag: "no runner", change: editor => { editor.runner = null } },
            { tag: "no record", change: editor => { editor.record = null } },
            { tag: "classifier result", change: editor => { editor.record = { uuid: "r1", classifierResult: true } } },
            { tag: "run in progress", change: editor => { editor.runner.running = true } },
        ]
    }

    function test_not_editable(data) {
        const editor = makeEditor(twoRanges())
        const runner = editor.runner
        data.change(editor)
        verify(!editor.editable)
        verify(!editor.save([], false))
        verify(!editor.addRange(1, 2))
        verify(!editor.removeRange(0))
        verify(!editor.beginDrag(0, true))
        editor.beginPlacement(2)
        verify(!editor.placing)
        compare(runner.answers.callsOf("setSignalSelection").length, 0)
        compare(editor.errorMessage, "")
    }

    function test_save_reply_data() {
        return [
            { tag: "success", reply: { success: true }, result: true, message: "" },
            { tag: "runner text verbatim", reply: { success: false, error: "Файл <b>ranges</b> &amp; не записан" },
              result: false, message: "Файл <b>ranges</b> &amp; не записан" },
            { tag: "no error", reply: { success: false }, result: false, message: "Не удалось сохранить диапазоны" },
            { tag: "empty error", reply: { success: false, error: "" }, result: false,
              message: "Не удалось сохранить диапазоны" },
            { tag: "no reply", reply: null, result: false, message: "Не удалось сохранить диапазоны" },
        ]
    }

    function test_save_reply(data) {
        const editor = makeEditor(twoRanges())
        editor.errorMessage = "старое"
        editor.runner.answers.replies = { setSignalSelection: data.reply }
        compare(editor.save([{ from: "1", to: 2, extra: 7 }], true), data.result)
        compare(editor.errorMessage, data.message)
        // A plain map with exactly the selection's keys.
        compare(JSON.stringify(lastSaved(editor)), JSON.stringify({ enabled: true,
                                                                    ranges: [{ from: 1, to: 2, enabled: true }] }))
        compare(saves(editor)[0].args[0].uuid, "r1")
        // A refused save leaves the stored selection as read.
        if (!data.result)
            compare(editor.ranges.length, 2)
    }

    function test_reload_error() {
        const editor = makeEditor(null)
        editor.runner.answers.replies = { signalSelection: { enabled: false, ranges: [],
                                                             error: "Не удалось прочитать диапазоны диагностики: <i>x</i>" } }
        editor.reload()
        compare(editor.errorMessage, "Не удалось прочитать диапазоны диагностики: <i>x</i>")
        compare(editor.summary, "Для диагностики: вся запись")
        editor.runner.answers.replies = { signalSelection: { enabled: true, ranges: [{ from: 1, to: 2 }] } }
        editor.reload()
        compare(editor.errorMessage, "")
        // A missing `enabled` counts as on.
        compare(editor.checkedCount, 1)
        compare(editor.rangeAt(1.5), 0)
    }

    function test_add_refused_data() {
        return [
            { tag: "empty", from: 0, to: 0 },
            { tag: "reversed", from: 3, to: 2 },
            { tag: "negative start", from: -1, to: 2 },
            { tag: "end past duration", from: 1, to: 10.5 },
            { tag: "not a number", from: NaN, to: 2 },
            { tag: "infinite end", from: 1, to: Infinity },
        ]
    }

    function test_add_refused(data) {
        const editor = makeEditor(null)
        verify(!editor.addRange(data.from, data.to))
        compare(editor.errorMessage, refusal)
        compare(saves(editor).length, 0)
    }

    function test_add_unknown_duration() {
        const editor = makeEditor(null, { duration: NaN })
        editor.runner.answers.replies = { setSignalSelection: { success: false, error: "За пределами записи" } }
        verify(!editor.addRange(1, 1000))
        compare(saves(editor).length, 1)
        compare(editor.errorMessage, "За пределами записи")
    }

    // Adding appends and switches the selection on; removing or switching off
    // the last enabled range switches it off; an off selection stays off.
    function test_selection_switch() {
        const editor = makeEditor({ enabled: false, ranges: [{ from: 5, to: 6, enabled: true }] })
        verify(editor.addRange(1, 2))
        compare(lastSaved(editor), { enabled: true, ranges: [{ from: 5, to: 6, enabled: true },
                                                             { from: 1, to: 2, enabled: true }] })
        compare(editor.selection.enabled, true)
        compare(editor.summary, "Для диагностики: 2 диапазон(ов)")
        verify(editor.updateRange(0, 5, 6, false))
        compare(lastSaved(editor).enabled, true)
        verify(editor.removeRange(1))
        compare(lastSaved(editor), { enabled: false, ranges: [{ from: 5, to: 6, enabled: false }] })
        verify(editor.updateRange(0, 5, 6, true))
        compare(lastSaved(editor).enabled, false, "a switched-off selection stays off")
        verify(!editor.removeRange(1))
        verify(!editor.removeRange(-1))
        compare(saves(editor).length, 4)
    }

    function test_range_at_data() {
        return [
            { tag: "inside first", time: 2, index: 0 },
            { tag: "overlap gives the later", time: 3.5, index: 1 },
            { tag: "start boundary", time: 3, index: 1 },
            { tag: "end boundary", time: 8, index: 1 },
            { tag: "switched off range", time: 9.2, index: -1 },
            { tag: "outside", time: 8.5, index: -1 },
            { tag: "not finite", time: NaN, index: -1 },
            { tag: "selection off", time: 2, index: -1, off: true },
        ]
    }

    function test_range_at(data) {
        const editor = makeEditor({ enabled: !data.off, ranges: [{ from: 0, to: 5, enabled: true },
                                                                 { from: 3, to: 8, enabled: true },
                                                                 { from: 9, to: 9.5, enabled: false }] })
        compare(editor.rangeAt(data.time), data.index)
    }

    // A second click on the first boundary is refused and keeps the placement
    // open; Esc ends it before the window's Escape filter sees the key.
    function test_placement_escape() {
        const window = createTemporaryObject(windowComponent, testCase)
        const editor = makeEditor(null, {}, window.contentItem)
        window.show()
        window.requestActivate()
        // `active` turns true before the window is the focus window; an
        // item's active focus waits for the focus window.
        window.contentItem.forceActiveFocus()
        tryVerify(() => window.contentItem.activeFocus)
        verify(testTools.installEscapeFilter(window))
        editor.beginPlacement(2)
        verify(editor.placing && editor.drawing)
        editor.finishPlacement(2)
        compare(editor.errorMessage, refusal)
        verify(editor.placing)
        compare(editor.placementStart, 2)
        keyClick(Qt.Key_Escape)
        verify(!editor.drawing && !editor.placing)
        verify(isNaN(editor.placementStart) && isNaN(editor.placementEnd))
        compare(editor.errorMessage, "")
        compare(window.restores, 0)
        // Outside a placement Esc belongs to the window.
        keyClick(Qt.Key_Escape)
        compare(window.restores, 1)
        compare(saves(editor).length, 0)
    }

    function test_placement_adds() {
        const editor = makeEditor(null)
        editor.beginPlacement(-3)
        compare(editor.placementStart, 0)
        editor.previewPlacement(40)
        compare(editor.placementEnd, 10)
        editor.finishPlacement(4)
        compare(lastSaved(editor), { enabled: true, ranges: [{ from: 0, to: 4, enabled: true }] })
        verify(!editor.drawing)
        verify(isNaN(editor.placementStart))
        // Without a known duration only 0 bounds the boundary.
        const open = makeEditor(null, { duration: NaN })
        open.beginPlacement(40)
        compare(open.placementStart, 40)
    }

    function test_begin_drag_refused_data() {
        return [
            { tag: "selection off", selection: { enabled: false, ranges: [{ from: 1, to: 3, enabled: true }] },
              index: 0 },
            { tag: "no such range", selection: twoRanges(), index: 2 },
            { tag: "negative index", selection: twoRanges(), index: -1 },
            { tag: "range switched off", selection: { enabled: true, ranges: [{ from: 1, to: 3, enabled: false },
                                                                              { from: 4, to: 5 }] }, index: 0 },
        ]
    }

    function test_begin_drag_refused(data) {
        const editor = makeEditor(data.selection)
        verify(!editor.beginDrag(data.index, true))
        compare(editor.draggedRange, -1)
    }

    // Dragging one boundary onto the other stops at the minimum span.
    function test_minimum_span_data() {
        return [
            { tag: "one sample period", rate: 1000, range: { from: 1, to: 3 }, gap: 1.000001 / 1000 },
            { tag: "unknown sample rate", rate: NaN, range: { from: 1, to: 3 }, gap: 1e-9 },
            { tag: "narrower range keeps its width", rate: 1000, range: { from: 1, to: 1.0002 }, gap: 0.0002 },
        ]
    }

    function test_minimum_span(data) {
        const range = Object.assign({ enabled: true }, data.range)
        const editor = makeEditor({ enabled: true, ranges: [range] }, { sampleRate: data.rate })
        verify(editor.beginDrag(0, false))
        editor.moveBoundary(0)
        fuzzyCompare(editor.previewTo - editor.previewFrom, data.gap, 1e-15)
        compare(editor.previewFrom, range.from)
        editor.moveBoundary(50)
        compare(editor.previewTo, 10, "the end stops at the duration")
        editor.cancelDrag()
        verify(editor.beginDrag(0, true))
        editor.moveBoundary(20)
        fuzzyCompare(editor.previewTo - editor.previewFrom, data.gap, 1e-15)
        editor.moveBoundary(-4)
        compare(editor.previewFrom, 0, "the start stops at 0")
        editor.commitDrag()
        compare(lastSaved(editor).ranges[0], { from: 0, to: range.to, enabled: true })
        compare(editor.draggedRange, -1)
    }

    function test_commit_unmoved() {
        const editor = makeEditor(twoRanges())
        verify(editor.beginDrag(1, true))
        compare([editor.previewFrom, editor.previewTo, editor.draggingStart], [5, 6, true])
        editor.moveBoundary(2)
        editor.moveBoundary(5)
        editor.commitDrag()
        compare(saves(editor).length, 0)
        // A reload during a drag ends it without storing.
        verify(editor.beginDrag(0, false))
        editor.moveBoundary(4)
        editor.reload()
        compare(editor.draggedRange, -1)
        editor.commitDrag()
        compare(saves(editor).length, 0)
    }

    function test_record_change() {
        const editor = makeEditor(twoRanges())
        verify(editor.beginDrag(0, false))
        editor.record = { uuid: "r2" }
        compare(editor.draggedRange, -1)
        editor.beginPlacement(1)
        editor.record = { uuid: "r3" }
        verify(!editor.drawing && !editor.placing)
        compare(editor.runner.answers.callsOf("signalSelection").length, 0, "read on the next turn")
        compare(editor.ranges.length, 2)
        tryVerify(() => editor.runner.answers.callsOf("signalSelection").length === 1)
        compare(editor.runner.answers.callsOf("signalSelection")[0].args[0].uuid, "r3")
        compare(editor.ranges.length, 0)
    }

    function test_run_starts() {
        const editor = makeEditor(twoRanges())
        verify(editor.beginDrag(0, false))
        editor.drawing = true
        editor.runner.running = true
        verify(!editor.drawing)
        compare(editor.draggedRange, -1)
        editor.runner.running = false
        verify(editor.editable)
    }

    function test_number_data() {
        return [
            { tag: "decimal comma", text: "1,5", value: 1.5 },
            { tag: "blanks around", text: "  1.5 ", value: 1.5 },
            { tag: "two commas", text: "1,5,5", value: NaN },
            { tag: "blank", text: "", value: 0 },
            { tag: "spaces only", text: "   ", value: 0 },
            { tag: "letters", text: "abc", value: NaN },
            { tag: "negative", text: "-2", value: -2 },
            { tag: "number", text: 3.25, value: 3.25 },
        ]
    }

    function test_number(data) {
        const editor = makeEditor(null)
        const value = editor.number(data.text)
        if (isNaN(data.value))
            verify(isNaN(value), String(value))
        else
            compare(value, data.value)
    }

    // ---- the dialog ----

    function openDialog(editor) {
        editor.open()
        const dialog = editor.dialog
        tryCompare(dialog, "opened", true)
        return dialog
    }

    function rowItem(dialog, index, name) {
        const list = findChild(dialog.contentItem, "rangeList")
        tryVerify(() => list.itemAtIndex(index) !== null)
        return findChild(list.itemAtIndex(index), name)
    }

    function control(dialog, name) {
        return findChild(dialog.contentItem, name)
    }

    function test_dialog_rows() {
        const editor = makeEditor(twoRanges())
        editor.drawing = true
        const dialog = openDialog(editor)
        verify(!editor.drawing)
        compare(findChild(dialog.contentItem, "rangeList").count, 2)
        compare(rowItem(dialog, 1, "rowFrom").text, "5")
        rowItem(dialog, 0, "rowFrom").text = " 1,25"
        rowItem(dialog, 0, "rowTo").text = ""
        mouseClick(rowItem(dialog, 0, "rowConfirm"))
        // A blank field stores 0; the runner is the one to refuse it.
        compare(lastSaved(editor).ranges[0], { from: 1.25, to: 0, enabled: true })
        compare(rowItem(dialog, 0, "rowFrom").text, "1.25")
        mouseClick(rowItem(dialog, 1, "rowRemove"))
        compare(lastSaved(editor).ranges.length, 1)
        tryCompare(findChild(dialog.contentItem, "rangeList"), "count", 1)
        mouseClick(rowItem(dialog, 0, "rowEnabled"))
        compare(lastSaved(editor), { enabled: false, ranges: [{ from: 1.25, to: 0, enabled: false }] })
        mouseClick(control(dialog, "clearButton"))
        compare(lastSaved(editor), { enabled: false, ranges: [] })
        verify(!control(dialog, "clearButton").enabled)
        dialog.close()
    }

    function test_dialog_add() {
        const editor = makeEditor(null)
        const dialog = openDialog(editor)
        const add = control(dialog, "addButton")
        verify(!add.enabled)
        control(dialog, "fromField").text = "2"
        verify(!add.enabled)
        control(dialog, "toField").text = "12"
        mouseClick(add)
        compare(editor.errorMessage, refusal)
        compare(control(dialog, "fromField").text, "2", "a refused addition keeps the typed text")
        verify(control(dialog, "errorLabel").visible)
        compare(control(dialog, "errorLabel").textFormat, Text.PlainText)
        control(dialog, "toField").text = "4,5"
        mouseClick(add)
        compare(lastSaved(editor), { enabled: true, ranges: [{ from: 2, to: 4.5, enabled: true }] })
        compare(control(dialog, "fromField").text, "")
        compare(control(dialog, "toField").text, "")
        verify(!control(dialog, "errorLabel").visible)
        dialog.close()
    }

    // The start and end fields of a row are equally wide whatever they hold,
    // keep their widths while they are typed in, and stand in columns from
    // row to row.
    function test_dialog_field_widths() {
        const editor = makeEditor({ enabled: true, ranges: [{ from: 1.6596638655462184, to: 5.063025210084033,
                                                              enabled: true },
                                                            { from: 6, to: 8, enabled: true }] })
        const dialog = openDialog(editor)
        const fromField = control(dialog, "fromField")
        const toField = control(dialog, "toField")
        const firstFrom = rowItem(dialog, 0, "rowFrom")
        const firstTo = rowItem(dialog, 0, "rowTo")
        const secondFrom = rowItem(dialog, 1, "rowFrom")
        const secondTo = rowItem(dialog, 1, "rowTo")
        const rows = [["entry", fromField, toField], ["first range", firstFrom, firstTo],
                      ["second range", secondFrom, secondTo]]
        const checkRows = stage => {
            for (const [row, from, to] of rows) {
                verify(from.width > 0, stage + ", " + row)
                fuzzyCompare(from.width, to.width, 1, stage + ", " + row + ": start and end")
            }
            fuzzyCompare(secondFrom.x, firstFrom.x, 1, stage + ": start column")
            fuzzyCompare(secondFrom.width, firstFrom.width, 1, stage + ": start column")
            fuzzyCompare(secondTo.x, firstTo.x, 1, stage + ": end column")
        }
        waitForRendering(dialog.contentItem)
        checkRows("opened")
        const entryWidth = fromField.width
        const rangeWidth = secondFrom.width
        fromField.text = "9"
        toField.text = "12.125000000001"
        secondFrom.text = "6.000000000000001"
        waitForRendering(dialog.contentItem)
        checkRows("typed")
        fuzzyCompare(fromField.width, entryWidth, 1, "the entry field keeps its width")
        fuzzyCompare(secondFrom.width, rangeWidth, 1, "the range field keeps its width")
        dialog.close()
    }

    function test_dialog_row_buttons_data() {
        return [{ tag: "100 %", scale: 1 }, { tag: "150 %", scale: 1.5 }]
    }

    // The row's "ОК", which the dialog's note names, and its remove button
    // show their whole texts at the interface's scales (at 100 % on a
    // desktop "ОК" read "…").
    function test_dialog_row_buttons(data) {
        Theme.uiScale = data.scale
        try {
            const editor = makeEditor(twoRanges())
            const dialog = openDialog(editor)
            waitForRendering(dialog.contentItem)
            // "ОК" has a fixed width: it holds its text with a fifth to
            // spare, as a desktop's font hinting draws it wider than the
            // offscreen platform does. "Удалить" takes its text's width.
            const confirm = rowItem(dialog, 0, "rowConfirm").contentItem
            verify(!confirm.truncated && 1.2 * confirm.implicitWidth <= confirm.width + 0.5,
                   "\"" + confirm.text + "\" in " + confirm.width + " px of " + confirm.implicitWidth)
            verify(!rowItem(dialog, 0, "rowRemove").contentItem.truncated, "the remove button's text whole")
            mouseClick(rowItem(dialog, 0, "rowConfirm"))
            compare(lastSaved(editor).ranges[0], { from: 1, to: 3, enabled: true })
            dialog.close()
        } finally {
            Theme.uiScale = 1
        }
    }

    // A refused switch shows the stored state again.
    function test_dialog_check_box_refused() {
        const editor = makeEditor(twoRanges())
        const dialog = openDialog(editor)
        const box = control(dialog, "useRanges")
        verify(box.checked && box.enabled)
        editor.runner.answers.replies = { setSignalSelection: { success: false, error: "Запись <b>занята</b>" } }
        mouseClick(box)
        compare(lastSaved(editor).enabled, false)
        verify(box.checked)
        compare(editor.errorMessage, "Запись <b>занята</b>")
        compare(control(dialog, "errorLabel").text, "Запись <b>занята</b>")
        // The box follows a stored change again.
        editor.runner.answers.replies = {}
        mouseClick(box)
        verify(!box.checked)
        compare(editor.selection.enabled, false)
        dialog.close()
    }

    function test_dialog_summary_data() {
        return [
            { tag: "known duration", duration: 10,
              text: "Для диагностики: 1 диапазон(ов) · длительность 10.000 с" },
            { tag: "unknown duration", duration: NaN, text: "Для диагностики: 1 диапазон(ов)" },
            { tag: "whole record", duration: 2.5, off: true, text: "Для диагностики: вся запись · длительность 2.500 с" },
        ]
    }

    function test_dialog_summary(data) {
        const editor = makeEditor({ enabled: !data.off, ranges: [{ from: 1, to: 3, enabled: true },
                                                                 { from: 5, to: 6, enabled: false }] },
                                  { duration: data.duration })
        const dialog = openDialog(editor)
        compare(control(dialog, "summaryLabel").text, data.text)
        compare(control(dialog, "summaryLabel").textFormat, Text.PlainText)
        dialog.close()
    }

    function test_dialog_running() {
        const editor = makeEditor(twoRanges())
        const dialog = openDialog(editor)
        control(dialog, "fromField").text = "1"
        control(dialog, "toField").text = "2"
        verify(control(dialog, "addButton").enabled)
        editor.runner.running = true
        for (const name of ["useRanges", "addButton", "clearButton"])
            verify(!control(dialog, name).enabled, name)
        verify(!findChild(dialog.contentItem, "rangeList").itemAtIndex(0).enabled)
        verify(control(dialog, "fromField").enabled && control(dialog, "toField").enabled)
        const close = dialog.standardButton(Dialog.Close)
        verify(close && close.enabled)
        mouseClick(close)
        tryCompare(dialog, "visible", false)
    }
}
