import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// LiveSpectrumView over a fake recorder controller and a fake live-plot
// selection: opening points, mobile and vanished points, the sidebar's
// channels before and after the connection, default and user ticks, the
// placeholder of a channel without a spectrum, the peak search (ties, empty
// spans, NaN), the readout in the C and a comma locale, pause and its ends,
// the remembered state per project (bad values, switching projects), what the
// explorer reads for its request, a null controller or selection and markup
// in names. The look check grabs the view live and paused in light and dark.
TestCase {
    id: testCase
    name: "LiveSpectrumView"
    when: windowShown
    visible: true
    width: 900
    height: 600

    readonly property string point: "aaaaaaaa-0000-0000-0000-000000000001"
    readonly property string secondPoint: "aaaaaaaa-0000-0000-0000-000000000002"
    readonly property string mobilePoint: "aaaaaaaa-0000-0000-0000-000000000003"
    readonly property string device: "11111111-2222-3333-4444-555555555555"
    readonly property string otherDevice: "99999999-2222-3333-4444-555555555555"

    Component {
        id: viewComponent
        LiveSpectrumView {
            width: 860
            height: 560
        }
    }

    // The panel fill the explorer puts behind a view.
    Component {
        id: hostComponent
        Rectangle {
            width: 860
            height: 560
            color: Theme.panelColor
        }
    }

    Component {
        id: controllerComponent
        FakeRecorderController {}
    }

    // The explorer's selection object with its connection error members.
    Component {
        id: selectionComponent
        FakeLivePlotSelection {
            property string errorDevice: ""
            property string connectionError: ""
        }
    }

    Component {
        id: probeComponent
        LoopbackProbe {}
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        Theme.setThemeMode("system")
        testTools.setDefaultLocale("C")
    }

    function appearance(deviceUuid, ports, extra) {
        return Object.assign({ deviceUuid: deviceUuid, deviceMobile: false, deviceAlias: "Стенд",
                               deviceName: "Прибор", previewChannels: ports.map((port, i) => ({
                                   index: i, port: port, unit: "g", name: "Точка " + port })) }, extra || {})
    }

    function makeSelection() {
        const s = createTemporaryObject(selectionComponent, testCase)
        const appearances = {}
        appearances[point] = appearance(device, [0, 1])
        appearances[secondPoint] = appearance(otherDevice, [2])
        appearances[mobilePoint] = appearance(device, [0], { deviceMobile: true })
        s.appearances = appearances
        return s
    }

    function makeController(connectedDevice) {
        const c = createTemporaryObject(controllerComponent, testCase)
        c.connected = true
        c.receiving = true
        c.connectionDeviceUuid = connectedDevice === undefined ? device : connectedDevice
        c.connectionState = "receiving"
        c.connectionStatus = "Приём данных"
        c.availableChannels = [{ port: 0, name: "Вход 0", unit: "g" }, { port: 1, name: "Вход 1", unit: "g" },
                               { port: 2, name: "", unit: "" }]
        return c
    }

    // A spectrum of `lines` lines every `resolution` Hz with a peak of `height` at line `at`.
    function frame(lines, resolution, at, height) {
        const samples = []
        for (let i = 0; i < lines; ++i)
            samples.push({ x: i * resolution, y: i === at ? height : 0.01 * (i % 5) })
        return { samples: samples, valid: true, resolution: resolution, maximumFrequency: (lines - 1) * resolution,
                 minimum: 0, maximum: height }
    }

    function makeView(properties) {
        const p = properties || {}
        if (!("measurements" in p))
            p.measurements = makeSelection()
        if (!("recorder" in p))
            p.recorder = makeController()
        const host = p.host || testCase
        delete p.host
        const view = createTemporaryObject(viewComponent, host, p)
        verify(view !== null)
        testTools.waitForFrame(view)
        return view
    }

    function part(root, name) {
        const found = findChild(root, name)
        verify(found !== null, name + " found")
        return found
    }

    // Opens a point and waits for the split view to lay the sidebar out.
    function openShown(view, key) {
        view.openPoint(key)
        tryVerify(() => view.sidebar.width > 0 && view.sidebar.x > 0, 5000, "sidebar laid out")
    }

    // Clicks a channel box once the sidebar's layout has followed the last change.
    function clickBox(view, port) {
        testTools.waitForFrame(view)
        mouseClick(part(view, "channelBox" + port))
    }

    function stored(path) {
        const value = testTools.setting("LiveSpectrum/" + encodeURIComponent(path))
        return value === undefined || value === null ? undefined : JSON.parse(String(value))
    }

    function test_open_point() {
        const view = makeView()
        view.restore("/projects/a.kvrd")
        compare(stored("/projects/a.kvrd"), undefined)
        view.openPoint("")
        compare(view.pointKey, "")
        compare(stored("/projects/a.kvrd"), undefined, "an empty key writes nothing")
        view.openPoint(point)
        compare(view.pointKey, point)
        compare(stored("/projects/a.kvrd"), { selected: point, ports: {}, axes: {} })
        testTools.removeSetting("LiveSpectrum/" + encodeURIComponent("/projects/a.kvrd"))
        view.openPoint(point)
        compare(stored("/projects/a.kvrd"), undefined, "the same key writes nothing")
    }

    function test_state_label_data() {
        return [
            { tag: "no point", key: "", text: "Выберите точку на мнемосхеме", sidebar: false },
            { tag: "mobile device", key: "aaaaaaaa-0000-0000-0000-000000000003", text: "Для точки не настроен прибор",
              sidebar: false },
            { tag: "vanished point", key: "bbbbbbbb-0000-0000-0000-000000000009", text: "Для точки не настроен прибор",
              sidebar: false },
            { tag: "connection error", key: "aaaaaaaa-0000-0000-0000-000000000001", error: "Прибор не отвечает",
              connected: "", text: "Прибор не отвечает", sidebar: true },
            { tag: "error of another device", key: "aaaaaaaa-0000-0000-0000-000000000001", error: "Прибор не отвечает",
              errorDevice: "99999999-2222-3333-4444-555555555555", connected: "", status: "Подключение…",
              text: "Подключение…", sidebar: true },
            { tag: "not connected, no status", key: "aaaaaaaa-0000-0000-0000-000000000001", connected: "",
              text: "Ожидание данных", sidebar: true },
            { tag: "not receiving", key: "aaaaaaaa-0000-0000-0000-000000000001", receiving: false,
              status: "Нет данных", text: "Нет данных", sidebar: true },
            { tag: "nothing ticked", key: "aaaaaaaa-0000-0000-0000-000000000001", untick: true,
              text: "Выберите канал справа", sidebar: true }
        ]
    }

    function test_state_label(row) {
        const s = makeSelection()
        s.connectionError = row.error || ""
        s.errorDevice = row.errorDevice || device
        const c = makeController(row.connected)
        c.connectionStatus = row.status || ""
        if (row.receiving === false)
            c.receiving = false
        const view = makeView({ measurements: s, recorder: c })
        view.openPoint(row.key)
        if (row.untick) {
            view.togglePort(0, false)
            view.togglePort(1, false)
            compare(view.enabledPorts, [])
        }
        const label = part(view, "stateLabel")
        verify(label.visible)
        compare(label.text, row.text)
        compare(label.textFormat, Text.PlainText)
        verify(!view.oscilloscope.visible)
        compare(view.sidebar.visible, row.sidebar)
        compare(view.showingSpectrum, row.sidebar)
        compare(view.pauseButton !== null, view.receiving)
    }

    function test_channels_before_and_after_connection() {
        const c = makeController("")
        const view = makeView({ recorder: c })
        openShown(view, point)
        compare(view.channels.map(e => e.name), ["Точка 0", "Точка 1"])
        compare(view.enabledPorts, [0, 1])
        verify(part(view, "channelBox0").checked)
        c.connectionDeviceUuid = device
        compare(view.channels.map(e => e.port), [0, 1, 2])
        compare(part(view, "channelBox2").text, "Канал 3")
        verify(!part(view, "channelBox2").checked, "an unrecorded channel is not ticked by default")
        compare(view.enabledPorts, [0, 1])
        clickBox(view, 2)
        compare(view.enabledPorts, [0, 1, 2])
        clickBox(view, 0)
        compare(view.enabledPorts, [1, 2])
        compare(view.selectedPorts[point], [1, 2])
    }

    function test_placeholder_before_first_spectrum() {
        const c = makeController()
        c.availableChannels = [{ port: 0, name: "Вход 0", unit: "g" }, { port: 1, name: "Вход 1", warning: "Перегрузка" }]
        const view = makeView({ recorder: c })
        view.openPoint(point)
        c.liveSpectra = { "0": frame(11, 10, 4, 2) }
        verify(view.oscilloscope.visible)
        const plotted = view.plottedChannels
        compare(plotted.length, 2)
        compare(plotted[0].valid, true)
        compare(plotted[0].name, "Вход 0")
        compare(plotted[1].valid, false)
        compare(plotted[1].dataError, "Перегрузка")
        c.availableChannels = [{ port: 0, name: "Вход 0" }, { port: 1, name: "Вход 1" }]
        compare(view.plottedChannels[1].dataError, "Накопление спектра…")
        compare(part(view, "peakFrequency1").text, "—")
        compare(part(view, "peakAmplitude1").text, "—")
        compare(part(view, "peakFrequency0").text, "40 Гц")
        verify(part(view, "peakReadout0").visible)
        view.togglePort(0, false)
        verify(!part(view, "peakReadout0").visible)
    }

    function test_untick_everything() {
        const c = makeController()
        const view = makeView({ recorder: c })
        openShown(view, point)
        c.liveSpectra = { "0": frame(11, 10, 4, 2), "1": frame(11, 10, 2, 1) }
        verify(view.oscilloscope.visible)
        clickBox(view, 0)
        clickBox(view, 1)
        compare(view.enabledPorts, [])
        verify(!view.oscilloscope.visible)
        compare(part(view, "stateLabel").text, "Выберите канал справа")
        compare(view.showingSpectrum, true)
    }

    function test_highest_peak_data() {
        return [
            { tag: "single peak", samples: [[0, 1], [10, 5], [20, 2]], peak: { x: 10, y: 5 } },
            { tag: "equal peaks: lower frequency", samples: [[0, 1], [10, 5], [20, 5], [30, 2]], peak: { x: 10, y: 5 } },
            { tag: "NaN amplitude skipped", samples: [[0, 1], [10, NaN], [20, 3]], peak: { x: 20, y: 3 } },
            { tag: "peak outside the range", samples: [[0, 1], [10, 2], [20, 9], [30, 1]], range: { from: 0, to: 15 },
              peak: { x: 10, y: 2 } },
            { tag: "no sample in the span", samples: [[0, 1], [10, 2], [20, 9], [30, 1]], range: { from: 11, to: 19 },
              peak: null },
            { tag: "invalid frame", samples: [[0, 1]], valid: false, peak: null },
            { tag: "negative amplitudes", samples: [[0, -3], [10, -1], [20, -2]], peak: { x: 10, y: -1 } }
        ]
    }

    function test_highest_peak(row) {
        const c = makeController()
        const view = makeView({ recorder: c })
        view.openPoint(point)
        const f = { samples: row.samples.map(s => ({ x: s[0], y: s[1] })), valid: row.valid !== false,
                    resolution: 10, maximumFrequency: 30, minimum: 0, maximum: 9 }
        c.liveSpectra = { "0": f }
        if (row.range)
            view.oscilloscope.frequencyRange = row.range
        compare(view.highestPeak(0), row.peak)
        compare(part(view, "peakFrequency0").text, row.peak ? row.peak.x + " Гц" : "—")
    }

    // The same frames with their lines packed, as the controller publishes them:
    // the copy shares the packed lines and the peak search reads them as they are.
    function test_highest_peak_packed_data() {
        return test_highest_peak_data()
    }

    function test_highest_peak_packed(row) {
        const c = makeController()
        const view = makeView({ recorder: c })
        view.openPoint(point)
        const packed = testTools.packedPoints(row.samples.map(s => ({ x: s[0], y: s[1] }))) // qmllint disable unqualified
        c.liveSpectra = { "0": { samples: packed, valid: row.valid !== false, resolution: 10, maximumFrequency: 30,
                                 minimum: 0, maximum: 9 } }
        compare(view.frames["0"].samples, packed)
        if (row.range)
            view.oscilloscope.frequencyRange = row.range
        compare(view.highestPeak(0), row.peak)
        compare(part(view, "peakFrequency0").text, row.peak ? row.peak.x + " Гц" : "—")
    }

    function test_readout_locale_data() {
        return [
            { tag: "C", locale: "C", x: 1234.5, y: 0.1234567, frequency: "1234.5 Гц", amplitude: "0.123457 g" },
            { tag: "ru_RU", locale: "ru_RU", x: 1234.5, y: 0.1234567, frequency: "1234,5 Гц", amplitude: "0,123457 g" },
            { tag: "ru_RU nine digits", locale: "ru_RU", x: 1234.567891234, y: 12.3456789, frequency: "1234,56789 Гц",
              amplitude: "12,3457 g" }
        ]
    }

    function test_readout_locale(row) {
        compare(testTools.setDefaultLocale(row.locale), row.locale)
        const c = makeController()
        const view = makeView({ recorder: c })
        view.openPoint(point)
        c.liveSpectra = { "0": { samples: [{ x: 0, y: 0 }, { x: row.x, y: row.y }, { x: 2000, y: 0 }], valid: true,
                                 resolution: 1, maximumFrequency: 2000, minimum: 0, maximum: row.y } }
        compare(part(view, "peakFrequency0").text, row.frequency)
        compare(part(view, "peakAmplitude0").text, row.amplitude)
    }

    function test_pause() {
        const c = makeController()
        const view = makeView({ recorder: c })
        view.openPoint(point)
        const pause = createTemporaryObject(view.pauseButton, testCase)
        verify(!pause.enabled, "nothing to freeze before the first frame")
        c.liveSpectra = { "0": frame(11, 10, 4, 2), "1": frame(11, 10, 2, 1) }
        verify(pause.enabled)
        compare(pause.toolTipText, "Пауза")
        compare(pause.text, "")
        verify(part(pause, "pauseBars").visible)
        mouseClick(pause)
        verify(view.paused)
        verify(view.oscilloscope.paused)
        compare(pause.toolTipText, "Продолжить")
        compare(pause.Accessible.name, "Продолжить")
        compare(pause.text, "▶")
        verify(!part(pause, "pauseBars").visible)
        // The controller moves on; the paused view keeps its copy.
        c.liveSpectra = { "0": frame(11, 10, 7, 3), "1": frame(11, 10, 2, 1) }
        compare(part(view, "peakFrequency0").text, "40 Гц")
        compare(view.plottedChannels[0].samples[4].y, 2)
        mouseClick(pause)
        compare(part(view, "peakFrequency0").text, "70 Гц")
        // A tick change ends the pause and is saved.
        view.restore("/p/pause.kvrd")
        openShown(view, point)
        mouseClick(pause)
        verify(view.paused)
        clickBox(view, 2)
        verify(!view.paused)
        compare(stored("/p/pause.kvrd").ports[point], [0, 1, 2])
        // Losing the data (the window minimised) ends it and takes the button away.
        mouseClick(pause)
        verify(view.paused)
        c.receiving = false
        verify(!view.paused)
        compare(view.pauseButton, null)
    }

    function test_explorer_request_follows_visibility() {
        const c = makeController()
        const view = makeView({ recorder: c })
        compare(view.showingSpectrum, false, "no point")
        view.openPoint(point)
        verify(view.panelShown)
        verify(view.showingSpectrum)
        compare(view.deviceUuid, device)
        compare(view.enabledPorts, [0, 1])
        view.visible = false
        verify(!view.panelShown)
        verify(!view.showingSpectrum)
        verify(!view.receiving)
        view.visible = true
        verify(view.showingSpectrum)
        // A minimised window stops the request and the pause.
        c.liveSpectra = { "0": frame(11, 10, 4, 2) }
        view.pausedFrame = view.frames
        verify(view.paused)
        const window = view.Window.window
        window.showMinimized()
        tryVerify(() => !view.panelShown, 5000, "minimised: " + window.visibility)
        verify(!view.showingSpectrum)
        verify(!view.receiving)
        verify(!view.paused)
        compare(view.pauseButton, null)
        window.showNormal()
        tryVerify(() => view.showingSpectrum, 5000)
        view.openPoint(mobilePoint)
        compare(view.deviceUuid, "")
        verify(!view.showingSpectrum)
        compare(c.answers.calls.filter(call => call.name === "setLiveSpectrumChannels"), [],
                "the view requests nothing itself")
    }

    function test_restore_bad_values_data() {
        return [
            { tag: "not JSON", value: "{not json" },
            { tag: "null", value: "null" },
            { tag: "array", value: "[1, 2]" },
            { tag: "text", value: "\"text\"" },
            { tag: "wrong members", value: "{\"selected\": 5, \"ports\": [1], \"axes\": \"x\"}" }
        ]
    }

    function test_restore_bad_values(row) {
        const path = "/projects/bad " + row.tag + ".kvrd"
        testTools.setSetting("LiveSpectrum/" + encodeURIComponent(path), row.value)
        const view = makeView()
        view.restore(path)
        compare(view.projectKey, encodeURIComponent(path))
        compare(view.pointKey, "")
        compare(view.selectedPorts, {})
        compare(view.axisStates, {})
        view.openPoint(point)
        compare(stored(path), { selected: point, ports: {}, axes: {} })
    }

    function test_restore_empty_path() {
        const view = makeView()
        view.restore("")
        compare(view.projectKey, "")
        view.openPoint(point)
        view.togglePort(1, false)
        compare(testTools.setting("LiveSpectrum/"), undefined)
        compare(view.pointKey, point)
    }

    function test_key_encoding() {
        const view = makeView()
        const path = "/home/user/Проекты/a b(1)!~*'.kvrd"
        view.restore(path)
        compare(view.projectKey, "%2Fhome%2Fuser%2F%D0%9F%D1%80%D0%BE%D0%B5%D0%BA%D1%82%D1%8B%2Fa%20b(1)!~*'.kvrd")
        view.openPoint(point)
        const raw = String(testTools.setting("LiveSpectrum/" + view.projectKey))
        compare(raw, "{\"selected\":\"" + point + "\",\"ports\":{},\"axes\":{}}", "members in order, compact")
    }

    function test_switch_projects() {
        const c = makeController()
        const view = makeView({ recorder: c })
        view.restore("/p/a.kvrd")
        view.openPoint(point)
        c.liveSpectra = { "0": frame(11, 10, 4, 2), "1": frame(11, 10, 2, 1) }
        verify(view.oscilloscope.visible)
        view.togglePort(1, false)
        // An axis change of the shown point is stored at the switch.
        view.oscilloscope.nextMarker = 7
        view.oscilloscope.markers = [{ id: 6, port: 0, kind: "single", visible: true, time: 40, end: 50, period: 10,
                                       count: 2 }]
        // B holds a remembered point with its ticks and axes.
        const axesB = {}
        axesB[secondPoint] = { individual: true, axes: ["axis:1"], assignments: {}, nextAxis: 2,
                               frequencyRange: { from: 5, to: 50 }, activeAxis: "", markers: [], nextMarker: 3 }
        const portsB = {}
        portsB[secondPoint] = [2]
        testTools.setSetting("LiveSpectrum/" + encodeURIComponent("/p/b.kvrd"),
                             JSON.stringify({ selected: secondPoint, ports: portsB, axes: axesB }))
        view.restore("/p/b.kvrd")
        const a = stored("/p/a.kvrd")
        compare(a.selected, point)
        compare(a.ports[point], [0])
        compare(a.axes[point].nextMarker, 7)
        compare(a.axes[point].markers[0].id, 6)
        compare(a.axes[point].individual, false)
        compare(view.pointKey, secondPoint)
        compare(view.enabledPorts, [2])
        compare(view.oscilloscope.stateKey, secondPoint)
        verify(view.oscilloscope.individualAxes)
        compare(view.oscilloscope.nextMarker, 3)
        compare(view.oscilloscope.frequencyRange, { from: 5, to: 50 })
        // And back to A.
        view.restore("/p/a.kvrd")
        compare(view.pointKey, point)
        compare(view.enabledPorts, [0])
        compare(view.oscilloscope.markers.length, 1)
        compare(stored("/p/b.kvrd").selected, secondPoint)
    }

    function test_null_objects() {
        const view = makeView({ measurements: null, recorder: null })
        view.openPoint(point)
        compare(view.info, null)
        compare(view.deviceUuid, "")
        compare(part(view, "stateLabel").text, "Для точки не настроен прибор")
        const other = makeView({ recorder: null })
        other.openPoint(point)
        compare(other.deviceUuid, device)
        compare(other.connected, false)
        compare(part(other, "stateLabel").text, "Ожидание данных")
        compare(other.enabledPorts, [0, 1])
    }

    function test_markup_and_odd_spectra() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<img src=\"http://127.0.0.1:" + probe.port + "/x\">"
        const s = makeSelection()
        s.errorDevice = device
        s.connectionError = markup
        const appearances = {}
        appearances[point] = appearance(device, [0], { deviceAlias: markup })
        s.appearances = appearances
        const c = makeController()
        c.availableChannels = [{ port: 0, name: markup, unit: markup }]
        const view = makeView({ measurements: s, recorder: c })
        view.openPoint(point)
        compare(part(view, "stateLabel").text, markup)
        compare(part(view, "captionLabel").text, markup)
        compare(part(view, "channelBox0").text, markup)
        s.connectionError = ""
        c.liveSpectra = { "0": frame(5, 10, 2, 1), "1": NaN, "2": "x" }
        compare(Object.keys(view.frames), ["0"])
        compare(part(view, "peakAmplitude0").text, "1 " + markup)
        compare(part(view, "peakAmplitude0").textFormat, Text.PlainText)
        wait(100)
        compare(probe.connections, 0)
    }

    // ---- look ----

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)) * 255
    }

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

    function test_look_view_data() {
        return [{ tag: "light live", mode: "light", paused: false }, { tag: "light paused", mode: "light", paused: true },
                { tag: "dark live", mode: "dark", paused: false }, { tag: "dark paused", mode: "dark", paused: true }]
    }

    function test_look_view(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const c = makeController()
        const view = makeView({ recorder: c, host: createTemporaryObject(hostComponent, testCase) })
        view.openPoint(point)
        c.liveSpectra = { "0": frame(101, 10, 30, 2), "1": frame(101, 10, 60, 1) }
        const pause = createTemporaryObject(view.pauseButton, testCase, { x: 866, y: 566 })
        if (row.paused)
            mouseClick(pause)
        wait(300)
        testTools.waitForFrame(view, 5000)
        verify(view.Window.window.contentItem.GraphicsInfo.api !== GraphicsInfo.Software, "the look check needs OpenGL")
        const name = "live-spectrum-view-" + row.mode + (row.paused ? "-paused" : "") + ".png"
        verify(testTools.grabWindow(view.Window.window, name))
        const dot = part(view, "statusDot")
        verify(nearest(dot, dot.width / 2, dot.height / 2, "#16a34a", 0) <= 8, "state dot")
        const sidebar = view.sidebar
        verify(nearest(sidebar, sidebar.width - 4, sidebar.height - 4, Theme.panelColor, 0) <= 8, "sidebar fill")
        if (!row.paused) {
            const bars = part(pause, "pauseBars")
            verify(nearest(bars, Theme.scaled(1), bars.height / 2, Theme.controlTextColor, 0) <= 24, "pause bar")
        }
        compare(part(view, "peakFrequency0").text, "300 Гц")
    }
}
