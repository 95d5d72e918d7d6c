import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"
import "support/record_rows.js" as Rows
import "support/reach.js" as Reach

// The records panel over the real records controller, result adapter and
// model, the scripted bridge and the session fake: selection by mouse and
// keys, what a drag of rows carries and its preview window, the toolbar, the
// empty state, the status line and the record operations with their
// dialogs and error texts; the look in light and dark under Xvfb.
TestCase {
    id: testCase

    name: "RecordsBrowser"
    when: windowShown
    visible: true
    width: 900
    height: 760

    Component {
        id: setComponent

        Item {
            id: set

            property alias view: panel
            property alias controller: recordsController
            property alias records: recordsModel
            property alias analysis: analysisController
            property alias point: pointNode

            width: 420
            height: 600

            FakeTreeNode {
                id: objectNode
                name: "Насос"
                uuid: "{o1}"
                children: [pointNode]
            }
            FakeTreeNode {
                id: pointNode
                name: "Точка 1"
                uuid: "{p1}"
                parent: objectNode
            }
            KvrdAdapter {
                id: adapter
            }
            MasterValuesAdapter {
                id: masterValues
            }
            ResultAdapter {
                id: results
                masterValuesAdapter: masterValues
            }
            RecordsModel {
                id: recordsModel
            }
            SelectionController {
                id: selection
            }
            RecordsController {
                id: recordsController
                kvrdAdapter: adapter
                resultAdapter: results
                model: recordsModel
                selectionController: selection
            }
            FakeAnalysisController {
                id: analysisController
            }
            RecordsBrowserView {
                id: panel
                anchors.fill: parent
                recordsController: recordsController
                recordsModel: recordsModel
                analysisController: analysisController
            }
        }
    }

    Component {
        id: bareComponent
        RecordsBrowserView {
            width: 420
            height: 600
        }
    }

    Component {
        id: editorComponent

        Item {
            property alias editor: channelEditor
            property alias channels: channelModel

            width: 640
            height: 320

            ListModel {
                id: channelModel
            }
            RecordChannelsEditor {
                id: channelEditor
                width: parent.width
                channelsModel: channelModel
            }
        }
    }

    Component {
        id: portMetricsComponent
        TextMetrics {}
    }

    Component {
        id: probeComponent
        LoopbackProbe {}
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    SignalSpy {
        id: loadedSpy
        signalName: "loaded"
    }
    SignalSpy {
        id: jsonSpy
        signalName: "recordJsonRequested"
    }

    property var set: null
    property var view: null
    property var controller: null
    property var list: null

    function init() {
        // The offscreen platform cannot raise the drag preview window.
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support raise\(\)$)/)
        kvrd.reset()
        projectSession.answers.reset()
        set = createTemporaryObject(setComponent, testCase)
        view = set.view
        controller = set.controller
        list = part(view, "recordsList")
        loadedSpy.clear()
        loadedSpy.target = controller
        jsonSpy.clear()
        jsonSpy.target = view
    }

    function cleanup() {
        Theme.setThemeMode("light")
        Theme.uiScale = 1
        Theme.viewportScale = 1
    }

    function part(item, name) {
        return findChild(item, name)
    }

    function rowAt(index) {
        list.positionViewAtIndex(index, ListView.Contain)
        list.forceLayout()
        return list.itemAtIndex(index)
    }

    // `count` rows of tag "A", newest first (record UUIDs r0, r1, ...), each
    // with the record options of `options(i)` when given.
    function loadRows(count, options) {
        const rows = Rows.series("r", "A", count, new Date(2024, 4, 1, 12, 0, 0))
        for (let i = 0; i < rows.length; ++i)
            rows[i].recordOptions = options ? options(i) : { comment: "", playerTime: 2, playerChannelsCount: 1 }
        kvrd.answers.replies.requestRecords = Rows.reply(rows, ["A"])
        verify(controller.load(set.point, "", "", "A", 5000, false))
        tryCompare(loadedSpy, "count", loadedSpy.count + 1, 30000)
        compare(set.records.count, count)
        list.forceLayout()
        return rows
    }

    function callsOf(name) {
        return projectSession.answers.callsOf(name)
    }

    function dialog(name) {
        return part(view, name)
    }

    function openedDialog(name) {
        const d = dialog(name)
        tryCompare(d, "opened", true, 5000)
        return d
    }

    function closeDialog(name) {
        const d = dialog(name)
        d.close()
        tryCompare(d, "visible", false, 5000)
    }

    // Recordings without a result (no tag) between results tagged "Тест1",
    // each with a comment now and then.
    function loadMixedRows(count) {
        const rows = Rows.series("m", "Тест1", count, new Date(2024, 4, 1, 12, 0, 0))
        for (let i = 0; i < count; i += 2)
            rows[i] = Rows.recording("raw" + i, rows[i].recordDate,
                                     { recordOptions: { playerTime: 3, playerChannelsCount: 1,
                                                        comment: i % 4 === 0 ? "После ремонта" : "" } })
        kvrd.answers.replies.requestRecords = Rows.reply(rows, ["Тест1"])
        verify(controller.load(set.point, "", "", "Тест1", 5000, false))
        tryVerify(() => set.records.count === count, 30000)
        list.forceLayout()
    }

    // The list reuses rows: one that showed no tag shows a record's tag after
    // scrolling, still at the right of the time, which fills the rest and
    // elides; nothing reaches past the row.
    function test_reused_rows_keep_the_tag_beside_the_time() {
        set.width = 800
        loadMixedRows(30)
        const faults = []
        for (let k = 0; k < 30; ++k) {
            list.positionViewAtIndex(k, ListView.Contain)
            testTools.waitForFrame(view)
            for (let i = 0; i < list.count; ++i) {
                const row = list.itemAtIndex(i)
                if (!row || !row.visible)
                    continue
                const time = part(row, "timeLabel"), tag = part(row, "tagLabel")
                const timeRight = time.mapToItem(row, time.width, 0).x
                const tagLeft = tag.mapToItem(row, 0, 0).x, tagRight = tag.mapToItem(row, tag.width, 0).x
                if (tag.text !== "" && (!tag.visible || timeRight > tagLeft || tagRight > row.width - row.rightPadding + 0.5))
                    faults.push(k + "/" + i + ": time to " + timeRight + ", tag " + tagLeft + "–" + tagRight)
                if (tag.text === "" && timeRight < row.width - row.rightPadding - 0.5)
                    faults.push(k + "/" + i + ": time to " + timeRight + " without a tag")
            }
        }
        compare(faults.length, 0, faults.slice(0, 8).join("; "))
    }

    // ---- selection

    // Shift sets the range on the press, before any drag; a plain press
    // selects nothing until its click; Ctrl+click acts as a plain click.
    function test_mouse_selection() {
        loadRows(6)
        const first = rowAt(1)
        mouseClick(first, 40, 20)
        compare(controller.selectedIndex, 1)
        verify(list.activeFocus)

        const third = rowAt(3)
        mousePress(third, 40, 20, Qt.LeftButton, Qt.ShiftModifier)
        compare(controller.selectedIndices, [1, 2, 3], "the range is set on the press")
        mouseRelease(third, 40, 20, Qt.LeftButton, Qt.ShiftModifier)
        compare(controller.selectedIndices, [1, 2, 3])
        compare(controller.selectedIndex, 1)
        for (let i = 0; i < 6; ++i)
            compare(rowAt(i).selectedRecord, i >= 1 && i <= 3, "row " + i)

        const fifth = rowAt(5)
        mousePress(fifth, 40, 20)
        compare(controller.selectedIndex, 1, "a plain press selects nothing")
        mouseRelease(fifth, 40, 20)
        compare(controller.selectedIndex, 5)
        compare(controller.selectedIndices, [5])

        verify(controller.selectWithModifiers(3, Qt.ShiftModifier))
        mouseClick(rowAt(4), 40, 20, Qt.LeftButton, Qt.ControlModifier)
        compare(controller.selectedIndex, 4)
        compare(controller.selectedIndices, [4])
    }

    // Arrows move the current record, Shift+arrows extend the range; Shift+
    // Down on the last row keeps it and is handled; the list follows the
    // cursor.
    function test_keys() {
        loadRows(30)
        mouseClick(rowAt(0), 40, 20)
        keyClick(Qt.Key_Down)
        compare(controller.selectedIndex, 1)
        keyClick(Qt.Key_Right)
        compare(controller.selectedIndex, 2)
        keyClick(Qt.Key_Left)
        compare(controller.selectedIndex, 1)
        keyClick(Qt.Key_Down, Qt.ShiftModifier)
        keyClick(Qt.Key_Down, Qt.ShiftModifier)
        compare(controller.selectedIndices, [1, 2, 3])
        compare(controller.selectedIndex, 1)
        keyClick(Qt.Key_Up)
        compare(controller.selectedIndex, 2, "from the cursor")
        compare(controller.selectedIndices, [2])
        keyClick(Qt.Key_Up)
        keyClick(Qt.Key_Up)
        keyClick(Qt.Key_Up)
        compare(controller.selectedIndex, 0, "clamped at the first row")

        verify(controller.select(28))
        keyClick(Qt.Key_Down)
        compare(controller.selectedIndex, 29)
        const item = list.itemAtIndex(29)
        verify(item !== null)
        verify(item.y >= list.contentY - 0.5 && item.y + item.height <= list.contentY + list.height + 0.5,
               "row 29 is in view: " + item.y + " in " + list.contentY + "+" + list.height)
        verify(view.navigate(1, Qt.ShiftModifier), "Shift+Down on the last row is handled")
        compare(controller.selectedIndices, [29])
        compare(controller.selectionCursor, 29)

        const bare = createTemporaryObject(bareComponent, testCase)
        verify(!bare.navigate(1, Qt.NoModifier))
    }

    // A reload keeps the chosen record (a diagnostic run, a tag deleted or
    // changed thresholds reload the list): the model is emptied and filled
    // again, and the row stays in view instead of the list going back to its
    // top.
    function test_reload_keeps_the_selected_row_in_view() {
        loadRows(30)
        verify(controller.select(27))
        const inView = index => {
            list.forceLayout()
            const item = list.itemAtIndex(index)
            return item !== null && item.y >= list.contentY - 0.5
                   && item.y + item.height <= list.contentY + list.height + 0.5
        }
        list.positionViewAtIndex(27, ListView.Contain)
        verify(inView(27))
        verify(controller.reload())
        tryCompare(loadedSpy, "count", 2, 30000)
        compare(controller.selectedIndex, 27)
        tryVerify(() => inView(27), 2000, "row 27 in view after the reload")
    }

    // ---- keyboard focus

    // Which rings show: the rows' indices, "list" for the list's own.
    function ringsShown(count) {
        const shown = []
        for (let i = 0; i < count; ++i) {
            if (part(rowAt(i), "focusRing").visible)
                shown.push(i)
        }
        if (part(view, "recordsListFocusRing").visible)
            shown.push("list")
        return shown
    }

    function test_focus_ring_data() {
        return [
            { tag: "current record", rows: 5, current: 1, tabbed: [1], down: [2] },
            { tag: "selection cleared", rows: 5, current: 1, cleared: true, tabbed: ["list"], down: [0] },
            { tag: "no records", rows: 0, tabbed: ["list"], down: ["list"] }
        ]
    }

    // The list reached by Tab shows that it holds the focus: by its current
    // row's ring, or by its own while it has no current row. The ring follows
    // the arrow keys' selection and a click, and goes with the focus.
    function test_focus_ring(data) {
        loadRows(data.rows)
        if (data.current !== undefined)
            verify(controller.select(data.current))
        if (data.cleared)
            controller.selectedIndex = -1
        compare(ringsShown(data.rows), [])
        part(view, "recordsImportFile").forceActiveFocus(Qt.TabFocusReason)
        for (let i = 0; i < 10 && !list.activeFocus; ++i)
            keyClick(Qt.Key_Tab)
        verify(list.activeFocus, "the list is a Tab stop")
        compare(ringsShown(data.rows), data.tabbed, "reached by Tab")
        keyClick(Qt.Key_Down)
        compare(ringsShown(data.rows), data.down, "after Down")
        if (data.rows > 0) {
            mouseClick(rowAt(3), 40, 20)
            compare(controller.selectedIndex, 3)
            compare(ringsShown(data.rows), [3], "after a click")
            const ring = part(rowAt(3), "focusRing")
            compare(String(ring.border.color), String(Theme.focusColor))
            compare(ring.border.width, Theme.focusBorderWidth)
        }
        keyClick(Qt.Key_Tab)
        verify(!list.activeFocus)
        compare(ringsShown(data.rows), [], "the ring goes with the focus")
    }

    // ---- drag

    function dragRow(row, modifiers) {
        const y = row.height / 2
        const step = Qt.styleHints.startDragDistance + 2
        mousePress(row, 60, y, Qt.LeftButton, modifiers || Qt.NoModifier)
        mouseMove(row, 60 + step, y + step, -1, Qt.LeftButton)
        mouseMove(row, 60 + 2 * step, y + 2 * step, -1, Qt.LeftButton)
        verify(part(row, "spectrumDragArea").drag.active, "the row's drag took the press, not the list")
    }

    // A drag from a row inside the range carries the range, from one outside
    // it that row alone (the range stays); the preview follows 14 px off the
    // pointer and the release finishes at the screen point.
    function test_drag() {
        loadRows(6)
        verify(controller.select(1))
        verify(controller.selectWithModifiers(3, Qt.ShiftModifier))
        compare(rowAt(2).comparisonDragRecordsProvider().length, 3)
        compare(rowAt(5).comparisonDragRecordsProvider().length, 1)

        const inside = rowAt(2)
        const preview = part(view, "recordsDragPreview")
        dragRow(inside)
        compare(set.analysis.pendingComparisonResults.length, 3)
        verify(preview.visible)
        compare(part(view, "dragPreviewText").text, "Точка 1 · " + inside.recordTime)
        compare(preview.width, Math.max(220, Math.min(inside.width, 360)))
        const at = inside.mapToGlobal(60 + 3 * (Qt.styleHints.startDragDistance + 2), inside.height / 2 + 30)
        mouseMove(inside, 60 + 3 * (Qt.styleHints.startDragDistance + 2), inside.height / 2 + 30, -1,
                  Qt.LeftButton)
        compare([preview.x, preview.y], [Math.round(at.x + 14), Math.round(at.y + 14)])
        mouseRelease(inside, 60 + 3 * (Qt.styleHints.startDragDistance + 2), inside.height / 2 + 30)
        const finish = set.analysis.answers.callsOf("finishComparisonDragAt")
        compare(finish.length, 1)
        compare(finish[0].args, [at.x, at.y])
        verify(!preview.visible)
        compare(controller.selectedIndices, [1, 2, 3])

        const outside = rowAt(5)
        dragRow(outside)
        compare(set.analysis.pendingComparisonResults.length, 1)
        compare(set.analysis.pendingComparisonResults[0].rawResult.recordUUID, "r5")
        mouseRelease(outside, 60, outside.height / 2 + 20)
        compare(controller.selectedIndices, [1, 2, 3], "the range stays highlighted")
    }

    function test_drag_preview_data() {
        return [
            { tag: "no width", width: 0, expected: 320 },
            { tag: "not a number", width: "wide", expected: 320 },
            { tag: "narrow", width: 100, expected: 220 },
            { tag: "row width", width: 300, expected: 300 }
        ]
    }

    function test_drag_preview(data) {
        const preview = part(view, "recordsDragPreview")
        verify(preview.flags & Qt.WindowTransparentForInput)
        verify(preview.flags & Qt.WindowDoesNotAcceptFocus)
        view.showDragPreview("<b>A</b>", 100.4, 200.6, data.width)
        verify(preview.visible)
        compare(preview.width, data.expected)
        compare([preview.x, preview.y], [114, 215])
        compare(part(view, "dragPreviewText").textFormat, Text.PlainText)
        view.showDragPreview(undefined, 0, 0, 0)
        compare(part(view, "dragPreviewText").text, "")
        view.hideDragPreview()
        verify(!preview.visible)
    }

    // ---- toolbar, empty state and status

    function test_toolbar() {
        const names = ["recordsImportFile", "recordsImportFolder", "recordsRefresh", "recordsJson", "recordsDeleteAll"]
        const enabled = () => names.map(name => part(view, name).enabled)
        compare(enabled(), [false, false, false, false, false])
        kvrd.answers.replies.requestRecords = Rows.reply([], ["A"])
        verify(controller.load(set.point, "", "", "A", 5000, false))
        tryCompare(loadedSpy, "count", 1, 30000)
        compare(enabled(), [true, true, true, false, false], "no records: delete-all stays disabled")
        mouseClick(part(view, "recordsJson"))
        compare(jsonSpy.count, 0)

        loadRows(2)
        controller.selectedIndex = -1
        compare(enabled(), [true, true, true, false, true])
        verify(controller.select(1))
        compare(enabled(), [true, true, true, true, true])
        mouseClick(part(view, "recordsJson"))
        compare(jsonSpy.count, 1)
        compare(jsonSpy.signalArguments[0][0].rawResult.recordUUID, "r1")
        compare(part(view, "recordsPanelHeader").counterText, "2")
        const button = part(view, "recordsRefresh")
        compare(button.height, Theme.metric("smallControlHeight", "compact"))
        compare(button.toolTipText, "Обновить")
        const toolbar = part(view, "recordsToolbar")
        verify(part(view, "recordsList").y >= toolbar.y + toolbar.height, "the list starts below the toolbar")
    }

    // The title bar's requests leave as the panel's; headerBottom follows it.
    function test_title_bar() {
        const bar = part(view, "recordsPanelHeader")
        compare(bar.title, "Записи точки")
        compare(view.headerBottom, bar.mapToItem(view, 0, bar.height).y)
        const names = ["closeRequested", "maximizeRequested", "lockToggled", "detachRequested"]
        const spies = names.map(name => createTemporaryObject(spyComponent, testCase, { target: view, signalName: name }))
        bar.closeRequested()
        bar.maximizeRequested()
        bar.lockToggled(true)
        bar.detachRequested(1, 2, 3, 4)
        compare(spies.map(spy => spy.count), [1, 1, 1, 1])
        compare(spies[2].signalArguments[0][0], true)
        compare(Array.from(spies[3].signalArguments[0]), [1, 2, 3, 4])
        view.titleBarVisible = false
        compare(view.headerBottom, 0)
    }

    function test_empty_state_data() {
        const plain = "Проверьте период и выбранные теги. Если записей ещё нет, импортируйте WAV или получите данные устройства в редакторе проекта."
        return [
            { tag: "no controller", bare: true, title: "Записи пока недоступны",
              detail: "Выберите точку измерения в дереве маршрута.", action: "" },
            { tag: "no point", title: "Записи ещё не загружены",
              detail: "Выберите точку измерения в дереве маршрута.", action: "" },
            { tag: "loading", point: true, loading: true, title: "Записи ещё не загружены",
              detail: "Можно продолжать работу с другими панелями.", action: "" },
            { tag: "error", point: true, error: "Нет связи", title: "Нет связи",
              detail: "Проверьте доступность проекта и повторите загрузку.", action: "Обновить список" },
            { tag: "nothing found", point: true, title: "Записи ещё не загружены", detail: plain,
              action: "Обновить список" }
        ]
    }

    function test_empty_state(data) {
        const panel = data.bare ? createTemporaryObject(bareComponent, testCase) : view
        if (data.point)
            controller.currentNode = set.point
        if (data.loading)
            controller.loading = true
        if (data.error) {
            controller.errorMessage = data.error
            controller.statusMessage = data.error
        }
        const empty = part(panel, "recordsEmptyState")
        verify(empty.visible)
        compare(empty.title, data.title)
        compare(empty.detail, data.detail)
        compare(empty.actionText, data.action)
        const status = part(panel, "recordsStatus")
        compare(status.color, data.error ? Theme.errorColor : Theme.mutedTextColor)
        if (data.action !== "") {
            kvrd.answers.replies.requestRecords = Rows.reply([], ["A"])
            empty.actionRequested()
            compare(kvrd.answers.callsOf("requestRecords").length, 1)
            tryCompare(controller, "loading", false, 30000)
        }
        controller.loading = false
    }

    // In a low panel the empty state is taller than the list: it starts
    // scrolled to its end with the action whole in view, the wheel brings
    // back its top and scrolls down to the action again, and a click on it
    // reloads.
    function test_low_empty_state_scrolls_to_its_action() {
        set.width = 260
        set.height = 230
        controller.currentNode = set.point
        const empty = part(view, "recordsEmptyState")
        const action = part(empty, "emptyStateAction")
        const icon = part(empty, "emptyStateIcon")
        compare(action.text, "Обновить список")
        testTools.waitForFrame(view)
        // The list's own area, where the state is shown.
        const topOfList = () => list.mapToItem(view, 0, 0).y
        const bottomOfList = () => list.mapToItem(view, 0, list.height).y
        const actionBottom = () => action.mapToItem(view, 0, action.height).y
        const iconTop = () => icon.mapToItem(view, 0, 0).y
        const wheel = (delta, done) => {
            for (let step = 0; step < 20 && !done(); ++step) {
                const centre = list.mapToItem(view, list.width / 2, list.height / 2)
                mouseWheel(view, centre.x, centre.y, 0, delta)
                wait(20)
            }
        }
        verify(empty.height > list.height, "the state is taller than the list")
        tryVerify(() => actionBottom() <= bottomOfList() + 0.5, 3000,
                  "the action starts in view: " + actionBottom() + " ≤ " + bottomOfList())
        verify(action.mapToItem(view, 0, 0).y >= topOfList() - 0.5)
        verify(iconTop() < topOfList(), "the top lies above the list")

        wheel(120, () => iconTop() >= topOfList() - 0.5)
        verify(iconTop() >= topOfList() - 0.5, "the wheel brings back the top: " + iconTop() + " ≥ " + topOfList())
        verify(actionBottom() > bottomOfList(), "the action is then out of view")
        wheel(-120, () => actionBottom() <= bottomOfList() + 0.5)
        verify(actionBottom() <= bottomOfList() + 0.5, "the action scrolled into view: " + actionBottom() + " ≤ " + bottomOfList())
        kvrd.answers.replies.requestRecords = Rows.reply([], ["A"])
        mouseClick(action)
        compare(kvrd.answers.callsOf("requestRecords").length, 1)
        tryCompare(controller, "loading", false, 30000)
    }

    function test_reset_empty_state_in_view_data() {
        return [
            { tag: "100 %", scale: 1, width: 420, height: 264 },
            { tag: "150 %", scale: 1.5, width: 986, height: 418 }
        ]
    }

    // The panel at its size in the default layout on a screen of 1100 x 720
    // (with the main window's viewport scale of its 701 rows under a title
    // bar), after a reset of the filters: the empty state's title and action
    // show whole in the list's area before anything is scrolled, and a click
    // on the action reloads.
    function test_reset_empty_state_in_view(data) {
        Theme.uiScale = data.scale
        Theme.viewportScale = 701 / 720
        set.width = data.width
        set.height = data.height
        controller.currentNode = set.point
        loadRows(3)
        controller.clear()
        const empty = part(view, "recordsEmptyState")
        const action = part(empty, "emptyStateAction")
        const title = part(empty, "emptyStateTitle")
        tryVerify(() => empty.visible && action.visible)
        compare(empty.title, "Фильтры и результаты сброшены")
        compare(action.text, "Обновить список")
        testTools.waitForFrame(view)
        const window = view.Window.window
        for (const item of [title, action])
            tryVerify(() => Reach.wholeInView(item, window), 3000, Reach.describe(item, window))
        kvrd.answers.replies.requestRecords = Rows.reply([], ["A"])
        const before = kvrd.answers.callsOf("requestRecords").length
        mouseClick(action)
        compare(kvrd.answers.callsOf("requestRecords").length, before + 1)
        tryCompare(controller, "loading", false, 30000)
    }

    function test_status_composition_data() {
        return [
            { tag: "count and recovered", reply: { success: true, count: 3, recovered: 2 },
              text: "Список записей обновлён · 3 шт. · восстановлено: 2" },
            { tag: "all parts", reply: { success: true, count: 1, recovered: 1, duplicates: 4, failed: 2 },
              text: "Список записей обновлён · 1 шт. · восстановлено: 1 · пропущено повторов: 4 · ошибок: 2" },
            { tag: "zeros left out", reply: { success: true, count: 0, duplicates: 0, failed: 1 },
              text: "Список записей обновлён · ошибок: 1" },
            { tag: "nothing", reply: { success: true }, text: "Список записей обновлён" }
        ]
    }

    function test_status_composition(data) {
        controller.currentNode = set.point
        projectSession.answers.replies.refreshPointRecords = data.reply
        const refresh = part(view, "recordsRefresh")
        mouseClick(refresh)
        compare(callsOf("refreshPointRecords")[0].args, ["p1"])
        compare(controller.statusMessage, data.text)
        compare(part(view, "recordsStatus").text, data.text)
        verify(!dialog("recordErrorDialog").visible)
    }

    function test_operation_failures_data() {
        return [
            { tag: "with error", reply: { success: false, error: "Папка недоступна" }, text: "Папка недоступна" },
            { tag: "without error", reply: { success: false }, text: "Операция с записями не выполнена" },
            { tag: "success not true", reply: { success: "yes", count: 2 }, text: "Операция с записями не выполнена" },
            { tag: "no reply", reply: null, text: "Операция с записями не выполнена" }
        ]
    }

    function test_operation_failures(data) {
        controller.currentNode = set.point
        controller.statusMessage = "до"
        projectSession.answers.replies.refreshPointRecords = data.reply
        verify(!view.refreshPoint())
        openedDialog("recordErrorDialog")
        compare(part(view, "recordErrorText").text, data.text)
        compare(part(view, "recordErrorText").color, Theme.errorColor)
        compare(controller.statusMessage, "до")
        closeDialog("recordErrorDialog")
    }

    // Row commands: open the folder (false answers the fallback text) and the
    // refresh of one record from its files.
    function test_row_commands() {
        loadRows(3)
        projectSession.answers.replies.showRecordDirectory = false
        rowAt(1).openFolderRequested()
        compare(callsOf("showRecordDirectory")[0].args[0].recordUUID, "r1")
        openedDialog("recordErrorDialog")
        compare(part(view, "recordErrorText").text, "Не удалось открыть папку записи")
        closeDialog("recordErrorDialog")

        for (const kind of ["spectrum", "signal", "json"]) {
            const spy = createTemporaryObject(spyComponent, testCase, {
                target: view, signalName: "record" + kind[0].toUpperCase() + kind.slice(1) + "Requested" })
            rowAt(2)[kind + "Requested"]()
            compare(spy.count, 1, kind)
            compare(spy.signalArguments[0][0].rawResult.recordUUID, "r2", kind)
        }

        projectSession.answers.replies.refreshRecordMetadata = { success: true, recovered: 1 }
        rowAt(2).refreshMetadataRequested()
        compare(callsOf("refreshRecordMetadata")[0].args[0].recordUUID, "r2")
        compare(controller.statusMessage, "Сведения записи обновлены · восстановлено: 1")
    }

    // ---- editing

    function test_edit_fields_data() {
        return [
            { tag: "full", meta: { success: true, fileName: "a.wav", duration: 7.5, channelCount: 2,
                                   channelNames: ["X", "Y"],
                                   channels: [{ portNumber: 3, name: "X", units: "g", scaleFactor: 2 }, {}],
                                   comment: "Ремонт", useForDiagn: true,
                                   tacho: { isTachoEnabled: true, tachoState: 1, tachoChannel: 1, tachoValue: 12.5,
                                            minTacho: 1, maxTacho: 50, recalcTacho: true } },
              comment: "Ремонт", use: true, enabled: true, source: 1, channel: 1, frequency: "12.5", minimum: "1",
              maximum: "50", recalc: true, details: "Длительность: 7.5 с · Каналов: 2",
              channels: [{ portNumber: 3, name: "X", units: "g", scaleFactor: 2 },
                         { portNumber: 1, name: "Канал 2", units: "", scaleFactor: 1 }] },
            { tag: "absent", meta: { success: true },
              comment: "", use: false, enabled: false, source: 0, channel: -1, frequency: "0", minimum: "0",
              maximum: "1000", recalc: false, details: "Длительность: 0 с · Каналов: 0", channels: [] },
            { tag: "out of range", meta: { success: true, channelNames: ["X", "Y"], useForDiagn: "yes",
                                           tacho: { tachoState: 7, tachoChannel: 9 } },
              comment: "", use: false, enabled: false, source: 2, channel: 1, frequency: "0", minimum: "0",
              maximum: "1000", recalc: false, details: "Длительность: 0 с · Каналов: 0", channels: [] }
        ]
    }

    function test_edit_fields(data) {
        loadRows(2)
        projectSession.answers.replies.recordMetadata = data.meta
        view.editRecord(1)
        const d = openedDialog("recordEditDialog")
        compare(callsOf("recordMetadata")[0].args[0].recordUUID, "r1")
        compare(view.editedRecordReference.recordUUID, "r1")
        compare(part(d.contentItem, "editComment").text, data.comment)
        compare(part(d.contentItem, "editUseForDiagn").checked, data.use)
        const tacho = part(d.contentItem, "editTacho")
        compare(part(tacho, "tachoEnabled").checked, data.enabled)
        compare(part(tacho, "tachoSource").currentIndex, data.source)
        compare(part(tacho, "tachoChannel").currentIndex, data.channel)
        compare(part(tacho, "tachoFrequency").text, data.frequency)
        compare(part(tacho, "tachoMinimum").text, data.minimum)
        compare(part(tacho, "tachoMaximum").text, data.maximum)
        compare(part(tacho, "tachoRecalc").checked, data.recalc)
        compare(part(d.contentItem, "recordDetails").text, data.details)
        compare(view.channelsArray(view.recordEditChannelsModel), data.channels)
        verify(d.acceptEnabled)
        closeDialog("recordEditDialog")
    }

    function test_edit_open_failure_data() {
        return [
            { tag: "error", reply: { success: false, error: "Запись не найдена" }, text: "Запись не найдена" },
            { tag: "no error", reply: { success: false }, text: "Не удалось открыть запись" },
            { tag: "no reply", reply: null, text: "Не удалось открыть запись" }
        ]
    }

    function test_edit_open_failure(data) {
        loadRows(1)
        projectSession.answers.replies.recordMetadata = data.reply
        view.editRecord(0)
        openedDialog("recordErrorDialog")
        compare(part(view, "recordErrorText").text, data.text)
        verify(!dialog("recordEditDialog").visible)
        closeDialog("recordErrorDialog")
        view.editRecord(7)
        compare(callsOf("recordMetadata").length, 1, "nothing without a raw result")
    }

    function test_save_rule_data() {
        return [
            { tag: "tacho off", enabled: false, accept: true },
            { tag: "manual", enabled: true, source: 1, frequency: "1,5", accept: true },
            { tag: "manual empty", enabled: true, source: 1, frequency: "", accept: false },
            { tag: "from info", enabled: true, source: 2, frequency: "", minimum: "x", accept: true },
            { tag: "band", enabled: true, source: 0, minimum: "1", maximum: "5", accept: true },
            { tag: "band equal", enabled: true, source: 0, minimum: "5", maximum: "5", accept: false },
            { tag: "band reversed", enabled: true, source: 0, minimum: "6", maximum: "5", accept: false },
            { tag: "band not a number", enabled: true, source: 0, minimum: "1", maximum: "abc", accept: false },
            { tag: "scale negative", enabled: false, scale: "-1", accept: false },
            { tag: "scale not a number", enabled: false, scale: "abc", accept: false },
            { tag: "scale zero", enabled: false, scale: "0", accept: true }
        ]
    }

    function test_save_rule(data) {
        loadRows(1)
        projectSession.answers.replies.recordMetadata = { success: true, channelNames: ["X"],
                                                          channels: [{ portNumber: 0, name: "X", scaleFactor: 1 }] }
        view.editRecord(0)
        const d = openedDialog("recordEditDialog")
        const tacho = part(d.contentItem, "editTacho")
        part(tacho, "tachoEnabled").checked = data.enabled
        if (data.source !== undefined)
            part(tacho, "tachoSource").currentIndex = data.source
        if (data.frequency !== undefined)
            part(tacho, "tachoFrequency").text = data.frequency
        if (data.minimum !== undefined)
            part(tacho, "tachoMinimum").text = data.minimum
        if (data.maximum !== undefined)
            part(tacho, "tachoMaximum").text = data.maximum
        if (data.scale !== undefined)
            channelRows(d)[0].scale.text = data.scale
        compare(d.acceptEnabled, data.accept)
        d.accept()
        compare(callsOf("updateRecordMetadata").length, data.accept ? 1 : 0)
        if (data.scale !== undefined && !data.accept)
            compare(view.recordEditChannelsModel.get(0).scaleFactor, 1, "the model keeps its scale")
        tryCompare(d, "visible", false, 5000)
    }

    // Save writes the fields; "1,5" is read as 1.5, an empty maximum as 1000
    // and an empty minimum as 0; a failure opens the error dialog only on the
    // next turn.
    function test_save() {
        loadRows(1)
        projectSession.answers.replies.recordMetadata = {
            success: true, channelNames: ["X", "Y"], comment: "старый",
            channels: [{ portNumber: 0, name: "X", units: "g", scaleFactor: 1 },
                       { portNumber: 1, name: "Y", units: "g", scaleFactor: 1 }]
        }
        view.editRecord(0)
        let d = openedDialog("recordEditDialog")
        part(d.contentItem, "editComment").text = "новый"
        part(d.contentItem, "editUseForDiagn").checked = true
        const tacho = part(d.contentItem, "editTacho")
        part(tacho, "tachoEnabled").checked = true
        part(tacho, "tachoSource").currentIndex = 1
        part(tacho, "tachoFrequency").text = "1,5"
        part(tacho, "tachoMinimum").text = ""
        part(tacho, "tachoMaximum").text = " "
        part(tacho, "tachoRecalc").checked = true
        channelRows(d)[1].name.text = "Ось Y"
        d.accept()
        const saved = callsOf("updateRecordMetadata")
        compare(saved.length, 1)
        compare(saved[0].args[0].recordUUID, "r0")
        compare(saved[0].args[1], {
            comment: "новый", useForDiagn: true,
            channels: [{ portNumber: 0, name: "X", units: "g", scaleFactor: 1 },
                       { portNumber: 1, name: "Ось Y", units: "g", scaleFactor: 1 }],
            tacho: { isTachoEnabled: true, tachoState: 1, tachoChannel: 0, tachoValue: 1.5, minTacho: 0,
                     maxTacho: 1000, recalcTacho: true }
        })
        tryCompare(d, "visible", false, 5000)

        projectSession.answers.replies.updateRecordMetadata = { success: false, error: "Диск полон" }
        view.editRecord(0)
        d = openedDialog("recordEditDialog")
        d.accept()
        verify(!dialog("recordErrorDialog").visible, "the error waits for the next turn")
        openedDialog("recordErrorDialog")
        compare(part(view, "recordErrorText").text, "Диск полон")
        closeDialog("recordErrorDialog")

        projectSession.answers.replies.updateRecordMetadata = { success: false }
        view.editRecord(0)
        openedDialog("recordEditDialog").accept()
        openedDialog("recordErrorDialog")
        compare(part(view, "recordErrorText").text, "Не удалось сохранить запись")
        closeDialog("recordErrorDialog")
    }

    // The shown rows of a dialog's channel table in model order, each as
    // {row, name, units, scale, port}, once the list has made them.
    function channelRows(d) {
        const list = part(d.contentItem, "channelsList")
        tryVerify(() => list.count > 0 && list.itemAtIndex(list.count - 1) !== null, 5000)
        const rows = []
        for (let i = 0; i < list.count; ++i) {
            const row = list.itemAtIndex(i)
            rows.push({ row: row, name: part(row, "channelName"), units: part(row, "channelUnits"),
                        scale: part(row, "channelScale"), port: part(row, "channelPort") })
        }
        return rows
    }

    function findChildrenNamed(item, name) {
        const found = []
        const walk = node => {
            if (!node)
                return
            if (node.objectName === name)
                found.push(node)
            const children = node.children ? node.children : []
            for (let i = 0; i < children.length; ++i)
                walk(children[i])
            if (node.contentItem && node.contentItem !== node && children.indexOf(node.contentItem) < 0)
                walk(node.contentItem)
        }
        walk(item)
        return found.sort((a, b) => a.mapToItem(null, 0, 0).y - b.mapToItem(null, 0, 0).y)
    }

    // ---- import

    function test_import_file_failure_data() {
        return [
            { tag: "error", reply: { success: false, error: "Файл не WAV" }, text: "Файл не WAV" },
            { tag: "no error", reply: { success: false }, text: "Не удалось прочитать WAV-запись" }
        ]
    }

    function test_import_file_failure(data) {
        controller.currentNode = set.point
        projectSession.answers.replies.inspectRecordFile = data.reply
        verify(!view.acceptImportFile("file:///tmp/a.wav"))
        compare(String(callsOf("inspectRecordFile")[0].args[0]), "file:///tmp/a.wav")
        openedDialog("recordErrorDialog")
        compare(part(view, "recordErrorText").text, data.text)
        verify(!dialog("recordImportDialog").visible)
        closeDialog("recordErrorDialog")
    }

    function test_import_file_data() {
        return [
            { tag: "no use reported, copy", use: undefined, checked: true, placement: 0, copy: true },
            { tag: "use false, link", use: false, checked: false, placement: 1, copy: false },
            { tag: "use true", use: true, checked: true, placement: 0, copy: true }
        ]
    }

    function test_import_file(data) {
        controller.currentNode = set.point
        const reply = { success: true, fileName: "in.wav", duration: 3, channelCount: 1, channelNames: ["A"],
                        channels: [{ portNumber: 5, name: "A", units: "m/s2", scaleFactor: 0.5 }],
                        comment: "из файла", tacho: { isTachoEnabled: true, tachoState: 2 } }
        if (data.use !== undefined)
            reply.useForDiagn = data.use
        projectSession.answers.replies.inspectRecordFile = reply
        projectSession.answers.replies.importRecordFiles = { success: true, count: 1, duplicates: 1 }
        verify(view.acceptImportFile("file:///tmp/in.wav"))
        verify(!dialog("recordImportDialog").visible, "the import dialog waits for the next turn")
        const d = openedDialog("recordImportDialog")
        compare(part(d.contentItem, "importUseForDiagn").checked, data.checked)
        compare(part(d.contentItem, "importComment").text, "из файла")
        compare(part(d.contentItem, "importPlacement").currentIndex, 0)
        compare(part(d.contentItem, "recordFileName").text, "in.wav")
        part(d.contentItem, "importPlacement").currentIndex = data.placement
        d.accept()
        const calls = callsOf("importRecordFiles")
        compare(calls.length, 1)
        compare(calls[0].args[0], "p1")
        compare(calls[0].args[1].map(String), ["file:///tmp/in.wav"])
        compare(calls[0].args[2], data.copy)
        compare(calls[0].args[3], {
            comment: "из файла", useForDiagn: data.checked,
            channels: [{ portNumber: 5, name: "A", units: "m/s2", scaleFactor: 0.5 }],
            tacho: { isTachoEnabled: true, tachoState: 2, tachoChannel: 0, tachoValue: 0, minTacho: 0,
                     maxTacho: 1000, recalcTacho: false }
        })
        compare(controller.statusMessage, "Запись импортирована · 1 шт. · пропущено повторов: 1")
        tryCompare(d, "visible", false, 5000)
    }

    function test_dialog_fields_clear_of_the_scroll_bar_data() {
        return [
            { tag: "import, 100 %", scale: 1, dialog: "recordImportDialog", field: "importComment",
              scrollBar: "importScrollBar" },
            { tag: "import, 150 %", scale: 1.5, dialog: "recordImportDialog", field: "importComment",
              scrollBar: "importScrollBar" },
            { tag: "edit, 100 %", scale: 1, dialog: "recordEditDialog", field: "editComment",
              scrollBar: "editScrollBar" },
            { tag: "edit, 150 %", scale: 1.5, dialog: "recordEditDialog", field: "editComment",
              scrollBar: "editScrollBar" }
        ]
    }

    // The import and edit dialogs scroll their fields; the comment field and
    // the channel table end left of the scroll bar at every scale.
    function test_dialog_fields_clear_of_the_scroll_bar(data) {
        Theme.uiScale = data.scale
        const channels = []
        for (let i = 0; i < 12; ++i)
            channels.push({ portNumber: i, name: "К" + i, units: "g", scaleFactor: 1 })
        const meta = { success: true, fileName: "in.wav", duration: 3, channelCount: channels.length,
                       channelNames: channels.map(c => c.name), channels: channels, comment: "",
                       tacho: { isTachoEnabled: false } }
        if (data.dialog === "recordImportDialog") {
            controller.currentNode = set.point
            projectSession.answers.replies.inspectRecordFile = meta
            verify(view.acceptImportFile("file:///tmp/in.wav"))
        } else {
            loadRows(2)
            projectSession.answers.replies.recordMetadata = meta
            view.editRecord(1)
        }
        const d = openedDialog(data.dialog)
        const bar = part(d.contentItem, data.scrollBar)
        tryVerify(() => bar.visible, 5000, "the fields overflow the dialog")
        const barLeft = bar.mapToItem(d.contentItem, 0, 0).x
        for (const name of [data.field, "channelsFrame"]) {
            const field = part(d.contentItem, name)
            const right = field.mapToItem(d.contentItem, field.width, 0).x
            verify(right <= barLeft, name + " ends at " + right + ", the scroll bar starts at " + barLeft)
        }
        closeDialog(data.dialog)
    }

    function test_import_folder() {
        controller.currentNode = set.point
        projectSession.answers.replies.importRecordFolder = { success: true, count: 4, failed: 1 }
        view.acceptImportFolder("file:///home/user/rec%20s")
        verify(!dialog("recordFolderImportDialog").visible)
        const d = openedDialog("recordFolderImportDialog")
        compare(part(d.contentItem, "importFolderText").text, "/home/user/rec s")
        compare(part(d.contentItem, "importFolderText").textFormat, Text.PlainText)
        const help = part(d.contentItem, "importFolderHelp")
        compare(help.helpTitle, "Импорт записей из папки")
        compare(help.helpText, "Выберите папку с WAV-записями и способ хранения: копирование в проект либо ссылки на исходные файлы. Поиск во вложенных папках включается отдельным флажком. Настройки каналов и тахометра читаются отдельно для каждого WAV/info.")
        compare(part(d.contentItem, "folderPlacement").currentIndex, 0)
        verify(!part(d.contentItem, "folderRecursive").checked)
        part(d.contentItem, "folderPlacement").currentIndex = 1
        part(d.contentItem, "folderRecursive").checked = true
        d.accept()
        const calls = callsOf("importRecordFolder")
        compare(calls.length, 1)
        compare(calls[0].args[0], "p1")
        compare(String(calls[0].args[1]), String(view.importFolderUrl), "the URL reaches the session unchanged")
        compare(calls[0].args[2], false)
        compare(calls[0].args[3], true)
        compare(controller.statusMessage, "Записи импортированы · 4 шт. · ошибок: 1")
        tryCompare(d, "visible", false, 5000)

        // A second opening resets placement and recursion.
        view.acceptImportFolder("file:///home/user/other")
        openedDialog("recordFolderImportDialog")
        compare(part(d.contentItem, "folderPlacement").currentIndex, 0)
        verify(!part(d.contentItem, "folderRecursive").checked)
        compare(part(d.contentItem, "importFolderText").text, "/home/user/other")
        closeDialog("recordFolderImportDialog")
    }

    function test_local_path_data() {
        return [
            { tag: "escaped", url: "file:///home/user/rec%20s", text: "/home/user/rec s" },
            { tag: "cyrillic", url: "file:///home/%D0%B7%D0%B0%D0%BF", text: "/home/зап" },
            { tag: "malformed", url: "file:///home/%E0%A4%A", text: "/home/%E0%A4%A" },
            { tag: "not a file", url: "http://host/x", text: "http://host/x" }
        ]
    }

    function test_local_path(data) {
        compare(view.localPath(data.url), data.text)
    }

    // ---- deleting

    function test_delete_data() {
        return [
            { tag: "local", options: { recordType: 0 }, text: "Запись будет удалена из проекта вместе с файлами WAV и info." },
            { tag: "no type", options: {}, text: "Запись будет удалена из проекта вместе с файлами WAV и info." },
            { tag: "link", options: { recordType: 1 },
              text: "Ссылка будет удалена из проекта. Исходные файлы WAV и info останутся на месте." },
            { tag: "link as text", options: "{\"recordType\": 1}",
              text: "Ссылка будет удалена из проекта. Исходные файлы WAV и info останутся на месте." }
        ]
    }

    function test_delete(data) {
        loadRows(2, i => (i === 1 ? data.options : { recordType: 0 }))
        rowAt(1).deleteRequested()
        const d = openedDialog("recordDeleteDialog")
        compare(part(d.contentItem, "deleteText").text, data.text)
        d.accept()
        const calls = callsOf("deleteRecord")
        compare(calls.length, 1)
        compare(calls[0].args[0].recordUUID, "r1")
        tryCompare(d, "visible", false, 5000)
        verify(!dialog("recordErrorDialog").visible)
    }

    function test_delete_failure() {
        loadRows(1)
        projectSession.answers.replies.deleteRecord = { success: false }
        view.confirmDeleteRecord(0)
        openedDialog("recordDeleteDialog").accept()
        verify(!dialog("recordErrorDialog").visible, "the error waits for the next turn")
        openedDialog("recordErrorDialog")
        compare(part(view, "recordErrorText").text, "Не удалось удалить запись")
        closeDialog("recordErrorDialog")
        view.confirmDeleteRecord(5)
        verify(!dialog("recordDeleteDialog").opened, "nothing without a raw result")
    }

    function test_delete_all() {
        loadRows(3)
        projectSession.answers.replies.deletePointRecords = { success: true, count: 3 }
        mouseClick(part(view, "recordsDeleteAll"))
        const d = openedDialog("recordsDeleteAllDialog")
        d.reject()
        tryCompare(d, "visible", false, 5000)
        compare(callsOf("deletePointRecords").length, 0)
        mouseClick(part(view, "recordsDeleteAll"))
        openedDialog("recordsDeleteAllDialog").accept()
        compare(callsOf("deletePointRecords")[0].args, ["p1"])
        compare(controller.statusMessage, "Записи точки удалены · 3 шт.")
    }

    // ---- data as plain text

    // An image tag in a comment, a file name and an error text stays text:
    // the probe sees no request.
    function test_markup_stays_text() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<img src=\"http://127.0.0.1:" + probe.port + "/x\">"
        loadRows(1, () => ({ comment: markup, playerTime: 7.8, playerChannelsCount: 2 }))
        const row = rowAt(0)
        compare(row.recordComment, markup)
        compare(row.recordDuration, 7, "whole seconds, truncated")
        compare(part(row, "commentLabel").text, markup)
        projectSession.answers.replies.recordMetadata = { success: true, fileName: markup, comment: markup }
        view.editRecord(0)
        const d = openedDialog("recordEditDialog")
        compare(part(d.contentItem, "editComment").text, markup)
        compare(part(d.contentItem, "recordFileName").textFormat, Text.PlainText)
        testTools.waitForFrame(view)
        closeDialog("recordEditDialog")
        controller.statusMessage = markup
        compare(part(view, "recordsStatus").textFormat, Text.PlainText)
        projectSession.answers.replies.refreshPointRecords = { success: false, error: markup }
        controller.currentNode = set.point
        view.refreshPoint()
        openedDialog("recordErrorDialog")
        compare(part(view, "recordErrorText").text, markup)
        testTools.waitForFrame(view)
        wait(50)
        compare(probe.connections, 0, "no request for the image")
        closeDialog("recordErrorDialog")
    }

    // ---- channel editor

    function fillEditor(set, count) {
        const rows = []
        for (let i = 0; i < count; ++i)
            rows.push({ portNumber: i, name: "К" + i, units: "g", scaleFactor: 1 })
        set.channels.clear()
        if (rows.length)
            set.channels.append(rows)
        findChild(set.editor, "channelsList").forceLayout()
    }

    function test_channel_editor_frame() {
        const editorSet = createTemporaryObject(editorComponent, testCase)
        const editor = editorSet.editor
        compare(part(editor, "channelsTitle").text, "Каналы записи")
        const empty = part(editor, "channelsEmptyText")
        verify(empty.visible)
        compare(empty.text, "В WAV-файле нет каналов")
        compare(empty.color, Theme.mutedTextColor)
        compare(part(editor, "channelsFrame").height, 48)
        verify(editor.acceptableInput)
        verify(editor.commitInputs())

        fillEditor(editorSet, 20)
        verify(!empty.visible)
        tryCompare(part(editor, "channelsFrame"), "height", 224)
        tryCompare(part(editor, "channelsScrollBar"), "visible", true)
        const list = part(editor, "channelsList")
        const row = list.itemAtIndex(0)
        compare(row.height, 36)
        compare(row.width, list.width - part(editor, "channelsScrollBar").width - 8)
        compare(part(row, "channelName").placeholderText, "Канал 1")
        compare(part(row, "channelUnits").placeholderText, "Ед.")
    }

    function test_channel_port_readable_data() {
        return [{ tag: "100 %", scale: 1 }, { tag: "150 %", scale: 1.5 }]
    }

    // The port box shows a typed four-digit port whole beside its arrows at
    // the interface's scales (at 150 % "128" read "²8"), and stores it.
    function test_channel_port_readable(data) {
        Theme.uiScale = data.scale
        try {
            const editorSet = createTemporaryObject(editorComponent, testCase)
            fillEditor(editorSet, 2)
            const row = part(editorSet.editor, "channelsList").itemAtIndex(0)
            const port = part(row, "channelPort")
            const input = port.contentItem
            mouseClick(input)
            input.selectAll()
            for (const key of "4096")
                keyClick(key)
            compare(input.text, "4096")
            keyClick(Qt.Key_Tab)
            compare(editorSet.channels.get(0).portNumber, 4096)
            const metrics = createTemporaryObject(portMetricsComponent, testCase, { font: input.font, text: "4096" })
            verify(input.width >= metrics.advanceWidth, "the port's text needs " + metrics.advanceWidth + " px of "
                   + input.width)
            const header = part(editorSet.editor, "channelsPortHeader")
            fuzzyCompare(header.width, port.width, 1, "the header over the box")
        } finally {
            Theme.uiScale = 1
        }
    }

    // A port above 4096 and a negative or non-numeric scale make the row
    // invalid without touching the model; commitInputs writes every row.
    function test_channel_editor_inputs() {
        const editorSet = createTemporaryObject(editorComponent, testCase)
        const editor = editorSet.editor
        fillEditor(editorSet, 3)
        const list = part(editor, "channelsList")
        const row = i => list.itemAtIndex(i)

        part(row(1), "channelPort").contentItem.text = "5000"
        verify(!row(1).numericInputsValid)
        verify(!editor.acceptableInput)
        verify(!editor.commitInputs())
        part(row(1), "channelPort").contentItem.text = "4096"
        verify(editor.acceptableInput)

        const scale = part(row(2), "channelScale")
        for (const text of ["-1", "abc"]) {
            scale.text = text
            verify(!editor.acceptableInput, text)
            scale.editingFinished()
            compare(editorSet.channels.get(2).scaleFactor, 1, text)
        }
        scale.text = "0"
        verify(editor.acceptableInput)

        part(row(0), "channelName").text = "Вход"
        part(row(0), "channelUnits").text = "мм/с"
        part(row(2), "channelName").text = "Опора"
        compare(editorSet.channels.get(0).name, "К0", "typed text waits for editing to finish")
        verify(editor.commitInputs())
        compare(editorSet.channels.get(0).name, "Вход")
        compare(editorSet.channels.get(0).units, "мм/с")
        compare(editorSet.channels.get(1).portNumber, 4096)
        compare(editorSet.channels.get(2).name, "Опора")
        compare(editorSet.channels.get(2).scaleFactor, 0)

        // A port step is written at once.
        part(row(0), "channelPort").increase()
        part(row(0), "channelPort").valueModified()
        compare(editorSet.channels.get(0).portNumber, 1)
    }

    // ---- look

    Component {
        id: lookComponent

        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api

            width: 900
            height: 760
            visible: true
            color: Theme.backgroundColor
            title: "Records panel"

            Item {
                id: lookContent
                anchors.fill: parent
            }
        }
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function pixelAt(window, item, x, y) {
        const p = item.mapToItem(window.contentItem, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    function test_look_focused_record_row_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // The list holding the keyboard focus: the current row's focus ring over
    // its selection colours and bar, the rows beside it as they were.
    function test_look_focused_record_row(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase, { width: 460, height: 420 })
        set = createTemporaryObject(setComponent, window.content, { x: 10, y: 10, height: 400 })
        view = set.view
        controller = set.controller
        list = part(view, "recordsList")
        loadedSpy.target = controller
        loadRows(4, i => ({ comment: i === 1 ? "После ремонта" : "", playerTime: 2 + i, playerChannelsCount: 2,
                            recordFileName: "2024-05-01_12-0" + i + ".wav",
                            channelsInfo: [{ name: "X" }, { name: "Y" }] }))
        verify(controller.select(1))
        window.requestActivate()
        tryVerify(() => window.active, 5000)
        list.forceActiveFocus(Qt.TabFocusReason)
        const row = rowAt(1)
        tryVerify(() => row.activeFocus, 5000)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "records-row-focus-" + data.mode + ".png"))
        const selected = Theme.dark ? Theme.selectionSurfaceColor : Theme.selectedColor
        for (const at of [[row.width / 2, 2], [row.width / 2, row.height - 3], [row.width - 3, row.height / 2]]) {
            const sample = pixelAt(window, row, at[0], at[1])
            verify(distance(sample, Theme.focusColor) <= 24, "ring at " + at + ": " + sample)
        }
        const inside = pixelAt(window, row, row.width - 12, row.height - 8)
        verify(distance(inside, selected) <= 8, "the selection colour within the ring: " + inside)
        const other = rowAt(2)
        verify(distance(pixelAt(window, other, other.width / 2, 2), Theme.focusColor) > 24, "no ring on row 2")
    }

    function test_look_records_panel_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // Five records (one current, the next in its Shift range), the empty
    // state, and the edit dialog with its channel table.
    function test_look_records_panel(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        const empty = createTemporaryObject(setComponent, window.content, { x: 460, y: 10, width: 420, height: 360 })
        // The panel made in the look window, so that its dialogs open there.
        set = createTemporaryObject(setComponent, window.content, { x: 10, y: 10, height: 740 })
        view = set.view
        controller = set.controller
        list = part(view, "recordsList")
        loadedSpy.target = controller
        loadRows(5, i => ({ comment: i === 2 ? "После ремонта" : "", playerTime: 2 + i, playerChannelsCount: 2,
                            recordFileName: "2024-05-01_12-0" + i + ".wav",
                            channelsInfo: [{ name: "X" }, { name: "Y" }] }))
        verify(controller.select(1))
        verify(controller.selectWithModifiers(2, Qt.ShiftModifier))
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "records-panel-" + data.mode + ".png"))
        const selected = Theme.dark ? Theme.selectionSurfaceColor : Theme.selectedColor
        for (const index of [1, 2]) {
            const row = rowAt(index)
            const sample = pixelAt(window, row, row.width - 12, row.height - 6)
            verify(distance(sample, selected) <= 8, "row " + index + ": " + sample)
        }
        const plain = rowAt(4)
        verify(distance(pixelAt(window, plain, plain.width - 12, plain.height - 6), selected) > 8)
        verify(part(empty.view, "recordsEmptyState").visible)

        // A wide panel with more rows than it holds: the tagged results (the
        // list puts them first) and the first recordings without a result,
        // then scrolled to the end.
        const wide = createTemporaryObject(setComponent, window.content, { x: 460, y: 380, width: 800, height: 370 })
        const kept = { set: set, view: view, controller: controller, list: list }
        set = wide
        view = wide.view
        controller = wide.controller
        list = part(view, "recordsList")
        loadedSpy.target = controller
        loadMixedRows(9)
        window.width = 1300
        list.positionViewAtIndex(1, ListView.Beginning)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "records-panel-wide-" + data.mode + ".png"))
        list.positionViewAtIndex(8, ListView.End)
        testTools.waitForFrame(window.contentItem, 5000)
        list.positionViewAtIndex(8, ListView.End)
        testTools.waitForFrame(window.contentItem, 5000)
        const lastRow = list.itemAtIndex(8)
        verify(lastRow.mapToItem(list, 0, lastRow.height).y <= list.height + 0.5, "the last row whole")
        set = kept.set
        view = kept.view
        controller = kept.controller
        list = kept.list

        projectSession.answers.replies.recordMetadata = {
            success: true, fileName: "2024-05-01_11-59-00.wav", duration: 3, channelCount: 2,
            channelNames: ["X", "Y"], comment: "После ремонта", useForDiagn: true,
            channels: [{ portNumber: 0, name: "X", units: "мм/с", scaleFactor: 1 },
                       { portNumber: 1, name: "Y", units: "мм/с", scaleFactor: 1.25 }],
            tacho: { isTachoEnabled: true, tachoState: 0, tachoChannel: 1, minTacho: 5, maxTacho: 60 }
        }
        view.editRecord(1)
        const d = openedDialog("recordEditDialog")
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "records-edit-dialog-" + data.mode + ".png"))
        verify(d.width <= 720 && d.height <= 680, d.width + " × " + d.height)
        const corner = d.contentItem.mapToItem(window.contentItem, 0, 0)
        verify(d.x >= 0 && d.y >= 0 && d.x + d.width <= window.width && d.y + d.height <= window.height)
        verify(corner.x >= 0 && corner.y >= 0)
        const frame = part(d.contentItem, "channelsFrame")
        verify(frame.height >= 48 && frame.height <= 224)
        closeDialog("recordEditDialog")
    }
}
