import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"

// LiveScopePlot as the oscilloscope's list delegate over a fake controller:
// the primary channel and the overlaid traces, the range-limited spectrum,
// the shared Y bounds and the axis titles, the zoom kept across pooling and
// reset, right clicks without data, clamped marker drags, the caption
// spacing and the window-expansion callback.
TestCase {
    id: testCase
    name: "LiveScopePlot"
    when: windowShown
    visible: true
    width: 900
    height: 760

    Component {
        id: scopeComponent
        LiveOscilloscope {
            width: 860
            height: 720
        }
    }

    // The fake with its two readings logged in place: the scope asks them in
    // bindings, which must not depend on the log they write.
    Component {
        id: controllerComponent
        FakeRecorderController {
            readonly property var readingCalls: []

            function oscilloscopeValue(port, time) {
                readingCalls.push({ name: "oscilloscopeValue", args: [port, time] })
                return answers.replyOf("oscilloscopeValue", [port, time])
            }
            function oscilloscopeMeasurements(port, minimumTime, maximumTime) {
                readingCalls.push({ name: "oscilloscopeMeasurements", args: [port, minimumTime, maximumTime] })
                return answers.replyOf("oscilloscopeMeasurements", [port, minimumTime, maximumTime])
            }
        }
    }

    function readings(c, name) {
        return c.readingCalls.filter(call => call.name === name)
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        Theme.setThemeMode("system")
    }

    function entry(port, extra) {
        const samples = []
        for (let i = 0; i < 64; ++i)
            samples.push({ x: i / 63, y: Math.sin(i / 5 + port) * (port + 1) })
        const e = { port: port, name: "Канал " + (port + 1), unit: "g", color: "#123456", valid: true,
                    samples: samples, duration: 0.5, rate: 128, minimum: -(port + 1), maximum: port + 1,
                    rms: 0.7071 * (port + 1), dataError: "" }
        for (const key in extra || {})
            e[key] = extra[key]
        return e
    }

    function makeController(list) {
        const c = createTemporaryObject(controllerComponent, testCase)
        c.receiving = true
        c.connected = true
        c.oscilloscopeOptions = { windowSeconds: 1, trigger: false, triggerPort: 0, threshold: 0, rising: true,
                                  prehistory: 10 }
        c.liveChannels = list
        return c
    }

    function makeScope(list, properties) {
        const p = properties || {}
        if (!("controller" in p))
            p.controller = makeController(list)
        const scope = createTemporaryObject(scopeComponent, testCase, p)
        verify(scope !== null)
        testTools.waitForFrame(scope)
        return scope
    }

    function plotAt(scope, index) {
        scope.plots.forceLayout()
        const plot = scope.plots.itemAtIndex(index)
        verify(plot !== null, "plot " + index)
        return plot
    }

    function childrenNamed(root, name) {
        let found = []
        const children = root.children || []
        for (let i = 0; i < children.length; ++i) {
            if (children[i].objectName === name)
                found.push(children[i])
            found = found.concat(childrenNamed(children[i], name))
        }
        return found
    }

    function test_stand_scope_traces() {
        Theme.setThemeMode("dark")
        const scope = makeScope([entry(0), entry(2)], { standScope: true })
        const plot = plotAt(scope, 0)
        compare(plot.primaryChannel.port, 0)
        compare(plot.lineColor, Qt.color("#ff8500"))
        compare(plot.points.length, 64)
        fuzzyCompare(plot.points[63].x, 0.5, 1e-12)
        compare(plot.fixedRenderedPointBudget, 600)
        const traces = childrenNamed(plot, "trace")
        compare(traces.length, 2)
        verify(!traces[0].visible)
        verify(traces[1].visible)
        compare(traces[1].lineColor, Qt.color("#40bcff"))
        compare(traces[1].pointBudget, 600)
        compare(traces[1].points.length, 64)
        compare(traces[1].viewport, Qt.rect(plot.minimumX, plot.minimumY, plot.maximumX - plot.minimumX,
                                            plot.maximumY - plot.minimumY))
        const legend = findChild(plot, "legend")
        verify(legend.visible)
        compare(childrenNamed(plot, "legendEntry").map(t => t.text), ["Канал 1", "Канал 3"])
        compare(childrenNamed(plot, "legendEntry")[1].color, Qt.color("#40bcff"))
    }

    function test_primary_channel_data() {
        return [
            { tag: "second valid", list: [entry(0, { valid: false, dataError: "Накопление временного окна" }),
                                          entry(1, { rate: 2000, color: "#aa0000" })],
              port: 1, colour: "#aa0000", resolution: 1 / 2000, message: "Ожидание данных канала" },
            { tag: "none valid", list: [entry(0, { valid: false, dataError: "Нет новых данных", rate: 500 }),
                                        entry(1, { valid: false })],
              port: 0, colour: "#123456", resolution: 1 / 500, message: "Нет новых данных" },
            { tag: "no rate", list: [entry(3, { rate: 0 })], port: 3, colour: "#123456", resolution: NaN,
              message: "Ожидание данных канала" }
        ]
    }

    function test_primary_channel(row) {
        const scope = makeScope(row.list, { standScope: false, individualAxes: false })
        const plot = plotAt(scope, 0)
        compare(plot.primaryChannel.port, row.port)
        compare(plot.lineColor, Qt.color(row.colour))
        if (isNaN(row.resolution))
            verify(isNaN(plot.dataResolutionX))
        else
            fuzzyCompare(plot.dataResolutionX, row.resolution, 1e-12)
        compare(plot.emptyDataMessage, row.message)
        verify(plot.title.indexOf("Ось Y 1 · ") === 0, plot.title)
    }

    function test_choose_a_channel_message() {
        const scope = makeScope([], { standScope: true })
        scope.channels = []
        const plot = plotAt(scope, 0)
        compare(plot.emptyDataMessage, "Выберите канал справа.")
        scope.controller.receiving = false
        compare(plot.emptyDataMessage, "Ожидание данных канала")
    }

    function test_spectrum_points_data() {
        return [
            { tag: "inside the lines", range: { from: 100, to: 250 }, points: [[100, 1], [200, 2], [250, 2.5]] },
            { tag: "between lines at both ends", range: { from: 50, to: 150 }, points: [[50, 0.5], [100, 1],
                                                                                        [150, 1.5]] },
            { tag: "above the last line", range: { from: 350, to: 400 }, points: [] },
            { tag: "ending past the last line", range: { from: 250, to: 900 }, points: [[250, 2.5], [300, 3]] },
            { tag: "no range", range: null, points: [[0, 0], [100, 1], [200, 2], [300, 3]] }
        ]
    }

    function test_spectrum_points(row) {
        const spectrum = { port: 0, name: "S", unit: "g", valid: true, resolution: 100, maximumFrequency: 300,
                           minimum: 0, maximum: 3, samples: [{ x: 0, y: 0 }, { x: 100, y: 1 }, { x: 200, y: 2 },
                                                             { x: 300, y: 3 }] }
        // A second, longer spectrum widens the X extent to 1000 Hz.
        const longer = { port: 1, name: "L", unit: "g", valid: true, resolution: 500, maximumFrequency: 1000,
                         minimum: 0, maximum: 1, samples: [{ x: 0, y: 0 }, { x: 500, y: 1 }, { x: 1000, y: 0 }] }
        const scope = makeScope([spectrum, longer], { standScope: true, frequencyDomain: true })
        scope.assignChannel(1, "axis:2")
        scope.frequencyRange = row.range
        const plot = plotAt(scope, 0)
        compare(plot.spectrumPoints(spectrum).map(p => [p.x, p.y]), row.points)
        compare(plot.title, "S")
        // Y bounds from the range-limited spectrum.
        if (row.range && row.points.length > 0)
            compare(plot.axisBounds, [row.points[0][1], row.points[row.points.length - 1][1]])
    }

    function test_y_bounds_and_title_data() {
        return [
            { tag: "one unit", list: [entry(0, { minimum: -1, maximum: 2 }), entry(1, { minimum: -3, maximum: 1 })],
              bounds: [-3, 2], title: "Амплитуда, g" },
            { tag: "two units", list: [entry(0, { unit: "g" }), entry(1, { unit: "мм/с" })], bounds: [-2, 2],
              title: "Амплитуда" },
            { tag: "no unit", list: [entry(0, { unit: "" })], bounds: [-1, 1], title: "Амплитуда" },
            { tag: "invalid channel left out", list: [entry(0, { minimum: -9, maximum: 9, valid: false }),
                                                      entry(1, { minimum: -3, maximum: 1 })],
              bounds: [-3, 1], title: "Амплитуда, g" },
            { tag: "none valid", list: [entry(0, { valid: false })], bounds: [Infinity, -Infinity],
              title: "Амплитуда, g" }
        ]
    }

    function test_y_bounds_and_title(row) {
        const scope = makeScope(row.list, { standScope: true })
        const plot = plotAt(scope, 0)
        compare(plot.axisBounds, row.bounds)
        compare(plot.yAxisTitle, row.title)
        if (isFinite(row.bounds[0])) {
            // The chart pads the shared bounds by 6 % on each side.
            const span = row.bounds[1] - row.bounds[0]
            tryVerify(() => Math.abs(plot.fullMinimumY - (row.bounds[0] - 0.06 * span)) < 1e-9,
                      1000, "padded minimum " + plot.fullMinimumY)
        }
    }

    function test_x_title_data() {
        return [
            { tag: "time", frequency: false, span: 1, title: "Время, с" },
            { tag: "spectrum below 10 kHz", frequency: true, span: 9999, title: "Частота, Гц" },
            { tag: "spectrum of 10 kHz", frequency: true, span: 10000, title: "Частота, кГц" }
        ]
    }

    function test_x_title(row) {
        const list = row.frequency ? [{ port: 0, name: "S", valid: true, resolution: 1, maximumFrequency: 20000,
                                        samples: [{ x: 0, y: 0 }, { x: 20000, y: 1 }], minimum: 0, maximum: 1 }]
                                   : [entry(0)]
        const scope = makeScope(list, { standScope: true, frequencyDomain: row.frequency })
        const plot = plotAt(scope, 0)
        plot.minimumX = 0
        plot.maximumX = row.span
        compare(plot.xAxisTitle, row.title)
        compare(plot.cursorXUnit, row.frequency ? "Гц" : "с")
    }

    function test_zoom_kept_across_pooling() {
        const list = []
        for (let p = 0; p < 16; ++p)
            list.push(entry(p))
        const scope = makeScope(list, { stateKey: "dev" })
        const plot = plotAt(scope, 0)
        tryVerify(() => plot.ready && plot.points.length === 64)
        plot.minimumX = 0.1
        plot.maximumX = 0.2
        plot.minimumY = -0.5
        plot.maximumY = 0.5
        plot.viewportModified = true
        plot.navigationCommitted(0.1, 0.2)
        compare(scope.viewports["dev:channel:0"].minimumX, 0.1)
        compare(scope.visibleRange(0), [0.1, 0.2])
        scope.plots.positionViewAtEnd()
        scope.plots.forceLayout()
        wait(30)
        scope.plots.positionViewAtBeginning()
        scope.plots.forceLayout()
        const again = plotAt(scope, 0)
        tryVerify(() => again.axisKey === "channel:0" && again.viewportModified && again.minimumX === 0.1, 2000,
                  "restored: " + again.minimumX + ".." + again.maximumX)
        compare(again.maximumX, 0.2)
        compare(again.minimumY, -0.5)
        compare(again.maximumY, 0.5)
        // Every other plot kept its full range.
        const second = plotAt(scope, 1)
        verify(!second.viewportModified)
        scope.resetViewports()
        tryVerify(() => !again.viewportModified && again.minimumX === again.fullMinimumX
                  && again.maximumX === again.fullMaximumX, 2000)
        compare(Object.keys(scope.viewports), [])
    }

    function test_right_click_data() {
        return [
            { tag: "stand scope without data", stand: true, valid: false, popup: false },
            { tag: "full mode without data", stand: false, valid: false, popup: true },
            { tag: "stand scope with data", stand: true, valid: true, popup: false },
            { tag: "full mode with data", stand: false, valid: true, popup: true },
            { tag: "stand scope zoomed", stand: true, valid: true, popup: false, zoomed: true }
        ]
    }

    function test_right_click(row) {
        const scope = makeScope([entry(0, { valid: row.valid })], { standScope: row.stand })
        const plot = plotAt(scope, 0)
        tryVerify(() => plot.points.length === (row.valid ? 64 : 0))
        // Zoomed, the chart itself takes the right press (for panning) and
        // opens the menu on a release without a move.
        if (row.zoomed) {
            plot.maximumX = 0.25
            plot.viewportModified = true
        }
        const x = Math.round(plot.plotLeft + plot.plotWidth * 0.4)
        const y = Math.round(plot.plotTop + plot.plotHeight / 2)
        mouseClick(plot, x, y, Qt.RightButton)
        if (row.popup)
            tryCompare(scope.controlsPopup, "opened", true)
        else
            tryCompare(scope.plotMenu, "opened", true)
        fuzzyCompare(scope.menuTime, plot.pixelToFrequency(x), 1e-9)
        compare(scope.activeAxisKey, plot.axisKey)
    }

    function test_marker_drag_clamped() {
        const scope = makeScope([entry(0)], { standScope: true })
        scope.markers = [{ id: 1, port: 0, kind: "single", visible: true, time: 0.5, end: 1, period: 0.1,
                           count: 2 }]
        const plot = plotAt(scope, 0)
        tryVerify(() => plot.points.length === 64)
        const grip = findChild(plot, "markerGrip")
        verify(grip !== null)
        mousePress(grip, 6, grip.height / 2)
        mouseMove(plot, plot.width - 2, 20)
        compare(scope.markers[0].time, scope.horizontalExtent)
        mouseRelease(plot, plot.width - 2, 20)
        // Pressed on its half inside the plot area, below the caption.
        const moved = findChild(plot, "markerGrip")
        mousePress(moved, 3, moved.height / 2)
        mouseMove(plot, 2, 20)
        compare(scope.markers[0].time, 0)
        mouseRelease(plot, 2, 20)
        compare(scope.activeAxisKey, "axis:1")
    }

    function test_caption_spacing() {
        const scope = makeScope([entry(0), entry(1)], { standScope: true })
        const markers = []
        for (let i = 1; i <= 5; ++i)
            markers.push({ id: i, port: i % 2, kind: "single", visible: true, time: 0.1 * i, end: 1, period: 0.1,
                           count: 2 })
        markers.push({ id: 6, port: 9, kind: "single", visible: true, time: 0.3 })
        markers.push({ id: 7, port: 0, kind: "single", visible: false, time: 0.3 })
        scope.markers = markers
        const plot = plotAt(scope, 0)
        compare(plot.scopeMarkers.map(m => m.id), [1, 2, 3, 4, 5])
        const captions = childrenNamed(plot, "markerCaption")
        compare(captions.length, 5)
        compare(captions.map(c => c.y), [0, 22, 44, 66, 88])
        for (const caption of captions)
            verify(caption.x >= 0 && caption.x + caption.width <= findChild(plot, "plotOverlay").width + 0.5)
    }

    function test_periodic_lines_are_bounded() {
        const scope = makeScope([entry(0)], { standScope: true })
        scope.markers = [{ id: 1, port: 0, kind: "periodic", visible: true, time: 0, period: 0.001, count: 1e9 }]
        const plot = plotAt(scope, 0)
        compare(childrenNamed(plot, "markerGrip").length, 100)
    }

    function test_expansion_callback_data() {
        return [
            { tag: "receiving", offered: true },
            { tag: "not receiving", receiving: false, offered: false },
            { tag: "paused", paused: true, offered: false },
            { tag: "controls off", controlsOff: true, offered: false }
        ]
    }

    function test_expansion_callback(row) {
        const c = makeController([entry(0)])
        c.receiving = row.receiving !== false
        c.answers.replies = { expandOscilloscopeWindow: 2.5 }
        const scope = makeScope([], { controller: c, standScope: true, paused: row.paused === true,
                                      captureControlsEnabled: row.controlsOff !== true })
        const plot = plotAt(scope, 0)
        compare(typeof plot.expandTimeWindow === "function", row.offered)
        if (row.offered) {
            compare(plot.expandTimeWindow(3), 2.5)
            compare(c.answers.callsOf("expandOscilloscopeWindow")[0].args, [3])
        }
    }

    function test_nothing_drawn_data() {
        return [
            { tag: "transitioning", set: scope => scope.transitioning = true },
            { tag: "not receiving", set: scope => scope.controller.receiving = false },
            { tag: "scope hidden", set: scope => scope.visible = false }
        ]
    }

    function test_nothing_drawn(row) {
        const scope = makeScope([entry(0), entry(1)], { standScope: true })
        const plot = plotAt(scope, 0)
        compare(plot.timePoints.map(p => p.length), [64, 64])
        row.set(scope)
        compare(plot.timePoints.map(p => p.length), [0, 0])
        compare(plot.points, [])
    }
}
