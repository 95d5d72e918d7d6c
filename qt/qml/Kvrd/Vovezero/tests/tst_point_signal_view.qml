import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// PointSignalView over a fake recorder controller: the state line for each
// connection state, another device connected, the sidebar's channel list
// (duplicates, negative ports, separate windows, unrecorded ports), pause
// over a frozen copy and its end, a device change, the restricted view of one
// port, a closed sidebar, no ticks at all, a null controller and markup in
// channel names. The look check grabs a receiving view, live and paused, in
// light and dark.
TestCase {
    id: testCase
    name: "PointSignalView"
    when: windowShown
    visible: true
    width: 900
    height: 600

    readonly property string device: "11111111-2222-3333-4444-555555555555"
    readonly property string otherDevice: "99999999-2222-3333-4444-555555555555"

    Component {
        id: viewComponent
        PointSignalView {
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

    Component {
        id: probeComponent
        LoopbackProbe {}
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        Theme.setThemeMode("system")
    }

    function entry(port, phase) {
        const samples = []
        for (let i = 0; i < 32; ++i)
            samples.push({ x: i / 31, y: Math.sin(i / 4 + port + (phase || 0)) })
        return { port: port, name: "Канал " + (port + 1), unit: "g", color: "#e0142d", valid: true,
                 samples: samples, duration: 1, rate: 1000, minimum: -1, maximum: 1, rms: 0.7071,
                 dataError: "", warning: "" }
    }

    function available(ports) {
        return ports.map(port => ({ port: port, name: "Вход " + port }))
    }

    // A controller receiving from `device` with channels on `ports`.
    function receivingController(ports) {
        const c = createTemporaryObject(controllerComponent, testCase)
        const list = ports === undefined ? [0, 1, 2] : ports
        c.connected = true
        c.receiving = true
        c.connectionDeviceUuid = device
        c.connectionState = "receiving"
        c.connectionStatus = "Приём данных"
        c.oscilloscopeOptions = { windowSeconds: 1, trigger: false, triggerPort: 0, threshold: 0, rising: true,
                                  prehistory: 10 }
        c.availableChannels = available(list)
        c.liveChannels = list.map(port => entry(port))
        return c
    }

    function makeView(properties) {
        const p = Object.assign({ deviceUuid: device, caption: "Стенд 1", hasChannels: true,
                                  assignedPorts: [0, 1] }, properties || {})
        if (!("controller" in p))
            p.controller = receivingController()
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

    function ports(list) {
        return list.map(e => Number(e.port))
    }

    function boxes(view) {
        const found = []
        for (const e of view.inputs)
            found.push(part(view, "channelBox" + e.port))
        return found
    }

    function pauseOf(view) {
        verify(view.pauseButton !== null, "pause button offered")
        return createTemporaryObject(view.pauseButton, testCase)
    }

    function test_message_data() {
        const hint = "Выберите в маршруте или на мнемосхеме точку прибора SDK."
        return [
            { tag: "no point", props: { selectPointHint: true, deviceUuid: "" }, state: "receiving",
              message: hint, area: false },
            { tag: "hint wins over a device", props: { selectPointHint: true }, state: "receiving",
              message: hint, area: true },
            { tag: "no device", props: { deviceUuid: "" }, state: "receiving",
              message: "Выберите устройство в настройках точки.", area: false },
            { tag: "no channels", props: { hasChannels: false }, state: "receiving",
              message: "Выберите каналы записи в настройках точки.", area: false },
            { tag: "failed", props: {}, state: "failed", status: "Порт занят",
              message: "Нет связи. Порт занят", area: true },
            { tag: "stale", props: {}, state: "stale", status: "Данные не приходят",
              message: "Нет связи. Данные не приходят", area: true },
            { tag: "disconnected", props: {}, state: "disconnected", message: "Нет связи", area: true },
            { tag: "disconnected with attempt error", props: { attemptError: "Прибор не отвечает" },
              state: "disconnected", message: "Нет связи. Прибор не отвечает", area: true },
            { tag: "connecting", props: {}, state: "connecting", status: "Подключение…",
              message: "Подключение…", area: true },
            { tag: "waiting", props: {}, state: "waiting", status: "Ожидание данных",
              message: "Ожидание данных", area: true },
            { tag: "receiving", props: {}, state: "receiving", message: "", area: true }
        ]
    }

    function test_message(row) {
        const c = receivingController()
        c.connectionState = row.state
        c.connectionStatus = row.status || ""
        const view = makeView(Object.assign({ controller: c }, row.props))
        compare(view.message, row.message)
        const label = part(view, "stateLabel")
        compare(label.visible, row.message.length > 0)
        compare(label.text, row.message)
        compare(label.textFormat, Text.PlainText)
        compare(part(view, "scopeArea").visible, row.area)
        compare(view.pauseButton !== null, row.state === "receiving" && view.deviceUuid.length > 0)
        if (row.area) {
            compare(Qt.colorEqual(part(view, "statusDot").color,
                                  row.state === "receiving" ? "#16a34a" : Theme.secondaryTextColor), true)
            compare(view.oscilloscope.channels.length, row.state === "receiving" ? 2 : 0)
        }
    }

    function test_other_device_connected() {
        const c = receivingController()
        c.connectionDeviceUuid = otherDevice
        const view = makeView({ controller: c, attemptError: "Прибор не отвечает" })
        compare(view.deviceState, "disconnected")
        compare(view.inputs.length, 0)
        compare(view.oscilloscope.channels.length, 0)
        compare(view.message, "Нет связи. Прибор не отвечает")
        compare(view.pauseButton, null)
        // The controller reaching this view's device brings the channels.
        c.connectionDeviceUuid = device
        compare(ports(view.inputs), [0, 1, 2])
        compare(ports(view.oscilloscope.channels), [0, 1])
    }

    function test_duplicate_and_negative_ports() {
        const c = receivingController()
        c.availableChannels = [{ port: 2, name: "Первый" }, { port: -1, name: "Минус" }, { port: 0, name: "" },
                               { port: 2, name: "Повтор" }, { port: 1, name: "Вход 1" }]
        const first = entry(1)
        const again = entry(1, 3)
        again.name = "Повтор"
        c.liveChannels = [entry(-1), first, again, entry(0)]
        const view = makeView({ controller: c, assignedPorts: [0, 1, 2, -1] })
        compare(ports(view.inputs), [2, 0, 1])
        const list = boxes(view)
        compare(list.map(box => box.text), ["Первый", "Канал 1", "Вход 1"])
        compare(findChild(view, "channelBox-1"), null)
        compare(ports(view.oscilloscope.channels), [1, 0])
        compare(view.oscilloscope.channels[0].name, "Канал 2", "the first entry of a port is kept")
    }

    function test_separate_window_port() {
        const view = makeView({ assignedPorts: [0] })
        const box = part(view, "channelBox1")
        verify(!box.checked)
        mouseClick(box)
        verify(box.checked, "the user shows an unrecorded port")
        compare(ports(view.oscilloscope.channels), [0, 1])
        view.separatePorts = [1]
        verify(!box.checked)
        verify(!box.enabled)
        compare(ports(view.oscilloscope.channels), [0])
        // The override survives: the port comes back once the window closes.
        view.separatePorts = []
        verify(box.checked)
        verify(box.enabled)
    }

    function test_unrecorded_port_until_device_changes() {
        const c = receivingController()
        const view = makeView({ controller: c, assignedPorts: [0] })
        mouseClick(part(view, "channelBox2"))
        mouseClick(part(view, "channelBox0"))
        compare(ports(view.oscilloscope.channels), [2])
        compare(view.portOverrides, { "0": false, "2": true })
        const pause = pauseOf(view)
        mouseClick(pause)
        verify(view.paused)
        // Another device: overrides cleared, live again.
        view.deviceUuid = otherDevice
        c.connectionDeviceUuid = otherDevice
        compare(view.portOverrides, {})
        compare(view.pausedFrame, null)
        compare(ports(view.oscilloscope.channels), [0])
        verify(part(view, "channelBox0").checked)
        verify(!part(view, "channelBox2").checked)
    }

    function test_pause_freezes_then_stale_ends_it() {
        const c = receivingController()
        const view = makeView({ controller: c })
        const pause = pauseOf(view)
        compare(pause.toolTipText, "Пауза")
        compare(pause.Accessible.name, "Пауза")
        compare(part(pause, "pauseIcon").data[0].pathElements[0].path, "M3 2h3v12H3Z M10 2h3v12H10Z")
        const before = view.oscilloscope.channels[0].samples[5].y
        mouseClick(pause)
        verify(view.paused)
        verify(view.oscilloscope.paused)
        compare(pause.toolTipText, "Продолжить")
        compare(part(pause, "pauseIcon").data[0].pathElements[0].path, "M3 1L15 8L3 15Z")
        // The controller goes on updating; the traces stay.
        c.liveChannels = [0, 1, 2].map(port => entry(port, 1))
        compare(view.oscilloscope.channels[0].samples[5].y, before)
        verify(!part(view, "windowField").enabled)
        verify(!part(view, "triggerBox").enabled)
        verify(!part(view, "settingsButton").enabled)
        // Ticks still work on the frozen copy.
        mouseClick(part(view, "channelBox2"))
        compare(ports(view.oscilloscope.channels), [0, 1, 2])
        compare(view.oscilloscope.channels[2].samples[5].y, entry(2).samples[5].y)
        // Continue: live at once.
        mouseClick(pause)
        verify(!view.paused)
        compare(view.oscilloscope.channels[0].samples[5].y, entry(0, 1).samples[5].y)
        verify(part(view, "windowField").enabled)
        // Pause again; "stale" ends it and takes the button away.
        mouseClick(pause)
        verify(view.paused)
        c.connectionState = "stale"
        compare(view.pausedFrame, null)
        compare(view.pauseButton, null)
        compare(view.oscilloscope.channels.length, 0)
        c.connectionState = "receiving"
        verify(!view.paused)
    }

    function test_window_and_trigger_go_through_the_scope() {
        const c = receivingController()
        c.answers.replies = { setOscilloscopeOption: true }
        const view = makeView({ controller: c })
        const trigger = part(view, "triggerBox")
        mouseClick(trigger)
        compare(c.answers.calls.filter(call => call.name === "setOscilloscopeOption").map(call => call.args),
                [["trigger", true]])
        // The fake kept the old options: the box shows the controller's value.
        verify(!trigger.checked)
        const field = part(view, "windowField")
        compare(field.value, 1)
        field.forceActiveFocus()
        field.selectAll()
        keyClick(Qt.Key_2)
        keyClick(Qt.Key_Return)
        compare(c.answers.calls.filter(call => call.name === "setOscilloscopeOption").map(call => call.args),
                [["trigger", true], ["windowSeconds", 2]])
    }

    function test_restricted_to_one_port() {
        const c = receivingController([0, 1, 3, 4])
        c.availableChannels = available([4, 3, 0, 3])
        const view = makeView({ controller: c, port: 3, channelName: "Вход 3", assignedPorts: [] })
        compare(ports(view.inputs), [3])
        compare(findChild(view, "channelBox0"), null)
        compare(findChild(view, "channelBox4"), null)
        verify(part(view, "channelBox3").checked)
        compare(ports(view.oscilloscope.channels), [3])
        compare(view.oscilloscope.pointChannelName, "Вход 3")
        const slot = part(view, "headerPauseSlot")
        verify(slot.visible)
        verify(slot.item !== null)
        mouseClick(slot.item)
        verify(view.paused)
        c.connectionState = "waiting"
        verify(!slot.visible)
        compare(view.message, "Приём данных")
    }

    function test_explorer_view_has_no_header_pause() {
        const view = makeView()
        verify(!part(view, "headerPauseSlot").visible)
    }

    function test_sidebar_dragged_closed() {
        const view = makeView()
        const sidebar = view.sidebar
        verify(sidebar.width > 0)
        const handle = part(view, "splitHandle")
        mouseDrag(handle, handle.width / 2, handle.height / 2, view.width, 0)
        tryCompare(sidebar, "width", 0)
        verify(!sidebar.enabled)
        verify(!part(view, "sidebarColumn").visible)
        tryVerify(() => view.oscilloscope.width >= view.width - handle.width - 1)
    }

    function test_all_unchecked() {
        const view = makeView()
        mouseClick(part(view, "channelBox0"))
        mouseClick(part(view, "channelBox1"))
        compare(view.deviceState, "receiving")
        compare(view.oscilloscope.channels, [])
        compare(view.message, "")
    }

    function test_null_controller() {
        const view = makeView({ controller: null })
        compare(view.deviceState, "disconnected")
        compare(view.inputs, [])
        compare(view.message, "Нет связи")
        compare(view.oscilloscope.channels, [])
    }

    function test_markup_in_names() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<img src=\"http://127.0.0.1:" + probe.port + "/x\">"
        const c = receivingController([0])
        c.availableChannels = [{ port: 0, name: markup }]
        c.connectionState = "failed"
        c.connectionStatus = markup
        const view = makeView({ controller: c, caption: markup, assignedPorts: [0] })
        compare(part(view, "channelBox0").text, markup)
        compare(part(view, "captionLabel").textFormat, Text.PlainText)
        compare(part(view, "stateLabel").text, "Нет связи. " + markup)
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
        const view = makeView({ port: 1, assignedPorts: [], host: createTemporaryObject(hostComponent, testCase) })
        if (row.paused)
            mouseClick(part(view, "headerPauseSlot").item)
        wait(300)
        testTools.waitForFrame(view, 5000)
        verify(view.Window.window.contentItem.GraphicsInfo.api !== GraphicsInfo.Software, "the look check needs OpenGL")
        const name = "point-signal-view-" + row.mode + (row.paused ? "-paused" : "") + ".png"
        verify(testTools.grabWindow(view.Window.window, name))
        const dot = part(view, "statusDot")
        verify(nearest(dot, dot.width / 2, dot.height / 2, "#16a34a", 0) <= 8, "state dot")
        const icon = part(part(view, "headerPauseSlot").item, "pauseIcon")
        const s = icon.scale
        // A bar of the pause sign, or the middle of the triangle.
        const ix = row.paused ? 8 : 4.5
        verify(nearest(icon, ix, 8, Theme.forDensity(Theme.densityMode).controlTextColor, 1) <= 24, "pause icon")
        verify(s > 0)
        const sidebar = view.sidebar
        verify(nearest(sidebar, sidebar.width - 4, sidebar.height - 4, Theme.panelColor, 0) <= 8, "sidebar fill")
        const handle = part(view, "splitHandleLine")
        verify(nearest(handle, handle.width / 2, handle.height / 2, Theme.controlBorderColor, 1) <= 8, "split line")
    }
}
