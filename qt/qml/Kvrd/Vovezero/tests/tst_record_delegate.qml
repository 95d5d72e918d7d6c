import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"
import "support/token.js" as Token

// The records panel's row: its height for each set of optional lines, the
// scalar list's rules, selection presses and clicks, the comparison drag
// through the analysis controller and the preview, the click suppression
// after a drag, a missing file, a row without controllers, the menu, a
// reused row, the selection moving down a list, and markup from records
// shown literally.
TestCase {
    id: testCase
    name: "RecordDelegate"
    when: windowShown
    visible: true
    width: 640
    height: 480

    Component {
        id: rowComponent

        RecordDelegate {
            width: 420
            recordTime: "2026-12-27 10:15:00"
            recordFileName: "rec_0001.wav"
            pointName: "Подшипник"
            rawResult: ({ id: 1 })
        }
    }

    // Three rows of a list; the selected one lists `values`.
    Component {
        id: listComponent

        ListView {
            id: list
            property int selected: 0
            property var values: []
            width: 420
            height: 600
            model: 3
            delegate: RecordDelegate {
                required property int index
                width: 420
                recordTime: "t" + index
                selectedRecord: list.selected === index
                scalarValues: list.selected === index ? list.values : []
                rawResult: ({ id: index })
            }
        }
    }

    Component {
        id: controllerComponent

        FakeAnalysisController {}
    }

    Component {
        id: previewComponent

        QtObject {
            property var calls: []
            function log(name, args) {
                calls = calls.concat([{ name: name, args: args }])
            }
            function callsOf(name) {
                return calls.filter(call => call.name === name)
            }
            function showDragPreview(text, x, y, width) {
                log("showDragPreview", [text, x, y, width])
            }
            function moveDragPreview(x, y) {
                log("moveDragPreview", [x, y])
            }
            function hideDragPreview() {
                log("hideDragPreview", [])
            }
        }
    }

    Component {
        id: probeComponent

        LoopbackProbe {}
    }

    SignalSpy {
        id: pressSpy
        signalName: "selectionPressed"
    }

    SignalSpy {
        id: clickSpy
        signalName: "clicked"
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        Theme.setThemeMode("system")
        Theme.uiScale = 1
        Theme.densityMode = "normal"
        pressSpy.clear()
        clickSpy.clear()
    }

    function createRow(properties) {
        const row = createTemporaryObject(rowComponent, testCase, properties || {})
        verify(row)
        pressSpy.target = row
        clickSpy.target = row
        return row
    }

    function part(item, name) {
        const found = findChild(item, name)
        verify(found, name)
        return found
    }

    function names(log) {
        return log.calls.map(call => call.name)
    }

    // Press in the middle and cross the start distance, staying pressed.
    function pressAndDrag(row, modifiers) {
        const y = row.height / 2
        mousePress(row, 100, y, Qt.LeftButton, modifiers || Qt.NoModifier)
        mouseMove(row, 100 + Qt.styleHints.startDragDistance + 2, y + 4, -1, Qt.LeftButton)
        mouseMove(row, 100 + 2 * Qt.styleHints.startDragDistance + 4, y + 8, -1, Qt.LeftButton)
        verify(part(row, "spectrumDragArea").drag.active, "the threshold was crossed")
    }

    function test_height_data() {
        const pair = [{ name: "СКЗ (мм/с)", value: 1.5 }, { name: "Метка точки", value: "A1" }, { name: "Пик", value: 3 }]
        return [
            { tag: "base", lines: 0 },
            { tag: "comment", comment: "Ремонт", lines: 1 },
            { tag: "missing file", available: false, lines: 1 },
            { tag: "missing result", result: false, lines: 1 },
            { tag: "all three", comment: "x", available: false, result: false, lines: 2 + 1 },
            { tag: "current with scalars", selected: true, scalars: pair, lines: 0, details: 2 },
            { tag: "selected, no scalars", selected: true, scalars: [], lines: 0, details: 0 },
            { tag: "not current", selected: false, scalars: pair, lines: 0, details: 0 },
            { tag: "all at 1.5", comment: "x", available: false, result: false, selected: true, scalars: pair,
              lines: 3, details: 2, scale: 1.5 },
            { tag: "touch with scalars", selected: true, scalars: pair, lines: 0, details: 2, density: "touch" }
        ]
    }

    function test_height(data) {
        Theme.uiScale = data.scale || 1
        Theme.densityMode = data.density || "normal"
        const row = createRow({
            recordComment: data.comment || "", recordAvailable: data.available !== false,
            diagnosticResultAvailable: data.result !== false, selectedRecord: !!data.selected,
            scalarValues: data.scalars || [] })
        const caption = Theme.forDensity(Theme.densityMode).fontSizeCaption
        const scalarRow = Math.max(24, caption + Theme.scaled(10))
        compare(row.scalarFontSize, caption)
        compare(row.scalarRowHeight, scalarRow)
        compare(row.detailsCount, data.details || 0)
        const expected = Math.max(76, Theme.scaled(76)) + data.lines * Math.max(18, Theme.scaled(18))
                         + (data.details ? 8 + data.details * scalarRow : 0)
        compare(row.height, expected)
        compare(part(row, "scalarSeparator").visible, !!data.details)
        compare([row.leftPadding, row.rightPadding], [Theme.scaled(10), Theme.scaled(10)])
    }

    // The scalar list's rules as one table: [item, listed, name, value text].
    function test_scalar_rules_data() {
        return [
            { tag: "point label", item: { name: "Метка точки", value: "A" }, listed: false },
            { tag: "point label path, case and spaces", item: { name: "  Точка / МЕТКА ТОЧКИ  ", value: 1 }, listed: false },
            { tag: "point label by key", item: { key: "Группа / метка точки", value: 1 }, listed: false },
            { tag: "label-like name", item: { name: "Метка точки 2", value: 1 }, listed: true,
              name: "Метка точки 2", value: "1" },
            { tag: "rms unit from name", item: { name: "СКЗ (мм/с)", value: 1.5 }, listed: true,
              name: "СКЗ", value: "1.500000 мм/с" },
            { tag: "rms with comment", item: { name: "Общее скз (мм/с)", value: 1.5, comment: " ось X " }, listed: true,
              name: "Общее скз – ось X", value: "1.500000 мм/с" },
            { tag: "unit field wins", item: { name: "Пик (мм/с)", value: 4, unit: " g " }, listed: true,
              name: "Пик", value: "4 g" },
            { tag: "no name nor key", item: { value: null }, listed: true, name: "Значение", value: "-" },
            { tag: "undefined value", item: { name: "Пик" }, listed: true, name: "Пик", value: "-" },
            { tag: "rms not a number", item: { key: "Группа / RMS", value: "abc" }, listed: true,
              name: "Группа / RMS", value: "abc" },
            { tag: "rms infinite", item: { name: "rms", value: Infinity }, listed: true, name: "rms", value: "Infinity" },
            { tag: "rms number text", item: { name: "rms", value: "2.5" }, listed: true, name: "rms", value: "2.500000" },
            { tag: "empty parentheses", item: { name: "Пик ()", value: 2 }, listed: true, name: "Пик ()", value: "2" },
            { tag: "nested parentheses", item: { name: "Пик (a (b))", value: 2 }, listed: true,
              name: "Пик (a (b))", value: "2" },
            { tag: "not rms keeps decimals", item: { name: "Пик (g)", value: 1.25 }, listed: true,
              name: "Пик", value: "1.25 g" }
        ]
    }

    function test_scalar_rules(data) {
        const row = createRow({ selectedRecord: true, scalarValues: [data.item] })
        compare(row.isPointLabelScalar(data.item), !data.listed)
        compare(row.displayedScalarValues.length, data.listed ? 1 : 0)
        compare(row.detailsCount, data.listed ? 1 : 0)
        if (!data.listed)
            return
        compare(row.scalarDisplayName(data.item), data.name)
        const unit = row.scalarUnit(data.item)
        compare(row.formatScalarValue(data.item) + (unit !== "" ? " " + unit : ""), data.value)
        tryVerify(() => findChild(row, "scalarValue") !== null)
        compare(part(row, "scalarName").text, data.name)
        compare(part(row, "scalarValue").text, data.value)
        compare(part(row, "scalarValue").font.bold, true)
    }

    function test_scalar_edges() {
        const row = createRow({ scalarValues: null })
        compare(row.filteredScalarValues(), [])
        compare(row.scalarName(null), "Значение")
        compare(row.scalarUnit(null), "")
        compare(row.formatScalarValue(null), "-")
        row.scalarValues = [{ name: "A", value: 1 }, { name: "метка точки", value: 2 }, { name: "B", value: 3 }]
        compare(row.displayedScalarValues.map(item => item.name), ["A", "B"])
        compare(row.detailsCount, 0, "only the current record lists scalars")
        row.selectedRecord = true
        compare(row.detailsCount, 2)
    }

    function test_lines_data() {
        return [
            { tag: "full", props: { recordDuration: 12, channelCount: 2, channelNames: "X, Y", measurementType: "Виброскорость", resultTag: "Тег" },
              details: "Длительность: 12 с · Каналов: 2 (X, Y) · Виброскорость", tag_: "Тег" },
            { tag: "no names, no type, no tag", props: { recordDuration: 5, channelCount: 1 },
              details: "Длительность: 5 с · Каналов: 1", tag_: "" },
            { tag: "no channels, type none", props: { recordDuration: 0, channelCount: 0, measurementType: "-", resultTag: "-" },
              details: "Длительность: 0 с · Каналов: 0", tag_: "" }
        ]
    }

    function test_lines(data) {
        const row = createRow(data.props)
        compare(part(row, "detailsLabel").text, data.details)
        compare(part(row, "tagLabel").text, data.tag_)
        compare(part(row, "tagLabel").visible, data.tag_ !== "")
        compare(part(row, "missingResultLabel").visible, false)
        row.diagnosticResultAvailable = false
        compare(part(row, "missingResultLabel").text, "Результат диагностики не загружен")
        row.diagnosticResultMessage = "Нет строки результата"
        compare(part(row, "missingResultLabel").text, "Нет строки результата")
    }

    // In a narrow row the time stays whole and the tag gives way: elided
    // beside it, or gone when no letter of it fits. A wide row shows both
    // whole. Nothing reaches past the row or under the other text.
    function test_time_keeps_its_room_before_the_tag_data() {
        return [
            { tag: "wide row", spare: 400, tagWhole: true, tagShown: true },
            { tag: "tag elided", spare: 40, tagWhole: false, tagShown: true },
            { tag: "no room for the tag", spare: 8, tagWhole: false, tagShown: false },
            { tag: "not even room for the time", spare: -40, tagWhole: false, tagShown: false }
        ]
    }

    function test_time_keeps_its_room_before_the_tag(data) {
        const row = createRow({ resultTag: "Обход подшипников насоса" })
        const time = part(row, "timeLabel"), tag = part(row, "tagLabel"), line = part(row, "timeAndTag")
        // The spare room beyond the time and the gap after it.
        row.width = row.leftPadding + row.rightPadding + Math.ceil(time.implicitWidth) + Theme.scaled(6) + data.spare
        tryCompare(line, "width", row.width - row.leftPadding - row.rightPadding)
        compare(time.truncated, data.spare < 0, "time " + time.width + " of " + time.implicitWidth)
        compare(tag.visible, data.tagShown)
        compare(tag.visible && !tag.truncated, data.tagWhole)
        if (tag.visible) {
            verify(time.x + time.width <= tag.x, "time to " + (time.x + time.width) + ", tag from " + tag.x)
            verify(tag.x + tag.width <= line.width + 0.5)
        } else {
            compare(time.x + time.width, line.width)
        }
    }

    function test_colours_data() {
        return [
            { tag: "plain", exceedance: false, available: true, time: "textColor", file: "mutedTextColor", bold: false },
            { tag: "missing file", exceedance: false, available: false, time: "textColor", file: "errorColor", bold: false },
            { tag: "exceedance", exceedance: true, available: false, time: "dataAlarmColor", file: "dataAlarmColor", bold: true }
        ]
    }

    function test_colours(data) {
        const row = createRow({ hasExceedance: data.exceedance, recordAvailable: data.available,
                                stateColor: Theme.dataAlarmColor })
        compare(Token.name(part(row, "timeLabel").color), Token.name(Theme[data.time]))
        compare(Token.name(part(row, "fileLabel").color), Token.name(Theme[data.file]))
        compare(part(row, "fileLabel").font.bold, data.bold)
        compare(part(row, "fileLabel").elide, Text.ElideMiddle)
        compare(part(row, "missingFileLabel").visible, !data.available)
        compare(part(row, "missingFileLabel").text, "Файл записи отсутствует, недоступен или повреждён")
        compare(Token.name(createRow().stateColor), Token.name(Theme.neutralStatusColor))
    }

    function test_background_data() {
        return [
            { tag: "light", mode: "light", selected: "selectedColor", hover: "selectedHoverColor" },
            { tag: "dark", mode: "dark", selected: "selectionSurfaceColor", hover: "controlHoverColor" }
        ]
    }

    function test_background(data) {
        Theme.setThemeMode(data.mode)
        const row = createRow()
        const background = part(row, "rowBackground")
        compare(Token.name(background.color), "#00000000")
        mouseMove(row, 100, 20)
        tryCompare(row, "hovered", true)
        compare(Token.name(background.color), Token.name(Theme[data.hover]))
        row.selectedRecord = true
        compare(Token.name(background.color), Token.name(Theme[data.selected]))
        compare(part(row, "selectionBar").visible, true)
        compare(part(row, "selectionBar").width, Theme.scaled(3))
        compare(Token.name(part(row, "detailsLabel").color), Token.name(Theme.textColor))
        row.selectedRecord = false
        compare(Token.name(part(row, "detailsLabel").color), Token.name(Theme.secondaryTextColor))
    }

    // Shift selects the range at once on press; a plain or Ctrl click is a
    // click with its modifiers readable while `clicked` is handled.
    function test_selection_data() {
        return [
            { tag: "plain", modifiers: Qt.NoModifier },
            { tag: "shift", modifiers: Qt.ShiftModifier },
            { tag: "ctrl", modifiers: Qt.ControlModifier }
        ]
    }

    function test_selection(data) {
        const controller = createTemporaryObject(controllerComponent, testCase)
        const row = createRow({ analysisController: controller })
        let modifiersAtClick = -1
        row.clicked.connect(() => { modifiersAtClick = row.clickModifiers })
        mousePress(row, 100, 20, Qt.LeftButton, data.modifiers)
        compare(pressSpy.count, 1)
        compare(pressSpy.signalArguments[0][0], data.modifiers)
        compare(row.clickModifiers, data.modifiers)
        compare(controller.answers.callsOf("prepareComparisonDrag")[0].args, [row.rawResult, "Подшипник"])
        mouseRelease(row, 100, 20, Qt.LeftButton, data.modifiers)
        compare(clickSpy.count, 1)
        compare(modifiersAtClick, data.modifiers)
        compare(row.clickModifiers, 0)
        compare(names(controller.answers), ["prepareComparisonDrag", "cancelComparisonDrag"])
    }

    // A drag carries the provider's records: the whole selection from a
    // selected row, the row alone otherwise; release finishes at the screen
    // point, and the click that follows is suppressed.
    function test_drag_data() {
        return [
            { tag: "from a selected row", selected: true, records: [{ rawResult: { id: 1 }, pointName: "A" }, { rawResult: { id: 2 }, pointName: "A" }] },
            { tag: "from an unselected row", selected: false, records: [{ rawResult: { id: 1 }, pointName: "A" }] }
        ]
    }

    function test_drag(data) {
        const controller = createTemporaryObject(controllerComponent, testCase)
        const preview = createTemporaryObject(previewComponent, testCase)
        const row = createRow({ analysisController: controller, dragPreviewController: preview,
                                selectedRecord: data.selected, width: 500,
                                comparisonDragRecordsProvider: () => data.records })
        pressAndDrag(row, Qt.ShiftModifier)
        verify(row.comparisonDragStarted)
        verify(row.selectionClickSuppressed)
        compare(row.clickModifiers, 0)
        compare(controller.pendingComparisonResults.length, data.records.length)
        verify(controller.comparisonDragActive)
        compare(names(controller.answers), ["prepareComparisonDrag", "beginComparisonDrag"])
        const show = preview.callsOf("showDragPreview")
        compare(show.length, 1)
        compare(show[0].args[0], "Подшипник · 2026-12-27 10:15:00")
        compare(show[0].args[3], 360, "the preview is at most 360 wide")
        mouseMove(row, 150, row.height / 2 + 10, -1, Qt.LeftButton)
        verify(preview.callsOf("moveDragPreview").length >= 1)
        compare(preview.callsOf("showDragPreview").length, 1)
        const proxy = part(row, "spectrumDragProxy")
        verify(proxy.visible)
        verify(proxy.Drag.active)
        compare(proxy.Drag.keys, ["tremo-spectrum-record"])
        compare(proxy.Drag.source, row)
        compare(proxy.Drag.supportedActions, Qt.CopyAction)
        compare(proxy.Drag.proposedAction, Qt.CopyAction)
        compare(proxy.Drag.mimeData["application/x-tremo-spectrum-record"], "Подшипник|2026-12-27 10:15:00")
        compare([proxy.width, proxy.height], [row.width, 42])
        compare(part(row, "dragLabelBox").visible, false, "the panel shows the preview")
        const end = row.mapToGlobal(140, row.height / 2)
        mouseRelease(row, 140, row.height / 2)
        const finish = controller.answers.callsOf("finishComparisonDragAt")
        compare(finish.length, 1)
        compare(finish[0].args, [end.x, end.y])
        compare(preview.calls[preview.calls.length - 1].name, "hideDragPreview")
        compare(clickSpy.count, 0)
        verify(!row.comparisonDragStarted)
        verify(row.selectionClickSuppressed)
        verify(part(row, "selectionSuppressionTimer").running)
        compare(part(row, "selectionSuppressionTimer").interval, 700)
        tryCompare(row, "selectionClickSuppressed", false, 5000)
    }

    // An empty provider list cancels at once: no preview, the modifiers kept,
    // the drag item still follows, and release still finishes the drag.
    function test_drag_with_empty_provider() {
        const controller = createTemporaryObject(controllerComponent, testCase)
        const preview = createTemporaryObject(previewComponent, testCase)
        const row = createRow({ analysisController: controller, dragPreviewController: preview,
                                comparisonDragRecordsProvider: () => [] })
        pressAndDrag(row, Qt.ShiftModifier)
        compare(names(controller.answers), ["prepareComparisonDrag", "cancelComparisonDrag"])
        verify(!controller.comparisonDragActive)
        compare(preview.callsOf("showDragPreview").length, 0)
        compare(row.clickModifiers, Qt.ShiftModifier)
        verify(part(row, "spectrumDragProxy").visible)
        mouseRelease(row, 140, row.height / 2)
        compare(controller.answers.callsOf("finishComparisonDragAt").length, 1)
        compare(clickSpy.count, 0)
    }

    // A press taken away from the row (here: the row is hidden while
    // pressed, which ungrabs the pointer as a list's take-over does) cancels
    // the comparison, hides the preview and keeps the click suppressed.
    function test_press_taken_away_data() {
        return [{ tag: "before a drag", drag: false }, { tag: "during a drag", drag: true }]
    }

    function test_press_taken_away(data) {
        const controller = createTemporaryObject(controllerComponent, testCase)
        const preview = createTemporaryObject(previewComponent, testCase)
        const row = createRow({ analysisController: controller, dragPreviewController: preview,
                                comparisonDragRecordsProvider: () => [{ rawResult: 1 }] })
        const area = part(row, "spectrumDragArea")
        compare(area.preventStealing, false, "the list may take the press")
        if (data.drag)
            pressAndDrag(row, Qt.ShiftModifier)
        else
            mousePress(row, 100, 20, Qt.LeftButton, Qt.ShiftModifier)
        row.visible = false
        verify(!area.pressed)
        row.visible = true
        mouseRelease(row, 100, 20)
        compare(controller.answers.calls[controller.answers.calls.length - 1].name, "cancelComparisonDrag")
        compare(controller.answers.callsOf("finishComparisonDragAt").length, 0)
        compare(preview.calls.length > 0 ? preview.calls[preview.calls.length - 1].name : "", "hideDragPreview")
        compare(row.clickModifiers, 0)
        verify(!row.comparisonDragStarted)
        compare(row.selectionClickSuppressed, data.drag)
        compare(part(row, "selectionSuppressionTimer").running, data.drag)
        compare(clickSpy.count, 0)
    }

    // A new press re-enables selection at once, also for a row rebound to
    // another record inside the suppression window.
    function test_new_press_clears_suppression_data() {
        return [{ tag: "same record", rebind: false }, { tag: "rebound row", rebind: true }]
    }

    function test_new_press_clears_suppression(data) {
        const controller = createTemporaryObject(controllerComponent, testCase)
        const row = createRow({ analysisController: controller, comparisonDragRecordsProvider: () => [{ rawResult: 1 }] })
        pressAndDrag(row)
        mouseRelease(row, 140, row.height / 2)
        verify(row.selectionClickSuppressed)
        if (data.rebind) {
            row.rawResult = { id: 9 }
            row.recordTime = "2026-12-28 08:00:00"
            row.pointName = "Вал"
        }
        mousePress(row, 100, 20)
        verify(!row.selectionClickSuppressed)
        verify(!part(row, "selectionSuppressionTimer").running)
        const prepare = controller.answers.callsOf("prepareComparisonDrag")
        compare(prepare[prepare.length - 1].args[1], data.rebind ? "Вал" : "Подшипник")
        compare(prepare[prepare.length - 1].args[0], row.rawResult)
        mouseRelease(row, 100, 20)
        compare(clickSpy.count, 1)
    }

    // A missing file: no drag area, so a press reports nothing and the
    // delegate's own click selects alone, even with Shift.
    function test_missing_file() {
        const controller = createTemporaryObject(controllerComponent, testCase)
        const row = createRow({ recordAvailable: false, analysisController: controller })
        verify(!row.spectrumDragEnabled)
        verify(!part(row, "spectrumDragArea").enabled)
        mouseClick(row, 100, 20, Qt.LeftButton, Qt.ShiftModifier)
        compare(pressSpy.count, 0)
        compare(clickSpy.count, 1)
        compare(row.clickModifiers, 0)
        compare(controller.answers.calls.length, 0)
        row.recordAvailable = true
        row.rawResult = null
        verify(!row.spectrumDragEnabled, "no result reference, no drag")
    }

    // Without controllers the row still selects, drags its own label and
    // opens its menu.
    function test_without_controllers() {
        const row = createRow({ comparisonDragRecordsProvider: () => [] })
        mouseClick(row, 100, 20)
        compare(clickSpy.count, 1)
        const proxy = part(row, "spectrumDragProxy")
        const label = part(row, "dragLabelBox")
        pressAndDrag(row)
        verify(proxy.visible)
        verify(label.visible)
        const text = label.children[0]
        compare(text.text, "Подшипник · 2026-12-27 10:15:00")
        compare(text.textFormat, Text.PlainText)
        const before = proxy.x
        mouseMove(row, 200, row.height / 2 + 20, -1, Qt.LeftButton)
        verify(proxy.x > before, "the drag item follows the pointer")
        mouseRelease(row, 200, row.height / 2 + 20)
        tryCompare(proxy, "visible", false)
        mouseClick(row, 50, 20, Qt.RightButton)
        tryCompare(part(row, "recordContextMenu"), "opened", true)
        part(row, "recordContextMenu").close()
        tryCompare(part(row, "recordContextMenu"), "visible", false)
    }

    function test_menu_items_data() {
        return [
            { tag: "complete", available: true, result: true, raw: true, enabled: [true, true, true] },
            { tag: "no result", available: true, result: false, raw: true, enabled: [false, true, true] },
            { tag: "missing file", available: false, result: true, raw: true, enabled: [false, false, true] },
            { tag: "no reference", available: true, result: true, raw: false, enabled: [true, true, false] }
        ]
    }

    function test_menu_items(data) {
        const row = createRow({ recordAvailable: data.available, diagnosticResultAvailable: data.result,
                                rawResult: data.raw ? { id: 1 } : null })
        const menu = part(row, "recordContextMenu")
        compare(menu.parent, row.overlayLayer)
        compare(menu.width, 210)
        compare(menu.closePolicy, Popup.CloseOnEscape | Popup.CloseOnPressOutside)
        compare(menu.background.radius, Theme.forDensity(Theme.densityMode).popupRadius)
        compare(Token.name(menu.background.color), Token.name(Theme.panelColor))
        compare(Token.name(menu.background.border.color), Token.name(Theme.subtleBorderColor))
        const entries = [
            ["spectrumItem", "Показать спектр", "spectrumRequested"],
            ["signalItem", "Показать сигнал", "signalRequested"],
            ["jsonItem", "JSON-обозреватель", "jsonRequested"],
            ["editItem", "Редактировать запись", "editRequested"],
            ["refreshItem", "Обновить из WAV/info", "refreshMetadataRequested"],
            ["openFolderItem", "Открыть папку записи", "openFolderRequested"],
            ["deleteItem", "Удалить запись", "deleteRequested"]
        ]
        compare(menu.count, 8, "seven items and a separator")
        const counts = {}
        for (const entry of entries)
            row[entry[2]].connect(() => { counts[entry[2]] = (counts[entry[2]] || 0) + 1 })
        for (let i = 0; i < entries.length; ++i) {
            const entry = entries[i]
            const item = menu.itemAt(i < 3 ? i : i + 1)
            compare(item.objectName, entry[0])
            compare(item.text, entry[1])
            compare(item.enabled, i < 3 ? data.enabled[i] : true, entry[0])
            mouseClick(row, 37.4, 20.6, Qt.RightButton)
            tryCompare(menu, "opened", true)
            const point = row.mapToItem(menu.parent, 37.4, 20.6)
            compare([menu.x, menu.y], [Math.round(point.x), Math.round(point.y)])
            if (!item.enabled) {
                menu.close()
                tryCompare(menu, "visible", false)
                continue
            }
            mouseClick(item)
            tryCompare(menu, "visible", false)
            compare(counts[entry[2]], 1, entry[2])
        }
        compare(Object.keys(counts).length, entries.filter((e, i) => i >= 3 || data.enabled[i]).length)
        compare(clickSpy.count, 0, "a right click selects nothing")
        compare(pressSpy.count, 0)
    }

    // The menu is 210 wide, wider only where an entry would be cut: at a
    // larger interface scale every entry still shows whole.
    function test_menu_entries_whole_data() {
        return [{ tag: "scale 1", scale: 1 }, { tag: "scale 1.5", scale: 1.5 }]
    }

    function test_menu_entries_whole(data) {
        Theme.uiScale = data.scale
        const row = createRow({ recordAvailable: true, diagnosticResultAvailable: true, rawResult: { id: 1 } })
        const menu = part(row, "recordContextMenu")
        mouseClick(row, 37, 20, Qt.RightButton)
        tryCompare(menu, "opened", true)
        if (data.scale === 1)
            compare(menu.width, 210)
        else
            verify(menu.width > 210, menu.width)
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item.text !== undefined && item.text !== "")
                tryCompare(item.contentItem, "truncated", false, 5000, item.text)
        }
        menu.close()
        tryCompare(menu, "visible", false)
    }

    // Comments, channels and scalar names from records show literally and
    // fetch nothing.
    function test_markup_shows_literally() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<b>x</b><img src=\"http://127.0.0.1:" + probe.port + "/x\">"
        const row = createRow({ recordComment: markup, channelNames: markup, pointName: markup, resultTag: markup,
                                recordFileName: markup, measurementType: markup, recordTime: markup,
                                selectedRecord: true, scalarValues: [{ name: markup, value: markup }] })
        tryVerify(() => findChild(row, "scalarName") !== null)
        for (const name of ["commentLabel", "detailsLabel", "tagLabel", "fileLabel", "timeLabel", "scalarName", "scalarValue"]) {
            compare(part(row, name).textFormat, Text.PlainText, name)
            verify(part(row, name).text.indexOf(markup) >= 0, name)
        }
        testTools.waitForFrame(row)
        wait(50)
        compare(probe.connections, 0)
    }

    // The selection moving down a list while the scalar list changes: the
    // rows' scalar lines come and go as each row's height changes, which
    // crashed in the row's layout; the lines stay one under the other below
    // the separator.
    function test_selection_moving_with_scalars() {
        const list = createTemporaryObject(listComponent, testCase)
        verify(list)
        const scalar = index => ({ name: "Значение " + index, value: index, unit: "мм/с" })
        list.values = [scalar(0), scalar(1), scalar(2)]
        for (let step = 0; step < 3000; ++step) {
            list.selected = (list.selected + 1) % 3
            if (step % 7 === 0)
                list.values = list.values.slice(0, 1 + step % 3)
            else if (step % 5 === 0)
                list.values = list.values.concat([scalar(step)])
            if (step % 3 === 0)
                wait(0)
        }
        list.values = [scalar(0), scalar(1), scalar(2)]
        const row = list.itemAtIndex(list.selected)
        verify(row)
        testTools.waitForFrame(list)
        compare(row.detailsCount, 3)
        compare(part(row, "scalarRows").count, 3)
        const separator = part(row, "scalarSeparator")
        let top = separator.mapToItem(row, 0, separator.height).y
        for (let i = 0; i < 3; ++i) {
            const line = part(row, "scalarRows").itemAt(i)
            const y = line.mapToItem(row, 0, 0).y
            compare(y, top + 2, "line " + i)
            compare(line.width, separator.width)
            top = y + line.height
        }
        verify(top <= row.height, "inside the row")
    }
}
