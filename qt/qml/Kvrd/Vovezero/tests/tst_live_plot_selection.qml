import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"

// The explorer's live measurement source over the shared recorder fake: the
// wanted device and its one-turn connection and release, refused connections
// shown only for their device, the oscilloscope windows per device and port,
// the scheme rows and metrics per port, and the metric formatting functions.
TestCase {
    id: testCase

    name: "LivePlotSelection"
    when: windowShown
    width: 400
    height: 300
    visible: true

    FakeRecorderController {
        id: fakeRecorder
    }

    QtObject {
        id: fakeSession

        property var recorder: fakeRecorder
        property var visibleMnemonicMetrics: ({})
    }

    QtObject {
        id: fakeRoute

        property var nodeAppearances: ({})
    }

    QtObject {
        id: trends

        property var series: []
        property bool liveMode: false
        property var current: null
    }

    // Places and keeps the windows as the explorer does.
    Item {
        id: windowHost

        property var auxiliaryWindows: []
        property int placed: 0

        function nextRecordChartWindowPosition(w, h) {
            placed += 1
            return { x: 40 + placed, y: 60 + placed }
        }

        function rememberAuxiliaryWindow(win) {
            auxiliaryWindows = auxiliaryWindows.concat([win])
        }
    }

    Component {
        id: selectionComponent

        LivePlotSelection {
            session: fakeSession
            routeView: fakeRoute
            trendSource: trends
            host: windowHost
        }
    }

    Component {
        id: nodeComponent

        QtObject {
            property string uuid: ""
            property var scheme3DPointPlacements: []
        }
    }

    Component {
        id: windowStub

        QtObject {
            property string deviceUuid: ""
            property int port: 0
        }
    }

    Component {
        id: lookComponent

        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api

            width: 640
            height: 240
            visible: true
            color: Theme.backgroundColor
            title: "Point table levels"

            Item {
                id: lookContent

                anchors.fill: parent
            }
        }
    }

    Component {
        id: tableComponent

        MnemonicMetricTable {
            width: 640
            height: 240
            recorder: fakeRecorder
            schemeName: "Цех"
        }
    }

    readonly property var refusals: [
        "Отключите текущее устройство перед сменой прибора.",
        "Дождитесь завершения текущей операции.",
        "Прибор не отвечает"
    ]

    function init() {
        // Any warning fails, but the offscreen platform's notes that it can
        // neither raise a window nor pass its size hints on.
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
        testTools.setDefaultLocale("C")
        fakeRecorder.reset()
        windowHost.placed = 0
        fakeSession.visibleMnemonicMetrics = {}
        trends.series = []
        trends.liveMode = false
        trends.current = null
        windowHost.auxiliaryWindows = []
        fakeRoute.nodeAppearances = {
            "p1": appearance("dev-a", false, [channel(0, 0, "X", "мм/с"), channel(1, 2, "Y", "мм/с")]),
            "p2": appearance("dev-b", false, [channel(0, 1, "Z", "м/с²")]),
            "pm": appearance("dev-m", true, [channel(0, 0, "M", "мм/с")]),
            "pn": appearance("dev-n", false, [channel(0, -1, "Без входа", "")])
        }
    }

    function cleanup() {
        testTools.setDefaultLocale("C")
        Theme.setThemeMode("system")
    }

    function channel(index, port, name, unit) {
        return { index: index, port: port, name: name, unit: unit }
    }

    function appearance(device, mobile, channels) {
        return { nodeType: 2, deviceUuid: device, deviceAlias: device.toUpperCase(), deviceName: "Прибор " + device,
                 deviceMobile: mobile, previewChannels: channels }
    }

    function makeSelection(extra) {
        const s = createTemporaryObject(selectionComponent, testCase, extra || {})
        verify(s)
        return s
    }

    function node(uuid, placements) {
        return createTemporaryObject(nodeComponent, testCase, { uuid: uuid, scheme3DPointPlacements: placements || [] })
    }

    function connectCalls() {
        return fakeRecorder.answers.callsOf("connectPointDevice").map(call => call.args[0])
    }

    function acceptConnections() {
        fakeRecorder.answers.replies.connectPointDevice = uuid => {
            fakeRecorder.connectionDeviceUuid = uuid
            fakeRecorder.errorMessage = ""
            return true
        }
    }

    // A scheme over the given point keys, shown in an open scheme panel.
    function showScheme(s, keys) {
        s.schemeNode = node("plant", keys.map(key => ({ nodeKey: "{" + key.toUpperCase() + "}", label: "" })))
        s.hasScheme = true
        s.schemeShown = true
    }

    function test_wanted_device_data() {
        return [
            { tag: "inactive", active: false, spectrum: "dev-s", wanted: "" },
            { tag: "automatic opening off", automatic: false, spectrum: "dev-s", wanted: "" },
            { tag: "spectrum input first", spectrum: "dev-s", trend: "dev-t", point: "dev-p", wanted: "dev-s" },
            { tag: "recording live trend", trend: "dev-t", point: "dev-p", wanted: "dev-t" },
            { tag: "a trend that does not record", trend: "dev-t", trendRecording: false, wanted: "" },
            { tag: "a trend outside live mode", trend: "dev-t", liveMode: false, point: "dev-p", wanted: "dev-p" },
            { tag: "a recording trend's device as the one scheme device", trend: "dev-t", liveMode: false,
              wanted: "dev-t" },
            { tag: "point view with channels", point: "dev-p", windows: ["dev-w"], wanted: "dev-p" },
            { tag: "point view without channels", point: "dev-p", pointChannels: 0, windows: ["dev-w"],
              wanted: "dev-w" },
            { tag: "the last window", windows: ["dev-w", "dev-v"], scheme: ["p1"], wanted: "dev-v" },
            { tag: "the one scheme device", scheme: ["p1", "pm"], wanted: "dev-a" },
            { tag: "two scheme devices, connected one of them", scheme: ["p1", "p2"], connected: "dev-b",
              wanted: "dev-b" },
            { tag: "two scheme devices, another connected", scheme: ["p1", "p2"], connected: "dev-x", wanted: "" },
            { tag: "nothing", connected: "dev-x", wanted: "" }
        ]
    }

    function test_wanted_device(row) {
        fakeRecorder.connectionDeviceUuid = row.connected || ""
        if (row.trend) {
            const item = { device: row.trend, port: 0, metrics: ["rms"], recording: row.trendRecording !== false }
            trends.series = [item]
            trends.current = item
            trends.liveMode = row.liveMode !== false
        }
        const s = makeSelection({ workspaceActive: row.active !== false, automaticOpening: row.automatic !== false })
        if (row.spectrum)
            s.spectrumInput = { device: row.spectrum, ports: [0] }
        if (row.point) {
            s.pointSignalView = true
            s.pointDeviceInfo = { deviceUuid: row.point,
                                  previewChannels: row.pointChannels === 0 ? [] : [channel(0, 0, "X", "")] }
        }
        if (row.windows)
            s.windows = row.windows.map(device => createTemporaryObject(windowStub, testCase, { deviceUuid: device }))
        if (row.scheme)
            showScheme(s, row.scheme)
        compare(s.requestedDevice, row.wanted)
    }

    function test_connects_once_per_turn() {
        acceptConnections()
        const s = makeSelection()
        s.spectrumInput = { device: "dev-a", ports: [0] }
        s.spectrumInput = { device: "dev-b", ports: [1] }
        s.pointSignalView = true
        compare(connectCalls(), [], "nothing before the turn ends")
        tryVerify(() => connectCalls().length > 0, 1000)
        wait(20)
        compare(connectCalls(), ["dev-b"], "one connection, to the device wanted last")
        compare(fakeRecorder.answers.callsOf("setLiveSpectrumChannels").map(call => call.args),
                [["", []], ["dev-a", [0]], ["dev-b", [1]]])
        s.spectrumInput = null
        tryVerify(() => fakeRecorder.answers.callsOf("releasePointDevice").length === 1, 1000)
        compare(connectCalls().length, 1)
        compare(fakeRecorder.answers.callsOf("setLiveSpectrumChannels").pop().args, ["", []])
    }

    function test_windows_per_device_and_port() {
        acceptConnections()
        const s = makeSelection()
        const p1 = node("{P1}")
        const first = s.openWindow(p1, 0)
        verify(first)
        compare([first.deviceUuid, first.port, first.channelName, first.caption], ["dev-a", 0, "X", "DEV-A"])
        verify(first.visible)
        compare([first.x, first.y], [41, 61], "placed by the host")
        compare(windowHost.auxiliaryWindows, [first])
        compare(s.openWindow(p1, 0), first, "the same device and port raise the existing window")
        compare(s.windows.length, 1)
        compare(s.channelsFor(p1).map(entry => entry.open), [true, false])

        const other = s.openWindow(node("p2"), 0)
        verify(other)
        compare(s.windows, [first, other])
        compare(s.requestedDevice, "dev-b", "the device of the window used last")
        s.openWindow(p1, 0)
        compare(s.windows, [other, first])
        compare(s.requestedDevice, "dev-a")
        compare(connectCalls(), ["dev-a", "dev-a", "dev-b", "dev-a"], "each request connects its device")

        verify(s.openWindow(p1, 7) === null, "no such channel")
        verify(s.openWindow(node("pn"), 0) === null, "a channel without a live input opens nothing")
        verify(s.openWindow(node("pm"), 0) === null, "a mobile recorder's point opens nothing")
        compare(s.channelsFor(node("pm")), [])
        compare(s.windows.length, 2)
        compare(connectCalls().length, 4, "and connects nothing")

        first.close()
        compare(s.windows, [other], "closing a window forgets it")
        compare(windowHost.auxiliaryWindows, [other])
        other.close()
        compare(s.windows, [])
    }

    function test_closing_the_last_window_releases_after_one_turn() {
        acceptConnections()
        const s = makeSelection()
        const win = s.openWindow(node("p1"), 1)
        verify(win)
        wait(20)
        fakeRecorder.answers.calls = []
        win.close()
        compare(s.requestedDevice, "")
        compare(fakeRecorder.answers.callsOf("releasePointDevice").length, 0, "not at once")
        tryVerify(() => fakeRecorder.answers.callsOf("releasePointDevice").length === 1, 1000)
        wait(20)
        compare(fakeRecorder.answers.calls.map(call => call.name).filter(name => name !== "setMnemonicMetrics"),
                ["releasePointDevice"])
    }

    function test_refused_connection_shows_for_its_device_data() {
        return refusals.map(text => ({ tag: text, text: text }))
    }

    function test_refused_connection_shows_for_its_device(row) {
        acceptConnections()
        const s = makeSelection()
        const a = s.openWindow(node("p1"), 0)
        fakeRecorder.answers.replies.connectPointDevice = uuid => {
            fakeRecorder.errorMessage = row.text
            return false
        }
        const b = s.openWindow(node("p2"), 0)
        compare([s.errorDevice, s.connectionError], ["dev-b", row.text])
        compare(b.attemptError, row.text)
        compare(a.attemptError, "", "another device's window shows nothing")
        compare(fakeRecorder.connectionDeviceUuid, "dev-a", "the earlier state stays")
        acceptConnections()
        s.openWindow(node("p2"), 0)
        compare(s.connectionError, "")
        compare(b.attemptError, "", "a later success clears the text")
        a.close()
        b.close()
    }

    function test_scheme_rows_and_metrics_per_port() {
        fakeRecorder.connectionDeviceUuid = "dev-a"
        fakeRecorder.availableChannels = [{ port: 0, unit: "g" }, { port: 2, unit: "" }]
        fakeSession.visibleMnemonicMetrics = { p1: ["rms", "peak"], p2: ["rms"], pm: ["rms"] }
        const s = makeSelection()
        s.schemeNode = node("plant", [{ nodeKey: "{P1}", label: "Подшипник" }, { nodeKey: "pm", label: "Мобильный" },
                                      { nodeKey: "pn", label: "" }, { nodeKey: "p2", label: "" },
                                      { nodeKey: "missing", label: "?" }])
        s.hasScheme = true
        compare(s.schemeRows, [], "neither the scheme shown nor the point table open")
        s.pointTableOpen = true
        compare(s.schemeRows, [
            { key: "p1", label: "Подшипник", channel: "X", unit: "g", port: 0, device: "dev-a",
              metrics: ["rms", "peak"] },
            { key: "p1", label: "Подшипник", channel: "Y", unit: "мм/с", port: 2, device: "dev-a",
              metrics: ["rms", "peak"] },
            { key: "p2", label: "p2", channel: "Z", unit: "м/с²", port: 1, device: "dev-b", metrics: ["rms"] }
        ], "the mobile device and the channel without an input give none; the connected device's units")
        s.pointTableOpen = false
        s.schemeShown = true
        compare(s.schemeRows.length, 3)
        s.hasScheme = false
        compare(s.schemeRows, [])
        s.hasScheme = true
        s.workspaceActive = false
        compare(s.schemeRows, [])
        s.workspaceActive = true

        trends.series = [{ device: "dev-a", port: 0, metrics: ["kurtosis"], recording: true },
                         { device: "dev-a", port: 5, metrics: ["rms"], recording: false },
                         { device: "dev-a", port: 3, metrics: ["rms"], recording: true }]
        compare(JSON.parse(JSON.stringify(s.schemePortsByDevice)), {
            "dev-a": { "0": ["rms", "peak", "kurtosis"], "2": ["rms", "peak"], "3": ["rms"] },
            "dev-b": { "1": ["rms"] }
        })
        compare(JSON.parse(JSON.stringify(s.metricsByPort)),
                { "0": ["rms", "peak", "kurtosis"], "2": ["rms", "peak"], "3": ["rms"] })
        const sent = fakeRecorder.answers.callsOf("setMnemonicMetrics")
        compare(JSON.parse(JSON.stringify(sent[sent.length - 1].args[0])), JSON.parse(JSON.stringify(s.metricsByPort)))
        fakeRecorder.connectionDeviceUuid = "dev-b"
        compare(JSON.parse(JSON.stringify(fakeRecorder.answers.callsOf("setMnemonicMetrics").pop().args[0])),
                { "1": ["rms"] })
    }

    function test_channel_unit() {
        fakeRecorder.connectionDeviceUuid = "dev-a"
        fakeRecorder.availableChannels = [{ port: 0, unit: " g " }]
        const s = makeSelection()
        compare(s.channelUnit("dev-a", { port: 0, unit: "мм/с" }), "g", "the connected device's unit")
        compare(s.channelUnit("dev-a", { port: 1, unit: " мм/с " }), "мм/с", "no live unit for that port")
        compare(s.channelUnit("dev-b", { port: 0, unit: "м/с²" }), "м/с²", "another device")
        compare(s.channelUnit("dev-b", { port: 0 }), "")
    }

    function test_metric_unit_data() {
        return [
            { tag: "frequency", key: "frequency", unit: "мм/с", text: "Гц", label: "Гц" },
            { tag: "frequency without unit", key: "frequency", unit: "", text: "Гц", label: "Гц" },
            { tag: "period", key: "period", unit: "g", text: "с", label: "с" },
            { tag: "crest", key: "crest", unit: "мм/с", text: "", label: "безразм." },
            { tag: "kurtosis", key: "kurtosis", unit: "", text: "", label: "безразм." },
            { tag: "variance", key: "variance", unit: "мм/с", text: "(мм/с)²", label: "(мм/с)²" },
            { tag: "variance without unit", key: "variance", unit: "", text: "", label: "ед. не заданы" },
            { tag: "other", key: "rms", unit: "м/с²", text: "м/с²", label: "м/с²" },
            { tag: "other without unit", key: "rms", unit: undefined, text: "", label: "ед. не заданы" }
        ]
    }

    function test_metric_unit(row) {
        const s = makeSelection()
        compare(s.metricUnit(row.key, row.unit), row.text)
        compare(s.metricUnitLabel(row.key, row.unit), row.label)
    }

    function test_metric_heading() {
        fakeRecorder.mnemonicMetricNames = { rms: "СКЗ" }
        const s = makeSelection()
        compare(s.metricHeading("rms", []), "СКЗ")
        compare(s.metricHeading("rms", ["мм/с", "g"]), "СКЗ, мм/с / g")
        compare(s.metricHeading("unnamed", ["g"]), "unnamed, g")
    }

    function test_level_data() {
        const rule = { ab: 1, bc: 2, cd: 3 }
        return [
            { tag: "no rule", rule: null, value: 5, level: -1 },
            { tag: "missing value", rule: rule, value: undefined, level: -1 },
            { tag: "text value", rule: rule, value: "5", level: -1 },
            { tag: "not finite", rule: rule, value: Infinity, level: -1 },
            { tag: "below ab", rule: rule, value: 0.5, level: 0 },
            { tag: "equal to ab", rule: rule, value: 1, level: 0 },
            { tag: "above ab", rule: rule, value: 1.01, level: 1 },
            { tag: "equal to bc", rule: rule, value: 2, level: 1 },
            { tag: "above bc", rule: rule, value: 2.5, level: 2 },
            { tag: "equal to cd", rule: rule, value: 3, level: 2 },
            { tag: "just above cd", rule: rule, value: 3.0001, level: 3 }
        ]
    }

    function test_level(row) {
        const s = makeSelection()
        const values = row.value === undefined ? { unit: "g" } : { rms: row.value }
        compare(s.level(row.rule, values, "rms"), row.level)
    }

    function test_level_color_data() {
        const rule = { ab: 1, bc: 2, cd: 3, colors: { b: "#a1b2c3", d: "" } }
        return [
            { tag: "no rule", rule: null, priority: 2, theme: "neutral" },
            { tag: "negative priority", rule: rule, priority: -1, theme: "neutral" },
            { tag: "a from the theme", rule: rule, priority: 0, theme: "a" },
            { tag: "b from the rule", rule: rule, priority: 1, color: "#a1b2c3" },
            { tag: "c from the theme", rule: rule, priority: 2, theme: "c" },
            { tag: "an empty rule colour", rule: rule, priority: 3, theme: "d" }
        ]
    }

    function test_level_color(row) {
        const s = makeSelection()
        const expected = row.color ? row.color
                       : row.theme === "neutral" ? String(Theme.neutralStatusColor)
                       : String(Theme.thresholdLevelColors[row.theme])
        compare(String(s.levelColor(row.rule, row.priority)), expected)
    }

    function test_formatted_value_data() {
        return [
            { tag: "C: missing", locale: "C", values: { unit: "g" }, text: "—" },
            { tag: "C: text value", locale: "C", values: { rms: "1.5", unit: "g" }, text: "—" },
            { tag: "C: not a number", locale: "C", values: { rms: NaN, unit: "g" }, text: "—" },
            { tag: "C: with unit", locale: "C", values: { rms: 1.23456, unit: "g" }, text: "1.235 g" },
            { tag: "C: unit left out", locale: "C", values: { rms: 1.23456, unit: "g" }, include: false,
              text: "1.235" },
            { tag: "C: no unit", locale: "C", values: { rms: 12 }, text: "12" },
            { tag: "C: variance", locale: "C", key: "variance", values: { variance: 0.5, unit: "g" },
              text: "0.5 (g)²" },
            { tag: "ru: decimal comma", locale: "ru_RU", values: { rms: -0.0012346, unit: "мм/с" },
              text: "-0,001235 мм/с" },
            { tag: "ru: whole number", locale: "ru_RU", values: { rms: 1500 }, text: "1500" },
            { tag: "ru: missing", locale: "ru_RU", values: {}, text: "—" }
        ]
    }

    function test_formatted_value(row) {
        testTools.setDefaultLocale(row.locale)
        const s = makeSelection()
        const key = row.key || "rms"
        compare(s.formattedValue(key, row.values, row.include), row.text)
    }

    function test_show_values_setting() {
        testTools.removeSetting("MnemonicReadings/showValues")
        let s = makeSelection()
        compare(s.showPointValues, true, "the default")
        s.setShowPointValues(false)
        compare(s.showPointValues, false)
        compare(String(testTools.setting("MnemonicReadings", "showValues")), "false", "written at once")
        s.destroy()
        s = makeSelection()
        compare(s.showPointValues, false, "read back")
        testTools.setSetting("MnemonicReadings/showValues", "garbage")
        const other = makeSelection()
        compare(other.showPointValues, true, "a stored value that is not a boolean counts as the default")
        testTools.removeSetting("MnemonicReadings/showValues")
    }

    function test_close_all() {
        acceptConnections()
        const cleared = { count: 0 }
        const s = makeSelection({ spectrumView: { clearPoints: () => { cleared.count += 1 } } })
        const a = s.openWindow(node("p1"), 0)
        const b = s.openWindow(node("p2"), 0)
        verify(a && b)
        s.spectrumInput = { device: "dev-a", ports: [0] }
        verify(s.connectionTimer.running)
        s.closeAll()
        compare(cleared.count, 1)
        compare(s.windows, [])
        verify(!a.visible && !b.visible)
        verify(!s.connectionTimer.running)
        compare(fakeRecorder.answers.callsOf("releasePointDevice").length, 1)
    }

    function test_look_point_table_levels_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // The point table over the real selection: each row's dot in its level's
    // colour, the rule's own colour where it sets one, the Theme's otherwise.
    function test_look_point_table_levels(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        fakeRecorder.connectionDeviceUuid = "dev-a"
        fakeRecorder.connectionState = "receiving"
        fakeRecorder.mnemonicMetricNames = { rms: "СКЗ" }
        fakeRecorder.mnemonicValues = { 0: { rms: 0.5, unit: "мм/с" }, 2: { rms: 7, unit: "мм/с" } }
        fakeSession.visibleMnemonicMetrics = { p1: ["rms"] }
        const s = makeSelection({ pointTableOpen: true })
        showScheme(s, ["p1"])
        compare(s.schemeRows.length, 2)
        const window = createTemporaryObject(lookComponent, testCase)
        const table = createTemporaryObject(tableComponent, window.content, {
            measurements: s, thresholds: { p1: { rms: { ab: 1, bc: 2, cd: 5, colors: { d: "#c026d3" } } } } })
        verify(table)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "point-table-levels-" + data.mode + ".png"))
        const body = findChild(table, "metricRows")
        tryVerify(() => body.itemAtIndex(1) !== null)
        const expected = [Theme.thresholdLevelColors.a, "#c026d3"]
        for (let i = 0; i < 2; ++i) {
            const dot = findChild(findChild(body.itemAtIndex(i), "cell_rms_0"), "levelDot")
            verify(dot && dot.visible)
            const p = dot.mapToItem(window.contentItem, dot.width / 2, dot.height / 2)
            const drawn = Qt.color(testTools.grabbedPixel(p.x, p.y))
            const want = Qt.color(expected[i])
            const distance = Math.round(255 * Math.max(Math.abs(drawn.r - want.r), Math.abs(drawn.g - want.g),
                                                       Math.abs(drawn.b - want.b)))
            verify(distance <= 10, "row " + i + ": " + drawn + " drawn, " + want + " expected")
        }
    }
}
