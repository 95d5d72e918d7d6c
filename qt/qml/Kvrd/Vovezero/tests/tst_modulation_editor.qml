import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"
import "support/token.js" as Token

// The harmonic modulation editor and its values table: the sideband lines,
// their names and readings in one batched call, the commits of the header
// controls, the table's rows, titles, hover and tool tip; an edit reaching the
// real controller, marker model and session store; the look in light and dark.
TestCase {
    id: testCase

    name: "ModulationEditor"
    when: windowShown
    visible: true
    width: 640
    height: 560

    FakeAnalysisController {
        id: fake
    }

    Component {
        id: editorComponent

        HarmonicModulationEditor {
            x: 10
            y: 10
            width: 470
            harmonicIndex: 2
            modulationIndex: 0
            baseFrequency: 100
        }
    }

    Component {
        id: tableComponent

        MarkerValuesTable {
            x: 10
            y: 10
            width: 320
            height: implicitHeight
            nameColumnWidth: 140
            xColumnWidth: 80
            yColumnWidth: 80
        }
    }

    Component {
        id: probeComponent

        LoopbackProbe {}
    }

    SignalSpy {
        id: toggleSpy
        signalName: "expansionToggled"
    }

    Item {
        id: focusSink
        x: 620
        y: 540
        width: 10
        height: 10
        activeFocusOnTab: true
    }

    function init() {
        failOnWarning(/.*/)
        fake.reset()
        toggleSpy.clear()
        // No row starts under the pointer.
        mouseMove(focusSink, 2, 2)
    }

    function cleanup() {
        Theme.setThemeMode("system")
        toggleSpy.target = null
    }

    function part(item, name) {
        const found = findChild(item, name)
        verify(found, name + " found")
        return found
    }

    function points(from, to) {
        const list = []
        for (let x = from; x <= to; ++x)
            list.push({ x: x, y: x / 100 })
        return list
    }

    // The primary spectrum and `comparisons` more, all over 0..400 Hz.
    function spectra(comparisons) {
        fake.selectedRecord = { label: "Запись" }
        fake.currentRecordKey = "rec"
        fake.spectrumPoints = points(0, 400)
        const list = []
        for (let i = 0; i < comparisons; ++i)
            list.push({ key: "c" + i, label: "C" + i, color: "#22C55E", points: points(0, 400), visible: true })
        fake.comparisonSpectra = list
    }

    function makeEditor(properties) {
        const editor = createTemporaryObject(editorComponent, testCase, properties)
        verify(editor)
        toggleSpy.target = editor
        return editor
    }

    function updates() {
        return fake.answers.callsOf("updateHarmonicModulation").map(call => call.args)
    }

    function typeText(text) {
        for (const ch of text)
            keyClick(ch)
    }

    // ---- lines, names and readings

    function test_record_defaults() {
        spectra(0)
        const editor = makeEditor({ analysisController: fake, modulationData: { modulationUuid: "m1" } })
        compare(editor.sidebandCount, 1)
        compare(editor.valueRowCount, 2)
        compare([editor.sidebandFrequency(0), editor.sidebandFrequency(1)], [110, 90])
        compare(editor.seriesRows.map(row => row.lineName), ["H+М1", "H-М1"])
        compare(part(editor, "modulationLabelField").text, "М1")
        compare(part(editor, "modulationCountSpinBox").value, 1)
        compare(part(editor, "modulationOffsetField").text, "10.000")
        compare(part(editor, "modulationOffsetField").sourceKey, "m1")
        // A modulation without its own colour shows the default harmonic colour.
        verify(Qt.colorEqual(part(editor, "modulationColorSelector").selectedColor, Theme.defaultHarmonicColor))
    }

    function test_rows_per_spectra_data() {
        return [
            { tag: "one spectrum", comparisons: 0, rows: 6, visibleRows: 6, flickable: false },
            { tag: "two spectra", comparisons: 1, rows: 12, visibleRows: 12, flickable: false },
            { tag: "three spectra", comparisons: 2, rows: 18, visibleRows: 12, flickable: true },
            { tag: "no spectrum", comparisons: -1, rows: 0, visibleRows: 6, flickable: false }
        ]
    }

    function test_rows_per_spectra(data) {
        if (data.comparisons >= 0)
            spectra(data.comparisons)
        const editor = makeEditor({ analysisController: fake, modulationData: { count: 3, frequency: 5 } })
        const table = part(editor, "modulationSeriesValues")
        compare(editor.seriesRows.length, data.rows)
        compare(table.maximumVisibleRows, data.visibleRows)
        compare(table.height, Math.min(data.rows, data.visibleRows) * table.rowHeight)
        compare(part(table, "rows").interactive, data.flickable)
        if (data.rows === 0)
            return
        const perLine = data.rows / 6
        // Grouped by line, +1, -1, +2, -2, +3, -3 offsets; the spectra in the
        // controller's order within a line.
        const xs = []
        for (let i = 0; i < data.rows; i += perLine)
            xs.push(editor.seriesRows[i].x)
        compare(xs, [105, 95, 110, 90, 115, 85])
        compare(editor.seriesRows[0].seriesLabel, "Запись")
        compare(editor.seriesRows[perLine - 1].seriesLabel, perLine > 1 ? "C" + (perLine - 2) : "Запись")
        compare(editor.seriesRows[0].y, 1.05)
    }

    function test_line_names_data() {
        return [
            { tag: "first order", order: 1, label: "", names: ["H+М1", "H-М1", "H+М1×2", "H-М1×2"] },
            { tag: "third order", order: 3, label: "", names: ["H ×3+М1", "H ×3-М1", "H ×3+М1×2", "H ×3-М1×2"] },
            { tag: "order 0 as 1", order: 0, label: "", names: ["H+М1", "H-М1", "H+М1×2", "H-М1×2"] },
            { tag: "user label", order: 2, label: "  Вал ", names: ["H ×2+Вал", "H ×2-Вал", "H ×2+Вал×2", "H ×2-Вал×2"] }
        ]
    }

    function test_line_names(data) {
        const editor = makeEditor({ modulationData: { harmonicOrder: data.order, count: 2, label: data.label } })
        compare(editor.harmonicOrder, Math.max(1, data.order))
        const names = []
        for (let i = 0; i < editor.valueRowCount; ++i)
            names.push(editor.sidebandName(i))
        compare(names, data.names)
        // Without a controller the centre is the base frequency × the order.
        compare(editor.sidebandFrequency(0), 100 * Math.max(1, data.order) + 10)
    }

    function test_centres_data() {
        return [
            { tag: "peak found", peak: 205.5, order: 2, centre: 205.5 },
            { tag: "no peak", peak: NaN, order: 2, centre: 200 },
            { tag: "order 0 asks order 1", peak: NaN, order: 0, centre: 100, asked: 1 }
        ]
    }

    function test_centres(data) {
        const asked = []
        fake.answers.replies = { harmonicPeakFrequency: (base, order) => {
            asked.push([base, order])
            return data.peak
        } }
        const editor = makeEditor({ analysisController: fake, modulationData: { harmonicOrder: data.order } })
        compare(editor.sidebandFrequency(0), data.centre + 10)
        compare(editor.sidebandFrequency(1), data.centre - 10)
        compare(asked[asked.length - 1], [100, data.asked !== undefined ? data.asked : data.order])
    }

    // One batched call per build; a collapsed, hidden or disallowed block
    // asks nothing; a short batch falls back per line.
    function test_batched_readings() {
        spectra(1)
        const editor = makeEditor({ analysisController: fake, modulationData: { count: 2 } })
        compare(fake.readingCalls.batches.length, 1)
        compare(fake.readingCalls.batches[0].length, 4)
        compare(fake.readingCalls.singles.length, 0)
        editor.baseFrequency = 150
        compare(fake.readingCalls.batches.length, 2)
        compare(editor.seriesRows[0].x, 160)
        editor.expanded = false
        compare(editor.seriesRows, [])
        editor.expanded = true
        editor.valuesVisible = false
        compare(editor.seriesRows, [])
        editor.valuesVisible = true
        editor.visible = false
        compare(editor.seriesRows, [])
        const before = fake.readingCalls.batches.length
        editor.baseFrequency = 120
        compare(fake.readingCalls.batches.length, before, "no lookups while hidden")
        compare(fake.readingCalls.singles.length, 0)

        // The batch covers the first line only: the other three ask one by one.
        fake.answers.replies = { spectrumSeriesMetricsForFrequencies: [[{ label: "", color: "#123456", x: 1, y: 2 }]],
                                 spectrumSeriesMetrics: f => [{ label: "S", color: "#654321", x: f, y: 7 }] }
        editor.visible = true
        compare(fake.readingCalls.singles.length, 3)
        compare(editor.seriesRows.map(row => row.seriesLabel), ["График", "S", "S", "S"])
        compare(editor.seriesRows.map(row => row.y), [2, 7, 7, 7])
        // x is the nominal line frequency, not the spectral line found.
        compare(editor.seriesRows[0].x, 130)
    }

    function test_non_finite_base() {
        spectra(0)
        const editor = makeEditor({ analysisController: fake, baseFrequency: NaN, modulationData: { count: 1 } })
        compare(editor.seriesRows.length, 2)
        verify(editor.seriesRows.every(row => isNaN(row.y)))
        compare(fake.readingCalls.singles.length, 0, "a non-finite line asks nothing one by one")
        const table = part(editor, "modulationSeriesValues")
        testTools.waitForFrame(table)
        const row = part(part(table, "rows"), "valueRow")
        compare(part(row, "xValue").text, "-")
        compare(part(row, "yValue").text, "-")
    }

    // ---- header commits

    function test_label_commit_data() {
        return [
            { tag: "default name stores empty", set: "М1", stored: "" },
            { tag: "trimmed", set: "  Alpha  ", stored: "Alpha" },
            { tag: "emptied", set: "", stored: "" },
            { tag: "unchanged also sent", set: null, stored: "" }
        ]
    }

    function test_label_commit(data) {
        const editor = makeEditor({ analysisController: fake, modulationData: { modulationUuid: "m1" } })
        const field = part(editor, "modulationLabelField")
        field.forceActiveFocus()
        if (data.set !== null)
            field.text = data.set
        keyClick(Qt.Key_Return)
        compare(updates(), [[2, 0, "label", data.stored]])
        // The field shows the record the host passes back.
        compare(field.text, "М1")
        editor.modulationData = { modulationUuid: "m1", label: "Alpha" }
        compare(field.text, "Alpha")
    }

    function test_label_length_limit() {
        const editor = makeEditor({ analysisController: fake, modulationData: {} })
        const field = part(editor, "modulationLabelField")
        field.forceActiveFocus()
        field.selectAll()
        typeText("abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrs")
        compare(field.text.length, 40)
        focusSink.forceActiveFocus()
        compare(updates(), [[2, 0, "label", "abcdefghijklmnopqrstuvwxyzabcdefghijklmn"]])
    }

    function test_count_commit_data() {
        return [
            { tag: "typed", count: 5, keys: "7", committed: [7] },
            { tag: "typed above range", count: 5, keys: "60", committed: [] },
            { tag: "typed zero", count: 5, keys: "0", committed: [] },
            { tag: "key up", count: 5, key: Qt.Key_Up, committed: [6] },
            { tag: "key down at 1", count: 1, key: Qt.Key_Down, committed: [] },
            { tag: "increase", count: 5, area: "increaseMouseArea", committed: [6] },
            { tag: "decrease", count: 5, area: "decreaseMouseArea", committed: [4] },
            { tag: "increase at 50", count: 50, area: "increaseMouseArea", committed: [] },
            { tag: "decrease at 1", count: 1, area: "decreaseMouseArea", committed: [] }
        ]
    }

    function test_count_commit(data) {
        const editor = makeEditor({ analysisController: fake, modulationData: { count: data.count } })
        const spin = part(editor, "modulationCountSpinBox")
        if (data.area) {
            const area = part(editor, data.area)
            const atEnd = data.committed.length === 0
            compare(area.enabled, !atEnd)
            compare(area.cursorShape, atEnd ? Qt.ArrowCursor : Qt.PointingHandCursor)
            mouseClick(area)
        } else {
            spin.contentItem.forceActiveFocus()
            if (data.keys) {
                spin.contentItem.selectAll()
                typeText(data.keys)
                keyClick(Qt.Key_Return)
                focusSink.forceActiveFocus()
            } else {
                keyClick(data.key)
            }
        }
        compare(updates(), data.committed.map(v => [2, 0, "count", v]))
        // The box follows the record, not the request.
        compare(spin.value, data.count)
        editor.modulationData = { count: 9 }
        compare(spin.value, 9)
    }

    function test_commit_count_clamps() {
        const editor = makeEditor({ analysisController: fake, modulationData: { count: 3 } })
        const spin = part(editor, "modulationCountSpinBox")
        spin.commitCount(80)
        spin.commitCount(-4)
        spin.commitCount(2.6)
        compare(updates().map(args => args[3]), [50, 1, 3])
    }

    // A stored count above the range: the box shows 50 (it clamps its value),
    // the lines follow the record.
    function test_stored_count_above_range() {
        const editor = makeEditor({ modulationData: { count: 60 } })
        const spin = part(editor, "modulationCountSpinBox")
        compare(spin.value, 50)
        compare(editor.sidebandCount, 60)
        compare(part(editor, "increaseMouseArea").enabled, false)
    }

    function test_offset() {
        const editor = makeEditor({ analysisController: fake, modulationData: { frequency: -5, count: 1 } })
        const field = part(editor, "modulationOffsetField")
        compare(field.text, "-5.000")
        compare([editor.sidebandFrequency(0), editor.sidebandFrequency(1)], [105, 95])
        field.forceActiveFocus()
        field.selectAll()
        typeText("0")
        compare(updates(), [], "0 is not an offset")
        typeText(".5")
        compare(updates(), [[2, 0, "frequency", 0.5]])
    }

    function test_header_controls() {
        const editor = makeEditor({ analysisController: fake,
                                    modulationData: { colorValue: "#DC2626", lineWidth: 1, markerVisible: true } })
        const selector = part(editor, "modulationColorSelector")
        selector.colorSelected(Qt.color("#22C55E"))
        mouseClick(part(editor, "modulationBoldButton"))
        const box = part(editor, "modulationVisibilityBox")
        mouseClick(box)
        mouseClick(part(editor, "modulationRemoveButton"))
        const calls = updates()
        compare(calls, [[2, 0, "colorValue", "#22c55e"], [2, 0, "lineWidth", 3], [2, 0, "markerVisible", false]])
        compare(typeof calls[0][3], "string")
        compare(fake.answers.callsOf("removeHarmonicModulation").map(call => call.args), [[2, 0]])
        // The box shows the record until the host passes the change back.
        compare(box.checked, true)
        editor.modulationData = { colorValue: "#DC2626", lineWidth: 3, markerVisible: false }
        compare(box.checked, false)
        compare(part(editor, "modulationBoldButton").boldMarker, true)
    }

    function test_expansion_toggled() {
        spectra(0)
        const editor = makeEditor({ analysisController: fake, modulationData: {} })
        const toggle = part(editor, "modulationToggle")
        compare(toggle.Accessible.name, "Свернуть: М1")
        mouseClick(toggle)
        compare(toggleSpy.count, 1)
        compare(toggleSpy.signalArguments[0][0], false)
        verify(editor.expanded)
        verify(part(editor, "modulationValuesBlock").visible)
        compare(editor.seriesRows.length, 2)
        editor.expanded = false
        compare(toggle.Accessible.name, "Развернуть: М1")
        mouseClick(toggle)
        compare(toggleSpy.signalArguments[1][0], true)
        verify(!part(editor, "modulationValuesBlock").visible)
    }

    function test_without_controller() {
        const editor = makeEditor({ modulationData: { count: 4, label: "Alpha" } })
        compare(editor.visibleSeriesCount, 1)
        compare(editor.seriesRows, [])
        compare(part(editor, "modulationSeriesValues").implicitHeight, 0)
        compare(editor.amplitudeAt(10), NaN)
        const field = part(editor, "modulationLabelField")
        field.forceActiveFocus()
        field.text = "Beta"
        keyClick(Qt.Key_Return)
        compare(field.text, "Alpha")
        mouseClick(part(editor, "increaseMouseArea"))
        compare(part(editor, "modulationCountSpinBox").value, 4)
        mouseClick(part(editor, "modulationRemoveButton"))
        mouseClick(part(editor, "modulationVisibilityBox"))
        compare(part(editor, "modulationVisibilityBox").checked, true)
    }

    function test_amplitude_at() {
        spectra(0)
        fake.answers.replies = { spectrumCursorMetrics: f => ({ frequency: f, amplitude: 3.5 }) }
        const editor = makeEditor({ analysisController: fake })
        compare(editor.amplitudeAt(50), 3.5)
        compare(editor.amplitudeAt(500), NaN)
        compare(editor.amplitudeAt(NaN), NaN)
    }

    function test_format_value_data() {
        return [
            { tag: "NaN", value: NaN, text: "-" },
            { tag: "zero", value: 0, text: "0.000" },
            { tag: "small", value: 5.4321, text: "5.432" },
            { tag: "hundreds", value: 123.456, text: "123.46" },
            { tag: "tiny", value: 0.001234, text: "0.00123" },
            { tag: "three significant", value: 0.005, text: "0.005" },
            { tag: "rounds to ten", value: 9.9999, text: "10.000" },
            { tag: "ten", value: 10, text: "10.00" },
            { tag: "large, no exponent", value: 123456, text: "123000" },
            { tag: "negative tiny", value: -0.004567, text: "-0.00457" }
        ]
    }

    function test_format_value(data) {
        const editor = makeEditor({})
        compare(editor.formatValue(data.value), data.text)
    }

    function test_format_frequency() {
        const editor = makeEditor({})
        compare(editor.formatFrequency(12.3456), "12.346")
        compare(editor.formatFrequency(NaN), "-")
        compare(editor.formatFrequency("x"), "-")
    }

    // ---- values table

    function rowsOf(count) {
        const list = []
        for (let i = 0; i < count; ++i)
            list.push({ lineName: "L" + i, seriesLabel: "S", color: "#DC2626", x: i, y: i * 2 })
        return list
    }

    function tableRow(table, index) {
        const list = part(table, "rows")
        list.positionViewAtIndex(index, ListView.Contain)
        const row = list.itemAtIndex(index)
        verify(row, "row " + index)
        return row
    }

    function test_table_empty() {
        const table = createTemporaryObject(tableComponent, testCase, { values: [] })
        compare(table.implicitHeight, 0)
        compare(part(table, "rows").count, 0)
        compare(part(table, "rowToolTip").visible, false)
        table.values = undefined
        compare(table.implicitHeight, 0)
    }

    function test_table_scrolling_data() {
        return [
            { tag: "more rows", rows: 10, maximum: 4, flickable: true },
            { tag: "as many rows", rows: 4, maximum: 4, flickable: false },
            { tag: "fewer rows", rows: 2, maximum: 4, flickable: false }
        ]
    }

    function test_table_scrolling(data) {
        const table = createTemporaryObject(tableComponent, testCase, { values: rowsOf(data.rows),
                                                                        maximumVisibleRows: data.maximum })
        compare(table.height, Math.min(data.rows, data.maximum) * table.rowHeight)
        compare(table.rowHeight, Math.max(Theme.scaled(24), table.applicationStyle.fontSizeCaption + 10))
        testTools.waitForFrame(table)
        compare(part(table, "rows").interactive, data.flickable)
        compare(part(table, "rowsScrollBar").visible, data.flickable)
    }

    function test_table_texts_data() {
        const upper = v => "<" + v + ">"
        return [
            { tag: "plain", row: { lineName: "H+М1", seriesLabel: "S", label: "L", x: 1.5, y: 2 },
              title: "H+М1 · S", x: "1.5", y: "2" },
            { tag: "label fallback", row: { lineName: "H", label: "L", x: 1, y: 2 }, title: "H · L", x: "1", y: "2" },
            { tag: "empty series label", row: { lineName: "H", seriesLabel: "", label: "L", x: 1, y: 2 },
              title: "H · L", x: "1", y: "2" },
            { tag: "empty line name", row: { lineName: "", seriesLabel: "S", x: 1, y: 2 }, title: "S", x: "1", y: "2" },
            { tag: "last fallback", row: { x: 1, y: 2 }, title: "График", x: "1", y: "2" },
            { tag: "absent x", row: { seriesLabel: "S", y: 2 }, title: "S", x: "NaN", y: "2" },
            { tag: "text x", row: { seriesLabel: "S", x: "abc", y: 2 }, title: "S", x: "NaN", y: "2" },
            { tag: "fallback frequency", fallback: 7, row: { seriesLabel: "S", x: "abc", y: 2 }, title: "S",
              x: "7", y: "2" },
            { tag: "formatters", formatter: upper, row: { seriesLabel: "S", x: "abc", y: 2 }, title: "S",
              x: "<NaN>", y: "<2>" },
            { tag: "text formatter ignored", formatter: "fixed", row: { seriesLabel: "S", x: 3, y: 4 }, title: "S",
              x: "3", y: "4" },
            { tag: "number formatter ignored", formatter: 5, row: { seriesLabel: "S", x: 3, y: 4 }, title: "S",
              x: "3", y: "4" }
        ]
    }

    function test_table_texts(data) {
        const properties = { values: [data.row] }
        if (data.fallback !== undefined)
            properties.fallbackFrequency = data.fallback
        if (data.formatter !== undefined) {
            properties.valueFormatter = data.formatter
            properties.frequencyFormatter = data.formatter
        }
        const table = createTemporaryObject(tableComponent, testCase, properties)
        testTools.waitForFrame(table)
        const row = tableRow(table, 0)
        compare(part(row, "title").text, data.title)
        compare(part(row, "xValue").text, data.x)
        compare(part(row, "yValue").text, data.y)
        // The tool tip and the accessible name join exactly these.
        const description = data.title + "; X: " + data.x + "; Y: " + data.y
        compare(row.description, description)
        compare(row.Accessible.name, description)
    }

    function test_table_narrow_name_column() {
        const table = createTemporaryObject(tableComponent, testCase, { values: rowsOf(1), nameColumnWidth: 5 })
        testTools.waitForFrame(table)
        const row = tableRow(table, 0)
        compare(part(row, "title").width, 0)
        compare(part(row, "xValue").x, 5 + table.columnSpacing)
        compare(part(row, "yValue").x, 5 + 2 * table.columnSpacing + 80)
    }

    function test_table_backgrounds_and_hover() {
        const table = createTemporaryObject(tableComponent, testCase, { values: rowsOf(4) })
        testTools.waitForFrame(table)
        const s = table.applicationStyle
        const rows = [0, 1, 2, 3].map(i => tableRow(table, i))
        verify(Qt.colorEqual(rows[0].color, s.panelAlternativeColor))
        verify(Qt.colorEqual(rows[1].color, "transparent"))
        verify(Qt.colorEqual(rows[2].color, s.panelAlternativeColor))
        mouseMove(rows[1], 20, 5)
        tryCompare(table, "hoveredRow", rows[1])
        verify(Qt.colorEqual(rows[1].color, s.selectionSurfaceColor))
        mouseMove(rows[2], 20, 5)
        tryCompare(table, "hoveredRow", rows[2])
        verify(Qt.colorEqual(rows[2].color, s.selectionSurfaceColor))
        verify(Qt.colorEqual(rows[1].color, "transparent"))
        const tip = part(table, "rowToolTip")
        compare(tip.text, "L2 · S; X: 2; Y: 4")
        verify(tip.active)
        table.scrolling = true
        compare(table.hoveredRow, null)
        verify(!tip.active)
        compare(tip.text, "")
        table.scrolling = false
        mouseMove(rows[2], 24, 6)
        tryCompare(table, "hoveredRow", rows[2])
        mouseMove(focusSink, 2, 2)
        tryCompare(table, "hoveredRow", null)
    }

    // A drag that flicks the list: no row is hovered while it moves; the
    // pointer moving over a row afterwards hovers again.
    function test_table_no_hover_during_flick() {
        const table = createTemporaryObject(tableComponent, testCase, { values: rowsOf(40), maximumVisibleRows: 6 })
        testTools.waitForFrame(table)
        const list = part(table, "rows")
        const tip = part(table, "rowToolTip")
        mouseMove(table, 40, 20)
        tryVerify(() => table.hoveredRow !== null)
        mousePress(table, 40, 120)
        for (let y = 110; y >= 20; y -= 15)
            mouseMove(table, 40, y, 5)
        // The pointer stays over rows while the list is dragged under it.
        verify(list.moving, "the list is dragged")
        compare(table.hoveredRow, null)
        verify(!tip.active)
        mouseRelease(table, 40, 20)
        for (let i = 0; i < 5 && list.moving; ++i) {
            mouseMove(table, 40 + i, 60)
            compare(table.hoveredRow, null)
            wait(10)
        }
        tryVerify(() => !list.moving, 10000)
        mouseMove(table, 50, 62)
        tryVerify(() => table.hoveredRow !== null)
        verify(tip.active)
    }

    function test_table_many_rows_scrolled_while_hovered() {
        const table = createTemporaryObject(tableComponent, testCase, { values: rowsOf(500) })
        testTools.waitForFrame(table)
        const list = part(table, "rows")
        mouseMove(table, 40, 30)
        tryVerify(() => table.hoveredRow !== null)
        for (let y = 0; y < list.contentHeight - list.height; y += 3 * table.rowHeight) {
            list.contentY = y
            verify(table.hoveredRow === null || !table.hoveredRow.pooled, "a pooled row holds no hover")
        }
        list.positionViewAtEnd()
        mouseMove(table, 42, 32)
        tryVerify(() => table.hoveredRow !== null && !table.hoveredRow.pooled)
        verify(table.hoveredRow.description.indexOf("L49") === 0, table.hoveredRow.description)
    }

    function test_table_teardown_while_flicking() {
        const table = createTemporaryObject(tableComponent, testCase, { values: rowsOf(200) })
        testTools.waitForFrame(table)
        const list = part(table, "rows")
        mouseMove(table, 40, 30)
        list.flick(0, -4000)
        tryVerify(() => list.moving)
        table.destroy()
        wait(50)
    }

    // Labels from the marker file are shown as they stand and fetch nothing.
    function test_markup_literal() {
        spectra(0)
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const image = "<img src=\"http://127.0.0.1:" + probe.port + "/x.png\">"
        fake.selectedRecord = { label: image }
        const editor = makeEditor({ analysisController: fake, modulationData: { label: "<b>x</b>" } })
        const table = part(editor, "modulationSeriesValues")
        testTools.waitForFrame(editor)
        compare(part(editor, "modulationLabelField").text, "<b>x</b>")
        const row = tableRow(table, 0)
        compare(part(row, "title").text, "H+<b>x</b> · " + image)
        compare(part(row, "title").textFormat, Text.PlainText)
        mouseMove(row, 20, 5)
        tryCompare(table, "hoveredRow", row)
        wait(Theme.tooltipDelay + 100)
        wait(50)
        compare(probe.connections, 0)
    }

    // ---- an edit through the real controller, model and session

    RealProjectSession {
        id: realSession
    }

    ResultAdapter {
        id: adapter
        masterValuesAdapter: masterValues
    }

    MasterValuesAdapter {
        id: masterValues
    }

    Component {
        id: realControllerComponent

        AnalysisController {}
    }

    Component {
        id: harmonicModelComponent

        HarmonicMarkersModel {}
    }

    Component {
        id: bandModelComponent

        BandMarkersModel {}
    }

    SignalSpy {
        id: recordsSpy
        target: realSession.bridge
        signalName: "recordsReady"
    }

    function replyOf(spy, id) {
        tryVerify(() => {
            for (let i = 0; i < spy.count; ++i) {
                if (spy.signalArguments[i][0] === id)
                    return true
            }
            return false
        }, 30000)
        for (let i = 0; i < spy.count; ++i) {
            if (spy.signalArguments[i][0] === id)
                return spy.signalArguments[i][1]
        }
        return null
    }

    function test_real_edit_reaches_store() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        realSession.saveMarkersEnabled = true
        verify(realSession.selectNode(made.points.P0))
        const records = replyOf(recordsSpy, realSession.bridge.requestRecords(realSession.bridge.node, "T1", 10))
        verify(records.ok)
        const harmonics = createTemporaryObject(harmonicModelComponent, testCase)
        const controller = createTemporaryObject(realControllerComponent, testCase, {
            resultAdapter: adapter, markerStore: realSession, harmonicModel: harmonics,
            bandModel: createTemporaryObject(bandModelComponent, testCase) })
        const record = adapter.normalize(records.data.results[0], "P0", true, false)
        controller.setRecord(record)
        controller.useEmbeddedSpectrum(record.spectrumPoints)
        verify(controller.hasSpectrum)
        const spectrum = controller.spectrumPoints
        const base = spectrum[Math.floor(spectrum.length / 2)].x
        const step = spectrum[1].x - spectrum[0].x
        harmonics.add(base, "#112233", false)
        compare(controller.addHarmonicModulation(0, 1), 0)
        const editor = makeEditor({ analysisController: controller, harmonicIndex: 0, modulationIndex: 0,
                                    baseFrequency: base, harmonicName: "H1",
                                    modulationData: harmonics.modulationArray(0)[0] })
        // The host: the editor shows the model's record after every change.
        controller.markersUpdated.connect(() => {
            editor.modulationData = harmonics.count > 0 ? harmonics.modulationArray(0)[0] : ({})
        })
        // The default offset of 10 Hz lies outside the short spectrum.
        compare(editor.seriesRows.length, 2)
        verify(editor.seriesRows.every(row => isNaN(row.y)))
        const offset = part(editor, "modulationOffsetField")
        offset.forceActiveFocus()
        offset.selectAll()
        typeText(String(step))
        focusSink.forceActiveFocus()
        compare(harmonics.modulationArray(0)[0].frequency, step)
        compare(editor.seriesRows.map(row => row.x), [base + step, base - step])
        verify(editor.seriesRows.every(row => isFinite(row.y)), JSON.stringify(editor.seriesRows))

        const saves = []
        controller.markersUpdated.connect(() => saves.push(true))
        part(editor, "modulationColorSelector").colorSelected(Qt.color("#22C55E"))
        const spin = part(editor, "modulationCountSpinBox")
        mouseClick(part(editor, "increaseMouseArea"))
        compare(harmonics.modulationArray(0)[0].colorValue, "#22c55e")
        compare(harmonics.modulationArray(0)[0].count, 2)
        tryCompare(spin, "value", 2)
        compare(editor.seriesRows.length, 4)
        compare(saves.length, 2)
        compare(controller.selectedHarmonicIndex, 0)

        const key = controller.activeMarkerRecordKey()
        const states = realSession.markerStates("spectrum")
        verify(Object.prototype.hasOwnProperty.call(states, key), JSON.stringify(Object.keys(states)))
        const stored = states[key].harmonics[0].modulations[0]
        compare(stored.colorValue, "#22c55e")
        compare(typeof stored.colorValue, "string")
        compare(stored.count, 2)
    }

    // ---- look

    Component {
        id: lookComponent

        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api

            width: 500
            height: 420
            visible: true
            color: Theme.panelColor
            title: "Modulation editor"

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

    function near(window, item, x, y, expected, what) {
        const p = item.mapToItem(window.contentItem, x, y)
        const sample = testTools.grabbedPixel(p.x, p.y)
        verify(distance(sample, expected) <= 12, what + ": " + sample + " against " + Token.name(expected))
    }

    // A one-pixel line at a position that may fall between two pixel rows
    // (or columns): the closer of the pixels on either side.
    function nearLine(window, item, x, y, vertical, expected, what) {
        let best = ""
        let bestDistance = 256
        for (const offset of [-0.5, 0, 0.5]) {
            const p = item.mapToItem(window.contentItem, vertical ? x + offset : x, vertical ? y : y + offset)
            const sample = testTools.grabbedPixel(p.x, p.y)
            if (distance(sample, expected) < bestDistance) {
                bestDistance = distance(sample, expected)
                best = sample
            }
        }
        verify(bestDistance <= 12, what + ": " + best + " against " + Token.name(expected))
    }

    function lookWindow(mode) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(mode)
        const window = createTemporaryObject(lookComponent, testCase)
        window.requestActivate()
        tryVerify(() => window.active)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        return window
    }

    function test_look_editor_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // An expanded editor with two spectra (alternate rows, a hovered row)
    // above a collapsed one.
    function test_look_editor(data) {
        const window = lookWindow(data.mode)
        spectra(1)
        fake.comparisonSpectra = [Object.assign({}, fake.comparisonSpectra[0], { color: "#F59E0B" })]
        const open = createTemporaryObject(editorComponent, window.content, {
            x: 10, y: 10, width: 470, analysisController: fake,
            modulationData: { count: 2, frequency: 5, colorValue: "#DC2626", lineWidth: 3, label: "Вал" } })
        const closed = createTemporaryObject(editorComponent, window.content, {
            x: 10, y: 340, width: 470, analysisController: fake, expanded: false, modulationIndex: 1,
            modulationData: { count: 1, colorValue: "#22C55E", markerVisible: false } })
        testTools.waitForFrame(window.contentItem, 5000)
        const table = part(open, "modulationSeriesValues")
        const list = part(table, "rows")
        const hovered = list.itemAtIndex(3)
        mouseMove(hovered, 60, hovered.height / 2)
        tryCompare(table, "hoveredRow", hovered)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "modulation-editor-" + data.mode + ".png"))
        const s = open.applicationStyle
        near(window, list.itemAtIndex(0), 2, 2, s.panelAlternativeColor, "even row")
        near(window, list.itemAtIndex(1), 2, 2, Theme.panelColor, "odd row")
        near(window, list.itemAtIndex(2), 2, 2, s.panelAlternativeColor, "even row 2")
        near(window, hovered, 2, 2, s.selectionSurfaceColor, "hovered row")
        const swatch = part(list.itemAtIndex(1), "swatch")
        near(window, swatch, swatch.width / 2, swatch.height / 2, "#F59E0B", "comparison swatch")
        nearLine(window, part(list.itemAtIndex(0), "separator"), 40, 0.5, false, s.subtleBorderColor, "separator")
        near(window, part(open, "countBackground"), 3, 15, s.panelColor, "count box")
        near(window, part(open, "countIncrease"), 3, 3, s.controlColor, "increase indicator")
        near(window, part(part(open, "modulationColorSelector"), "colorFace"), 11, 11, "#DC2626", "colour face")
        verify(!part(closed, "modulationValuesBlock").visible)
        near(window, part(part(closed, "modulationColorSelector"), "colorFace"), 11, 11, "#22C55E", "collapsed colour")
        near(window, part(closed, "modulationVisibilityBox"), 6, 6, s.panelColor, "hidden lines box")
    }
}
