import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Kvrd.Vovezero

// EmptyState, PanelStateOverlay and ChartLoadingIndicator: what each shows for
// its inputs, the column geometry, and that a shown overlay lets no mouse
// press or wheel turn through while a hidden one passes everything.
TestCase {
    id: testCase
    name: "EmptyStateOverlay"
    when: windowShown
    visible: true
    width: 1000
    height: 600

    Component {
        id: emptyComponent
        EmptyState {}
    }

    Component {
        id: overlayComponent
        PanelStateOverlay {}
    }

    Component {
        id: chartComponent
        ChartLoadingIndicator {}
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    // Content with a click counter and a flickable under an overlay.
    Component {
        id: coveredComponent
        Item {
            id: covered
            property alias overlay: overlay
            property alias flick: flick
            property alias field: field
            property int presses: 0
            property var buttons: []
            width: 400
            height: 300

            Flickable {
                id: flick
                anchors.fill: parent
                contentHeight: 3000
                interactive: true
                MouseArea {
                    width: flick.width
                    height: 3000
                    acceptedButtons: Qt.AllButtons
                    onPressed: mouse => { ++covered.presses; covered.buttons.push(mouse.button) }
                }
            }
            TextInput {
                id: field
                width: 100
                height: 20
                text: "фокус"
            }
            PanelStateOverlay {
                id: overlay
                anchors.fill: parent
                title: "Записи"
                message: "Загрузка…"
            }
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        Theme.uiScale = 1
        Theme.densityMode = "normal"
    }

    function child(item, name) {
        const found = findChild(item, name)
        verify(found !== null, name)
        return found
    }

    // EmptyState ------------------------------------------------------------------

    function test_empty_title_only() {
        const state = createTemporaryObject(emptyComponent, testCase, { width: 400, height: 300, title: "Нет записей" })
        const icon = child(state, "emptyStateIcon")
        compare(icon.status, "no-data")
        compare(String(icon.iconColor), String(Theme.secondaryTextColor))
        compare([icon.width, icon.height], [24, 24])
        verify(child(state, "emptyStateTitle").visible)
        compare(child(state, "emptyStateTitle").textFormat, Text.PlainText)
        verify(!child(state, "emptyStateDetail").visible)
        verify(!child(state, "emptyStateAction").visible)
        // Icon and title only, 10 px apart.
        const column = child(state, "emptyStateColumn")
        fuzzyCompare(column.implicitHeight, 24 + 10 + child(state, "emptyStateTitle").implicitHeight, 0.01)
        state.status = "info"
        compare(String(icon.iconColor), String(Theme.accentColor))
    }

    function test_empty_action() {
        const state = createTemporaryObject(emptyComponent, testCase,
                                            { width: 400, height: 300, title: "Схема не открыта",
                                              detail: "Откройте схему.", actionText: "Открыть схему…" })
        const button = child(state, "emptyStateAction")
        const spy = createTemporaryObject(spyComponent, testCase, { target: state, signalName: "actionRequested" })
        verify(button.visible)
        verify(button.accentButton)
        compare(button.text, "Открыть схему…")
        testTools.waitForFrame(state)
        mouseClick(button)
        compare(spy.count, 1)
        mouseClick(button)
        compare(spy.count, 2)
        state.actionText = ""
        verify(!button.visible)
        verify(child(state, "emptyStateDetail").visible)
    }

    function test_empty_column_width_data() {
        return [
            { tag: "narrower than 32", width: 20, scale: 1, column: 0 },
            { tag: "narrow", width: 200, scale: 1, column: 168 },
            { tag: "wide", width: 1000, scale: 1, column: 420 },
            { tag: "wide at 1.5", width: 1000, scale: 1.5, column: 630 },
            { tag: "narrow at 1.5", width: 300, scale: 1.5, column: 252 }
        ]
    }

    function test_empty_column_width(row) {
        Theme.uiScale = row.scale
        const state = createTemporaryObject(emptyComponent, testCase,
                                            { width: row.width, height: 500, title: "Нет данных",
                                              detail: "Длинное пояснение, которое переносится по словам внутри колонки." })
        const column = child(state, "emptyStateColumn")
        compare(column.width, row.column)
        compare(column.x, (row.width - row.column) / 2)
        // The labels fill the column; a zero-width column still lays the icon
        // out at its preferred size.
        const detail = child(state, "emptyStateDetail")
        compare(detail.width, Math.max(row.column, 24))
        if (row.column > 0 && row.column < 300)
            verify(detail.lineCount > 1, "the detail wraps")
    }

    function test_empty_vertical_placement() {
        const state = createTemporaryObject(emptyComponent, testCase, { width: 400, height: 400, title: "Нет данных",
                                                                         actionText: "Обновить список" })
        const column = child(state, "emptyStateColumn")
        verify(state.clip)
        compare(column.y, (400 - column.height) / 2)
        // Taller than the area: 8 px from the top, overflow clipped below.
        state.height = 40
        compare(column.y, 8)
        verify(column.y + column.height > state.height)
        Theme.uiScale = 2
        compare(column.y, 16)
    }

    function test_empty_plain_text() {
        const state = createTemporaryObject(emptyComponent, testCase,
                                            { width: 400, height: 300, title: "<b>x</b>", detail: "<img src=\"http://e.invalid/a.png\">" })
        compare(child(state, "emptyStateTitle").textFormat, Text.PlainText)
        compare(child(state, "emptyStateDetail").textFormat, Text.PlainText)
    }

    // PanelStateOverlay -------------------------------------------------------------

    function test_overlay_states_data() {
        // chart / busy / title colour token / retry enabled, with retryAvailable set.
        return [
            { tag: "hidden", state: "hidden", shown: false, chart: false, busy: false, error: false, retry: false },
            { tag: "loading, no kind", state: "loading", kind: "", shown: true, chart: false, busy: true, error: false, retry: false },
            { tag: "loading signal", state: "loading", kind: "signal", shown: true, chart: true, busy: false, error: false, retry: false },
            { tag: "loading spectrum", state: "loading", kind: "spectrum", shown: true, chart: true, busy: false, error: false, retry: false },
            { tag: "loading, unknown kind", state: "loading", kind: "trend", shown: true, chart: false, busy: true, error: false, retry: false },
            { tag: "error", state: "error", kind: "signal", shown: true, chart: false, busy: false, error: true, retry: true },
            { tag: "empty", state: "empty", kind: "spectrum", shown: true, chart: false, busy: false, error: false, retry: true },
            { tag: "unknown word", state: "Loading", kind: "signal", shown: true, chart: false, busy: false, error: false, retry: true }
        ]
    }

    function test_overlay_states(row) {
        const overlay = createTemporaryObject(overlayComponent, testCase,
                                              { width: 400, height: 300, title: "Спектр", message: "Текст",
                                                retryAvailable: true, loadingKind: row.kind || "", state: row.state })
        compare(overlay.visible, row.shown)
        compare(overlay.enabled, row.shown)
        compare(overlay.loading, row.state === "loading")
        compare(overlay.z, 1000)
        compare(String(overlay.color), String(Theme.panelColor))
        const chart = child(overlay, "panelStateChart")
        const busy = child(overlay, "panelStateBusyIndicator")
        const retry = child(overlay, "panelStateRetryButton")
        const title = child(overlay, "panelStateTitle")
        compare(chart.visible, row.chart)
        if (row.chart)
            compare(chart.kind, row.kind)
        compare(busy.visible, row.busy)
        compare(busy.running, row.busy)
        compare(String(title.color), String(row.error ? Theme.errorColor : Theme.textColor))
        compare(retry.visible, row.shown)
        compare(retry.enabled, row.retry)
        compare(retry.text, "Повторить")
        overlay.retryAvailable = false
        verify(!retry.visible)
        verify(!retry.enabled)
    }

    function test_overlay_retry_click_data() {
        return [{ tag: "error", state: "error", count: 1 }, { tag: "empty", state: "empty", count: 1 },
                { tag: "loading", state: "loading", count: 0 }]
    }

    function test_overlay_retry_click(row) {
        const overlay = createTemporaryObject(overlayComponent, testCase,
                                              { width: 400, height: 300, retryAvailable: true, state: row.state,
                                                retryText: "Ещё раз" })
        const spy = createTemporaryObject(spyComponent, testCase, { target: overlay, signalName: "retryRequested" })
        const retry = child(overlay, "panelStateRetryButton")
        compare(retry.text, "Ещё раз")
        testTools.waitForFrame(overlay)
        mouseClick(retry)
        compare(spy.count, row.count)
        compare(overlay.state, row.state)
    }

    function test_overlay_blocks_input_data() {
        return [
            { tag: "hidden passes", state: "hidden", blocked: false },
            { tag: "loading blocks", state: "loading", blocked: true },
            { tag: "error blocks", state: "error", blocked: true },
            { tag: "unknown word blocks", state: "whatever", blocked: true }
        ]
    }

    function test_overlay_blocks_input(row) {
        const covered = createTemporaryObject(coveredComponent, testCase)
        covered.field.forceActiveFocus()
        covered.overlay.state = row.state
        testTools.waitForFrame(covered)
        verify(covered.field.activeFocus, "keyboard focus stays")
        mouseClick(covered, 200, 150, Qt.LeftButton)
        mouseClick(covered, 200, 150, Qt.RightButton)
        mouseClick(covered, 200, 150, Qt.MiddleButton)
        mouseDoubleClickSequence(covered, 200, 150)
        mouseWheel(covered, 200, 150, 0, -360)
        wait(50)
        if (row.blocked) {
            compare(covered.presses, 0)
            compare(covered.flick.contentY, 0)
        } else {
            compare(covered.buttons.slice(0, 3), [Qt.LeftButton, Qt.RightButton, Qt.MiddleButton])
            tryVerify(() => covered.flick.contentY > 0)
        }
        verify(covered.field.activeFocus, "keyboard focus stays")
    }

    function test_overlay_empty_texts_take_no_room() {
        const overlay = createTemporaryObject(overlayComponent, testCase, { width: 400, height: 300, state: "empty" })
        const column = child(overlay, "panelStateColumn")
        const title = child(overlay, "panelStateTitle")
        const message = child(overlay, "panelStateMessage")
        compare(column.height, 0)
        overlay.message = "Нет данных"
        tryCompare(column, "height", message.height)
        overlay.title = "Спектр"
        tryCompare(column, "height", title.height + overlay.applicationStyle.controlSpacing + message.height)
        overlay.message = ""
        tryCompare(column, "height", title.height)
        compare(column.y, Math.round((300 - column.height) / 2))
        compare(title.textFormat, Text.PlainText)
        compare(message.textFormat, Text.PlainText)
    }

    function test_overlay_sizes_data() {
        return [
            { tag: "1000", width: 1000, column: 520, chart: 132 },
            { tag: "248", width: 248, column: 200, chart: 76 },
            { tag: "100", width: 100, column: 52, chart: 72 },
            { tag: "narrower than 48", width: 40, column: 0, chart: 72 }
        ]
    }

    function test_overlay_sizes(row) {
        const overlay = createTemporaryObject(overlayComponent, testCase,
                                              { width: row.width, height: 400, state: "loading", loadingKind: "signal" })
        const column = child(overlay, "panelStateColumn")
        const chart = child(overlay, "panelStateChart")
        compare(column.width, row.column)
        compare(column.x, Math.round((row.width - row.column) / 2))
        fuzzyCompare(chart.width, row.chart, 1e-9)
        fuzzyCompare(chart.height, 0.62 * row.chart, 1e-9)
        overlay.loadingKind = ""
        const busy = child(overlay, "panelStateBusyIndicator")
        compare([busy.width, busy.height], [52, 52])
    }

    function test_overlay_density() {
        const overlay = createTemporaryObject(overlayComponent, testCase,
                                              { width: 400, height: 300, state: "empty", title: "T", densityMode: "touch" })
        compare(overlay.applicationStyle, Theme.touchStyle)
        compare(child(overlay, "panelStateTitle").font.pixelSize, Theme.touchStyle.fontSizeTitle)
        // The retry button keeps its own default density.
        compare(child(overlay, "panelStateRetryButton").densityMode, Theme.densityMode)
    }

    // ChartLoadingIndicator ---------------------------------------------------------

    function test_chart_small_instance_data() {
        return [{ tag: "spectrum", kind: "spectrum" }, { tag: "signal", kind: "signal" },
                { tag: "empty kind", kind: "" }, { tag: "other kind", kind: "bars" }]
    }

    function test_chart_small_instance(row) {
        const chart = createTemporaryObject(chartComponent, testCase, { width: 36, height: 26, kind: row.kind })
        const plot = child(chart, "chartPlot")
        compare([plot.x, plot.y, plot.width, plot.height], [4, 4, 28, 18])
        compare(child(chart, "chartFrame").radius, 2)
        const bars = child(chart, "chartBars")
        const segments = child(chart, "chartSignal")
        if (row.kind === "spectrum") {
            compare(bars.count, 12)
            compare(segments.count, 0)
            const step = 28 / 13
            for (let i = 0; i < 12; ++i) {
                const bar = bars.itemAt(i)
                compare(bar.width, 1.5)
                fuzzyCompare(bar.x + bar.width / 2, step * (i + 1), 1e-9)
                fuzzyCompare(bar.y + bar.height, 18, 1e-9)
                fuzzyCompare(bar.height, Math.max(1, chart.barHeights[i] * 18 * 0.9), 1e-9)
            }
            compare(bars.itemAt(0).height, 1.62)
        } else {
            compare(bars.count, 0)
            compare(segments.count, 15)
            const dx = 28 / 15
            for (let i = 0; i < 15; ++i) {
                const segment = segments.itemAt(i)
                compare(segment.height, 1.5)
                // The rotated segment ends on the next point.
                const angle = segment.transform[0].angle * Math.PI / 180
                fuzzyCompare(segment.x, i * dx, 1e-9)
                fuzzyCompare(segment.y, chart.signalPoints[i] * 18, 1e-9)
                fuzzyCompare(segment.x + segment.width * Math.cos(angle), (i + 1) * dx, 1e-9)
                fuzzyCompare(segment.y + segment.width * Math.sin(angle), chart.signalPoints[i + 1] * 18, 1e-9)
            }
        }
    }

    function test_chart_large_instance() {
        const chart = createTemporaryObject(chartComponent, testCase)
        compare([chart.width, chart.height], [132, 82])
        compare(chart.inset, 11.88)
        compare(child(chart, "chartFrame").radius, 5)
        compare(child(chart, "chartSignal").itemAt(0).height, Math.max(1.5, Math.min(2.4, (132 - 2 * 11.88) / 52)))
        chart.width = 400
        compare(chart.inset, 12)
        compare(child(chart, "chartSignal").itemAt(0).height, 2.4)
        compare(String(child(chart, "chartSignal").itemAt(0).color), String(Theme.chartPrimaryColor))
        compare(String(child(chart, "chartAxisX").color), String(Theme.chartAxisColor))
        compare(String(child(chart, "chartFrame").border.color), String(Theme.chartGridMajorColor))
    }
}
