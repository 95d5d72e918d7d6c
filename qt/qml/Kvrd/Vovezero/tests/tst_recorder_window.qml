import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// RecorderWindow over a fake recorder controller: route forming and the
// choices' refresh points, the route-change resets of the stop mode, length
// and diagnostic box, the start's arguments and its typed-length check, the
// step buttons, the record's lock on closing and on the route, the tacho and
// elapsed lines, the traces drawn on a canvas of known size, the layout (the
// record's actions below the scrolling cards), a mobile device's connection
// and route refused beside their buttons, robustness without a controller,
// with many channels and with markup in the data. The look check grabs the
// window with a formed route, four live cards, a running record and a
// diagnostic result in light and dark.
TestCase {
    id: testCase
    name: "RecorderWindow"
    when: windowShown
    visible: true
    width: 400
    height: 300

    Component {
        id: windowComponent
        RecorderWindow {}
    }

    Component {
        id: controllerComponent
        FakeRecorderController {}
    }

    Component {
        id: probeComponent
        LoopbackProbe {}
    }

    Component {
        id: canvasHostComponent
        Rectangle {
            readonly property alias canvas: hostedCanvas
            width: 200
            height: 100
            color: "#ffffff"

            RecorderSignalCanvas {
                id: hostedCanvas
                anchors.fill: parent
            }
        }
    }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
        projectSession.resetNotices()
        projectSession.title = "Насосная"
    }

    function cleanup() {
        Theme.setThemeMode("system")
        Theme.uiScale = 1
    }

    function devices() {
        return [{ uuid: "d1", label: "Стенд" }, { uuid: "d2", label: "Переносной" }]
    }

    function point(name, extra) {
        const p = { uuid: "p-" + name, name: name, path: "Цех / Насос / " + name, channelCount: 2, duration: 0,
                    recordCount: 1, recorded: false, scriptName: "", runVovezero: false, stopByScript: false,
                    tacho: { isTachoEnabled: false } }
        for (const key in extra || {})
            p[key] = extra[key]
        return p
    }

    function route(count) {
        const points = []
        for (let i = 0; i < count; ++i)
            points.push(point("П" + (i + 1), { channelCount: 2 + i, duration: 10 * i, recordCount: i }))
        return points
    }

    // `count` channels with a sine of 64 samples each.
    function channels(count) {
        const list = []
        for (let c = 0; c < count; ++c) {
            const samples = []
            for (let i = 0; i < 64; ++i)
                samples.push({ x: i / 63, y: Math.sin(i / 5 + c) * (c + 1) })
            list.push({ name: "Канал " + (c + 1), value: 0.25 * c, unit: "м/с²", rms: 0.7071 * (c + 1), port: c,
                        rate: 25600, iepe: c % 2 === 0, coupling: c % 2 === 1, minimum: -(c + 1),
                        maximum: c + 1, samples: samples })
        }
        return list
    }

    // A shown window over a fresh fake; `o` may set noController, devices,
    // choices (the answer of routeChoices), points, index.
    function openWindow(o) {
        const options = o || {}
        const c = options.noController ? null : createTemporaryObject(controllerComponent, testCase)
        if (c) {
            c.devices = options.devices !== undefined ? options.devices : devices()
            c.answers.replies = { routeChoices: options.choices !== undefined
                                                ? options.choices : [{ key: "n1", text: "Цех · 2 точек", count: 2 }] }
            if (options.points !== undefined) {
                c.routePoints = options.points
                c.currentIndex = options.index !== undefined ? options.index : 0
                c.currentPoint = c.currentIndex >= 0 ? options.points[c.currentIndex] : {}
            }
        }
        const w = createTemporaryObject(windowComponent, testCase, { controller: c })
        verify(w !== null)
        w.show()
        tryCompare(w, "visible", true)
        // The choices follow one turn after showing.
        if (c)
            tryVerify(() => c.answers.callsOf("routeChoices").length > 0 || w.deviceUuid === "")
        testTools.waitForFrame(w.contentItem)
        return { window: w, controller: c }
    }

    function part(w, name) {
        const found = findChild(w.contentItem, name)
        verify(found !== null, name + " found")
        return found
    }

    // The visual descendants of `root` with the object name.
    function childrenNamed(root, name) {
        let found = []
        for (let i = 0; i < root.children.length; ++i) {
            const child = root.children[i]
            if (child.objectName === name)
                found.push(child)
            found = found.concat(childrenNamed(child, name))
        }
        return found
    }

    // The channel cards from top to bottom.
    function cardsOf(w) {
        return childrenNamed(part(w, "signalCard"), "channelCard").sort((a, b) => a.y - b.y)
    }

    // Scrolls the work column so that the item is in view, for a click.
    function reveal(w, item) {
        const area = part(w, "workArea")
        const column = part(w, "workColumn")
        const top = item.mapToItem(column, 0, 0).y
        area.contentY = Math.max(0, Math.min(top - 20, area.contentHeight - area.height))
        testTools.waitForFrame(w.contentItem)
        return item
    }

    function click(w, name) {
        const item = part(w, name)
        verify(item.visible && item.enabled, name + " clickable")
        if (part(w, "workColumn").children.length > 0 && isInside(part(w, "workColumn"), item))
            reveal(w, item)
        mouseClick(item)
    }

    function isInside(ancestor, item) {
        for (let p = item.parent; p; p = p.parent) {
            if (p === ancestor)
                return true
        }
        return false
    }

    function rowItem(w, index) {
        const list = part(w, "routeList")
        list.forceLayout()
        list.positionViewAtIndex(index, ListView.Contain)
        const item = list.itemAtIndex(index)
        verify(item !== null, "row " + index)
        return item
    }

    function activate(combo, index) {
        combo.currentIndex = index
        combo.activated(index)
    }

    function argsOf(c, name) {
        return c.answers.callsOf(name).map(call => call.args)
    }

    // ---- route forming ----

    function test_project_without_devices() {
        const f = openWindow({ devices: [] })
        const w = f.window
        compare(part(w, "deviceCombo").count, 0)
        compare(part(w, "choiceCombo").count, 0)
        compare(w.choices.length, 0)
        verify(!part(w, "choiceCombo").enabled)
        verify(!part(w, "configureRouteButton").enabled)
        verify(!part(w, "connectButton").enabled)
        compare(argsOf(f.controller, "routeChoices"), [])
        compare(argsOf(f.controller, "refresh"), [[]])
        w.configureRoute()
        compare(argsOf(f.controller, "configureRoute"), [])
    }

    function test_route_modes_data() {
        return [
            { tag: "tree", mode: 0, key: "tree", caption: "Маршрут",
              choices: [{ key: "n1", text: "Цех · 2 точек", count: 2 }, { key: "n2", text: "Линия · 1 точек", count: 1 }],
              configure: ["tree", "d1", "n1"] },
            { tag: "device with points", mode: 1, key: "device", caption: "Маршрут",
              choices: [{ key: "d1", text: "Все точки устройства · 3", count: 3 }], configure: ["device", "d1", "d1"] },
            { tag: "device unused", mode: 1, key: "device", caption: "Маршрут", choices: [], configure: null },
            { tag: "point", mode: 2, key: "point", caption: "Точка",
              choices: [{ key: "p9", text: "П9", count: 1 }], configure: ["point", "d1", "p9"] },
            { tag: "empty", mode: 3, key: "empty", caption: "Режим просмотра",
              choices: [{ key: "d1", text: "Без маршрута – просмотр сигналов", count: 0 }],
              configure: ["empty", "d1", "d1"] }
        ]
    }

    function test_route_modes(row) {
        const f = openWindow()
        const w = f.window
        const c = f.controller
        c.answers.replies = { routeChoices: row.choices }
        activate(part(w, "routeMode"), row.mode)
        compare(w.modeKey(), row.key)
        compare(part(w, "choiceCaption").text, row.caption)
        compare(argsOf(c, "routeChoices").pop(), [row.key, "d1"])
        compare(part(w, "choiceCombo").count, row.choices.length)
        compare(part(w, "choiceCombo").currentIndex, row.choices.length > 0 ? 0 : -1)
        compare(part(w, "choiceCombo").enabled, row.choices.length > 0)
        const button = part(w, "configureRouteButton")
        compare(button.enabled, row.configure !== null)
        if (row.configure === null)
            return
        click(w, "configureRouteButton")
        compare(argsOf(c, "configureRoute"), [row.configure])
        // Forming changes no choice.
        compare(argsOf(c, "routeChoices").length, 2)
    }

    function test_empty_route_views_without_a_point() {
        const f = openWindow({ choices: [{ key: "d1", text: "Без маршрута – просмотр сигналов", count: 0 }] })
        const w = f.window
        const c = f.controller
        activate(part(w, "routeMode"), 3)
        click(w, "configureRouteButton")
        c.routePoints = []
        c.currentIndex = -1
        c.currentPoint = {}
        c.connected = true
        c.receiving = true
        c.liveChannels = channels(2)
        compare(part(w, "pointPath").text, "Маршрут без точки: доступен просмотр каналов устройства.")
        compare(part(w, "pointDetails").text, "")
        verify(!part(w, "startRecordButton").enabled)
        verify(part(w, "startRecordButton").visible)
        compare(cardsOf(w).length, 2)
        verify(!part(w, "signalHint").visible)
    }

    function test_choices_refresh_only_on_show_and_activation() {
        const f = openWindow()
        const w = f.window
        const c = f.controller
        compare(argsOf(c, "routeChoices"), [["tree", "d1"]])
        compare(part(w, "deviceCombo").currentIndex, 0)

        // Rebuilt device list and a formed route: no new choices.
        c.devices = devices().concat([{ uuid: "d3", label: "Третий" }])
        c.routePoints = route(2)
        c.currentIndex = 0
        wait(0)
        click(w, "configureRouteButton")
        wait(0)
        compare(argsOf(c, "routeChoices").length, 1)

        activate(part(w, "deviceCombo"), 1)
        compare(argsOf(c, "routeChoices").pop(), ["tree", "d2"])
        activate(part(w, "routeMode"), 2)
        compare(argsOf(c, "routeChoices").pop(), ["point", "d2"])
        // Choosing a choice does nothing by itself.
        activate(part(w, "choiceCombo"), 0)
        compare(argsOf(c, "routeChoices").length, 3)
        compare(argsOf(c, "configureRoute").length, 1)

        w.hide()
        tryCompare(w, "visible", false)
        compare(argsOf(c, "refresh").length, 1)
        w.show()
        tryCompare(w, "visible", true)
        tryVerify(() => argsOf(c, "routeChoices").length === 4)
        compare(argsOf(c, "refresh").length, 2)
        compare(argsOf(c, "routeChoices").pop(), ["point", "d2"])
    }

    function test_configure_without_choice_uses_the_device() {
        const f = openWindow({ choices: [] })
        const w = f.window
        compare(part(w, "choiceCombo").currentIndex, -1)
        w.configureRoute()
        compare(argsOf(f.controller, "configureRoute"), [["tree", "d1", "d1"]])
    }

    function test_device_locked_while_busy() {
        const f = openWindow()
        const combo = part(f.window, "deviceCombo")
        verify(combo.enabled)
        f.controller.busy = true
        verify(!combo.enabled)
    }

    // ---- route changes ----

    function test_route_change_resets_data() {
        return [
            { tag: "script stop outside a record", point: { stopByScript: true }, recording: false, chosen: 1,
              mode: "script", seconds: 17 },
            { tag: "script stop during a record", point: { stopByScript: true }, recording: true, chosen: 1,
              mode: "custom", seconds: 17 },
            { tag: "default stop outside a record", point: {}, recording: false, chosen: 2, mode: "point",
              seconds: 17 },
            { tag: "duration 0 keeps the length", point: { duration: 0 }, recording: false, chosen: 0, mode: "point",
              seconds: 17 },
            { tag: "duration 30 sets the length", point: { duration: 30 }, recording: false, chosen: 0,
              mode: "point", seconds: 30 }
        ]
    }

    function test_route_change_resets(row) {
        const f = openWindow({ points: route(2) })
        const w = f.window
        const c = f.controller
        const mode = part(w, "durationMode")
        part(w, "durationSeconds").value = 17
        activate(mode, row.chosen)
        c.recording = row.recording
        c.currentPoint = point("П2", row.point)
        compare(w.stopMode, row.mode)
        compare(part(w, "durationSeconds").value, row.seconds)
    }

    // The end of a record and a rebuilt list announce the route with the
    // same current point: the operator's stop mode and length stay; another
    // point, or new defaults of the point, bring the point's own again.
    function test_record_end_keeps_the_stop_mode() {
        const f = openWindow({ points: [point("П1", { duration: 10 }), point("П2", { duration: 30 })] })
        const w = f.window
        const c = f.controller
        const seconds = part(w, "durationSeconds")
        activate(part(w, "durationMode"), 1)
        seconds.value = 2
        c.recording = true
        c.recording = false
        c.currentPoint = point("П1", { duration: 10, recorded: true, recordCount: 2 })
        c.routeChanged()
        compare(w.stopMode, "custom")
        compare(seconds.value, 2)
        c.currentPoint = point("П1", { duration: 20 })
        compare(w.stopMode, "point")
        compare(seconds.value, 20)
        activate(part(w, "durationMode"), 2)
        c.currentIndex = 1
        c.currentPoint = point("П2", { duration: 30 })
        compare(w.stopMode, "point")
        compare(seconds.value, 30)
    }

    function test_diagnostic_box_follows_the_point() {
        const f = openWindow({ points: [point("П1", { runVovezero: true }), point("П2")] })
        const w = f.window
        const c = f.controller
        const box = part(w, "runDiagnostic")
        c.routeChanged()
        verify(box.enabled)
        verify(box.checked)
        click(w, "runDiagnostic")
        verify(!box.checked)
        c.liveChannels = channels(1)
        c.status = "Данные поступают."
        verify(!box.checked, "the operator's uncheck holds")
        c.routeChanged()
        verify(box.checked, "until the next route change")
        c.currentIndex = 1
        c.currentPoint = point("П2")
        verify(!box.enabled)
        verify(!box.checked)
    }

    // ---- starting a record ----

    function test_start_record_data() {
        return [
            { tag: "point", mode: 0, typed: "abc", diagnostic: false, args: ["point", 10, " Первая запись ", false] },
            { tag: "custom", mode: 1, typed: "25", diagnostic: true, args: ["custom", 25, " Первая запись ", true] },
            { tag: "continuous with a hidden box", mode: 2, typed: "abc", diagnostic: true,
              args: ["continuous", 10, " Первая запись ", true] },
            { tag: "script", mode: 3, typed: "0", diagnostic: true, args: ["script", 10, " Первая запись ", true] }
        ]
    }

    function test_start_record(row) {
        const f = openWindow({ points: [point("П1", { runVovezero: row.diagnostic })] })
        const w = f.window
        const c = f.controller
        c.routeChanged()
        c.connected = true
        activate(part(w, "durationMode"), row.mode)
        part(w, "commentField").text = " Первая запись "
        part(w, "durationSeconds").contentItem.text = row.typed
        compare(part(w, "runDiagnostic").visible, row.mode !== 2)
        const start = part(w, "startRecordButton")
        verify(start.enabled, "the typed text matters only in the custom mode")
        click(w, "startRecordButton")
        compare(argsOf(c, "startRecord"), [row.args])
    }

    function test_custom_length_refused_data() {
        return [{ tag: "zero", typed: "0" }, { tag: "above the limit", typed: "86401" }, { tag: "text", typed: "abc" },
                { tag: "blank", typed: "" }]
    }

    function test_custom_length_refused(row) {
        const f = openWindow({ points: route(1) })
        const w = f.window
        f.controller.connected = true
        activate(part(w, "durationMode"), 1)
        part(w, "durationSeconds").contentItem.text = row.typed
        verify(!part(w, "startRecordButton").enabled)
        w.startRecord()
        compare(argsOf(f.controller, "startRecord"), [])
        compare(part(w, "durationSeconds").value, 10)
    }

    function test_start_needs_connection_and_point_data() {
        return [
            { tag: "connected with a point", connected: true, index: 0, enabled: true },
            { tag: "not connected", connected: false, index: 0, enabled: false },
            { tag: "no current point", connected: true, index: -1, enabled: false }
        ]
    }

    function test_start_needs_connection_and_point(row) {
        const f = openWindow({ points: route(1), index: row.index })
        f.controller.connected = row.connected
        compare(part(f.window, "startRecordButton").enabled, row.enabled)
    }

    // ---- step buttons ----

    function test_step_buttons_data() {
        return [
            { tag: "one point", count: 1, index: 0, previous: false, next: false },
            { tag: "first point", count: 3, index: 0, previous: false, next: true },
            { tag: "middle point", count: 3, index: 1, previous: true, next: true },
            { tag: "last point", count: 3, index: 2, previous: true, next: false },
            { tag: "no current point", count: 3, index: -1, previous: false, next: false }
        ]
    }

    function test_step_buttons(row) {
        const f = openWindow({ points: route(row.count), index: row.index })
        const w = f.window
        const previous = part(w, "previousPointButton")
        const next = part(w, "nextPointButton")
        compare(previous.enabled, row.previous)
        compare(next.enabled, row.next)
        if (row.previous)
            click(w, "previousPointButton")
        if (row.next)
            click(w, "nextPointButton")
        compare(argsOf(f.controller, "previousPoint").length, row.previous ? 1 : 0)
        compare(argsOf(f.controller, "nextPoint").length, row.next ? 1 : 0)
    }

    function test_row_click_selects_the_point() {
        const f = openWindow({ points: route(3) })
        mouseClick(rowItem(f.window, 2))
        compare(argsOf(f.controller, "setCurrentIndex"), [[2]])
    }

    // ---- recording ----

    function test_recording_locks_the_window() {
        const f = openWindow({ points: route(3), index: 1 })
        const w = f.window
        const c = f.controller
        c.connected = true
        c.recording = true
        verify(part(w, "stopRecordButton").visible)
        verify(!part(w, "startRecordButton").visible)
        verify(!part(w, "disconnectButton").enabled)
        verify(!part(w, "configureRouteButton").enabled)
        verify(!part(w, "previousPointButton").enabled)
        verify(!part(w, "nextPointButton").enabled)
        mouseClick(rowItem(w, 0))
        compare(argsOf(c, "setCurrentIndex"), [])

        w.close()
        wait(0)
        verify(w.visible, "a close during a record is refused")
        compare(argsOf(c, "disconnectDevice"), [])

        click(w, "stopRecordButton")
        compare(argsOf(c, "stopRecord"), [[]])
        c.recording = false
        c.status = "Запись точки «П2» сохранена."
        w.close()
        tryCompare(w, "visible", false)
        compare(argsOf(c, "disconnectDevice"), [[]])
    }

    // "Начать запись" takes the place of "Остановить" when a record ends: a
    // click meant to stop the record that comes just after its end starts
    // none; a moment later the button starts the next one.
    function test_stop_click_after_the_end_starts_nothing() {
        const f = openWindow({ points: route(2), index: 0 })
        const w = f.window
        const c = f.controller
        c.connected = true
        c.recording = true
        const stop = reveal(w, part(w, "stopRecordButton"))
        const at = stop.mapToItem(w.contentItem, stop.width / 2, stop.height / 2)
        c.recording = false
        const start = part(w, "startRecordButton")
        verify(start.visible)
        verify(start.contains(start.mapFromItem(w.contentItem, at.x, at.y)), "the start button in the stop button's place")
        mouseClick(w.contentItem, at.x, at.y)
        w.startRecord()
        compare(argsOf(c, "startRecord"), [])
        tryVerify(() => start.enabled, 5000)
        mouseClick(w.contentItem, at.x, at.y)
        compare(argsOf(c, "startRecord").length, 1)
    }

    // While a device is held open the device field shows it, whatever was
    // selected before and however often the device list is rebuilt (the
    // controller rebuilds it when the device's channels are taken over); once
    // released it stays selected, and a later choice holds over a rebuild.
    function test_device_field_shows_the_device_in_use() {
        const list = [{ uuid: "a1", label: "W460 : Мобильный маршрутный рекордер" }, { uuid: "b2", label: "Поток" }]
        const f = openWindow({ devices: list })
        const w = f.window
        const c = f.controller
        const combo = part(w, "deviceCombo")
        compare(combo.currentText, list[0].label)
        c.connectionDeviceUuid = "{B2}"
        c.busy = true
        c.connecting = true
        compare(combo.currentText, "Поток")
        compare(argsOf(c, "routeChoices").pop(), ["tree", "b2"])
        c.devices = list.slice()
        compare(combo.currentText, "Поток")
        c.connecting = false
        c.connected = true
        c.devices = list.slice()
        compare(combo.currentText, "Поток")
        compare(w.deviceUuid, "b2")
        c.connected = false
        c.busy = false
        c.devices = list.slice()
        compare(combo.currentText, "Поток")
        activate(combo, 0)
        c.devices = list.slice()
        compare(combo.currentText, list[0].label)
    }

    function test_disconnect_button() {
        const f = openWindow()
        const w = f.window
        const c = f.controller
        const button = part(w, "disconnectButton")
        verify(!button.visible)
        compare(part(w, "connectionText").text, "○ Устройство отключено")
        c.connecting = true
        verify(button.visible)
        compare(part(w, "connectionText").text, "● Подключение…")
        verify(!part(w, "connectButton").enabled)
        c.connecting = false
        c.connected = true
        compare(part(w, "connectionText").text, "● Устройство подключено")
        compare(part(w, "connectButton").text, "Подключено")
        click(w, "disconnectButton")
        compare(argsOf(c, "disconnectDevice"), [[]])
    }

    // An attempt in words, without hovering: the state and the detail
    // under the device card's title, in the error colour once it failed.
    function test_connection_in_words() {
        const f = openWindow()
        const w = f.window
        const c = f.controller
        const state = part(w, "connectionStatusText")
        const detail = part(w, "connectionDetailText")
        verify(!state.visible)
        verify(!detail.visible)
        c.connecting = true
        c.connectionState = "connecting"
        c.connectionStatus = "Подключение: 127.0.0.1:7000::0 · 4 из 30 с. Можно отменить."
        c.connectionDetail = "Устройство «Поток» — Zevaziru 127.0.0.1:7000, слот 0. Запрос конфигурации не прошёл."
        verify(state.visible)
        compare(state.text, c.connectionStatus)
        compare(state.color, Theme.warningColor)
        verify(detail.visible)
        compare(detail.text, c.connectionDetail)
        c.connecting = false
        c.connectionState = "failed"
        c.connectionStatus = "Не удалось подключиться за 30 с. Проверьте устройство и соединение."
        verify(state.visible)
        compare(state.color, Theme.errorColor)
        c.connectionState = "disconnected"
        c.connectionDetail = ""
        verify(!state.visible)
        verify(!detail.visible)
    }

    // A connection the explorer made for a point's views is taken over by
    // the shown window (the recorder's own gives the cards their RMS); a
    // hidden window takes nothing.
    function test_point_connection_taken_over() {
        const f = openWindow()
        const w = f.window
        const c = f.controller
        c.connectionDeviceUuid = "d2"
        c.busy = true
        c.connected = true
        compare(argsOf(c, "connectDevice"), [["d2"]])
        c.connected = false
        c.busy = false
        w.hide()
        tryCompare(w, "visible", false)
        c.connected = true
        compare(argsOf(c, "connectDevice"), [["d2"]])
        w.show()
        tryVerify(() => argsOf(c, "connectDevice").length === 2, 5000)
        compare(argsOf(c, "connectDevice")[1], ["d2"])
    }

    function test_connect_button_calls_with_the_device() {
        const f = openWindow()
        const w = f.window
        activate(part(w, "deviceCombo"), 1)
        const button = part(w, "connectButton")
        compare(button.text, "Подключить")
        verify(button.accentButton)
        click(w, "connectButton")
        compare(argsOf(f.controller, "connectDevice"), [["d2"]])
    }

    // A mobile device's refusals, as the controller's device list carries them.
    readonly property string mobileConnectRefusal: "Для мобильного устройства используйте обмен записями в "
                                                   + "редакторе проекта."
    readonly property string mobileRouteRefusal: "Мобильное устройство используется через обмен записями. Для "
                                                 + "онлайн-измерений выберите АЦП или Rivulet."

    function test_mobile_device_refused_beside_button_data() {
        return [
            { tag: "Подключить", button: "connectButton", reason: "connectRefusalText", call: "connectDevice",
              text: mobileConnectRefusal },
            { tag: "Сформировать маршрут", button: "configureRouteButton", reason: "routeRefusalText",
              call: "configureRoute", text: mobileRouteRefusal }
        ]
    }

    // A mobile device's entry carries the controller's refusals: the button
    // takes no click and the reason stands beside it while that device is chosen.
    function test_mobile_device_refused_beside_button(row) {
        const f = openWindow({ devices: [{ uuid: "d1", label: "Стенд", connectRefusal: "", routeRefusal: "" },
                                         { uuid: "m1", label: "Переносной", mobile: true,
                                           connectRefusal: mobileConnectRefusal,
                                           routeRefusal: mobileRouteRefusal }] })
        const w = f.window
        const button = part(w, row.button)
        verify(button.enabled)
        activate(part(w, "deviceCombo"), 1)
        // The mobile device's route choices are offered; only the button refuses.
        verify(w.choices.length > 0)
        verify(!button.enabled)
        const reason = part(w, row.reason)
        verify(reason.visible)
        compare(reason.text, row.text)
        compare(reason.textFormat, Text.PlainText)
        mouseClick(button)
        compare(argsOf(f.controller, row.call), [])
        activate(part(w, "deviceCombo"), 0)
        verify(button.enabled)
        verify(!reason.visible)
    }

    // ---- texts ----

    function test_tacho_description_data() {
        return [
            { tag: "no tacho map", tacho: undefined, text: "Тахометр точки выключен" },
            { tag: "disabled", tacho: { isTachoEnabled: false, tachoState: 1, tachoValue: 5 },
              text: "Тахометр точки выключен" },
            { tag: "enabled not strictly true", tacho: { isTachoEnabled: "true", tachoState: 1 },
              text: "Тахометр точки выключен" },
            { tag: "set value", tacho: { isTachoEnabled: true, tachoState: 1, tachoValue: 24.6666 },
              text: "Тахометр: заданное значение 24.67 Гц" },
            { tag: "set value as text", tacho: { isTachoEnabled: true, tachoState: "1", tachoValue: "12.5" },
              text: "Тахометр: заданное значение 12.50 Гц" },
            { tag: "record information as text", tacho: { isTachoEnabled: true, tachoState: "2" },
              text: "Тахометр: значение из информации о записи" },
            { tag: "channel by name", tacho: { isTachoEnabled: true, tachoState: 0, tachoChannelName: "Такт",
                                              tachoChannel: 3 }, text: "Тахометр: канал «Такт»" },
            { tag: "channel without name", tacho: { isTachoEnabled: true, tachoState: "0", tachoChannelName: "",
                                                   tachoChannel: 3 }, text: "Тахометр: канал «3»" }
        ]
    }

    function test_tacho_description(row) {
        const f = openWindow({ points: route(1) })
        const p = point("П1")
        if (row.tacho === undefined)
            delete p.tacho
        else
            p.tacho = row.tacho
        f.controller.currentPoint = p
        compare(f.window.tachoDescription(), row.text)
        compare(part(f.window, "tachoLine").text, row.text)
    }

    function test_elapsed_line_data() {
        return [
            { tag: "before the first record", elapsed: 0, planned: 0, text: "Прошло: 0 с" },
            { tag: "after a full planned record", elapsed: 10, planned: 10, text: "Прошло: 10 с из 10 с" },
            { tag: "manual stop", elapsed: 42, planned: 0, text: "Прошло: 42 с" }
        ]
    }

    function test_elapsed_line(row) {
        const f = openWindow({ points: route(1) })
        f.controller.elapsedSeconds = row.elapsed
        f.controller.durationSeconds = row.planned
        compare(part(f.window, "elapsedText").text, row.text)
    }

    function test_device_card_and_footer_texts() {
        const f = openWindow({ points: [point("П1", { duration: 20, channelCount: 3, scriptName: "" }),
                                        point("П2", { scriptName: "vib.js" })] })
        const w = f.window
        const c = f.controller
        compare(part(w, "pointPath").text, "Цех / Насос / П1")
        compare(part(w, "pointDetails").text, "Каналы: 3 · время точки: 20 с · скрипт: не задан")
        c.currentIndex = 1
        c.currentPoint = c.routePoints[1]
        compare(part(w, "pointDetails").text, "Каналы: 2 · время точки: 0 с · скрипт: vib.js")
        compare(part(w, "pointCount").text, "2")
        compare(findChild(rowItem(w, 0), "routeRowName").text, "1. П1")
        compare(findChild(rowItem(w, 0), "routeRowDetails").text, "3 каналов · 20 с · записей 1")

        c.status = "Идёт запись точки «П2» · 10 с."
        compare(part(w, "statusText").text, c.status)
        compare(part(w, "statusText").color, Theme.secondaryTextColor)
        c.errorMessage = "Сначала подключите устройство."
        compare(part(w, "statusText").color, Theme.errorColor)
        verify(!part(w, "recordPathText").visible)
        c.recordPath = "/p/records/П2/a.wav"
        verify(part(w, "recordPathText").visible)
    }

    // A point name too long for its row is elided, and whole in a tool tip
    // while the pointer is over the row; a name that fits has no tip.
    function test_long_point_name_in_a_tool_tip() {
        const longName = "Подшипник выходного вала редуктора насосного агрегата № 3, сторона привода"
        const f = openWindow({ points: [point(longName), point("П2")] })
        const w = f.window
        const first = rowItem(w, 0)
        const name = findChild(first, "routeRowName")
        const tip = findChild(first, "routeRowNameToolTip")
        verify(tip !== null, "the name's tool tip")
        tryCompare(name, "truncated", true)
        mouseMove(first, first.width / 2, first.height / 2)
        tryCompare(tip, "visible", true, 5000)
        compare(tip.text, "1. " + longName)
        const second = rowItem(w, 1)
        mouseMove(second, second.width / 2, second.height / 2)
        tryCompare(tip, "visible", false, 5000)
        verify(!findChild(second, "routeRowName").truncated)
        testTools.waitForFrame(w.contentItem)
        verify(!findChild(second, "routeRowNameToolTip").visible, "no tip for a name that fits")
    }

    function test_texts_follow_the_interface_scale_data() {
        return [{ tag: "100 %", scale: 1 }, { tag: "150 %", scale: 1.5 }]
    }

    // The window's texts without a size of their own (captions, route rows,
    // the point, the footer) take the body size of the interface scale, as
    // the main window's do.
    function test_texts_follow_the_interface_scale(row) {
        Theme.uiScale = row.scale
        const f = openWindow({ points: route(2) })
        const w = f.window
        f.controller.status = "Маршрут подготовлен: 2 точек."
        const size = w.applicationStyle.fontSizeBody
        verify(size === Theme.fontSize(13), "body size " + size)
        const first = rowItem(w, 0)
        for (const item of [findChild(first, "routeRowName"), findChild(first, "routeRowDetails"),
                            part(w, "connectionText"), part(w, "choiceCaption"), part(w, "pointCount"),
                            part(w, "pointPath"), part(w, "pointDetails"), part(w, "tachoLine"),
                            part(w, "elapsedText"), part(w, "statusText")])
            compare(item.font.pixelSize, size, item.objectName)
    }

    function test_signal_hint_data() {
        return [
            { tag: "not connected", connected: false, receiving: false, count: 0,
              text: "Подключите устройство, чтобы увидеть сигнал." },
            { tag: "no channel list", connected: true, receiving: true, count: 0,
              text: "Ожидание данных устройства… Список входов пока не получен." },
            { tag: "stale data", connected: true, receiving: false, count: 2,
              text: "Нет новых данных устройства. Проверьте Zevaziru." }
        ]
    }

    function test_signal_hint(row) {
        const f = openWindow()
        const c = f.controller
        c.connected = row.connected
        c.receiving = row.receiving
        c.liveChannels = channels(row.count)
        const hint = part(f.window, "signalHint")
        verify(hint.visible)
        compare(hint.text, row.text)
        compare(part(f.window, "channelCount").text, row.count + " каналов")
    }

    function test_channel_card_texts() {
        const f = openWindow()
        const c = f.controller
        c.connected = true
        c.receiving = true
        c.liveChannels = [{ name: "Вибро", value: 1.23456, unit: "мм/с", rms: 0.5, port: 3, rate: 25600.4, iepe: true,
                            coupling: false, minimum: -1, maximum: 1, samples: [] }]
        const card = cardsOf(f.window)[0]
        compare(findChild(card, "channelName").text, "Вибро")
        compare(findChild(card, "channelValue").text, "1.235 мм/с")
        compare(findChild(card, "channelRms").text, "RMS 0.500 · порт 3")
        compare(findChild(card, "channelInput").text, "25600 Гц · IEPE вкл. · DC")
    }

    // Every number of a card that cannot be shown reads as the en dash, and
    // a line says why: the controller's reason, else whether data are awaited
    // (a connection for the explorer's point view carries no RMS) or stopped.
    function test_channel_numbers_that_cannot_be_shown_data() {
        const input = "1000 Гц · IEPE выкл. · DC"
        return [
            { tag: "RMS not finite", receiving: true, entry: { valid: true, value: 0.5, rms: NaN, rate: 1000 },
              value: "0.500 мм/с", rms: "RMS – · порт 2", input: input, state: "Ожидание данных" },
            { tag: "no RMS on a point view's connection", receiving: true, entry: { valid: true, value: 0.5, rate: 1000 },
              value: "0.500 мм/с", rms: "RMS – · порт 2", input: input, state: "Ожидание данных" },
            { tag: "frame not valid, with the controller's reason", receiving: true,
              entry: { valid: false, value: 0, rms: 0, rate: 1000, dataError: "Недостаточно отсчётов" },
              value: "– мм/с", rms: "RMS – · порт 2", input: input, state: "Недостаточно отсчётов", error: true },
            { tag: "no new data", receiving: false, entry: { valid: false, value: 0, rms: 0, rate: 1000, dataError: "" },
              value: "– мм/с", rms: "RMS – · порт 2", input: input, state: "Нет новых данных" },
            { tag: "value and rate not finite", receiving: true,
              entry: { valid: true, value: Infinity, rms: 0.25, rate: NaN },
              value: "– мм/с", rms: "RMS 0.250 · порт 2", input: "– Гц · IEPE выкл. · DC", state: "Ожидание данных" },
            { tag: "all shown", receiving: true, entry: { valid: true, value: -0.125, rms: 0.25 },
              value: "-0.125 мм/с", rms: "RMS 0.250 · порт 2", input: "– Гц · IEPE выкл. · DC", state: "" }
        ]
    }

    function test_channel_numbers_that_cannot_be_shown(row) {
        const f = openWindow()
        const c = f.controller
        c.connected = true
        c.receiving = row.receiving
        const entry = { name: "Вибро", unit: "мм/с", port: 2, minimum: -1, maximum: 1, samples: [] }
        for (const key in row.entry)
            entry[key] = row.entry[key]
        c.liveChannels = [entry]
        const card = cardsOf(f.window)[0]
        compare(findChild(card, "channelValue").text, row.value)
        compare(findChild(card, "channelRms").text, row.rms)
        compare(findChild(card, "channelInput").text, row.input)
        const state = findChild(card, "channelState")
        compare(state.visible, row.state !== "")
        compare(state.text, row.state)
        if (row.state !== "")
            compare(Qt.color(state.color), Qt.color(row.error ? Theme.errorColor : Theme.secondaryTextColor))
    }

    function test_diagnostic_card() {
        const f = openWindow()
        const w = f.window
        const c = f.controller
        const card = part(w, "diagnosticCard")
        verify(!card.visible)
        c.diagnosticRunning = true
        verify(card.visible)
        compare(part(w, "diagnosticTitle").text, "Диагностика выполняется")
        c.diagnosticRunning = false
        c.diagnosticResults = { state: "ok", values: [1, 2] }
        verify(card.visible)
        compare(part(w, "diagnosticTitle").text, "Результат диагностики записи")
        compare(part(w, "diagnosticJson").text, JSON.stringify({ state: "ok", values: [1, 2] }, null, 2))
        compare(part(w, "diagnosticJson").wrapMode, Text.WrapAnywhere)
        c.diagnosticResults = {}
        verify(!card.visible)
    }

    function test_result_face_is_monospace() {
        const f = openWindow()
        const reference = createTemporaryQmlObject("import QtQuick; Text { text: \"x\"; font.family: \"monospace\" }",
                                                   testCase)
        const json = part(f.window, "diagnosticJson")
        if (Qt.fontFamilies().indexOf("Consolas") >= 0)
            compare(json.font.family, "Consolas")
        else
            compare(json.fontInfo.family, reference.fontInfo.family)
    }

    // ---- the trace ----

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    // The row of column x whose pixel lies nearest to the colour, and how near.
    function nearestRow(image, x, colour) {
        let best = -1
        let bestDistance = 1000
        for (let y = 0; y < image.height; ++y) {
            const d = distance(image.pixel(x, y), colour)
            if (d < bestDistance) {
                best = y
                bestDistance = d
            }
        }
        return { row: best, distance: bestDistance }
    }

    // True when the pixel has moved well from the background towards the colour.
    function drawnIn(image, x, y, colour, background) {
        return distance(image.pixel(x, y), colour) < 0.7 * distance(background, colour)
    }

    function constant(value, n) {
        const samples = []
        for (let i = 0; i < n; ++i)
            samples.push({ x: i, y: value })
        return samples
    }

    // A canvas of 200 x 100 on a background far from the centre line's colour.
    function paintedCanvas(entry) {
        const host = createTemporaryObject(canvasHostComponent, testCase, {
            color: distance(Theme.chartGridMajorColor, "#000000") > distance(Theme.chartGridMajorColor, "#ffffff")
                   ? "#000000" : "#ffffff"
        })
        host.canvas.rowData = entry
        return host
    }

    // Waits until column x of the canvas shows the colour nearest at `row`
    // (within a pixel), drawn clearly; -1 for a centre line only.
    function expectTrace(host, x, row, colour) {
        let seen = ""
        tryVerify(() => {
            const image = grabImage(host)
            const trace = nearestRow(image, x, colour)
            seen = "nearest at " + trace.row + ": " + image.pixel(x, trace.row)
            return Math.abs(trace.row - row) <= 1 && drawnIn(image, x, trace.row, colour, host.color)
        }, 5000, "trace at " + row + " in " + colour + ", " + seen)
    }

    function expectCentreLineOnly(host, x, stroke) {
        expectTrace(host, x, 50, Theme.chartGridMajorColor)
        const image = grabImage(host)
        for (let y = 0; y < image.height; ++y) {
            if (Math.abs(y - 49.5) > 1)
                verify(!drawnIn(image, x, y, stroke, host.color), "no trace at " + y)
        }
    }

    function test_trace_data() {
        return [
            { tag: "one sample: centre line only", entry: { samples: [{ x: 0, y: 1 }], minimum: -1, maximum: 1 },
              row: -1 },
            { tag: "no samples", entry: { minimum: -1, maximum: 1 }, row: -1 },
            { tag: "constant positive", entry: { samples: constant(2, 50), minimum: 2, maximum: 2 }, row: 7 },
            { tag: "constant negative", entry: { samples: constant(-0.5, 50), minimum: -0.5, maximum: -0.5 },
              row: 93 },
            { tag: "all zeros", entry: { samples: constant(0, 50), minimum: 0, maximum: 0 }, row: 50 },
            { tag: "own colour", entry: { samples: constant(1, 3), minimum: -1, maximum: 1, color: "#d81b60" },
              row: 7, colour: "#d81b60" }
        ]
    }

    function test_trace(row) {
        const host = paintedCanvas(row.entry)
        const stroke = row.colour !== undefined ? row.colour : Theme.chartPrimaryColor
        for (const x of [20, 100, 180]) {
            if (row.row < 0)
                expectCentreLineOnly(host, x, stroke)
            else
                expectTrace(host, x, row.row, stroke)
        }
    }

    function test_trace_repaints() {
        const host = paintedCanvas({ samples: constant(1, 10), minimum: 0, maximum: 1 })
        expectTrace(host, 100, 7, Theme.chartPrimaryColor)
        host.canvas.rowData = { samples: constant(-1, 10), minimum: -1, maximum: 0 }
        expectTrace(host, 100, 93, Theme.chartPrimaryColor)

        const before = String(Theme.chartPrimaryColor)
        Theme.setThemeMode(Theme.dark ? "light" : "dark")
        verify(distance(before, Theme.chartPrimaryColor) > 3, "the themes differ in the trace colour")
        expectTrace(host, 100, 93, Theme.chartPrimaryColor)
        host.width = 120
        expectTrace(host, 110, 93, Theme.chartPrimaryColor)
    }

    // ---- layout ----

    function test_layout() {
        const f = openWindow({ points: route(3) })
        const w = f.window
        const c = f.controller
        const style = w.applicationStyle
        compare(w.flags & Qt.Window, Qt.Window)
        compare(w.title, "Рекордер – Насосная")
        compare(w.minimumWidth, Theme.scaled(980))
        compare(w.minimumHeight, Theme.scaled(660))
        compare(part(w, "headerBand").height, style.titleBarHeight + 2 * style.panelSpacing)
        compare(part(w, "footerBand").height, 42)
        const panel = part(w, "routePanel")
        compare(panel.width, Theme.scaled(370))
        compare(panel.mapToItem(w.contentItem, 0, 0).x, style.outerMargin)
        const row = rowItem(w, 0)
        compare(row.width, part(w, "routeList").width - 12)
        compare(row.height, Theme.scaled(58))
        compare(rowItem(w, 1).y - row.y, Theme.scaled(58) + 4)
        const area = part(w, "workArea")
        compare(part(w, "workColumn").width, Math.max(560, area.width - 8))
        verify(part(w, "signalCard").height >= 210)

        c.connected = true
        c.receiving = true
        c.liveChannels = channels(2)
        testTools.waitForFrame(w.contentItem)
        const card = cardsOf(w)[0]
        compare(card.height, 132)
        compare(card.width, part(w, "signalCard").width - 24)

        c.recordPath = "/очень/длинный/путь/".repeat(40) + "запись.wav"
        const path = part(w, "recordPathText")
        tryVerify(() => path.width > 0 && path.width <= 420, 5000, "record path " + path.width + " wide")
        verify(path.truncated)
        compare(path.elide, Text.ElideMiddle)
    }

    function test_record_actions_stay_in_view_data() {
        return [{ tag: "4 channels", channels: 4 }, { tag: "16 channels", channels: 16 },
                { tag: "16 channels and a result", channels: 16, result: true }]
    }

    // At the window's least size the progress, the elapsed time and the start
    // and stop buttons stand below the scrolling cards, inside the window.
    function test_record_actions_stay_in_view(row) {
        const f = openWindow({ points: route(2) })
        const w = f.window
        const c = f.controller
        w.width = w.minimumWidth
        w.height = w.minimumHeight
        c.connected = true
        c.receiving = true
        c.liveChannels = channels(row.channels)
        if (row.result)
            c.diagnosticResults = { state: "ok", rms: 0.71 }
        testTools.waitForFrame(w.contentItem)
        const area = part(w, "workArea")
        verify(area.contentHeight > area.height, "the cards scroll")
        const bar = part(w, "recordActions")
        compare(bar.width, part(w, "workColumn").width)
        const barTop = bar.mapToItem(area, 0, 0).y
        compare(barTop, area.height + 12)
        const inView = name => {
            const item = part(w, name)
            verify(item.visible, name + " shown")
            verify(!isInside(area, item), name + " outside the scrolling cards")
            const at = item.mapToItem(w.contentItem, 0, 0)
            verify(at.x >= 0 && at.y >= 0 && at.x + item.width <= w.width
                   && at.y + item.height <= part(w, "footerBand").mapToItem(w.contentItem, 0, 0).y,
                   name + " inside the window above the footer: " + JSON.stringify(at))
        }
        for (const name of ["progressTrack", "elapsedText", "startRecordButton"])
            inView(name)
        c.recording = true
        for (const name of ["progressTrack", "elapsedText", "stopRecordButton"])
            inView(name)
    }

    // ---- robustness ----

    function test_without_controller() {
        const f = openWindow({ noController: true })
        const w = f.window
        compare(part(w, "deviceCombo").count, 0)
        compare(part(w, "choiceCombo").count, 0)
        compare(part(w, "pointCount").text, "0")
        compare(part(w, "channelCount").text, "0 каналов")
        compare(part(w, "elapsedText").text, "")
        compare(part(w, "statusText").text, "")
        compare(part(w, "tachoLine").text, "Тахометр точки выключен")
        compare(part(w, "progressFill").width, 0)
        verify(part(w, "signalHint").visible)
        verify(!part(w, "diagnosticCard").visible)
        for (const name of ["configureRouteButton", "connectButton", "previousPointButton", "nextPointButton",
                            "startRecordButton"])
            verify(!part(w, name).enabled, name + " disabled")
        verify(part(w, "startRecordButton").visible)
        w.refreshChoices()
        w.configureRoute()
        w.startRecord()
        w.close()
        tryCompare(w, "visible", false)
    }

    function test_many_channels_update_in_place() {
        const f = openWindow()
        const c = f.controller
        c.connected = true
        c.receiving = true
        c.liveChannels = channels(32)
        testTools.waitForFrame(f.window.contentItem)
        const cards = cardsOf(f.window)
        compare(cards.length, 32)
        const next = channels(32)
        next[31].name = "Обновлён"
        c.liveChannels = next
        const again = cardsOf(f.window)
        compare(again.length, 32)
        verify(again.indexOf(cards[31]) >= 0, "the cards are updated, not rebuilt")
        compare(findChild(cards[31], "channelName").text, "Обновлён")
        c.liveChannels = channels(3)
        compare(cardsOf(f.window).length, 3)
    }

    function test_markup_shown_literally() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<img src=\"http://127.0.0.1:" + probe.port + "/x\">"
        projectSession.title = markup
        const f = openWindow({ points: [point(markup, { path: markup, scriptName: markup })] })
        const w = f.window
        const c = f.controller
        c.connected = true
        c.receiving = true
        c.liveChannels = [{ name: markup, value: 1, unit: markup, rms: 1, port: markup, rate: 1, minimum: -1,
                            maximum: 1, samples: constant(1, 4) }]
        c.status = markup
        c.errorMessage = markup
        c.recordPath = markup
        c.diagnosticResults = { note: markup }
        testTools.waitForFrame(w.contentItem)
        compare(w.title, "Рекордер – " + markup)
        compare(part(w, "pointPath").text, markup)
        compare(findChild(rowItem(w, 0), "routeRowName").text, "1. " + markup)
        const card = cardsOf(w)[0]
        compare(findChild(card, "channelName").text, markup)
        compare(findChild(card, "channelValue").text, "1.000 " + markup)
        compare(part(w, "statusText").text, markup)
        compare(part(w, "recordPathText").text, markup)
        verify(part(w, "diagnosticJson").text.indexOf(markup.replace(/"/g, "\\\"")) >= 0)
        for (const item of [part(w, "pointPath"), part(w, "pointDetails"), findChild(rowItem(w, 0), "routeRowName"),
                            findChild(card, "channelName"), findChild(card, "channelValue"),
                            findChild(card, "channelRms"), part(w, "statusText"), part(w, "recordPathText"),
                            part(w, "diagnosticJson")])
            compare(item.textFormat, Text.PlainText)
        wait(50)
        compare(probe.connections, 0)
    }

    // ---- look ----

    function expectAt(w, item, x, y, colour, label) {
        const p = item.mapToItem(w.contentItem, Math.floor(x), Math.floor(y))
        const actual = testTools.grabbedPixel(Math.floor(p.x), Math.floor(p.y))
        verify(distance(actual, colour) <= 3, label + ": " + actual + " drawn, " + Qt.color(colour) + " expected")
    }

    function test_look_window_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_look_window(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const points = route(4)
        points[0].recorded = true
        const f = openWindow({ points: points, index: 1 })
        const w = f.window
        const c = f.controller
        c.currentPoint = point("П2", { duration: 10, scriptName: "vib.js", runVovezero: true,
                                      tacho: { isTachoEnabled: true, tachoState: 1, tachoValue: 24.5 } })
        c.connected = true
        c.receiving = true
        // The second card without a valid frame, the third without RMS.
        const live = channels(4)
        live[1].valid = false
        live[1].dataError = "Некорректные отсчёты: 3. Проверьте канал и его калибровку."
        live[1].samples = []
        delete live[2].rms
        c.liveChannels = live
        c.deviceChangeNotice = "При подключении в устройство «Поток» добавлены каналы драйвера: s0c1, s0c2, s0c3."
        c.recording = true
        c.progress = 0.4
        c.elapsedSeconds = 4
        c.durationSeconds = 10
        c.diagnosticRunning = true
        c.diagnosticResults = { state: "ok", rms: 0.71, bands: [1.2, 0.4] }
        c.status = "Идёт запись точки «П2» · 10 с."
        c.recordPath = "/p/records/П2/2026-12-28.wav"
        wait(200)
        testTools.waitForFrame(w.contentItem, 5000)
        verify(w.contentItem.GraphicsInfo.api !== GraphicsInfo.Software, "the look check needs OpenGL")
        verify(testTools.grabWindow(w, "recorder-window-" + row.mode + ".png"))

        const card = cardsOf(w)[0]
        expectAt(w, card, card.width - 5, card.height / 2, Theme.panelAlternativeColor, "channel card fill")
        expectAt(w, card, card.width / 2, 0.5, Theme.subtleBorderColor, "channel card border")
        const selected = rowItem(w, 1)
        expectAt(w, selected, selected.width - 30, 4, Theme.selectedColor, "selected row fill")
        expectAt(w, selected, selected.width / 2, 0.5, Theme.focusColor, "selected row border")
        const other = rowItem(w, 2)
        expectAt(w, other, other.width - 30, 4, Theme.panelAlternativeColor, "route row fill")
        const header = part(w, "headerBand")
        expectAt(w, header, header.width / 2, 2, Theme.shellColor, "header band")

        // The record card and the result below it.
        reveal(w, part(w, "recordCard"))
        wait(100)
        testTools.waitForFrame(w.contentItem, 5000)
        verify(testTools.grabWindow(w, "recorder-window-" + row.mode + "-record.png"))
        const track = part(w, "progressTrack")
        expectAt(w, track, track.width * 0.2, track.height / 2, Theme.progressFillColor, "progress fill")
        expectAt(w, track, track.width * 0.8, track.height / 2, Theme.progressTrackColor, "progress track")
        const result = part(w, "diagnosticCard")
        expectAt(w, result, result.width - 3, result.height / 2, Theme.panelColor, "result card fill")
    }
}
