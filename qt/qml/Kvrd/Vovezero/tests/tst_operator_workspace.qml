import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The operator workspace over a fake recorder controller with its real
// pages: every navigation refused while the quick settings cannot be saved,
// the record and connect actions, the button texts, the status line, the
// notice, the last-record line, the tabs, the resets on hiding and on a
// project change, the live view's channel request and the locks; then the
// look of each page in light and dark.
TestCase {
    id: testCase
    name: "OperatorWorkspace"
    when: windowShown
    visible: true
    width: 1000
    height: 860

    property var controller: null
    property var workspace: null

    Component {
        id: controllerComponent
        FakeRecorderController {}
    }

    Component {
        id: workspaceComponent
        OperatorWorkspace {
            width: 960
            height: 820
        }
    }

    SignalSpy {
        id: settingsSpy
        signalName: "settingsRequested"
    }

    SignalSpy {
        id: compactSpy
        signalName: "compactModeRequested"
    }

    function init() {
        failOnWarning(/.?/)
        kvrd.reset()
        kvrd.answers.held = { requestSignalPreview: true }
        projectSession.resetServices()
        projectSession.filePath = "/data/A.kvrd"
        controller = createTemporaryObject(controllerComponent, testCase)
        workspace = null
    }

    function cleanup() {
        Theme.setThemeMode("system")
        if (workspace)
            workspace.destroy()
        workspace = null
        wait(0)
    }

    function make(properties, parentItem) {
        const props = properties || {}
        if (props.controller === undefined)
            props.controller = controller
        workspace = createTemporaryObject(workspaceComponent, parentItem || testCase, props)
        verify(workspace !== null)
        settingsSpy.target = workspace
        settingsSpy.clear()
        compactSpy.target = workspace
        compactSpy.clear()
        return workspace
    }

    function part(name) {
        const found = findChild(workspace, name)
        verify(found !== null, name + " found")
        return found
    }

    function points(n) {
        const list = []
        for (let i = 0; i < n; ++i)
            list.push({ uuid: "{p" + i + "}", name: "Опора " + (i + 1) })
        return list
    }

    function ready() {
        controller.routePoints = points(3)
        controller.currentIndex = 1
        controller.currentPoint = { uuid: "{p1}", name: "Опора 2", duration: 10, recordCount: 4 }
        controller.busy = true
        controller.connected = true
        controller.receiving = true
        controller.selectedChannelCount = 1
        controller.measurementDeviceUuid = "d1"
        controller.selectedDeviceUuid = "d1"
        controller.connectionStatus = "Стенд подключён"
        controller.connectionState = "connected"
    }

    function names() {
        // Without the preference writes and the record pane's reads.
        const skipped = ["setMeasurementPreference", "pointRecords", "refresh"]
        return controller.answers.calls.map(call => call.name).filter(name => skipped.indexOf(name) < 0)
    }

    // ---- navigation

    function test_failed_commit_blocks_navigation_data() {
        return [
            { tag: "point picker", act: () => { part("operatorPointPicker").activated(2) } },
            { tag: "route", act: () => mouseClick(part("operatorRouteButton")) },
            { tag: "connect", act: () => mouseClick(part("operatorConnectButton")) },
            { tag: "signals tab", act: () => mouseClick(part("operatorSignalsButton")) },
            { tag: "records tab", act: () => mouseClick(part("operatorArchiveButton")) },
            { tag: "channels tab", act: () => mouseClick(part("operatorChannelsButton")) },
            { tag: "previous", act: () => mouseClick(part("operatorPreviousButton")) },
            { tag: "next", act: () => mouseClick(part("operatorNextButton")) },
            { tag: "record", act: () => mouseClick(part("operatorRecordButton")) },
            { tag: "done", act: () => mouseClick(part("operatorAreaButton")) }
        ]
    }

    function test_failed_commit_blocks_navigation(data) {
        ready()
        make({ viewMode: "records" })
        workspace.quickSettingsVisible = true
        controller.preferencesError = "Не удалось сохранить настройки измерений: диск"
        data.act()
        verify(workspace.quickSettingsVisible)
        compare(workspace.viewMode, "records")
        compare(names(), [])
        compare(settingsSpy.count, 0)
        verify(!workspace.closeOptions())
        // Saved, the same action goes through and closes the quick settings.
        controller.preferencesError = ""
        verify(workspace.closeOptions())
        verify(!workspace.quickSettingsVisible)
    }

    function test_navigation_actions() {
        ready()
        controller.answers.replies = { setCurrentIndex: true, previousPoint: true, nextPoint: true }
        make()
        workspace.quickSettingsVisible = true
        part("operatorPointPicker").activated(2)
        verify(!workspace.quickSettingsVisible)
        compare(controller.answers.callsOf("setCurrentIndex").map(call => call.args), [[2]])
        workspace.quickSettingsVisible = true
        mouseClick(part("operatorPreviousButton"))
        mouseClick(part("operatorNextButton"))
        compare(names().filter(name => name === "previousPoint" || name === "nextPoint"), ["previousPoint", "nextPoint"])
        mouseClick(part("operatorArchiveButton"))
        compare(workspace.viewMode, "records")
        mouseClick(part("operatorRouteButton"))
        compare(settingsSpy.count, 1)
    }

    function test_record_action() {
        ready()
        make()
        // A current point: a configured record.
        mouseClick(part("operatorRecordButton"))
        compare(names(), ["startConfiguredRecord"])
        // While recording: stop.
        controller.recording = true
        compare(part("operatorRecordButton").text, "■ Стоп")
        mouseClick(part("operatorRecordButton"))
        compare(names(), ["startConfiguredRecord", "stopRecord"])
        controller.recording = false
        // No current point: the quick settings open, nothing records.
        controller.currentIndex = -1
        mouseClick(part("operatorRecordButton"))
        verify(workspace.quickSettingsVisible)
        compare(names(), ["startConfiguredRecord", "stopRecord"])
        compare(part("operatorAreaTitle").text, "Быстрые параметры")
    }

    function test_record_button_data() {
        return [
            { tag: "ready", setup: {}, text: "● Запись", enabled: true },
            { tag: "no data yet", setup: { receiving: false }, text: "● Запись", enabled: false },
            { tag: "no channel", setup: { selectedChannelCount: 0 }, text: "● Запись", enabled: false },
            { tag: "connecting", setup: { connecting: true }, text: "● Запись", enabled: false },
            { tag: "recording", setup: { recording: true }, text: "■ Стоп", enabled: true, danger: true },
            { tag: "stopping", setup: { recording: true, stopping: true }, text: "Сохранение…", enabled: false,
              danger: true }
        ]
    }

    function test_record_button(data) {
        ready()
        for (const key in data.setup)
            controller[key] = data.setup[key]
        make()
        const button = part("operatorRecordButton")
        compare(button.text, data.text)
        compare(button.enabled, data.enabled)
        compare(String(button.accentColor), String(data.danger ? Theme.dangerActionColor : Theme.primaryActionColor))
        compare(part("operatorChannelsButton").text, "Каналы (" + controller.selectedChannelCount + ")")
    }

    function test_connect_configured_source() {
        controller.answers.replies = { configureRoute: true, connectDevice: true }
        controller.measurementDeviceUuid = "d1"
        make()
        // One device, no route: an empty route for it, then the connect.
        mouseClick(part("operatorConnectButton"))
        compare(controller.answers.calls.map(call => [call.name].concat(call.args)),
                [["configureRoute", "empty", "d1", "d1"], ["connectDevice", "d1"]])
        controller.answers.reset()
        // The device already watched: only the connect.
        controller.selectedDeviceUuid = "d1"
        workspace.connectConfiguredSource()
        compare(names(), ["connectDevice"])
        controller.answers.reset()
        // Several devices and none chosen: the settings are asked for.
        controller.measurementDeviceUuid = ""
        mouseClick(part("operatorConnectButton"))
        compare(settingsSpy.count, 1)
        compare(names(), [])
        // A refused route: no connect, the controller's text in the notice.
        controller.measurementDeviceUuid = "d2"
        controller.answers.replies = {
            configureRoute: () => {
                controller.errorMessage = "В выбранном маршруте нет точек этого устройства."
                return false
            }
        }
        mouseClick(part("operatorConnectButton"))
        compare(names(), ["configureRoute"])
        verify(part("operatorNotice").visible)
        compare(part("operatorNoticeText").text, "В выбранном маршруте нет точек этого устройства.")
        // Busy: the button disconnects (and cancels a connection).
        controller.answers.reset()
        controller.busy = true
        controller.connecting = true
        mouseClick(part("operatorConnectButton"))
        compare(names(), ["disconnectDevice"])
        workspace.connectConfiguredSource()
        compare(names(), ["disconnectDevice"])
    }

    function test_connect_button_data() {
        return [
            { tag: "idle", setup: {}, text: "Подключить", accent: true, enabled: true },
            { tag: "failed", setup: { connectionState: "failed" }, text: "Повторить", accent: true, enabled: true },
            { tag: "connecting", setup: { busy: true, connecting: true }, text: "Отменить", accent: false, enabled: true },
            { tag: "connected", setup: { busy: true, connected: true }, text: "Отключить", accent: false, enabled: true },
            { tag: "recording", setup: { busy: true, connected: true, recording: true }, text: "Отключить",
              accent: false, enabled: false },
            { tag: "diagnostic", setup: { busy: true, connected: true, diagnosticRunning: true }, text: "Отключить",
              accent: false, enabled: false }
        ]
    }

    function test_connect_button(data) {
        for (const key in data.setup)
            controller[key] = data.setup[key]
        make()
        const button = part("operatorConnectButton")
        compare(button.text, data.text)
        compare(button.accentButton, data.accent)
        compare(button.enabled, data.enabled)
    }

    function test_status_line_data() {
        return [
            { tag: "idle with a point", setup: {}, text: "Стенд подключён · Точка 2 / 3 · Записей: 4",
              colour: "secondaryTextColor" },
            { tag: "without a point", setup: { currentIndex: -1 }, text: "Стенд подключён", colour: "secondaryTextColor" },
            { tag: "failed", setup: { connectionState: "failed", connectionStatus: "Нет ответа" },
              text: "Нет ответа · Точка 2 / 3 · Записей: 4", colour: "errorColor" },
            { tag: "recording", setup: { recording: true, elapsedSeconds: 3, durationSeconds: 10 },
              text: "Запись: 3 / 10 с", colour: "errorColor" },
            { tag: "recording manually", setup: { recording: true, elapsedSeconds: 42, durationSeconds: 0 },
              text: "Запись: 42 с", colour: "errorColor" },
            { tag: "stopping", setup: { recording: true, stopping: true }, text: "Сохранение записи…",
              colour: "errorColor" }
        ]
    }

    function test_status_line(data) {
        ready()
        for (const key in data.setup)
            controller[key] = data.setup[key]
        make()
        const line = part("operatorStatusLine")
        compare(line.text, data.text)
        compare(String(line.color), String(Theme[data.colour]))
        compare(line.textFormat, Text.PlainText)
    }

    function test_notice() {
        make()
        const notice = part("operatorNotice")
        verify(!notice.visible)
        controller.preferencesError = "Первое"
        controller.recordWarning = "Третье"
        verify(notice.visible)
        compare(part("operatorNoticeText").text, "Первое\nТретье")
        controller.errorMessage = "Второе"
        compare(part("operatorNoticeText").text, "Первое\nВторое\nТретье")
        compare(String(part("operatorNoticeText").color), String(Theme.errorColor))
        // Past 64 px the box scrolls.
        controller.errorMessage = Array.from({ length: 8 }, (_, i) => "Строка " + i).join("\n")
        testTools.waitForFrame(workspace)
        verify(notice.height <= 64, "notice height " + notice.height)
        verify(notice.contentHeight > notice.height)
    }

    // ---- scrolled content and its scroll bar

    Item {
        id: smallHost
        width: 600
        height: 300
    }

    Component {
        id: pointSettingsComponent
        PointSettingsDialog {}
    }

    Component {
        id: liveViewComponent
        LiveSignalsView {
            anchors.fill: parent
        }
    }

    // Opens `dialog` over a host as small as a short screen, so that its
    // content overflows.
    function openedDialog(dialog) {
        dialog.parent = smallHost
        dialog.open()
        tryVerify(() => dialog.opened)
        return dialog.contentItem
    }

    function test_scroll_bar_beside_the_content_data() {
        return [
            { tag: "operator notice", show: () => {
                make()
                controller.errorMessage = Array.from({ length: 8 }, (_, i) => "Строка " + i).join("\n")
                return part("operatorNotice")
            } },
            { tag: "measurement settings", show: () => {
                projectSession.recorder.answers.replies = { deviceDriverStatus: { available: true, message: "" },
                                                            routeChoices: [] }
                return openedDialog(createTemporaryObject(settingsDialogComponent, smallHost,
                                                          { session: projectSession }))
            } },
            { tag: "point settings", show: () => {
                controller.currentPoint = { uuid: "{p1}", name: "Опора 1", duration: 10 }
                return openedDialog(createTemporaryObject(pointSettingsComponent, smallHost,
                                                          { controller: controller }))
            } },
            { tag: "record options", show: () => {
                const view = createTemporaryObject(liveViewComponent, smallHost, { controller: controller })
                return openedDialog(view.recordOptionsDialog)
            } }
        ]
    }

    // Content taller than its scroll view: the bar stands along the view's
    // right edge over its full height, and the content ends left of it.
    function test_scroll_bar_beside_the_content(data) {
        const scroll = data.show()
        const bar = scroll.ScrollBar.vertical
        tryVerify(() => bar.visible, 5000, "the content overflows")
        const corner = bar.mapToItem(scroll, 0, 0)
        compare(corner.x + bar.width, scroll.width)
        compare(corner.y, scroll.topPadding)
        compare(bar.height, scroll.availableHeight)
        const content = scroll.contentChildren[0]
        const right = content.mapToItem(scroll, content.width, 0).x
        verify(right <= corner.x, "the content ends at " + right + ", the scroll bar starts at " + corner.x)
        verify(right >= corner.x - 8, "the content ends at " + right + ", far left of the bar at " + corner.x)
    }

    function test_last_record_data() {
        return [
            { tag: "saved", record: { state: "saved", message: "Запись точки «P1» сохранена." },
              text: "Запись точки «P1» сохранена.", colour: "secondaryTextColor" },
            { tag: "saved with a warning", record: { state: "saved", message: "Сохранена.", warning: "Перегрузка" },
              text: "Сохранена. · Перегрузка", colour: "errorColor" },
            { tag: "failed", record: { state: "failed", message: "Запись не сохранена." }, text: "Запись не сохранена.",
              colour: "errorColor" },
            { tag: "none", record: {}, text: null }
        ]
    }

    function test_last_record(data) {
        controller.lastRecord = data.record
        make()
        const line = part("operatorLastRecord")
        compare(line.visible, data.text !== null)
        if (data.text !== null) {
            compare(line.text, data.text)
            compare(String(line.color), String(Theme[data.colour]))
            controller.recording = true
            verify(!line.visible)
        }
    }

    function test_tabs() {
        ready()
        make()
        const tabs = ["operatorSignalsButton", "operatorArchiveButton", "operatorSettingsButton", "operatorChannelsButton"]
        const checked = () => tabs.map(name => part(name).checked)
        compare(checked(), [true, false, false, false])
        compare(part("operatorAreaTitle").text, "Осциллограф")
        compare(part("operatorAreaButton").text, "Подробно")
        mouseClick(part("operatorAreaButton"))
        compare(compactSpy.signalArguments[0][0], false)
        mouseClick(part("operatorArchiveButton"))
        compare(checked(), [false, true, false, false])
        compare(part("operatorPages").currentIndex, 1)
        verify(workspace.recordPane.active)
        verify(!part("operatorAreaButton").visible)
        mouseClick(part("operatorSettingsButton"))
        compare(checked(), [false, false, true, false])
        verify(!workspace.recordPane.active)
        compare(part("operatorAreaButton").text, "Готово")
        mouseClick(part("operatorSettingsButton"))
        verify(!workspace.quickSettingsVisible)
        mouseClick(part("operatorChannelsButton"))
        compare(checked(), [false, false, false, true])
        compare(part("operatorAreaTitle").text, "Каналы записи")
        workspace.viewMode = "other"
        compare(part("operatorPages").currentIndex, 0)
    }

    function test_hiding_and_project_change() {
        ready()
        make({ viewMode: "records" })
        workspace.quickSettingsVisible = true
        workspace.quickSettings.commentField.text = "не сохранено"
        workspace.visible = false
        verify(!workspace.quickSettingsVisible)
        workspace.visible = true
        compare(controller.answers.callsOf("setMeasurementPreference").length, 0)
        workspace.quickSettingsVisible = true
        compare(workspace.quickSettings.commentField.text, "")
        projectSession.projectAboutToChange()
        verify(!workspace.quickSettingsVisible)
        compare(workspace.viewMode, "signals")
        compare(controller.answers.callsOf("setMeasurementPreference").length, 0)
    }

    function test_live_view_requests() {
        ready()
        make()
        workspace.liveView.openChannels()
        compare(workspace.viewMode, "channels")
        workspace.liveView.settingsRequested()
        compare(settingsSpy.count, 1)
        verify(workspace.liveView.operatorMode)
        verify(workspace.liveView.externalControls)
        workspace.compactMode = false
        verify(!workspace.liveView.operatorCompactMode)
        // The quick settings' route button saves, closes and asks once.
        workspace.quickSettingsVisible = true
        workspace.quickSettings.routeRequested()
        verify(!workspace.quickSettingsVisible)
        compare(settingsSpy.count, 2)
    }

    function test_locks() {
        ready()
        make()
        workspace.quickSettingsVisible = true
        verify(part("operatorAreaButton").enabled)
        verify(part("operatorSettingsButton").enabled)
        controller.connecting = true
        verify(workspace.selectionLocked)
        verify(!part("operatorAreaButton").enabled)
        verify(!part("operatorSettingsButton").enabled)
        verify(!part("operatorRouteButton").enabled)
        verify(!part("operatorPointPicker").enabled)
        verify(!part("operatorPreviousButton").enabled)
        verify(!part("operatorNextButton").enabled)
        // Every navigation is refused: the commit refuses while locked.
        workspace.showView("records")
        compare(workspace.viewMode, "signals")
        verify(workspace.quickSettingsVisible)
        // A running diagnostic batch locks the project as well.
        controller.connecting = false
        verify(part("operatorSettingsButton").enabled)
        projectSession.diagnosticRunner.running = true
        verify(workspace.selectionLocked)
        verify(!part("operatorSettingsButton").enabled)
        verify(!part("operatorAreaButton").enabled)
    }

    function test_channels_page() {
        controller.availableChannels = [
            { index: 4, name: "A", port: 1, unit: "g", state: "IEPE", selected: true, available: false },
            { index: 5, name: "B", port: 2, selected: false, available: false },
            { index: 6, name: "C", port: 3, selected: false, available: true }
        ]
        controller.selectedChannelCount = 1
        controller.answers.replies = { setChannelSelected: true }
        make({ viewMode: "channels" })
        const list = part("operatorChannelList")
        list.forceLayout()
        const boxes = [0, 1, 2].map(i => list.itemAtIndex(i))
        compare(boxes[0].text, "A · порт 1 · g · IEPE")
        compare(boxes.map(box => box.enabled), [true, false, true])
        verify(boxes[0].height >= 52)
        mouseClick(boxes[0])
        mouseClick(boxes[1])
        compare(controller.answers.callsOf("setChannelSelected").map(call => call.args), [[4, false]])
        compare(part("operatorSelectedCount").text, "Для записи: 1")
        mouseClick(part("operatorSelectAllButton"))
        mouseClick(part("operatorSelectNoneButton"))
        compare(controller.answers.callsOf("selectAllChannels").map(call => call.args), [[true], [false]])
        controller.recording = true
        verify(part("operatorChannelsLocked").visible)
        compare(boxes.map(box => box.enabled), [false, false, false])
        controller.availableChannels = []
        verify(part("operatorNoChannels").visible)
    }

    function test_point_picker() {
        make()
        const picker = part("operatorPointPicker")
        compare(picker.displayText, "Точка не выбрана")
        verify(!picker.enabled)
        controller.routePoints = [{ name: "Опора <b>1</b>" }]
        controller.currentIndex = 0
        verify(picker.enabled)
        compare(picker.displayText, "Опора <b>1</b>")
    }

    // ---- robustness

    Component {
        id: probeComponent
        LoopbackProbe {}
    }

    function test_markup_in_names() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<img src=\"http://127.0.0.1:" + probe.port + "/x\">"
        ready()
        controller.routePoints = [{ name: markup }, { name: markup }]
        controller.currentPoint = { uuid: "{p1}", name: markup }
        controller.connectionStatus = markup
        controller.errorMessage = markup
        controller.lastRecord = { state: "failed", message: markup, warning: markup }
        controller.availableChannels = [{ index: 0, name: markup, port: 1, unit: markup, state: markup,
                                          selected: true, available: true }]
        make({ viewMode: "channels" })
        compare(part("operatorNoticeText").text, markup)
        compare(part("operatorLastRecord").text, markup + " · " + markup)
        compare(part("operatorPointPicker").displayText, markup)
        testTools.waitForFrame(workspace)
        workspace.quickSettingsVisible = true
        testTools.waitForFrame(workspace)
        wait(200)
        compare(probe.connections, 0)
    }

    function test_without_controller_or_project() {
        projectSession.filePath = ""
        make({ controller: null })
        compare(part("operatorConnectButton").text, "Подключить")
        verify(!part("operatorRecordButton").enabled)
        verify(!part("operatorPointPicker").enabled)
        compare(part("operatorStatusLine").text, "")
        workspace.recordAction()
        workspace.connectConfiguredSource()
        workspace.quickSettingsVisible = true
        verify(!workspace.closeOptions())
        workspace.quickSettingsVisible = false
        // With a controller but no project: the form saves for the empty path.
        workspace.controller = controller
        workspace.quickSettingsVisible = true
        verify(workspace.closeOptions())
    }

    // ---- look

    Component {
        id: lookComponent

        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api

            width: 1000
            height: 820
            visible: true
            color: Theme.backgroundColor
            title: "Operator workspace"

            Item {
                id: lookContent
                anchors.fill: parent
            }
        }
    }

    Component {
        id: settingsDialogComponent
        MeasurementSettingsDialog {}
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function pixelAt(window, item, x, y) {
        const p = item.mapToItem(window.contentItem, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    function colourFound(window, item, colour, tolerance) {
        for (let x = 2; x < item.width - 2; x += 2) {
            for (let y = 2; y < item.height - 2; y += 1) {
                if (distance(pixelAt(window, item, x, y), colour) <= tolerance)
                    return true
            }
        }
        return false
    }

    function lookChannels() {
        const list = []
        for (let c = 0; c < 4; ++c) {
            const samples = []
            for (let k = 0; k < 120; ++k)
                samples.push({ x: k / 119, y: Math.sin(2 * Math.PI * 3 * k / 119 + c) })
            list.push({ port: c + 1, name: "Канал " + (c + 1), unit: "мм/с", valid: true, rms: 0.7071 * (c + 1),
                        minimum: -1, maximum: 1, rmsWindowSeconds: 0.1, samples: samples, duration: 1 })
        }
        return list
    }

    function test_look_workspace_data() {
        const rows = []
        for (const which of ["signals", "records", "channels", "settings", "dialog"])
            for (const mode of ["light", "dark"])
                rows.push({ tag: which + " " + mode, which: which, mode: mode })
        return rows
    }

    function test_look_workspace(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        ready()
        controller.liveChannels = lookChannels()
        controller.availableChannels = [
            { index: 0, name: "Канал 1", port: 1, unit: "мм/с", state: "", selected: true, available: true },
            { index: 1, name: "Канал 2", port: 2, unit: "мм/с", state: "обрыв", selected: false, available: false }]
        controller.errorMessage = "Связь с устройством восстановлена после обрыва."
        controller.recordWarning = "Перегрузка канала 2 во время записи."
        controller.lastRecord = { state: "saved", message: "Запись точки «Опора 2» сохранена." }
        controller.answers.replies = {
            pointRecords: [{ recordUuid: "r1", pointUuid: "{p1}", time: "2026-03-10T08:15:00", duration: 10,
                             channelCount: 1, channelNames: ["Канал 1"], comment: "Плановый", available: true,
                             warning: "" }]
        }
        make({ viewMode: data.which === "records" || data.which === "channels" ? data.which : "signals",
               width: 1000, height: 820 }, window.content)
        let dialog = null
        if (data.which === "settings")
            workspace.quickSettingsVisible = true
        if (data.which === "dialog") {
            const recorder = projectSession.recorder
            recorder.devices = [{ uuid: "d1", label: "Стенд", model: "Rivulet", identifier: "127.0.0.1:7000::0" }]
            recorder.measurementDeviceUuid = "d1"
            recorder.selectedDeviceUuid = "d1"
            recorder.connectionStatus = "Устройство отключено"
            recorder.answers.replies = { deviceDriverStatus: { available: true, message: "" },
                                         routeChoices: [] }
            dialog = createTemporaryObject(settingsDialogComponent, window.content, { session: projectSession })
            dialog.open()
            tryVerify(() => dialog.opened)
        }
        testTools.waitForFrame(window.contentItem, 5000)
        wait(300)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "operator-workspace-" + data.which + "-" + data.mode + ".png"))
        if (dialog) {
            const panel = pixelAt(window, dialog.background, dialog.background.width - 3, dialog.background.height / 2)
            verify(distance(panel, Theme.panelColor) <= 8, "dialog panel " + panel)
            dialog.destroy()
        } else {
            const tabName = { signals: "operatorSignalsButton", records: "operatorArchiveButton",
                              channels: "operatorChannelsButton", settings: "operatorSettingsButton" }[data.which]
            const tab = part(tabName)
            verify(distance(pixelAt(window, tab, 6, tab.height / 2), Theme.selectedColor) <= 8,
                   "checked tab " + pixelAt(window, tab, 6, tab.height / 2))
            const record = part("operatorRecordButton")
            verify(distance(pixelAt(window, record, 6, record.height / 2), Theme.primaryActionColor) <= 8,
                   "record button " + pixelAt(window, record, 6, record.height / 2))
            const notice = part("operatorNotice")
            verify(notice.visible)
            verify(distance(pixelAt(window, notice, notice.width - 30, 2), Theme.backgroundColor) <= 8, "notice surface")
            verify(colourFound(window, notice, Theme.errorColor, 40), "notice text")
        }
        workspace.destroy()
        workspace = null
        wait(0)
    }
}

