import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"

// The trends panel over a trend controller double (its metrics and points
// set by the test, its calls logged) and the real live trend controller on
// the session double's trends table, with an injected clock.
TestCase {
    id: testCase
    name: "TrendsWorkspaceView"
    width: 900
    height: 500
    visible: true
    when: windowShown

    Component {
        id: trendComponent

        QtObject {
            property var metrics: []
            property var points: []
            property string statusMessage: "Мастер-значения ещё не построены"
            property string selectedMetricKey: ""
            property string selectedMetricName: ""
            property string selectedTag: ""
            property string selectedRecordKey: ""
            property bool pointNodeSelected: true
            property var calls: []

            function selectMetric(index) {
                calls = calls.concat([["selectMetric", index]])
                if (index < 0 || index >= metrics.length)
                    return false
                selectedMetricKey = metrics[index].key
                selectedMetricName = metrics[index].name
                points = metrics[index].sourcePoints
                statusMessage = "Точек: " + points.length
                return true
            }
            function metricIndexByKey(key) {
                return key === "" ? -1 : metrics.findIndex(metric => metric.key === key)
            }
            function activatePoint(point) {
                calls = calls.concat([["activatePoint", point]])
                return true
            }
        }
    }
    Component {
        id: sessionComponent
        FakeProjectSession {}
    }
    Component {
        id: measurementsComponent
        QtObject {
            function metricUnitLabel(key, unit) { return String(unit) }
        }
    }
    Component {
        id: liveComponent
        LiveTrendController {
            clock: () => testCase.clockMs
        }
    }
    Component {
        id: viewComponent
        TrendsWorkspaceView {
            width: 700
            height: 400
        }
    }
    Component {
        id: lookComponent

        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api

            width: 760
            height: 440
            visible: true
            color: Theme.backgroundColor
            title: "Trends panel"

            Item {
                id: lookContent
                anchors.fill: parent
            }
        }
    }

    property real clockMs: 1700000000000
    readonly property real t0: 1700000000000
    property var trend: null
    property var session: null
    property var live: null
    property var view: null

    function init() {
        failOnWarning(/.?/)
        Theme.setThemeMode("light")
        clockMs = t0
        trend = createTemporaryObject(trendComponent, testCase)
        session = createTemporaryObject(sessionComponent, testCase, { loaded: true })
        session.recorder.connectionState = "receiving"
        session.recorder.connectionDeviceUuid = "{d1}"
        session.recorder.mnemonicValues = { "1": { unit: "мм/с", rms: 1 }, "2": { unit: "мм/с", rms: 2 },
                                            "3": { unit: "мм/с", rms: 3 } }
        live = createTemporaryObject(liveComponent, testCase, {
            session: session, measurements: createTemporaryObject(measurementsComponent, testCase),
            workspaceActive: true })
        live.sampleTimer.interval = 3600000
    }

    function makeView(properties, parentItem) {
        const values = { trendController: trend, liveController: live }
        for (const name in properties)
            values[name] = properties[name]
        view = createTemporaryObject(viewComponent, parentItem || testCase, values)
        verify(view)
        return view
    }

    function metric(key, name, count) {
        const points = []
        for (let i = 0; i < count; ++i)
            points.push({ x: new Date(2024, 4, 1 + i, 12).getTime(), y: i + 1, tag: "", hasExceedance: false,
                          stateColor: "", statePriority: 0, recordIndex: i, recordKey: key + i, recordTime: "" })
        return { key: key, name: name, unit: "", pointCount: count, sourcePoints: points }
    }

    function fillMetrics(list) {
        trend.metrics = list
        trend.selectMetric(0)
        trend.calls = []
    }

    function openSeries(port, title) {
        live.open({ key: "{p1}", device: "{d1}", port: port, label: title === undefined ? "Точка" : title,
                    channel: "K" + port }, "rms", "мм/с", "СКЗ")
    }

    function tabs() {
        const strip = findChild(view, "trendsTabStrip")
        const list = []
        for (let i = 0; ; ++i) {
            const tab = findChild(strip, "trendsTab" + i)
            if (!tab)
                return list
            list.push(tab)
        }
    }

    function headerAction() {
        return findChild(findChild(view, "trendsPanelHeader"), "titleBarTitleAction")
    }

    function test_mode_buttons_appear_with_the_first_series() {
        fillMetrics([metric("rms", "СКЗ", 3)])
        makeView()
        compare(view.modeButtons, null)
        verify(!headerAction().visible)
        verify(!view.showingLive)
        verify(findChild(view, "masterValuesTrendChart").visible)

        openSeries(1)
        verify(view.showingLive)
        verify(headerAction().visible)
        const liveButton = findChild(headerAction().item, "liveModeButton")
        const recordsButton = findChild(headerAction().item, "recordsModeButton")
        verify(liveButton.checked)
        verify(!recordsButton.checked)
        verify(!findChild(view, "masterValuesTrendChart").visible)
        verify(findChild(view, "liveTrendLoader").item !== null)

        recordsButton.clicked()
        verify(!live.liveMode)
        verify(!view.showingLive)
        verify(recordsButton.checked)
        verify(findChild(view, "masterValuesTrendChart").visible)
        liveButton.clicked()
        verify(live.liveMode)
    }

    function test_record_tabs() {
        fillMetrics([metric("rms", "СКЗ (мм/с)", 3), metric("peak", "Пик", 2), metric("crest", "Пик-фактор", 1)])
        makeView()
        const list = tabs()
        compare(list.map(tab => tab.text), ["СКЗ (мм/с)", "Пик", "Пик-фактор"])
        compare(list.map(tab => tab.checked), [true, false, false])
        compare(findChild(view, "trendsPanelHeader").counterText, "Точек: 3")
        mouseClick(list[1])
        compare(trend.calls, [["selectMetric", 1]])
        compare(list.map(tab => tab.checked), [false, true, false])
        compare(findChild(view, "masterValuesTrendChart").points, trend.metrics[1].sourcePoints)
        compare(findChild(view, "trendsPanelHeader").counterText, "Точек: 2")

        // A click on a point selects its record through the controller.
        const chart = findChild(view, "masterValuesTrendChart")
        chart.pointActivated(chart.points[0])
        compare(trend.calls[1][0], "activatePoint")
        compare(trend.calls[1][1], chart.points[0])
    }

    function test_live_tabs() {
        openSeries(1, "Первая")
        openSeries(2, "Вторая")
        makeView()
        const list = tabs()
        compare(list.map(tab => tab.text), ["Первая · K1 · СКЗ", "Вторая · K2 · СКЗ"])
        compare(list.map(tab => tab.checked), [false, true])
        compare(findChild(view, "trendsPanelHeader").counterText, "")
        const reads = () => session.callsOf("liveTrendHistory").length
        const before = reads()
        mouseClick(list[1])
        compare(reads(), before)
        mouseClick(list[0])
        compare(live.currentIndex, 0)
        compare(reads(), before + 1)
        compare(list.map(tab => tab.checked), [true, false])
    }

    function test_live_settings() {
        openSeries(1)
        makeView()
        const stepBox = findChild(view, "liveStepSpinBox")
        const periodBox = findChild(view, "livePeriodSpinBox")
        const record = findChild(view, "liveRecordButton")
        verify(findChild(view, "liveSettingsRow").visible)
        compare(stepBox.value, 1)
        compare([stepBox.from, stepBox.to, periodBox.from, periodBox.to], [1, 3600, 1, 1440])
        // Steps through the keyboard, as a user changes them.
        stepBox.forceActiveFocus()
        keyClick(Qt.Key_Up)
        keyClick(Qt.Key_Up)
        compare(live.current.step, 3)
        periodBox.forceActiveFocus()
        keyClick(Qt.Key_Up)
        compare(live.periodMinutes, 2)
        compare(record.text, "Остановить запись")
        mouseClick(record)
        compare(live.current.recording, false)
        compare(record.text, "Начать запись")
        mouseClick(record)
        compare(live.current.recording, true)
        // Another series shows its own step.
        openSeries(2)
        compare(stepBox.value, 1)
    }

    function test_independent_selection() {
        fillMetrics([metric("rms", "СКЗ", 3), metric("peak", "Пик", 2), metric("crest", "Пик-фактор", 1)])
        trend.selectMetric(1)
        trend.calls = []
        makeView({ independentMetricSelection: true, liveController: null })
        compare(view.localSelectedMetricKey, "peak")
        view.selectMetric(2)
        compare(view.localSelectedMetricKey, "crest")
        compare(view.activeMetricName, "Пик-фактор")
        compare(trend.calls, [])
        compare(trend.selectedMetricKey, "peak")
        compare(findChild(view, "trendsPanelHeader").counterText, "Точек: 1")
        compare(tabs().map(tab => tab.checked), [false, false, true])
        view.selectMetric(7)
        compare(view.localSelectedMetricKey, "crest")

        // A rebuild that drops the local metric: the controller's, else the first.
        trend.metrics = [metric("rms", "СКЗ", 4), metric("peak", "Пик", 5)]
        compare(view.localSelectedMetricKey, "peak")
        compare(findChild(view, "trendsPanelHeader").counterText, "Точек: 5")
        trend.selectedMetricKey = "gone"
        trend.metrics = [metric("rms", "СКЗ", 4)]
        compare(view.localSelectedMetricKey, "rms")
        trend.metrics = []
        compare(view.localSelectedMetricKey, "")
        compare(view.displayedPoints, [])
    }

    function test_counter_width_data() {
        return [{ tag: "600 px", width: 600, maximum: 70 }, { tag: "601 px", width: 601, maximum: 240 }]
    }

    function test_counter_width(data) {
        makeView({ width: data.width })
        compare(findChild(view, "trendsPanelHeader").counterMaximumWidth, data.maximum)
    }

    function test_unavailable_text_data() {
        return [
            { tag: "no trend controller", noTrend: true, shown: true },
            { tag: "not a point", point: false, shown: true },
            { tag: "a point", point: true, shown: false },
            { tag: "live shown without a point", point: false, live: true, shown: false }
        ]
    }

    function test_unavailable_text(data) {
        trend.pointNodeSelected = data.point !== false
        if (data.live)
            openSeries(1)
        makeView(data.noTrend ? { trendController: null } : {})
        const text = findChild(view, "trendsUnavailableText")
        compare(text.visible, data.shown)
        compare(text.text, "Мастер-значения доступны только для точек")
        compare(findChild(view, "trendsTabStrip").visible, !data.shown)
    }

    function test_selected_tab_scrolled_into_view() {
        const list = []
        for (let i = 0; i < 12; ++i)
            list.push(metric("m" + i, "Длинное имя мастер-значения " + i, 1))
        fillMetrics(list)
        makeView({ width: 300 })
        const strip = findChild(view, "trendsTabStrip")
        verify(strip.overflowing)
        verify(findChild(view, "trendsTabScrollBar").visible)
        trend.selectMetric(11)
        const tab = tabs()[11]
        tryVerify(() => strip.contentX > 0)
        fuzzyCompare(strip.contentX + strip.width, tab.x + tab.width, 0.5)
        trend.selectMetric(0)
        tryCompare(strip, "contentX", 0)
    }

    function test_titles_are_plain_text() {
        openSeries(1, "<b>x</b>")
        makeView()
        const tab = tabs()[0]
        compare(tab.text, "<b>x</b> · K1 · СКЗ")
        compare(tab.contentItem.textFormat, Text.PlainText)
    }

    function test_title_bar_signals() {
        makeView({ lockButtonVisible: true, closeButtonVisible: true, dragToDetachEnabled: true })
        const bar = findChild(view, "trendsPanelHeader")
        const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: \"lockToggled\" }", testCase)
        spy.target = view
        bar.lockToggled(true)
        compare(spy.signalArguments[0][0], true)
        verify(bar.lockButtonVisible && bar.closeButtonVisible && bar.dragToDetachEnabled)
        view.titleBarVisible = false
        compare(view.headerBottom, 0)
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function pixelAt(window, item, x, y) {
        const p = item.mapToItem(window.contentItem, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    function test_look_trends_panel_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // Live mode with three series and two minutes of samples broken once,
    // then record mode with the trend chart.
    function test_look_trends_panel(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        fillMetrics([metric("rms", "СКЗ (мм/с)", 5), metric("peak", "Пик", 5)])
        openSeries(1, "Подшипник")
        openSeries(2, "Вал")
        openSeries(3, "Опора")
        live.periodMinutes = 2
        for (let s = 0; s <= 120; ++s) {
            clockMs = t0 + s * 1000
            session.recorder.mnemonicValues = { "3": { unit: "мм/с", rms: 2 + Math.sin(s / 10) } }
            session.recorder.connectionState = s >= 50 && s < 60 ? "connected" : "receiving"
            live.sample()
        }
        makeView({ x: 10, y: 10, width: 740, height: 420, lockButtonVisible: true }, window.content)
        const trendItem = findChild(view, "liveTrendLoader").item
        verify(trendItem)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "trends-panel-live-" + data.mode + ".png"))

        // The line at a sample, and no line inside the break.
        const area = trendItem.plotArea()
        const range = trendItem.valueRange(trendItem.points)
        const start = trendItem.endTime - trendItem.minutes * 60000
        const at = point => ({ x: area.left + (point.x - start) / (trendItem.minutes * 60000) * (area.right - area.left),
                               y: area.bottom - (point.y - range.low) / (range.high - range.low)
                                  * (area.bottom - area.top) })
        const points = trendItem.points
        let best = 255
        const sample = at(points[20])
        for (let dy = -1; dy <= 1; ++dy)
            best = Math.min(best, distance(pixelAt(window, trendItem, sample.x, sample.y + dy), Theme.accentColor))
        verify(best <= 40, "line off by " + best)
        const before = points.findIndex(point => point.newSegment && point !== points[0])
        verify(before > 0, "a segment break")
        const gapStart = at(points[before - 1]), gapEnd = at(points[before])
        let inked = 0
        for (let f = 0.2; f <= 0.8; f += 0.05) {
            const x = gapStart.x + f * (gapEnd.x - gapStart.x), y = gapStart.y + f * (gapEnd.y - gapStart.y)
            if (distance(pixelAt(window, trendItem, x, y), Theme.accentColor) <= 60)
                ++inked
        }
        compare(inked, 0)
        // Time labels under the plot: ink below the first vertical line.
        let labelInk = 0
        for (let dx = -20; dx <= 20; ++dx) {
            for (let dy = 8; dy <= 22; ++dy) {
                if (distance(pixelAt(window, trendItem, area.left + dx, area.bottom + dy), Theme.chartBackgroundColor) > 60)
                    ++labelInk
            }
        }
        verify(labelInk > 10, "time label drew " + labelInk + " samples")

        live.liveMode = false
        const chart = findChild(view, "masterValuesTrendChart")
        // Shown now: the canvas takes the chart's size when the resize timer fires.
        tryVerify(() => chart.canvas.width === chart.width && chart.width > 0, 5000)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "trends-panel-records-" + data.mode + ".png"))
        verify(chart.visible)
        const first = chart.points[0]
        const dot = pixelAt(window, chart, chart.pointX(first, 0), chart.pointY(first))
        verify(distance(dot, Theme.chartTrendColor) <= 40, "trend dot " + dot)
    }
}
