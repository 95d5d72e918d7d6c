import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// LiveOscilloscope over a fake recorder controller: stand scope against full
// mode, axes and assignments, markers (creation, drags, captions), the
// measurement rows' units, setOption and the viewports, the restore on a new
// state key, the frequency bounds and the readings' dashes; the settings
// popup and the marker editor; a null controller, odd entries, 64 channels
// and markup in the data. The look check grabs three plots with markers of
// each kind, a measurement row and the open popup, in light and dark.
TestCase {
    id: testCase
    name: "LiveOscilloscope"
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

    Component {
        id: probeComponent
        LoopbackProbe {}
    }

    SignalSpy {
        id: rangeSpy
        signalName: "frequencyRangeEdited"
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        Theme.setThemeMode("system")
        Theme.uiScale = 1
    }

    // A sine entry of 64 samples on a port.
    function entry(port, extra) {
        const samples = []
        for (let i = 0; i < 64; ++i)
            samples.push({ x: i / 63, y: Math.sin(i / 5 + port) * (port + 1) })
        const e = { port: port, name: "Канал " + (port + 1), unit: "g", color: "#123456", valid: true,
                    samples: samples, duration: 1, rate: 1000, minimum: -(port + 1), maximum: port + 1,
                    rms: 0.7071 * (port + 1), dataError: "", warning: "" }
        for (const key in extra || {})
            e[key] = extra[key]
        return e
    }

    function entries(ports) {
        return ports.map(port => entry(port))
    }

    // A spectrum entry with lines every `resolution` Hz.
    function spectrum(port, lines, resolution) {
        const samples = []
        for (let i = 0; i < lines; ++i)
            samples.push({ x: i * resolution, y: i / 10 })
        return { port: port, name: "Спектр " + port, unit: "g", valid: true, samples: samples,
                 resolution: resolution, maximumFrequency: (lines - 1) * resolution, minimum: 0,
                 maximum: (lines - 1) / 10 }
    }

    function makeController(ports) {
        const c = createTemporaryObject(controllerComponent, testCase)
        c.receiving = true
        c.connected = true
        c.oscilloscopeOptions = { windowSeconds: 1, trigger: false, triggerPort: 0, threshold: 0, rising: true,
                                  prehistory: 10 }
        c.liveChannels = entries(ports === undefined ? [0, 2] : ports)
        return c
    }

    // A shown scope; `properties` may hold controller (null for none).
    function makeScope(properties) {
        const p = properties || {}
        if (!("controller" in p))
            p.controller = makeController()
        const scope = createTemporaryObject(scopeComponent, testCase, p)
        verify(scope !== null)
        verify(testTools.waitForFrame(scope))
        return scope
    }

    function test_settings_popup_takes_the_scale_data() {
        return [{ tag: "100 %", scale: 1 }, { tag: "150 %", scale: 1.5 }]
    }

    // The settings popup lives in the window's overlay, where a plain window
    // hands it the application's font: it carries the body font of the scale.
    function test_settings_popup_takes_the_scale(data) {
        Theme.uiScale = data.scale
        const popup = makeScope().controlsPopup
        const style = Theme.forDensity(Theme.densityMode)
        compare(popup.font.pixelSize, style.fontSizeBody)
        compare(popup.font.family, style.fontFamily)
    }

    // The plots in view, top to bottom.
    function plotsOf(scope) {
        const list = scope.plots
        list.forceLayout()
        const found = []
        for (let i = 0; i < list.count; ++i) {
            const item = list.itemAtIndex(i)
            if (item)
                found.push(item)
        }
        return found
    }

    function part(root, name) {
        const found = findChild(root, name)
        verify(found !== null, name + " found")
        return found
    }

    function childrenNamed(root, name) {
        let found = []
        const children = root.children || []
        for (let i = 0; i < children.length; ++i) {
            const child = children[i]
            if (child.objectName === name)
                found.push(child)
            found = found.concat(childrenNamed(child, name))
        }
        return found
    }

    function openPopup(scope) {
        scope.openControls(scope, 10, 10)
        tryCompare(scope.controlsPopup, "opened", true)
        return scope.controlsPopup
    }

    function popupPart(scope, name) {
        return part(scope.controlsPopup.contentItem, name)
    }

    function typeInto(field, text) {
        field.forceActiveFocus()
        field.selectAll()
        field.text = text
        keyClick(Qt.Key_Return)
    }

    function test_settings_scroll_bar_on_the_right_data() {
        return [{ tag: "100 %", scale: 1 }, { tag: "150 %", scale: 1.5 }]
    }

    // A form taller than the window (the trigger on, eight measurement rows):
    // the popup scrolls under a bar on its right edge, and the rows of the
    // form end left of the bar.
    function test_settings_scroll_bar_on_the_right(data) {
        Theme.uiScale = data.scale
        const c = makeController([0, 1, 2, 3])
        c.oscilloscopeOptions = Object.assign({}, c.oscilloscopeOptions, { trigger: true })
        const scope = makeScope({ controller: c })
        for (let i = 0; i < 8; ++i)
            scope.addMeasurement()
        compare(scope.measurements.length, 8)
        const popup = openPopup(scope)
        const view = popupPart(scope, "controlsView")
        tryVerify(() => view.contentHeight > view.height + 100,
                  5000, "the form overflows: " + view.contentHeight + " > " + view.height)
        const bar = popupPart(scope, "controlsScrollBar")
        tryVerify(() => bar.visible && bar.width > 0)
        waitForRendering(popup.contentItem)
        const barLeft = bar.mapToItem(view, 0, 0).x
        compare(bar.width, scope.scrollBarWidth)
        fuzzyCompare(barLeft + bar.width, view.width, 0.5)
        compare(bar.mapToItem(view, 0, 0).y, 0)
        compare(bar.height, view.height)
        const form = popup.form
        verify(form.width <= barLeft - 6 + 0.5, "the form ends " + form.width + ", the bar begins " + barLeft)
        for (const name of ["thresholdField", "prehistoryField", "triggerChannelCombo", "removeMeasurementButton"]) {
            const item = popupPart(scope, name)
            verify(item.visible, name)
            const right = item.mapToItem(view, item.width, 0).x
            verify(right <= barLeft + 0.5, name + " ends " + right + ", the bar begins " + barLeft)
        }
    }

    // ---- modes, axes, palettes ----

    function test_modes_data() {
        return [
            { tag: "stand scope", stand: true, keys: ["axis:1"], title: "Ось Y 1" },
            { tag: "stand scope with a channel name", stand: true, name: "Вал", keys: ["axis:1"], title: "Вал" },
            { tag: "full mode", stand: false, keys: ["channel:0", "channel:2"], title: "Ось Y · порт 0 · Канал 1" }
        ]
    }

    function test_modes(row) {
        const scope = makeScope({ standScope: row.stand, pointChannelName: row.name || "" })
        compare(scope.individualAxes, !row.stand)
        compare(scope.axisKeys, row.keys)
        const plots = plotsOf(scope)
        compare(plots.length, row.keys.length)
        verify(plots[0].title.indexOf(row.title) === 0, plots[0].title)
        compare(plots[0].radius, row.stand ? 0 : plots[0].applicationStyle.panelRadius)
        compare(plots[0].channels.length, row.stand ? 2 : 1)
    }

    function test_trace_colours_data() {
        return [
            { tag: "stand dark port 7", stand: true, mode: "dark", channel: { port: 7 }, colour: "#89ee00" },
            { tag: "stand light port 7", stand: true, mode: "light", channel: { port: 7 }, colour: "#387200" },
            { tag: "stand dark port 2", stand: true, mode: "dark", channel: { port: 2 }, colour: "#40bcff" },
            { tag: "stand dark port not a number", stand: true, mode: "dark", channel: { port: "x" },
              colour: "#ff8500" },
            { tag: "stand light port not a number", stand: true, mode: "light", channel: { port: "x" },
              colour: "#af5000" },
            { tag: "full own colour", stand: false, mode: "dark", channel: { port: 7, color: "#123456" },
              colour: "#123456" },
            { tag: "full without colour", stand: false, mode: "light", channel: { port: 7 }, colour: "primary" }
        ]
    }

    function test_trace_colours(row) {
        Theme.setThemeMode(row.mode)
        const scope = makeScope({ standScope: row.stand })
        const expected = row.colour === "primary" ? Theme.chartPrimaryColor : row.colour
        compare(Qt.color(scope.traceColor(row.channel)), Qt.color(expected))
    }

    function test_add_and_remove_axes() {
        const scope = makeScope({ standScope: true, stateKey: "dev" })
        verify(!findChild(scope.plotMenu, "removeAxisItem").enabled)
        scope.removeAxis()
        compare(scope.manualAxes, ["axis:1"])
        scope.addAxis()
        compare(scope.manualAxes, ["axis:1", "axis:2"])
        compare(scope.activeAxisKey, "axis:2")
        compare(scope.nextAxis, 3)
        verify(findChild(scope.plotMenu, "removeAxisItem").enabled)
        scope.assignChannel(2, "axis:2")
        compare(scope.axisChannels("axis:2").map(c => c.port), [2])
        compare(scope.axisChannels("axis:1").map(c => c.port), [0])
        compare(plotsOf(scope).length, 2)
        scope.viewports["dev:axis:2"] = { minimumX: 0.1, maximumX: 0.2 }
        scope.viewports["dev:axis:1"] = { minimumX: 0.3, maximumX: 0.4 }
        const revision = scope.rangeRevision
        scope.removeAxis()
        compare(scope.manualAxes, ["axis:1"])
        compare(scope.axisForPort(2), "axis:1")
        compare(scope.activeAxisKey, "axis:1")
        verify(!("dev:axis:2" in scope.viewports))
        verify("dev:axis:1" in scope.viewports)
        verify(scope.rangeRevision > revision)
        // Numbers are not reused; individual axes take no manual ones.
        scope.addAxis()
        compare(scope.manualAxes, ["axis:1", "axis:3"])
        scope.individualAxes = true
        scope.addAxis()
        compare(scope.manualAxes, ["axis:1", "axis:3"])
        compare(scope.axisKeys, ["channel:0", "channel:2"])
    }

    // ---- markers ----

    function test_add_marker_data() {
        return [
            { tag: "single near the end", kind: "single", menuTime: 0.95, time: 0.95, end: 1, period: 0.2 },
            { tag: "range near the end", kind: "range", menuTime: 0.95, time: 0.8, end: 1, period: 0.2 },
            { tag: "periodic near the end", kind: "periodic", menuTime: 0.95, time: 0.8, end: 1, period: 0.2 },
            { tag: "range past the window", kind: "range", menuTime: 3, time: 0.8, end: 1, period: 0.2 },
            { tag: "single before 0", kind: "single", menuTime: -1, time: 0, end: 0.2, period: 0.2 }
        ]
    }

    function test_add_marker(row) {
        const scope = makeScope({ standScope: true })
        scope.menuTime = row.menuTime
        scope.addMarker(row.kind)
        compare(scope.markers.length, 1)
        const m = scope.markers[0]
        compare(m.id, 1)
        compare(m.port, 0)
        compare(m.kind, row.kind)
        compare(m.visible, true)
        fuzzyCompare(m.time, row.time, 1e-9)
        fuzzyCompare(m.end, row.end, 1e-9)
        fuzzyCompare(m.period, row.period, 1e-9)
        compare(m.count, 5)
        compare(scope.nextMarker, 2)
        tryCompare(scope.markerEditor, "opened", true)
        compare(scope.markerEditor.markerId, 1)
    }

    function test_add_marker_without_channels() {
        const scope = makeScope({ standScope: true, controller: makeController([]) })
        scope.addMarker("single")
        compare(scope.markers, [])
        verify(!scope.markerEditor.visible)
        scope.editMarker(5)
        verify(!scope.markerEditor.visible)
        scope.moveMarker(5, 0, 0.5)
        compare(scope.markerById(5), null)
    }

    function test_move_marker_data() {
        return [
            { tag: "periodic third line after the first", kind: "periodic", handle: 2, to: 0.5,
              key: "period", value: 0.2 },
            { tag: "periodic third line before the first", kind: "periodic", handle: 2, to: 0.05,
              key: "period", value: 0.1 },
            { tag: "periodic first line moves the comb", kind: "periodic", handle: 0, to: 0.3, key: "time",
              value: 0.3 },
            { tag: "range start", kind: "range", handle: 0, to: 0.7, key: "time", value: 0.7 },
            { tag: "range end crossing the start", kind: "range", handle: 1, to: 0.05, key: "end", value: 0.05 },
            { tag: "single", kind: "single", handle: 0, to: 0.4, key: "time", value: 0.4 }
        ]
    }

    function test_move_marker(row) {
        const scope = makeScope({ standScope: true })
        const before = { id: 1, port: 0, kind: row.kind, visible: true, time: 0.1, end: 0.3, period: 0.1, count: 5 }
        const other = { id: 2, port: 2, kind: "single", visible: true, time: 0.9, end: 1, period: 0.1, count: 5 }
        scope.markers = [before, other]
        const list = scope.markers
        scope.moveMarker(1, row.handle, row.to)
        compare(scope.markers !== list, row.value !== before[row.key], "a new list for a change")
        fuzzyCompare(scope.markers[0][row.key], row.value, 1e-9)
        compare(scope.markers[1], other)
        compare(before.time, 0.1)
    }

    function test_captions_data() {
        return [
            { tag: "time single", marker: { id: 3, port: 0, kind: "single", time: 0.5 }, value: 1.5,
              caption: "М3 · 0.5 с · 1.5 g" },
            { tag: "time single outside the frame", marker: { id: 3, port: 0, kind: "single", time: 0.5 },
              value: undefined, caption: "М3 · 0.5 с · – g" },
            { tag: "time periodic", marker: { id: 4, port: 0, kind: "periodic", time: 0.1, period: 0.02 },
              caption: "М4 · T 0.02 с · 50 Гц" },
            { tag: "time range backwards", marker: { id: 5, port: 0, kind: "range", time: 0.5, end: 0.25 },
              caption: "М5 · Δt 0.25 с · 4 Гц" },
            { tag: "time range of zero span", marker: { id: 5, port: 0, kind: "range", time: 0.5, end: 0.5 },
              caption: "М5 · Δt 0 с · –" },
            { tag: "frequency single", frequency: true, marker: { id: 1, port: 0, kind: "single", time: 210 },
              caption: "М1 · 210 Гц · 0.2 g" },
            { tag: "frequency single past the last line", frequency: true,
              marker: { id: 1, port: 0, kind: "single", time: 9000 }, caption: "М1 · 9000 Гц · – g" },
            { tag: "frequency range", frequency: true, marker: { id: 2, port: 0, kind: "range", time: 400, end: 250 },
              caption: "М2 · Δf 150 Гц" },
            { tag: "frequency periodic", frequency: true,
              marker: { id: 2, port: 0, kind: "periodic", time: 100, period: 50 }, caption: "М2 · Δf 50 Гц" }
        ]
    }

    function test_captions(row) {
        const c = makeController()
        if (row.frequency)
            c.liveChannels = [spectrum(0, 32, 100)]
        c.answers.replies = { oscilloscopeValue: row.value }
        const scope = makeScope({ controller: c, frequencyDomain: row.frequency === true })
        compare(scope.markerCaption(row.marker), row.caption)
        if (!row.frequency && row.marker.kind === "single")
            compare(readings(c, "oscilloscopeValue").pop().args, [0, 0.5])
    }

    function test_range_details() {
        const c = makeController()
        c.answers.replies = {
            oscilloscopeMeasurements: { rms: 0.70710678 },
            oscilloscopeValue: (port, time) => time > 0.3 ? 2 : 0.5
        }
        const full = makeScope({ controller: c })
        const marker = { id: 1, port: 0, kind: "range", time: 0.5, end: 0.2 }
        compare(full.markerDetails(marker), "М1 · Δt 0.3 с · 3.33333 Гц · СКЗ 0.707107 · ΔY -1.5")
        compare(readings(c, "oscilloscopeMeasurements").pop().args, [0, 0.2, 0.5])
        c.answers.replies = { oscilloscopeValue: undefined }
        compare(full.markerDetails(marker), "М1 · Δt 0.3 с · 3.33333 Гц · СКЗ – · ΔY –")
        const stand = makeScope({ controller: c, standScope: true })
        compare(stand.markerDetails(marker), "М1 · Δt 0.3 с · 3.33333 Гц")
    }

    // ---- measurements and readings ----

    function test_measurement_units_data() {
        return [
            { tag: "variance with a unit", metric: "variance", unit: "g", values: { variance: 2 }, text: "2 g²" },
            { tag: "variance without a unit", metric: "variance", unit: "", values: { variance: 2 }, text: "2" },
            { tag: "kurtosis", metric: "kurtosis", unit: "g", values: { kurtosis: -1.2 }, text: "-1.2" },
            { tag: "frequency", metric: "frequency", unit: "g", values: { frequency: 50 }, text: "50 Гц" },
            { tag: "period", metric: "period", unit: "g", values: { period: 0.02 }, text: "0.02 с" },
            { tag: "rms", metric: "rms", unit: "g", values: { rms: 0.123456789 }, text: "0.123457 g" },
            { tag: "not computed", metric: "frequency", unit: "g", values: { rms: 1 }, text: "–" },
            { tag: "null value", metric: "kurtosis", unit: "g", values: { kurtosis: null }, text: "–" },
            { tag: "empty map", metric: "rms", unit: "g", values: {}, text: "–" },
            { tag: "invalid channel", metric: "rms", unit: "g", values: { rms: 1 }, valid: false, text: "–" }
        ]
    }

    function test_measurement_units(row) {
        const c = makeController()
        c.liveChannels = [entry(0, { unit: row.unit, valid: row.valid === undefined ? true : row.valid })]
        c.answers.replies = { oscilloscopeMeasurements: row.values }
        const scope = makeScope({ controller: c })
        const text = scope.measurementValue({ id: 1, port: 0, metric: row.metric })
        compare(text, row.text)
        if (row.valid !== false)
            compare(readings(c, "oscilloscopeMeasurements").pop().args, [0, 0, 1])
    }

    function test_measurement_follows_the_visible_range() {
        const scope = makeScope({ stateKey: "k" })
        const c = scope.controller
        scope.addMeasurement()
        compare(scope.measurements, [{ id: 1, port: 0, metric: "rms" }])
        scope.viewports["k:channel:0"] = { minimumX: 0.25, maximumX: 0.5 }
        scope.rangeRevision += 1
        compare(scope.visibleRange(0), [0.25, 0.5])
        scope.measurementValue(scope.measurements[0])
        compare(readings(c, "oscilloscopeMeasurements").pop().args, [0, 0.25, 0.5])
        scope.updateMeasurement(1, "metric", "peak")
        compare(scope.measurements[0].metric, "peak")
    }

    function test_readings_data() {
        return [
            { tag: "receiving", receiving: true, paused: false, text: "1.23457", asked: true },
            { tag: "paused", receiving: true, paused: true, text: "–", asked: false },
            { tag: "not receiving", receiving: false, paused: false, text: "–", asked: false },
            { tag: "invalid channel", receiving: true, paused: false, valid: false, text: "–", asked: false }
        ]
    }

    function test_readings(row) {
        const c = makeController()
        c.liveChannels = [entry(0, { valid: row.valid === undefined ? true : row.valid })]
        c.receiving = row.receiving
        c.answers.replies = { oscilloscopeValue: 1.234567891 }
        const scope = makeScope({ controller: c, paused: row.paused })
        compare(scope.valueAt(0, 0.5), row.text)
        compare(readings(c, "oscilloscopeValue").length > 0, row.asked)
    }

    function test_readings_follow_the_tick() {
        const c = makeController()
        c.answers.replies = { oscilloscopeValue: 1 }
        const scope = makeScope({ controller: c, standScope: true })
        scope.markers = [{ id: 1, port: 0, kind: "single", visible: true, time: 0.5, end: 1, period: 0.1,
                           count: 2 }]
        openPopup(scope)
        const details = popupPart(scope, "markerDetails")
        compare(details.text, "М1 · 0.5 с · 1 g")
        c.answers.replies = { oscilloscopeValue: 2 }
        c.liveChanged()
        compare(details.text, "М1 · 0.5 с · 2 g")
    }

    // ---- options and view state ----

    function test_set_option_data() {
        return [
            { tag: "a new window resets", key: "windowSeconds", value: 2, applied: { windowSeconds: 2 },
              answer: true, reset: true },
            { tag: "the same window keeps", key: "windowSeconds", value: 1, applied: {}, answer: true, reset: false },
            { tag: "a threshold keeps", key: "threshold", value: 0.5, applied: { threshold: 0.5 }, answer: true,
              reset: false },
            { tag: "refused", key: "windowSeconds", value: 200, refuse: true, answer: false, reset: false },
            { tag: "paused", key: "windowSeconds", value: 2, paused: true, answer: false, reset: false,
              notCalled: true },
            { tag: "capture controls off", key: "threshold", value: 0.5, controlsOff: true, answer: false,
              reset: false, notCalled: true }
        ]
    }

    function test_set_option(row) {
        const c = makeController()
        c.answers.replies = { setOscilloscopeOption: (key, value) => {
            if (row.refuse)
                return false
            const next = Object.assign({}, c.oscilloscopeOptions)
            for (const k in row.applied)
                next[k] = row.applied[k]
            c.oscilloscopeOptions = next
            return true
        } }
        const scope = makeScope({ controller: c, paused: row.paused === true,
                                  captureControlsEnabled: row.controlsOff !== true })
        scope.viewports["" + ":channel:0"] = { minimumX: 0.1, maximumX: 0.2 }
        const viewports = scope.viewports
        compare(scope.setOption(row.key, row.value), row.answer)
        compare(c.answers.callsOf("setOscilloscopeOption").length, row.notCalled ? 0 : 1)
        if (!row.notCalled)
            compare(c.answers.callsOf("setOscilloscopeOption")[0].args, [row.key, row.value])
        compare(scope.viewports !== viewports, row.reset)
        compare(Object.keys(scope.viewports).length, row.reset ? 0 : 1)
    }

    function test_restore_on_a_new_state_key() {
        const saved = {
            a: { individual: false, axes: ["axis:1", "axis:4"], assignments: { 2: "axis:4" }, nextAxis: 0,
                 frequencyRange: { from: 500, to: 100 }, activeAxis: "axis:4",
                 markers: [{ id: 7, port: 2, kind: "single", visible: true, time: 10 }], nextMarker: "x" },
            b: { individual: true, frequencyRange: { from: 100, to: 400 }, nextAxis: 6, nextMarker: 9 }
        }
        const scope = makeScope({ standScope: true, frequencyDomain: true, savedAxisState: saved })
        scope.controller.liveChannels = [spectrum(0, 32, 100), spectrum(2, 32, 100)]
        scope.markers = [{ id: 1, port: 0, kind: "single", visible: true, time: 1 }]
        scope.measurements = [{ id: 1, port: 0, metric: "rms" }]
        openPopup(scope)
        scope.stateKey = "a"
        verify(!scope.controlsPopup.visible)
        compare(scope.frequencyRange, null)
        compare(scope.individualAxes, false)
        compare(scope.manualAxes, ["axis:1", "axis:4"])
        compare(scope.assignments["2"], "axis:4")
        compare(scope.nextAxis, 2)
        compare(scope.nextMarker, 1)
        compare(scope.activeAxisKey, "axis:4")
        compare(scope.markers.length, 1)
        compare(scope.markers[0].id, 7)
        compare(scope.measurements, [])
        compare(scope.axisChannels("axis:4").map(c => c.port), [2])

        scope.stateKey = "b"
        compare(scope.frequencyRange, { from: 100, to: 400 })
        compare(scope.individualAxes, true)
        compare(scope.manualAxes, ["axis:1"])
        compare(scope.nextAxis, 6)
        compare(scope.nextMarker, 9)
        compare(scope.activeAxisKey, "")
        compare(scope.markers, [])

        // A key without an entry starts afresh; no saved state at all leaves
        // the counters as they are.
        scope.stateKey = "c"
        compare(scope.frequencyRange, null)
        compare(scope.individualAxes, false)
        compare(scope.nextMarker, 1)
        scope.savedAxisState = null
        scope.nextMarker = 12
        scope.stateKey = "a"
        compare(scope.nextMarker, 12)
        compare(scope.manualAxes, ["axis:1"])
    }

    function test_frequency_bounds_data() {
        return [
            { tag: "range above the last line", range: { from: 100, to: 20000 }, from: 100, to: 12800 },
            { tag: "range beyond the spectra", range: { from: 13000, to: 20000 }, from: 0, to: 12800 },
            { tag: "within the spectra", range: { from: 100, to: 250 }, from: 100, to: 250 },
            { tag: "no range", range: null, from: 0, to: 12800 },
            { tag: "no spectra", range: null, lines: 0, from: 0, to: 1 }
        ]
    }

    function test_frequency_bounds(row) {
        const c = makeController()
        c.liveChannels = row.lines === 0 ? [] : [spectrum(0, 257, 50), spectrum(1, 65, 100)]
        const scope = makeScope({ controller: c, frequencyDomain: true, standScope: true })
        scope.frequencyRange = row.range
        compare(scope.horizontalExtent, row.lines === 0 ? 1 : 12800)
        compare(scope.frequencyFrom, row.from)
        compare(scope.frequencyTo, row.to)
    }

    // ---- the settings popup ----

    function test_popup_placement() {
        const scope = makeScope({ standScope: true })
        const popup = openPopup(scope)
        compare(popup.width, 420)
        verify(popup.height <= testCase.height - 16)
        scope.controlsPopup.close()
        scope.openControls(scope, scope.width, scope.height)
        tryCompare(popup, "opened", true)
        compare(popup.x, popup.parent.width - popup.width - 8)
        compare(popup.y, Math.max(8, popup.parent.height - popup.height - 8))
        scope.visible = false
        verify(!popup.visible)
        scope.visible = true
        scope.openControls(scope, 0, 0)
        wait(20)
        compare(popup.visible, true)
    }

    function test_window_field() {
        const c = makeController()
        c.answers.replies = { setOscilloscopeOption: false }
        const scope = makeScope({ controller: c })
        openPopup(scope)
        const field = popupPart(scope, "windowField")
        compare(field.text, "1")
        typeInto(field, "200")
        compare(c.answers.callsOf("setOscilloscopeOption").length, 0)
        compare(field.text, "1")
        typeInto(field, "5")
        compare(c.answers.callsOf("setOscilloscopeOption").map(call => call.args), [["windowSeconds", 5]])
        compare(field.text, "1")
        c.answers.replies = { setOscilloscopeOption: (key, value) => {
            c.oscilloscopeOptions = Object.assign({}, c.oscilloscopeOptions, { windowSeconds: value })
            return true
        } }
        typeInto(field, "0,5")
        compare(scope.windowSeconds, 0.5)
        compare(field.text, "0.5")
    }

    function test_frequency_fields() {
        const c = makeController()
        c.liveChannels = [spectrum(0, 65, 100)]
        const scope = makeScope({ controller: c, frequencyDomain: true, standScope: true,
                                  captureControlsEnabled: false })
        rangeSpy.target = scope
        rangeSpy.clear()
        openPopup(scope)
        const from = popupPart(scope, "fromField")
        const to = popupPart(scope, "toField")
        const apply = popupPart(scope, "applyRangeButton")
        compare(from.text, "0")
        compare(to.text, "6400")
        verify(!popupPart(scope, "windowField").visible)
        verify(!popupPart(scope, "triggerBox").visible)
        for (const texts of [["300", "300"], ["300", "200"], ["", "200"], ["100", "9000"]]) {
            from.text = texts[0]
            to.text = texts[1]
            verify(!apply.enabled, texts.join(".."))
        }
        from.text = "100,5"
        to.text = "250"
        verify(apply.enabled)
        scope.viewports[":axis:1"] = { minimumX: 1, maximumX: 2 }
        mouseClick(apply)
        compare(scope.frequencyRange, { from: 100.5, to: 250 })
        compare(rangeSpy.count, 1)
        compare(Object.keys(scope.viewports).length, 0)
        mouseClick(popupPart(scope, "wholeRangeButton"))
        compare(scope.frequencyRange, null)
        compare(rangeSpy.count, 2)
        compare(to.text, "6400")
    }

    // "От" and "До" are equally wide whatever they hold, and keep their
    // widths while they are typed in.
    function test_frequency_field_widths() {
        const c = makeController()
        c.liveChannels = [spectrum(0, 65, 100)]
        const scope = makeScope({ controller: c, frequencyDomain: true, standScope: true })
        openPopup(scope)
        const from = popupPart(scope, "fromField")
        const to = popupPart(scope, "toField")
        waitForRendering(scope.controlsPopup.contentItem)
        verify(from.width > 0)
        fuzzyCompare(from.width, to.width, 1, "opened with 0 and 6400")
        const width = from.width
        from.text = "1234.567890123"
        waitForRendering(scope.controlsPopup.contentItem)
        fuzzyCompare(from.width, width, 1, "the start keeps its width")
        fuzzyCompare(to.width, width, 1, "the end keeps its width")
    }

    function test_trigger_grid() {
        const c = makeController()
        c.answers.replies = { setOscilloscopeOption: (key, value) => {
            const next = Object.assign({}, c.oscilloscopeOptions)
            next[key] = value
            c.oscilloscopeOptions = next
            return true
        } }
        const scope = makeScope({ controller: c })
        openPopup(scope)
        const grid = popupPart(scope, "triggerGrid")
        verify(!grid.visible)
        c.oscilloscopeOptions = { windowSeconds: 1, trigger: false, triggerPort: 2, threshold: 0.25, rising: false,
                                  prehistory: 30 }
        mouseClick(popupPart(scope, "triggerBox"))
        compare(c.answers.callsOf("setOscilloscopeOption").pop().args, ["trigger", true])
        verify(grid.visible)
        compare(popupPart(scope, "triggerChannelCombo").currentText, "Канал 3")
        compare(popupPart(scope, "thresholdField").text, "0.25")
        compare(popupPart(scope, "edgeCombo").currentIndex, 1)
        compare(popupPart(scope, "prehistoryField").text, "30")
        const combo = popupPart(scope, "edgeCombo")
        combo.currentIndex = 0
        combo.activated(0)
        compare(c.answers.callsOf("setOscilloscopeOption").pop().args, ["rising", true])
        const channelCombo = popupPart(scope, "triggerChannelCombo")
        channelCombo.currentIndex = 0
        channelCombo.activated(0)
        compare(c.answers.callsOf("setOscilloscopeOption").pop().args, ["triggerPort", 0])
        // A threshold that is not a number shows 0.
        c.oscilloscopeOptions = Object.assign({}, c.oscilloscopeOptions, { threshold: "x" })
        compare(popupPart(scope, "thresholdField").text, "0")
        mouseClick(popupPart(scope, "triggerBox"))
        verify(!grid.visible)
    }

    function test_axis_rows() {
        const scope = makeScope({ standScope: true })
        openPopup(scope)
        const rowsOf = () => childrenNamed(scope.controlsPopup.contentItem, "assignmentRow").filter(r => r.visible)
        verify(popupPart(scope, "axisRow").visible)
        verify(!popupPart(scope, "removeAxisButton").enabled)
        compare(rowsOf().length, 2)
        mouseClick(popupPart(scope, "addAxisButton"))
        compare(scope.manualAxes.length, 2)
        verify(popupPart(scope, "removeAxisButton").enabled)
        const combo = findChild(rowsOf()[1], "assignmentCombo")
        combo.currentIndex = 1
        combo.activated(1)
        compare(scope.axisForPort(2), "axis:2")
        mouseClick(popupPart(scope, "individualAxesBox"))
        compare(scope.individualAxes, true)
        verify(!popupPart(scope, "axisRow").visible)
        compare(rowsOf().length, 0)
        compare(popupPart(scope, "axesNote").text, "Каждый канал отображается на своей оси.")
    }

    function test_marker_rows() {
        const scope = makeScope({ standScope: true })
        openPopup(scope)
        verify(popupPart(scope, "noMarkersNote").visible)
        verify(!popupPart(scope, "clearMarkersButton").enabled)
        mouseClick(popupPart(scope, "addMarkerButton"))
        const menu = scope.controlsPopup.markerMenu
        tryCompare(menu, "opened", true)
        const item = findChild(menu.contentItem, "addRangeMarkerItem") || menu.itemAt(1)
        item.triggered()
        compare(scope.markers.length, 1)
        compare(scope.markers[0].kind, "range")
        // The editor opens and the popup closes.
        tryCompare(scope.markerEditor, "opened", true)
        verify(!scope.controlsPopup.visible)
        scope.markerEditor.close()
        openPopup(scope)
        const rows = childrenNamed(scope.controlsPopup.contentItem, "markerRow")
        compare(rows.length, 1)
        mouseClick(findChild(rows[0], "markerVisibleBox"))
        compare(scope.markers[0].visible, false)
        // The box follows the marker again after the click.
        scope.updateMarker(scope.markers[0].id, "visible", true)
        compare(findChild(rows[0], "markerVisibleBox").checked, true)
        mouseClick(findChild(rows[0], "removeMarkerButton"))
        compare(scope.markers, [])
        verify(popupPart(scope, "noMarkersNote").visible)
        // Stand scope has no measurement section.
        verify(!popupPart(scope, "addMeasurementButton").visible)
    }

    function test_measurement_rows() {
        const c = makeController()
        c.answers.replies = { oscilloscopeMeasurements: { rms: 0.5, peak: 1 } }
        const scope = makeScope({ controller: c })
        openPopup(scope)
        verify(popupPart(scope, "noMeasurementsNote").visible)
        mouseClick(popupPart(scope, "addMeasurementButton"))
        compare(scope.measurements.length, 1)
        const row = popupPart(scope, "measurementRow")
        compare(findChild(row, "measurementValue").text, "0.5 g")
        const metric = findChild(row, "metricCombo")
        compare(metric.currentText, "СКЗ")
        compare(metric.count, 13)
        metric.currentIndex = 11
        metric.activated(11)
        compare(scope.measurements[0].metric, "peak")
        compare(findChild(popupPart(scope, "measurementRow"), "measurementValue").text, "1 g")
        const channel = findChild(popupPart(scope, "measurementRow"), "measurementChannelCombo")
        channel.currentIndex = 1
        channel.activated(1)
        compare(scope.measurements[0].port, 2)
        mouseClick(findChild(popupPart(scope, "measurementRow"), "removeMeasurementButton"))
        compare(scope.measurements, [])
    }

    // ---- the marker editor ----

    function test_editor_data() {
        return [
            { tag: "time single", kind: "single", time: "Время, с", period: false, range: false },
            { tag: "time range", kind: "range", time: "Начало, с", end: "Конец, с", range: true },
            { tag: "time periodic", kind: "periodic", time: "Начало, с", period: "Период, с", limit: 100 },
            { tag: "frequency single", frequency: true, kind: "single", time: "Частота, Гц" },
            { tag: "frequency range", frequency: true, kind: "range", time: "Частота, Гц", end: "Конец, Гц",
              range: true },
            { tag: "frequency periodic", frequency: true, kind: "periodic", time: "Частота, Гц", period: "Шаг, Гц",
              limit: 6400 }
        ]
    }

    function test_editor(row) {
        const c = makeController()
        if (row.frequency)
            c.liveChannels = [spectrum(0, 65, 100)]
        const scope = makeScope({ controller: c, frequencyDomain: row.frequency === true, standScope: true })
        scope.markers = [{ id: 4, port: 0, kind: row.kind, visible: true, time: 0.2, end: 0.4, period: 0.1,
                           count: 3 }]
        scope.editMarker(4)
        const editor = scope.markerEditor
        tryCompare(editor, "opened", true)
        compare(editor.title, "Маркер М4")
        compare(part(editor.contentItem, "timeLabel").text, row.time)
        compare(part(editor.contentItem, "markerTimeField").maximum, scope.horizontalExtent)
        compare(part(editor.contentItem, "endLabel").visible, row.end !== undefined)
        if (row.end)
            compare(part(editor.contentItem, "endLabel").text, row.end)
        compare(part(editor.contentItem, "periodLabel").visible, row.period !== undefined && row.period !== false)
        if (row.limit) {
            compare(part(editor.contentItem, "periodLabel").text, row.period)
            compare(part(editor.contentItem, "markerPeriodField").maximum, row.limit)
            compare(part(editor.contentItem, "markerPeriodField").minimum, 1e-9)
            const count = part(editor.contentItem, "markerCountBox")
            compare(count.value, 3)
            count.value = 7
            count.valueModified()
            compare(scope.markers[0].count, 7)
        }
        const field = part(editor.contentItem, "markerTimeField")
        typeInto(field, "0,3")
        fuzzyCompare(scope.markers[0].time, 0.3, 1e-12)
    }

    function test_editor_deletes() {
        const scope = makeScope({ standScope: true })
        scope.markers = [{ id: 1, port: 0, kind: "periodic", visible: true, time: 0.2, end: 0.4, period: 0.05,
                           count: 3 },
                         { id: 2, port: 2, kind: "single", visible: true, time: 0.5, end: 0.6, period: 0.1,
                           count: 2 }]
        const editor = scope.markerEditor
        scope.editMarker(1)
        tryCompare(editor, "opened", true)
        // Deleted elsewhere: the placeholder record.
        scope.removeMarker(1)
        compare(editor.visible, true)
        compare(editor.marker.kind, "single")
        compare(editor.marker.port, -1)
        compare(part(editor.contentItem, "markerTimeField").text, "0")
        compare(part(editor.contentItem, "editorDetails").text, "")
        editor.close()
        scope.editMarker(2)
        tryCompare(editor, "opened", true)
        mouseClick(part(editor.contentItem, "deleteMarkerButton"))
        tryCompare(editor, "visible", false)
        compare(scope.markers, [])
    }

    // ---- robustness ----

    function test_without_controller() {
        const scope = makeScope({ controller: null })
        compare(scope.channels, [])
        compare(scope.options, {})
        compare(scope.windowSeconds, 1)
        verify(!part(scope, "statusLine").visible)
        compare(scope.setOption("windowSeconds", 2), false)
        compare(scope.valueAt(0, 0.5), "–")
        compare(scope.measurementValue({ id: 1, port: 0, metric: "rms" }), "–")
        compare(scope.horizontalExtent, 1)
        openPopup(scope)
        mouseClick(popupPart(scope, "resetViewportsButton"))
        compare(plotsOf(scope).length, 0)
    }

    function test_status_line() {
        const c = makeController()
        c.oscilloscopeStatus = "Ожидание триггера"
        const scope = makeScope({ controller: c })
        const line = part(scope, "statusLine")
        verify(line.visible)
        compare(line.text, "Ожидание триггера")
        scope.captureControlsEnabled = false
        verify(!line.visible)
    }

    function test_odd_entries() {
        const c = makeController()
        c.liveChannels = [{ port: 0 }, entry(1, { samples: undefined }), entry(2, { valid: "true" }),
                          entry(3, { minimum: NaN }), null]
        const scope = makeScope({ controller: c })
        compare(plotsOf(scope).length > 0, true)
        compare(scope.valueAt(2, 0.1), "–")
        compare(scope.measurementValue({ id: 1, port: 0, metric: "rms" }), "–")
        for (const plot of plotsOf(scope))
            verify(Array.isArray(plot.points))
        c.liveChannels = []
        compare(scope.axisKeys, [])
    }

    function test_sixty_four_channels() {
        const ports = []
        for (let p = 0; p < 64; ++p)
            ports.push(p)
        const scope = makeScope({ controller: makeController(ports) })
        compare(scope.axisKeys.length, 64)
        const list = scope.plots
        compare(list.count, 64)
        const shown = plotsOf(scope)
        verify(shown.length < 64, "delegates only for the plots in view: " + shown.length)
        list.positionViewAtEnd()
        list.forceLayout()
        const last = list.itemAtIndex(63)
        verify(last !== null)
        compare(last.axisKey, "channel:63")
        compare(last.channels.length, 1)
        compare(last.channels[0].port, 63)
    }

    function test_markup_shown_literally() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<img src=\"http://127.0.0.1:" + probe.port + "/x\">"
        const c = makeController()
        c.liveChannels = [entry(0, { name: markup, unit: markup, warning: markup }),
                          entry(1, { name: markup, unit: markup })]
        c.oscilloscopeStatus = markup
        c.answers.replies = { oscilloscopeValue: 1 }
        const scope = makeScope({ controller: c, standScope: true, pointChannelName: "" })
        scope.markers = [{ id: 1, port: 0, kind: "single", visible: true, time: 0.5, end: 1, period: 0.1,
                           count: 2 }]
        scope.measurements = [{ id: 1, port: 0, metric: "rms" }]
        openPopup(scope)
        verify(testTools.waitForFrame(scope))
        const texts = [part(scope, "statusLine"), popupPart(scope, "assignmentName"), popupPart(scope, "markerDetails")]
        const plot = plotsOf(scope)[0]
        texts.push(findChild(plot, "chartTitleLine"))
        texts.push(findChild(plot, "markerCaptionText"))
        texts.push(...childrenNamed(plot, "legendEntry"))
        for (const item of texts) {
            verify(item !== null)
            compare(item.textFormat, Text.PlainText)
        }
        compare(part(scope, "statusLine").text, markup)
        compare(findChild(plot, "markerCaptionText").text, "М1 · 0.5 с · 1 " + markup)
        compare(childrenNamed(plot, "legendEntry")[0].text, markup)
        scope.standScope = false
        scope.individualAxes = true
        verify(testTools.waitForFrame(scope))
        verify(plotsOf(scope)[0].title.indexOf(" · СКЗ 0.7071 " + markup + " · " + markup) > 0,
               plotsOf(scope)[0].title)
        wait(50)
        compare(probe.connections, 0)
    }

    // ---- look ----

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    // The nearest pixel to the colour in a small box around (x, y) of the item.
    function nearest(item, x, y, colour, reach) {
        let best = 1000
        for (let dy = -reach; dy <= reach; ++dy) {
            for (let dx = -reach; dx <= reach; ++dx) {
                const p = item.mapToItem(null, Math.floor(x) + dx, Math.floor(y) + dy)
                best = Math.min(best, distance(testTools.grabbedPixel(Math.floor(p.x), Math.floor(p.y)), colour))
            }
        }
        return best
    }

    function test_look_scope_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_look_scope(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const c = makeController([0, 1, 2])
        const list = c.liveChannels
        list[0].color = "#e0142d"
        list[1].color = "#1f9d55"
        list[2].color = "#7a3cf0"
        c.liveChannels = list
        c.answers.replies = { oscilloscopeMeasurements: { rms: 0.707107 }, oscilloscopeValue: 0.5 }
        const scope = makeScope({ controller: c })
        scope.markers = [{ id: 1, port: 0, kind: "single", visible: true, time: 0.2, end: 0.4, period: 0.1, count: 2 },
                         { id: 2, port: 1, kind: "range", visible: true, time: 0.3, end: 0.6, period: 0.1, count: 2 },
                         { id: 3, port: 2, kind: "periodic", visible: true, time: 0.1, end: 0.3, period: 0.2,
                           count: 4 }]
        scope.nextMarker = 4
        scope.addMeasurement()
        wait(300)
        const plots = plotsOf(scope)
        compare(plots.length, 3)
        verify(testTools.waitForFrame(scope, 5000))
        verify(scope.Window.window.contentItem.GraphicsInfo.api !== GraphicsInfo.Software,
               "the look check needs OpenGL")
        verify(testTools.grabWindow(scope.Window.window, "live-oscilloscope-" + row.mode + ".png"))

        // The first plot's trace at the middle of the frame, its marker line
        // and the grid's frame.
        const first = plots[0]
        const line = findChild(first, "markerLine")
        verify(nearest(line, 0, line.height / 2, Theme.markerColors[0], 1) <= 8, "marker line")
        const time = 0.75
        const samples = list[0].samples
        const index = Math.round(time * 63)
        const px = first.frequencyToPixel(samples[index].x * 1)
        const py = first.plotTop + (first.maximumY - samples[index].y) / (first.maximumY - first.minimumY) * first.plotHeight
        verify(nearest(first, px, py, "#e0142d", 3) <= 40, "trace pixel")
        const grid = first.applicationStyle.chartGridMajorColor
        verify(nearest(first, first.plotLeft + first.plotWidth / 2, first.plotTop + first.plotHeight, grid, 2) <= 24,
               "grid line")

        openPopup(scope)
        wait(200)
        verify(testTools.waitForFrame(scope, 5000))
        verify(testTools.grabWindow(scope.Window.window, "live-oscilloscope-" + row.mode + "-popup.png"))
        const popup = scope.controlsPopup
        verify(nearest(popup.contentItem, popup.contentItem.width - 4, 4, Theme.panelColor, 0) <= 3, "popup fill")
    }
}
