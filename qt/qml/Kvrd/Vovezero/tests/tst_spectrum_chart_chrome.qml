import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support/frames.js" as Frames

// The chart's chrome: title bar or title line, close and help buttons with
// the help text of each mode, the preview state overlay with its retry, the
// update box over a retained plot, and the window that the title bar moves;
// and the loading and update looks (test_look_*, Xvfb only).
TestCase {
    id: testCase

    name: "SpectrumChartChrome"
    when: windowShown
    visible: true
    width: 800
    height: 600

    Component {
        id: chartComponent
        SpectrumChart {
            width: 600
            height: 400
        }
    }

    Component {
        id: controllerComponent
        AnalysisController {}
    }

    Component {
        id: legendComponent
        Item {
            width: 90
            height: 20
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    Component {
        id: hostWindowComponent
        Window {
            property bool fixedPanelHost: false
            property alias chart: hostedChart
            width: 600
            height: 400
            visible: true
            color: Theme.backgroundColor
            title: "Spectrum chart"

            SpectrumChart {
                id: hostedChart
                anchors.fill: parent
            }
        }
    }

    function init() {
        // Under Xvfb the render loop reports stopping an animation driver it
        // never started when a window with a legend-hosting chart goes right
        // after an update state; every other warning fails.
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)/)
    }

    function cleanup() {
        Theme.setThemeMode("system")
    }

    function spyOn(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, { target: target, signalName: signalName })
    }

    function series(count) {
        const points = []
        for (let i = 0; i < count; ++i)
            points.push({ x: i, y: Math.sin(i / 30) + 1.5 })
        return points
    }

    function test_title_data() {
        return [
            { tag: "title line", titleBar: true, lock: false, title: "Спектр", header: false, line: true },
            { tag: "title bar", titleBar: true, lock: true, title: "Спектр", header: true, line: false },
            { tag: "empty title", titleBar: true, lock: false, title: "", header: false, line: false },
            { tag: "no title bar", titleBar: false, lock: true, title: "Спектр", header: false, line: false },
        ]
    }

    function test_title(row) {
        const chart = createTemporaryObject(chartComponent, testCase)
        chart.closeButtonVisible = true
        chart.titleBarVisible = row.titleBar
        chart.lockButtonVisible = row.lock
        chart.title = row.title
        compare(chart.panelHeader.visible, row.header)
        compare(chart.titleLine.visible, row.line)
        compare(chart.helpButton.visible, row.titleBar)
        compare(chart.closeButton.visible, row.titleBar)
        compare(chart.titleLine.textFormat, Text.PlainText)
        if (row.header) {
            compare(chart.panelHeader.title, row.title)
            verify(chart.panelHeader.lockButtonVisible)
            compare(chart.panelHeader.width, chart.helpButton.x - chart.panelHeader.x - 4)
            // The buttons sit on the bar's middle.
            compare(chart.closeButton.y, chart.panelHeader.y + (chart.panelHeader.height - chart.closeButton.height) / 2)
        }
        if (!row.titleBar)
            compare(chart.previewStateOverlay.y, 0)
    }

    function test_title_bar_signals() {
        const chart = createTemporaryObject(chartComponent, testCase, { lockButtonVisible: true })
        const lock = spyOn(chart, "lockToggled")
        const maximize = spyOn(chart, "maximizeRequested")
        const detach = spyOn(chart, "detachRequested")
        chart.panelHeader.lockToggled(true)
        chart.panelHeader.maximizeRequested()
        chart.panelHeader.detachRequested(5, 6, 7, 8)
        compare(lock.count, 1)
        compare(maximize.count, 1)
        compare(Array.from(detach.signalArguments[0]), [5, 6, 7, 8])
        const close = spyOn(chart, "closeRequested")
        chart.closeButtonVisible = true
        mouseClick(chart.closeButton)
        compare(close.count, 1)
    }

    function test_button_positions_data() {
        return [
            { tag: "help only", close: false, legend: false, lock: false },
            { tag: "help and close", close: true, legend: false, lock: false },
            { tag: "help, close and legend", close: true, legend: true, lock: false },
            { tag: "help and legend in the title bar", close: false, legend: true, lock: true },
        ]
    }

    function test_button_positions(row) {
        const chart = createTemporaryObject(chartComponent, testCase)
        chart.closeButtonVisible = row.close
        chart.lockButtonVisible = row.lock
        if (row.legend)
            chart.spectrumLegend = createTemporaryObject(legendComponent, testCase)
        const inset = row.lock ? 5 : 8
        const help = chart.helpButton, close = chart.closeButton
        compare(close.x, 600 - close.width - inset)
        compare(help.x, 600 - help.width - inset - (row.legend ? 98 : 0) - (row.close ? close.width + 4 : 0))
        if (!row.lock) {
            compare(help.y, 4)
            compare(chart.titleLine.width, 600 - 10 - (row.legend ? 102 : 10) - (help.width + 8)
                    - (row.close ? close.width + 4 : 0))
        }
        // The help button never leaves the chart.
        chart.width = 20
        compare(help.x, 5)
        compare(close.x, 5)
        verify(chart.titleLine.width === 0)
    }

    function test_help_text_data() {
        return [
            { tag: "plain", options: { wheelY: true },
              has: ["Колесо мыши – изменить масштаб.\nПКМ"], hasNot: ["Добавляйте", "маркеров", "отдельном окне"] },
            { tag: "wheel X only", options: { wheelY: false }, has: ["Колесо мыши – изменить масштаб по X."] },
            { tag: "comparisons", options: { wheelY: true, comparisons: true },
              has: ["сбросить масштаб.\n\nДобавляйте спектры перетаскиванием записей на график."],
              hasNot: ["маркеров"] },
            { tag: "markers", options: { markers: true },
              has: ["\n\nПКМ по графику – открыть меню маркеров.\nПолосовой маркер: выберите первый край через меню, "
                    + "затем щёлкните ЛКМ по второму краю. Esc – отменить."], hasNot: ["Добавляйте"] },
            { tag: "multi-axis", options: { multiAxis: true, markers: true, comparisons: true },
              has: ["Esc – отменить.\n\nДвойной щелчок ЛКМ или ПКМ по заголовку спектра – открыть его в отдельном окне."] },
            { tag: "cascade", options: { cascade: true, cascadeMinimum: 12.5, cascadeMaximum: 400, markers: true },
              has: ["Изометрия\n\nЛКМ с перетаскиванием – выбрать спектр",
                    "в диапазоне 12.5 … 400.\n", "выделить выбранный спектр.\n\nДобавляйте"],
              hasNot: ["Наведение мыши", "маркеров."] },
            { tag: "cascade unloaded", options: { cascade: true, cascadeMinimum: NaN },
              has: ["в диапазоне 0 … 0."] },
        ]
    }

    function test_help_text(row) {
        const chart = createTemporaryObject(chartComponent, testCase)
        const text = chart.composeHelpText(row.options)
        for (const part of row.has)
            verify(text.indexOf(part) >= 0, "missing " + JSON.stringify(part) + " in " + JSON.stringify(text))
        for (const part of (row.hasNot || []))
            verify(text.indexOf(part) < 0, "unexpected " + JSON.stringify(part))
    }

    // The chart's own help follows its settings; hosts read helpText.
    function test_help_text_follows_the_chart() {
        const chart = createTemporaryObject(chartComponent, testCase)
        compare(chart.helpButton.helpTitle, "Управление графиком")
        // Markers are on by default, and their help line with them.
        verify(chart.markersEnabled)
        compare(chart.helpText, chart.composeHelpText({ wheelY: true, comparisons: true, markers: true }))
        verify(chart.helpText.indexOf("ПКМ по графику – открыть меню маркеров.") >= 0)
        chart.wheelZoomYAxisEnabled = false
        chart.markersEnabled = false
        chart.comparisonSpectraEnabled = false
        compare(chart.helpText, chart.composeHelpText({ wheelY: false }))
        verify(chart.helpText.indexOf("маркеров") < 0)
        compare(chart.helpButton.helpText, chart.helpText)
        compare(chart.cascadeRange(), [0, 1])
        chart.cascadeDisplay = { minimumFrequency: 5, maximumFrequency: 50 }
        compare(chart.cascadeRange(), [5, 50])
        chart.cascadeDisplay = { minimumFrequency: 5, maximumFrequency: 50, loaded: false }
        compare(chart.cascadeRange(), [0, 1])
    }

    function test_overlay_data() {
        return [
            { tag: "no controller", state: "empty", message: "Запись не выбрана", retry: false },
            { tag: "loading", record: true, loading: true, state: "loading", message: "Загрузка графика…" },
            { tag: "loading signal", record: true, loading: true, kind: "signal", state: "loading",
              message: "Загрузка временного сигнала…" },
            { tag: "error with a record", record: true, error: "Сбой чтения", state: "error",
              message: "Сбой чтения", retry: true },
            { tag: "error without a record", controller: true, error: "Сбой чтения", state: "error",
              message: "Сбой чтения", retry: false },
            { tag: "empty record", record: true, state: "empty",
              message: "В результате диагностики нет данных спектра" },
            { tag: "drawn", record: true, points: 50, state: "hidden" },
            { tag: "disabled", record: true, error: "x", disabled: true, state: "hidden" },
        ]
    }

    function test_overlay(row) {
        const chart = createTemporaryObject(chartComponent, testCase)
        chart.previewKind = row.kind || "spectrum"
        if (row.record || row.controller) {
            const controller = createTemporaryObject(controllerComponent, testCase)
            if (row.record)
                controller.selectedRecord = { recordKey: "r1" }
            controller.spectrumLoading = row.loading === true
            controller.signalLoading = row.loading === true
            controller.spectrumError = row.error || ""
            controller.signalError = row.error || ""
            chart.analysisController = controller
        }
        chart.previewStateEnabled = row.disabled !== true
        if (row.points) {
            chart.points = series(row.points)
            chart.renderReady = true
        }
        const overlay = chart.previewStateOverlay
        compare(overlay.state, row.state)
        if (row.message)
            compare(overlay.message, row.message)
        compare(overlay.retryAvailable, row.retry === true)
        compare(overlay.loadingKind, chart.previewKind)
        compare(overlay.y, chart.headerBottom)
        const retry = spyOn(chart, "retryRequested")
        overlay.retryRequested()
        compare(retry.count, 1)
    }

    function test_update_box_data() {
        return [
            { tag: "loading", loading: true, visible: true, width: 260, text: "Обновление графика…", retry: false },
            { tag: "failed reload", error: "Нет связи.", visible: true, width: 520,
              text: "Нет связи. Показаны ранее загруженные данные.", retry: true },
            { tag: "narrow chart", error: "Нет связи.", chartWidth: 300, visible: true, width: -1,
              retry: true },
            { tag: "settled", visible: false },
        ]
    }

    function test_update_box(row) {
        const chart = createTemporaryObject(chartComponent, testCase, { retainPlotWhileLoading: true })
        const controller = createTemporaryObject(controllerComponent, testCase)
        controller.selectedRecord = { recordKey: "r1" }
        chart.analysisController = controller
        chart.points = series(100)
        chart.renderReady = true
        if (row.chartWidth)
            chart.width = row.chartWidth
        controller.spectrumLoading = row.loading === true
        controller.spectrumError = row.error || ""
        compare(chart.previewPanelState, "hidden")
        const box = chart.updateBox
        compare(box.visible, row.visible)
        if (!row.visible)
            return
        compare(box.spacing, Theme.forDensity(chart.densityMode).controlSpacing)
        compare(box.width, row.width < 0 ? chart.width - 2 * box.spacing : row.width)
        if (row.text)
            compare(chart.updateBoxText.text, row.text)
        compare(chart.updateBoxText.textFormat, Text.PlainText)
        compare(chart.updateBoxRetryButton.visible, row.retry)
        compare(chart.updateBoxText.color, row.loading ? Theme.secondaryTextColor : Theme.errorColor)
        if (row.retry) {
            const retry = spyOn(chart, "retryRequested")
            const b = chart.updateBoxRetryButton
            // The row lays out on polish.
            waitForItemPolished(b.parent)
            compare(b.x + b.width, box.width - 2 * box.spacing)
            mouseClick(chart.updateBoxRetryButton)
            compare(retry.count, 1)
        }
    }

    function test_move_window_data() {
        return [
            { tag: "fixed panel host", host: true, moves: true },
            { tag: "other window", host: false, moves: false },
        ]
    }

    function test_move_window(row) {
        const win = createTemporaryObject(hostWindowComponent, null, { fixedPanelHost: row.host })
        const chart = win.chart
        compare(chart.moveWindow === win, row.moves)
        compare(chart.panelHeader.moveWindow === win, row.moves)
        compare(chart.spectrumInteraction.moveWindow === win, row.moves)
        win.close()
    }

    // ---- look ----

    // Largest channel difference in 1/255 steps.
    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function test_look_states_data() {
        return [
            { tag: "light loading", mode: "light", state: "loading" },
            { tag: "dark loading", mode: "dark", state: "loading" },
            { tag: "light update", mode: "light", state: "update" },
            { tag: "dark update", mode: "dark", state: "update" },
            { tag: "light failed update", mode: "light", state: "failed" },
            { tag: "dark failed update", mode: "dark", state: "failed" },
        ]
    }

    function test_look_states(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const controller = createTemporaryObject(controllerComponent, testCase)
        controller.selectedRecord = { recordKey: "r1" }
        const win = createTemporaryObject(hostWindowComponent, null)
        win.requestActivate()
        tryCompare(win, "active", true)
        const chart = win.chart
        chart.closeButtonVisible = true
        chart.retainPlotWhileLoading = true
        chart.analysisController = controller
        if (row.state === "loading") {
            controller.spectrumLoading = true
        } else {
            chart.points = series(1000)
            tryCompare(chart, "renderReady", true)
            if (row.state === "update")
                controller.spectrumLoading = true
            else
                controller.spectrumError = "Не удалось загрузить спектр."
            verify(chart.updateBox.visible)
        }
        wait(100)
        Frames.drawn(testCase, win)
        verify(testTools.grabWindow(win, "spectrum-chart-" + row.state + "-" + row.mode + ".png"))
        // The update box is filled with the panel colour inside its border,
        // and the border is there.
        if (row.state !== "loading") {
            const box = chart.updateBox
            const inside = testTools.grabbedPixel(Math.round(box.x + 3), Math.round(box.y + 3))
            verify(distance(inside, Theme.panelColor) <= 3, "box fill: " + inside)
            const edge = testTools.grabbedPixel(Math.round(box.x + box.width / 2), Math.round(box.y))
            verify(distance(edge, Theme.borderColor) <= 40, "box border: " + edge)
        } else {
            verify(chart.previewStateOverlay.visible)
            verify(!chart.updateBox.visible)
        }
        win.close()
    }
}
