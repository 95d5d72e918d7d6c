import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"
import "data/compact_rows_reference.js" as RowsReference

// The live signals view over a fake recorder controller: the card rows
// (against a reference table made with numpy) and their distribution, the
// visibility of each part across the modes and states, the record button,
// the record options dialog with its failures, the channel dialog, the state
// key, the fallbacks without a controller, markup in names, 64 channels, and
// the look in light and dark.
TestCase {
    id: testCase
    name: "LiveSignalsView"
    when: windowShown
    visible: true
    width: 1200
    height: 820

    property var controller: null
    property var view: null

    Component {
        id: controllerComponent
        FakeRecorderController {}
    }

    Component {
        id: viewComponent
        LiveSignalsView {
            width: 1100
            height: 760
        }
    }

    Component {
        id: probeComponent
        LoopbackProbe {}
    }

    SignalSpy {
        id: settingsSpy
        signalName: "settingsRequested"
    }

    SignalSpy {
        id: channelsSpy
        signalName: "channelsRequested"
    }

    function init() {
        failOnWarning(/.?/)
        projectSession.resetServices()
        projectSession.filePath = "/data/projects/Цех 1.kvrd"
        controller = createTemporaryObject(controllerComponent, testCase)
        view = null
        settingsSpy.clear()
        channelsSpy.clear()
    }

    function cleanup() {
        Theme.setThemeMode("system")
        // The dialogs go before their window's overlay.
        if (view)
            view.destroy()
        view = null
        wait(0)
    }

    function makeView(properties, parentItem) {
        const props = properties || {}
        if (props.controller === undefined)
            props.controller = controller
        view = createTemporaryObject(viewComponent, parentItem || testCase, props)
        verify(view !== null)
        settingsSpy.target = view
        channelsSpy.target = view
        return view
    }

    function part(name, root) {
        const found = findChild(root || view, name)
        verify(found !== null, name + " found")
        return found
    }

    function dialogPart(dialog, name) {
        const found = findChild(dialog.contentItem, name) || findChild(dialog.footer, name)
        verify(found !== null, name + " found")
        return found
    }

    function channel(i, extra) {
        const samples = []
        for (let k = 0; k < 120; ++k)
            samples.push({ x: k / 119, y: Math.sin(2 * Math.PI * 3 * k / 119 + i) })
        const e = { port: i + 1, name: "Канал " + (i + 1), unit: "g", color: "", valid: true, rms: 0.7071,
                    minimum: -1, maximum: 1, rmsWindowSeconds: 0.1, samples: samples, dataError: "", warning: "" }
        for (const key in extra || {})
            e[key] = extra[key]
        return e
    }

    function channels(n) {
        const list = []
        for (let i = 0; i < n; ++i)
            list.push(channel(i))
        return list
    }

    function available(n) {
        const list = []
        for (let i = 0; i < n; ++i)
            list.push({ index: i, name: "Вход " + i, port: i + 1, unit: "g", state: "", selected: false, available: true })
        return list
    }

    function type(input, text) {
        input.forceActiveFocus()
        input.selectAll()
        keyClick(Qt.Key_Delete)
        for (const ch of text)
            keyClick(ch)
    }

    function argsOf(name) {
        return controller.answers.callsOf(name).map(call => call.args)
    }

    function visibleCards() {
        const rows = findRows()
        const cards = []
        for (const row of rows) {
            for (let i = 0; i < row.children.length; ++i) {
                if (row.children[i].objectName === "liveChannelCard")
                    cards.push(row.children[i])
            }
        }
        return cards
    }

    function findRows() {
        const grid = view.compactGrid
        const rows = []
        for (let i = 0; i < grid.children.length; ++i) {
            if (grid.children[i].objectName === "channelRow")
                rows.push(grid.children[i])
        }
        return rows.sort((a, b) => a.index - b.index)
    }

    // A receiving device with `n` live channels shown as cards that fill the
    // whole view (no control bar, messages or notes).
    function cardOnlyView(n, size) {
        controller.busy = true
        controller.liveChannels = channels(n)
        controller.measurementPreferences = { analysisCompactMode: true }
        const v = makeView({ externalControls: true, width: size ? size.width : 1100,
                             height: size ? size.height : 760 })
        testTools.waitForFrame(v)
        return v
    }

    // ---- card rows

    function test_row_count_data() {
        return [
            { tag: "no channels", count: 0, width: 1000, height: 600, rows: 0 },
            { tag: "negative", count: -3, width: 1000, height: 600, rows: 0 },
            { tag: "four, wide", count: 4, width: 3000, height: 100, rows: 2 },
            { tag: "four, tall", count: 4, width: 100, height: 3000, rows: 2 },
            { tag: "four, operator", count: 4, width: 2000, height: 200, rows: 2, operator: true },
            { tag: "two in 1000 x 600", count: 2, width: 1000, height: 600, rows: 2 },
            { tag: "six in 1600 x 400", count: 6, width: 1600, height: 400, rows: 2 },
            { tag: "seven in 1200 x 900", count: 7, width: 1200, height: 900, rows: 4 },
            { tag: "one", count: 1, width: 1000, height: 600, rows: 1 },
            // 606 / 300 allows two columns, 606 / 200 three.
            { tag: "three in 600 x 100, analysis", count: 3, width: 600, height: 100, rows: 2 },
            { tag: "three in 600 x 100, operator", count: 3, width: 600, height: 100, rows: 1, operator: true },
            { tag: "zero size", count: 5, width: 0, height: 0, rows: 5 },
            { tag: "not a number", count: 3, width: NaN, height: 500, rows: 3 }
        ]
    }

    function test_row_count(data) {
        compare(LiveSignalsLayout.compactRowCount(data.count, data.width, data.height, data.operator === true),
                data.rows)
        const v = makeView({ operatorMode: data.operator === true })
        compare(v.compactRowCount(data.count, data.width, data.height), data.rows)
    }

    function test_row_count_reference() {
        verify(RowsReference.cases.length >= 300)
        const wrong = []
        for (const c of RowsReference.cases) {
            const rows = LiveSignalsLayout.compactRowCount(c.count, c.width, c.height, c.operator)
            if (rows !== c.rows)
                wrong.push(JSON.stringify(c) + " -> " + rows)
        }
        compare(wrong, [])
    }

    function test_card_distribution_data() {
        return [
            { tag: "seven in 1200 x 900", count: 7, size: { width: 1200, height: 900 }, columns: [2, 2, 2, 1] },
            { tag: "six in 1600 x 400", count: 6, size: { width: 1600, height: 400 }, columns: [3, 3] },
            { tag: "four", count: 4, size: { width: 900, height: 500 }, columns: [2, 2] },
            { tag: "one", count: 1, size: { width: 900, height: 500 }, columns: [1] },
            { tag: "five", count: 5 }, { tag: "nine", count: 9 }, { tag: "thirteen", count: 13 },
            { tag: "sixteen", count: 16 }
        ]
    }

    // Longer rows first, channels in order, every card bound to its entry;
    // the rows share the area's height.
    function test_card_distribution(data) {
        const v = cardOnlyView(data.count, data.size)
        const grid = v.compactGrid
        compare(grid.objectName, "liveCompactGrid")
        compare(grid.rowCount, LiveSignalsLayout.compactRowCount(data.count, grid.width, v.compactViewport.availableHeight,
                                                                 false))
        const rows = findRows()
        compare(rows.length, grid.rowCount)
        const columns = rows.map(row => row.columnCount)
        if (data.columns)
            compare(columns, data.columns)
        for (let i = 1; i < columns.length; ++i)
            verify(columns[i] <= columns[i - 1] && columns[0] - columns[i] <= 1, JSON.stringify(columns))
        const cards = visibleCards()
        compare(cards.length, data.count)
        const order = cards.map(card => card.channelIndex)
        compare(order, Array.from({ length: data.count }, (_, i) => i))
        for (const card of cards)
            compare(card.channel.name, "Канал " + (card.channelIndex + 1))
        compare(grid.baseColumns + (grid.extraColumns > 0 ? 1 : 0), columns[0])
        const expectedHeight = (v.compactViewport.availableHeight - (rows.length - 1) * 6) / rows.length
        for (const row of rows)
            fuzzyCompare(row.height, expectedHeight, 0.01)
    }

    function test_operator_rows_keep_their_height() {
        controller.busy = true
        controller.connected = true
        const v = makeView({ operatorMode: true, externalControls: true, height: 700 })
        testTools.waitForFrame(v)
        verify(part("startPanel").visible)
        // The channels arrive while the start panel shows.
        controller.liveChannels = channels(64)
        testTools.waitForFrame(v)
        verify(!part("startPanel").visible)
        const grid = v.compactGrid
        compare(grid.rowCount, 16)
        compare(visibleCards().length, 64)
        for (const row of findRows())
            verify(row.height >= 112, "row height " + row.height)
        verify(v.compactViewport.contentHeight >= 16 * 112 + 15 * 6)
        verify(part("compactScrollBar").visible)
        compare(part("compactScrollBar").width, 24)
        compare(v.compactViewport.rightPadding, 30)
        // Outside operator mode the rows shrink to fit.
        v.operatorMode = false
        controller.measurementPreferences = { analysisCompactMode: true }
        // The grid shrinks over a layout pass or two once the scroll bar goes.
        tryVerify(() => !part("compactScrollBar").visible)
        tryCompare(v.compactViewport, "rightPadding", 0)
        tryVerify(() => v.compactViewport.contentHeight === v.compactViewport.availableHeight)
        compare(v.compactViewport.contentHeight, v.compactViewport.availableHeight)
    }

    // ---- parts

    function test_visibility_data() {
        const parts = ["sourceRow", "controlBar", "pointRow", "channelHint", "rmsNote", "startPanel",
                       "liveOscilloscope", "compactViewport"]
        const row = (tag, setup, shown) => ({ tag: tag, setup: setup, shown: shown, parts: parts })
        return [
            row("analysis, idle", { }, ["sourceRow", "controlBar", "pointRow", "liveOscilloscope"]),
            row("analysis, connected", { busy: true, connected: true },
                ["controlBar", "pointRow", "channelHint", "rmsNote", "liveOscilloscope"]),
            row("analysis, cards", { busy: true, connected: true, channels: 2, analysisCompact: true },
                ["controlBar", "pointRow", "channelHint", "rmsNote", "compactViewport"]),
            row("analysis, compact only when exactly true", { analysisCompact: "true" },
                ["sourceRow", "controlBar", "pointRow", "liveOscilloscope"]),
            row("analysis, external controls", { busy: true, connected: true, externalControls: true,
                                                 analysisCompact: true },
                ["pointRow", "channelHint", "compactViewport"]),
            row("analysis, no point", { currentIndex: -1, busy: true, connected: true, selected: 2 },
                ["controlBar", "rmsNote", "liveOscilloscope"]),
            row("operator, idle", { operator: true }, ["startPanel"]),
            row("operator, connecting", { operator: true, busy: true, connecting: true },
                ["controlBar", "startPanel"]),
            row("operator, connected, no channels", { operator: true, busy: true, connected: true },
                ["controlBar", "rmsNote", "startPanel"]),
            row("operator, cards", { operator: true, busy: true, connected: true, channels: 3 },
                ["controlBar", "rmsNote", "compactViewport"]),
            row("operator, oscilloscope", { operator: true, busy: true, connected: true, channels: 3,
                                            operatorCompact: false, analysisCompact: true },
                ["controlBar", "rmsNote", "liveOscilloscope"]),
            row("operator, external", { operator: true, busy: true, connected: true, channels: 3,
                                        externalControls: true }, ["compactViewport"])
        ]
    }

    function test_visibility(data) {
        const s = data.setup
        controller.currentIndex = s.currentIndex === undefined ? 0 : s.currentIndex
        controller.currentPoint = { uuid: "{p1}", name: "Точка 1", duration: 10 }
        controller.routePoints = [{ name: "Точка 1" }, { name: "Точка 2" }]
        controller.busy = s.busy === true
        controller.connected = s.connected === true
        controller.connecting = s.connecting === true
        controller.selectedChannelCount = s.selected || 0
        controller.liveChannels = channels(s.channels || 0)
        controller.measurementPreferences = { analysisCompactMode: s.analysisCompact === undefined ? false
                                                                                                   : s.analysisCompact }
        makeView({ operatorMode: s.operator === true, externalControls: s.externalControls === true,
                   operatorCompactMode: s.operatorCompact === undefined ? true : s.operatorCompact })
        const wrong = []
        for (const name of data.parts) {
            const expected = data.shown.indexOf(name) >= 0
            if (part(name).visible !== expected)
                wrong.push(name + (expected ? " hidden" : " shown"))
        }
        compare(wrong, [])
    }

    function test_message_lines() {
        controller.recording = true
        controller.currentPoint = { name: "Опора <b>3</b>" }
        controller.preferencesError = "Не удалось записать настройки."
        controller.errorMessage = "Запись отклонена."
        controller.recordWarning = "Перегрузка канала 2"
        makeView()
        compare(part("recordPointLine").text, "Точка записи: Опора <b>3</b>")
        compare(part("recordPointLine").textFormat, Text.PlainText)
        for (const [name, text] of [["preferencesErrorLine", "Не удалось записать настройки."],
                                    ["errorMessageLine", "Запись отклонена."],
                                    ["recordWarningLine", "Перегрузка канала 2"]]) {
            const line = part(name)
            verify(line.visible, name)
            compare(line.text, text)
            compare(String(line.color), String(Theme.errorColor))
        }
        controller.errorMessage = ""
        verify(!part("errorMessageLine").visible)
        controller.currentPoint = {}
        compare(part("recordPointLine").text, "Точка записи: –")
        view.externalControls = true
        verify(!part("recordPointLine").visible)
        verify(!part("preferencesErrorLine").visible)
        verify(!part("recordWarningLine").visible)
    }

    function test_start_panel_texts_data() {
        return [
            { tag: "idle", heading: "Начните с подключения", text: null },
            { tag: "connecting", connecting: true, heading: "Подключаем оборудование",
              text: "Ожидаем ответ устройства. Статус подключения показан над рабочей областью." },
            { tag: "connected", connected: true, heading: "Выберите каналы",
              text: "Ожидаем список входов устройства. Здесь появятся сигналы и крупные значения СКЗ." }
        ]
    }

    function test_start_panel_texts(data) {
        controller.connected = data.connected === true
        controller.connecting = data.connecting === true
        makeView({ operatorMode: true })
        compare(part("startHeading").text, data.heading)
        compare(part("startText").visible, data.text !== null)
        if (data.text !== null)
            compare(part("startText").text, data.text)
        const button = part("startSourceButton")
        compare(button.enabled, data.connecting !== true)
        verify(part("startSteps").visible)
        compare(part("startSteps").text.split("\n"), ["01  Подключите источник", "02  Выберите точку и каналы записи",
                                                       "03  Запишите и проверьте результат в архиве"])
        if (button.enabled) {
            mouseClick(button)
            compare(settingsSpy.count, 1)
        }
        view.externalControls = true
        verify(!part("startSteps").visible)
    }

    function test_connection_status_data() {
        return [
            { tag: "failed", state: "failed", receiving: true, colour: "errorColor" },
            { tag: "receiving", state: "connected", receiving: true, colour: "successColor" },
            { tag: "waiting", state: "connected", receiving: false, colour: "secondaryTextColor" }
        ]
    }

    function test_connection_status(data) {
        controller.connectionStatus = "Стенд <i>A</i>: подключено"
        controller.connectionState = data.state
        controller.receiving = data.receiving
        makeView()
        const label = part("connectionStatus")
        compare(label.text, "Стенд <i>A</i>: подключено")
        compare(label.textFormat, Text.PlainText)
        compare(String(label.color), String(Theme[data.colour]))
    }

    // ---- record button

    function test_record_button_data() {
        const ready = { connected: true, receiving: true, selected: 2, currentIndex: 0 }
        const merge = extra => Object.assign({}, ready, extra)
        return [
            { tag: "ready with a point", state: ready, text: "Начать запись", enabled: true },
            { tag: "ready without a point", state: merge({ currentIndex: -1 }), text: "Запись…", enabled: true },
            { tag: "no channel selected", state: merge({ selected: 0 }), text: "Начать запись", enabled: false },
            { tag: "not receiving", state: merge({ receiving: false }), text: "Начать запись", enabled: false },
            { tag: "not connected", state: merge({ connected: false }), text: "Начать запись", enabled: false },
            { tag: "connecting", state: merge({ connecting: true }), text: "Начать запись", enabled: false },
            { tag: "diagnostic running", state: merge({ diagnosticRunning: true }), text: "Начать запись",
              enabled: false },
            { tag: "recording", state: merge({ recording: true, receiving: false, selected: 0 }), text: "Остановить",
              enabled: true, danger: true },
            { tag: "stopping", state: merge({ recording: true, stopping: true }), text: "Сохранение…",
              enabled: false, danger: true }
        ]
    }

    function test_record_button(data) {
        for (const key in data.state)
            controller[key === "selected" ? "selectedChannelCount" : key] = data.state[key]
        controller.busy = true
        makeView()
        const button = part("recordButton")
        compare(button.text, data.text)
        compare(button.enabled, data.enabled)
        compare(String(button.accentColor), String(data.danger ? Theme.dangerActionColor : Theme.primaryActionColor))
        verify(button.accentButton)
    }

    function test_record_button_clicks() {
        controller.connected = true
        controller.receiving = true
        controller.busy = true
        controller.selectedChannelCount = 1
        controller.currentIndex = -1
        makeView()
        const button = part("recordButton")
        mouseClick(button)
        tryVerify(() => view.recordOptionsDialog.opened)
        compare(argsOf("startConfiguredRecord").length, 0)
        view.recordOptionsDialog.close()
        tryVerify(() => !view.recordOptionsDialog.visible)

        controller.currentIndex = 0
        controller.currentPoint = { uuid: "{p1}", name: "Т1" }
        mouseClick(button)
        compare(argsOf("startConfiguredRecord"), [[]])
        verify(!view.recordOptionsDialog.visible)

        controller.recording = true
        mouseClick(button)
        compare(argsOf("stopRecord"), [[]])
        compare(argsOf("startConfiguredRecord").length, 1)
    }

    function test_recording_label_data() {
        return [
            { tag: "with duration", elapsed: 3, duration: 10, text: "Запись: 3 / 10 с" },
            { tag: "manual", elapsed: 42, duration: 0, text: "Запись: 42 с · вручную" },
            { tag: "stopping", elapsed: 10, duration: 10, stopping: true, text: "Завершение WAV…" }
        ]
    }

    function test_recording_label(data) {
        controller.elapsedSeconds = data.elapsed
        controller.durationSeconds = data.duration
        controller.stopping = data.stopping === true
        makeView()
        const label = part("recordingLabel")
        verify(!label.visible)
        controller.recording = true
        verify(label.visible)
        compare(label.text, data.text)
        compare(String(label.color), String(Theme.errorColor))
    }

    function test_other_buttons() {
        controller.busy = true
        controller.connecting = true
        makeView()
        const disconnect = part("disconnectButton")
        compare(disconnect.text, "Отменить")
        verify(disconnect.enabled)
        mouseClick(disconnect)
        compare(argsOf("disconnectDevice"), [[]])
        controller.connecting = false
        controller.connected = true
        compare(disconnect.text, "Отключить")
        controller.diagnosticRunning = true
        verify(!disconnect.enabled)
        controller.diagnosticRunning = false
        controller.recording = true
        verify(!disconnect.enabled)
        verify(!part("optionsButton").enabled)
        controller.recording = false
        verify(part("optionsButton").enabled)
        controller.busy = false
        verify(!disconnect.visible)

        const channelsButton = part("channelsButton")
        compare(channelsButton.text, "Каналы (0)")
        verify(!channelsButton.enabled)
        controller.availableChannels = available(3)
        controller.selectedChannelCount = 2
        compare(channelsButton.text, "Каналы (2)")
        verify(channelsButton.enabled)
    }

    function test_operator_control_bar() {
        controller.busy = true
        controller.connected = true
        makeView({ operatorMode: true, width: 700 })
        compare(part("controlBar").columns, 1)
        compare(part("buttonGrid").columns, 2)
        verify(part("recordButton").height >= 44)
        view.width = 900
        compare(part("controlBar").columns, 2)
        compare(part("buttonGrid").columns, 5)
        verify(part("recordButton").height >= 44)
        compare(view.signalScrollBarWidth, 24)
        view.operatorMode = false
        view.width = 700
        compare(part("controlBar").columns, 2)
        compare(part("buttonGrid").columns, 5)
        compare(view.signalScrollBarWidth, Theme.scrollBarSize)
    }

    function test_point_row() {
        controller.routePoints = [{ name: "Опора 1" }, { name: "Опора <b>2</b>" }]
        controller.currentIndex = 0
        controller.answers.replies = { setCurrentIndex: true }
        makeView()
        const picker = part("pointPicker")
        compare(picker.count, 2)
        compare(picker.currentIndex, 0)
        compare(picker.textAt(1), "Опора <b>2</b>")
        picker.activated(1)
        compare(argsOf("setCurrentIndex"), [[1]])
        // The controller moved on: the picker follows it.
        controller.currentIndex = 1
        compare(picker.currentIndex, 1)
        controller.currentIndex = 0
        compare(picker.currentIndex, 0)
        mouseClick(part("pointButton"))
        compare(settingsSpy.count, 1)
        controller.recording = true
        verify(!picker.enabled)
        verify(!part("pointButton").enabled)
    }

    // ---- view functions

    function test_open_channels() {
        controller.availableChannels = available(2)
        makeView({ externalControls: true })
        view.openChannels()
        compare(channelsSpy.count, 1)
        wait(50)
        verify(!view.channelsDialog.visible)
        view.externalControls = false
        mouseClick(part("channelsButton"))
        tryVerify(() => view.channelsDialog.opened)
        compare(channelsSpy.count, 1)
    }

    function test_set_compact_mode() {
        makeView({ operatorMode: true })
        view.setCompactMode(false)
        view.operatorMode = false
        view.setCompactMode(true)
        compare(argsOf("setMeasurementPreference"), [["compactMode", false], ["analysisCompactMode", true]])
        view.controller = null
        view.setCompactMode(true)
        compare(argsOf("setMeasurementPreference").length, 2)
    }

    function test_state_key() {
        controller.selectedDeviceUuid = "{dev-1}"
        makeView()
        compare(view.stateKey, JSON.stringify(["/data/projects/Цех 1.kvrd", "{dev-1}"]))
        compare(view.oscilloscope.stateKey, view.stateKey)
        verify(view.oscilloscope.viewports === view.channelViewports)
        projectSession.filePath = "/data/projects/Цех 2.kvrd"
        compare(view.oscilloscope.stateKey, JSON.stringify(["/data/projects/Цех 2.kvrd", "{dev-1}"]))
        controller.selectedDeviceUuid = ""
        compare(view.oscilloscope.stateKey, JSON.stringify(["/data/projects/Цех 2.kvrd", ""]))
        view.controller = null
        compare(view.stateKey, JSON.stringify(["/data/projects/Цех 2.kvrd", ""]))
    }

    function test_preferences_data() {
        return [
            { tag: "none", preferences: {}, seconds: 10, mode: "point" },
            { tag: "zero seconds", preferences: { durationSeconds: 0, durationMode: "" }, seconds: 10, mode: "point" },
            { tag: "custom", preferences: { durationSeconds: 30, durationMode: "custom" }, seconds: 30, mode: "custom" },
            { tag: "text", preferences: { durationSeconds: "45", durationMode: "continuous" }, seconds: 45,
              mode: "continuous" },
            { tag: "no controller", preferences: null, seconds: 10, mode: "point" }
        ]
    }

    function test_preferences(data) {
        if (data.preferences !== null)
            controller.measurementPreferences = data.preferences
        makeView({ controller: data.preferences === null ? null : controller })
        compare(view.recordDurationSeconds, data.seconds)
        compare(view.recordDurationMode, data.mode)
    }

    // ---- record options dialog

    function openOptions() {
        const dialog = view.recordOptionsDialog
        dialog.open()
        tryVerify(() => dialog.opened)
        return dialog
    }

    function readyController() {
        controller.connected = true
        controller.receiving = true
        controller.busy = true
        controller.selectedChannelCount = 2
        controller.currentIndex = 0
        controller.currentPoint = { uuid: "{p1}", name: "Опора 1", duration: 25 }
    }

    function test_options_filled_on_opening_data() {
        return [
            { tag: "custom", preferences: { durationSeconds: 45, durationMode: "custom", comment: "Плановый" },
              seconds: 45, picker: 1, comment: "Плановый" },
            { tag: "continuous", preferences: { durationMode: "continuous" }, seconds: 10, picker: 2, comment: "" },
            { tag: "point", preferences: { durationMode: "point", durationSeconds: 5 }, seconds: 5, picker: 0,
              comment: "" },
            { tag: "unknown mode", preferences: { durationMode: "later" }, seconds: 10, picker: 0, comment: "" }
        ]
    }

    function test_options_filled_on_opening(data) {
        readyController()
        controller.measurementPreferences = data.preferences
        makeView()
        let dialog = openOptions()
        compare(dialog.title, "Параметры записи")
        compare(dialog.openedProjectPath, "/data/projects/Цех 1.kvrd")
        compare(dialog.durationBox.value, data.seconds)
        compare(dialog.durationModePicker.currentIndex, data.picker)
        compare(dialog.commentField.text, data.comment)
        compare(dialogPart(dialog, "pointLine").text, "Точка: Опора 1")
        compare(dialogPart(dialog, "pointDurationLabel").text, "Время точки: 25 с")
        // What was typed and not saved is gone at the next opening.
        dialog.durationModePicker.currentIndex = 1
        type(dialog.durationBox.contentItem, "7")
        type(dialog.commentField, "x")
        dialog.close()
        tryVerify(() => !dialog.visible)
        dialog = openOptions()
        compare(dialog.durationBox.contentItem.text, String(data.seconds))
        compare(dialog.durationModePicker.currentIndex, data.picker)
        compare(dialog.commentField.text, data.comment)
    }

    function test_unacceptable_duration_data() {
        return [{ tag: "0", text: "0" }, { tag: "90000", text: "90000" }, { tag: "empty", text: "" }]
    }

    function test_unacceptable_duration(data) {
        readyController()
        makeView()
        const dialog = openOptions()
        dialog.durationModePicker.currentIndex = 1
        const start = dialogPart(dialog, "optionsStartButton")
        verify(start.enabled)
        type(dialog.durationBox.contentItem, data.text)
        verify(!start.enabled)
        mouseClick(dialogPart(dialog, "optionsSaveButton"))
        compare(argsOf("setMeasurementPreference"), [])
        verify(dialog.visible)
        verify(!dialog.saveOptions())
    }

    function test_options_saved() {
        readyController()
        makeView()
        const dialog = openOptions()
        dialog.durationModePicker.currentIndex = 1
        type(dialog.durationBox.contentItem, "30")
        dialog.commentField.text = "Ремонт"
        mouseClick(dialogPart(dialog, "optionsSaveButton"))
        compare(argsOf("setMeasurementPreference"), [["durationSeconds", 30], ["durationMode", "custom"],
                                                     ["comment", "Ремонт"]])
        tryVerify(() => !dialog.visible)
        // Other modes leave the stored duration alone.
        controller.answers.reset()
        openOptions()
        dialog.durationModePicker.currentIndex = 2
        verify(dialog.saveOptions())
        compare(argsOf("setMeasurementPreference"), [["durationMode", "continuous"], ["comment", ""]])
    }

    function test_project_switched_while_open() {
        readyController()
        makeView()
        const dialog = openOptions()
        projectSession.filePath = "/data/projects/Другой.kvrd"
        mouseClick(dialogPart(dialog, "optionsSaveButton"))
        compare(argsOf("setMeasurementPreference"), [])
        mouseClick(dialogPart(dialog, "optionsStartButton"))
        compare(argsOf("startConfiguredRecord"), [])
        verify(dialog.visible)
    }

    function test_preferences_error_keeps_it_open() {
        readyController()
        controller.preferencesError = "Не удалось записать файл настроек."
        makeView()
        const dialog = openOptions()
        const error = dialogPart(dialog, "optionsErrorLine")
        verify(error.visible)
        compare(error.text, "Не удалось записать файл настроек.")
        mouseClick(dialogPart(dialog, "optionsSaveButton"))
        compare(argsOf("setMeasurementPreference").length, 2)
        verify(dialog.visible)
        mouseClick(dialogPart(dialog, "optionsStartButton"))
        compare(argsOf("startConfiguredRecord"), [])
        verify(dialog.visible)
        // The preferences error goes before the controller's message.
        controller.errorMessage = "Запись отклонена."
        compare(error.text, "Не удалось записать файл настроек.")
        controller.preferencesError = ""
        compare(error.text, "Запись отклонена.")
    }

    function test_start_refused_and_accepted() {
        readyController()
        controller.answers.replies = {
            startConfiguredRecord: () => {
                controller.errorMessage = "Выберите хотя бы один канал для записи."
                return false
            }
        }
        makeView()
        const dialog = openOptions()
        mouseClick(dialogPart(dialog, "optionsStartButton"))
        compare(controller.answers.calls.map(call => call.name),
                ["setMeasurementPreference", "setMeasurementPreference", "startConfiguredRecord"])
        verify(dialog.visible)
        compare(dialogPart(dialog, "optionsErrorLine").text, "Выберите хотя бы один канал для записи.")
        controller.answers.replies = { startConfiguredRecord: true }
        mouseClick(dialogPart(dialog, "optionsStartButton"))
        tryVerify(() => !dialog.visible)
    }

    function test_start_button_rule_data() {
        return [
            { tag: "ready", setup: {}, enabled: true },
            { tag: "not connected", setup: { connected: false }, enabled: false },
            { tag: "not receiving", setup: { receiving: false }, enabled: false },
            { tag: "recording", setup: { recording: true }, enabled: false },
            { tag: "no point", setup: { currentIndex: -1 }, enabled: false },
            { tag: "no channel", setup: { selectedChannelCount: 0 }, enabled: false }
        ]
    }

    function test_start_button_rule(data) {
        readyController()
        for (const key in data.setup)
            controller[key] = data.setup[key]
        makeView()
        const dialog = openOptions()
        compare(dialogPart(dialog, "optionsStartButton").enabled, data.enabled)
        compare(dialogPart(dialog, "optionsSaveButton").enabled, data.setup.recording !== true)
    }

    function test_point_creation() {
        readyController()
        controller.currentIndex = -1
        controller.currentPoint = {}
        controller.answers.replies = { createRecordingPoint: true }
        makeView()
        const dialog = openOptions()
        compare(dialogPart(dialog, "pointLine").text, "Для сохранения записи создайте или выберите точку.")
        compare(dialogPart(dialog, "pointDurationLabel").text,
                "Остановка вручную. Выберите точку или задайте длительность.")
        verify(!dialogPart(dialog, "pointSettingsButton").enabled)
        const row = dialogPart(dialog, "pointCreationRow")
        verify(row.visible)
        const create = dialogPart(dialog, "createPointButton")
        verify(!create.enabled)
        type(dialog.pointNameField, "   ")
        verify(!create.enabled)
        type(dialog.pointNameField, "  Point 7 ")
        verify(create.enabled)
        controller.selectedChannelCount = 0
        verify(!create.enabled)
        controller.selectedChannelCount = 1
        mouseClick(create)
        compare(argsOf("createRecordingPoint"), [["  Point 7 "]])
        // The new point becomes the current one.
        controller.currentIndex = 0
        controller.currentPoint = { uuid: "{p7}", name: "Опора 7", duration: 0 }
        verify(!row.visible)
        compare(dialogPart(dialog, "pointLine").text, "Точка: Опора 7")
        verify(dialog.visible)
    }

    function test_dialog_buttons_to_settings() {
        readyController()
        makeView()
        let dialog = openOptions()
        mouseClick(dialogPart(dialog, "pointSettingsButton"))
        tryVerify(() => view.pointSettings.opened)
        compare(view.pointSettings.pointUuid, "{p1}")
        verify(dialog.visible)
        view.pointSettings.close()
        tryVerify(() => !view.pointSettings.visible)
        mouseClick(dialogPart(dialog, "choosePointButton"))
        tryVerify(() => !dialog.visible)
        compare(settingsSpy.count, 1)
        openOptions()
        mouseClick(dialogPart(dialog, "optionsCloseButton"))
        tryVerify(() => !dialog.visible)
    }

    // ---- channel dialog

    function test_channel_rows_data() {
        return [
            { tag: "all", entry: { index: 0, name: "Вход 1", port: 3, unit: "мм/с", state: "IEPE" },
              text: "Вход 1 · порт 3 · мм/с · IEPE" },
            { tag: "no unit", entry: { index: 0, name: "Вход 1", port: 3, unit: "", state: "обрыв" },
              text: "Вход 1 · порт 3 · обрыв" },
            { tag: "no state", entry: { index: 0, name: "Вход 1", port: 3, unit: "g" }, text: "Вход 1 · порт 3 · g" },
            { tag: "bare", entry: { index: 0, name: "Вход 1", port: 3 }, text: "Вход 1 · порт 3" }
        ]
    }

    function test_channel_rows(data) {
        controller.availableChannels = [data.entry]
        makeView()
        view.openChannels()
        tryVerify(() => view.channelsDialog.opened)
        view.channelsDialog.channelList.forceLayout()
        const box = view.channelsDialog.channelList.itemAtIndex(0)
        verify(box !== null)
        compare(box.text, data.text)
        verify(box.height >= 44)
    }

    function test_channel_choice() {
        controller.availableChannels = [
            { index: 4, name: "A", port: 1, selected: true, available: false },
            { index: 5, name: "B", port: 2, selected: false, available: false },
            { index: 6, name: "C", port: 3, selected: false, available: true }
        ]
        controller.answers.replies = { setChannelSelected: true }
        makeView()
        view.openChannels()
        const dialog = view.channelsDialog
        tryVerify(() => dialog.opened)
        compare(dialog.title, "Каналы записи")
        const intro = dialogPart(dialog, "channelsIntro")
        compare(intro.text, "На графиках отображаются все входы устройства. В WAV попадут только отмеченные каналы.")
        dialog.channelList.forceLayout()
        const boxes = [0, 1, 2].map(i => dialog.channelList.itemAtIndex(i))
        compare(boxes.map(box => box.checked), [true, false, false])
        compare(boxes.map(box => box.enabled), [true, false, true])
        mouseClick(boxes[0])
        mouseClick(boxes[1])
        mouseClick(boxes[2])
        compare(argsOf("setChannelSelected"), [[4, false], [6, true]])
        mouseClick(dialogPart(dialog, "selectAllButton"))
        mouseClick(dialogPart(dialog, "selectNoneButton"))
        compare(argsOf("selectAllChannels"), [[true], [false]])

        controller.recording = true
        compare(intro.text, "На графиках отображаются все входы устройства. В WAV попадут только отмеченные каналы."
                + " Во время записи выбор заблокирован.")
        compare(boxes.map(box => box.enabled), [false, false, false])
        verify(!dialogPart(dialog, "selectAllButton").enabled)
        verify(!dialogPart(dialog, "selectNoneButton").enabled)
        mouseClick(dialogPart(dialog, "channelsCloseButton"))
        tryVerify(() => !dialog.visible)
    }

    // ---- robustness

    function test_without_controller() {
        makeView({ controller: null })
        compare(part("connectionStatus").text, "Устройство отключено")
        compare(part("channelsButton").text, "Каналы (0)")
        verify(!part("channelsButton").enabled)
        verify(!part("recordButton").enabled)
        compare(part("recordButton").text, "Запись…")
        verify(!part("optionsButton").enabled)
        verify(!part("sourceRow").visible)
        verify(!part("pointRow").visible)
        verify(view.selectionLocked)
        compare(view.channelCount, 0)
        verify(!view.compactMode)
        view.openChannels()
        tryVerify(() => view.channelsDialog.opened)
        compare(view.channelsDialog.channelList.count, 0)
        view.channelsDialog.close()
        const dialog = openOptions()
        verify(!dialog.saveOptions())
        verify(!dialogPart(dialog, "optionsStartButton").enabled)
        verify(!dialogPart(dialog, "optionsSaveButton").enabled)
        dialog.close()
        view.operatorMode = true
        verify(part("startPanel").visible)
        verify(!part("startSourceButton").enabled)
    }

    function test_markup_in_names() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<img src=\"http://127.0.0.1:" + probe.port + "/x\">"
        readyController()
        controller.connectionStatus = markup
        controller.errorMessage = markup
        controller.recordWarning = markup
        controller.recordPath = markup
        controller.routePoints = [{ name: markup }]
        controller.currentPoint = { uuid: "{p1}", name: markup, channels: [{ index: 0, name: markup }],
                                    tacho: { isTachoEnabled: true, tachoState: 0, tachoChannel: 0 } }
        controller.availableChannels = [{ index: 0, name: markup, port: 1, unit: markup, state: markup,
                                          selected: true, available: true }]
        controller.liveChannels = [channel(0, { name: markup, dataError: markup, valid: false, warning: markup }),
                                   channel(1, { name: markup, unit: markup })]
        makeView()
        view.openChannels()
        tryVerify(() => view.channelsDialog.opened)
        testTools.waitForFrame(view)
        view.channelsDialog.close()
        const options = openOptions()
        compare(dialogPart(options, "pointLine").text, "Точка: " + markup)
        view.pointSettings.open()
        tryVerify(() => view.pointSettings.opened)
        testTools.waitForFrame(view)
        view.pointSettings.close()
        options.close()
        controller.measurementPreferences = { analysisCompactMode: true }
        testTools.waitForFrame(view)
        compare(visibleCards().length, 2)
        compare(findChild(visibleCards()[0], "channelName").text, markup)
        wait(200)
        compare(probe.connections, 0)
    }

    // ---- look

    Component {
        id: lookComponent

        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api

            width: 1100
            height: 760
            visible: true
            color: Theme.backgroundColor
            title: "Live signals"

            Item {
                id: lookContent
                anchors.fill: parent
            }
        }
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function pixelAt(window, item, x, y) {
        const p = item.mapToItem(window.contentItem, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    // Some pixel of the item's middle part is near the colour.
    function colourFound(window, item, colour, tolerance) {
        for (let x = item.width * 0.1; x < item.width * 0.9; x += 2) {
            for (let y = item.height * 0.1; y < item.height * 0.9; y += 1) {
                if (distance(pixelAt(window, item, x, y), colour) <= tolerance)
                    return true
            }
        }
        return false
    }

    function lookChannels() {
        const list = channels(6).map(entry => Object.assign(entry, { duration: 1, unit: "мм/с" }))
        list[2].valid = false
        list[4].dataError = "Обрыв линии IEPE"
        list[4].valid = false
        list[5].warning = "Перегрузка входа"
        list[1].rms = 12.3456
        return list
    }

    function test_look_view_data() {
        return [{ tag: "cards light", which: "cards", mode: "light" }, { tag: "cards dark", which: "cards", mode: "dark" },
                { tag: "scope light", which: "scope", mode: "light" }, { tag: "scope dark", which: "scope", mode: "dark" },
                { tag: "point settings light", which: "point", mode: "light" },
                { tag: "point settings dark", which: "point", mode: "dark" }]
    }

    function test_look_view(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        readyController()
        controller.connectionState = "connected"
        controller.connectionStatus = "Стенд 1 · 127.0.0.1:7000 · данные поступают"
        controller.availableChannels = available(6)
        controller.routePoints = [{ name: "Опора 1" }]
        controller.currentPoint = { uuid: "{p1}", name: "Опора 1", duration: 25,
                                    channels: [{ index: 0, name: "Канал 1" }, { index: 1, name: "Канал 2" }],
                                    tacho: { isTachoEnabled: true, tachoState: 1, tachoValue: 12.5 } }
        controller.liveChannels = lookChannels()
        controller.measurementPreferences = { analysisCompactMode: data.which !== "scope" }
        makeView({ width: 1100, height: 760 }, window.content)
        if (data.which === "point") {
            view.pointSettings.open()
            tryVerify(() => view.pointSettings.opened)
        }
        testTools.waitForFrame(window.contentItem, 5000)
        wait(300)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "live-signals-" + data.which + "-" + data.mode + ".png"))

        const record = part("recordButton")
        // Under an open modal dialog the window is dimmed.
        verify(data.which === "point" || distance(pixelAt(window, record, 4, record.height / 2), Theme.primaryActionColor) <= 8,
               "record button " + pixelAt(window, record, 4, record.height / 2))
        if (data.which === "cards") {
            const cards = visibleCards()
            compare(cards.length, 6)
            const card = cards[0]
            const fill = pixelAt(window, card, card.width * 0.3, card.height - 4)
            verify(distance(fill, Theme.panelColor) <= 8, "card fill " + fill)
            verify(colourFound(window, part("plot", card), Theme.chartPrimaryColor, 40), "no trace pixel in the card")
            compare(String(part("stateText", cards[4]).color), String(Theme.errorColor))
            verify(!colourFound(window, part("plot", cards[2]), Theme.chartPrimaryColor, 24), "a trace without data")
        } else if (data.which === "scope") {
            verify(view.oscilloscope.visible)
            verify(colourFound(window, view.oscilloscope, Theme.chartPrimaryColor, 40), "no trace pixel in the scope")
        } else {
            const dialog = view.pointSettings
            const panel = pixelAt(window, dialog.background, dialog.background.width - 3, dialog.background.height / 2)
            verify(distance(panel, Theme.panelColor) <= 8, "dialog panel " + panel)
            const save = dialogPart(dialog, "saveButton")
            verify(distance(pixelAt(window, save, 4, save.height / 2), Theme.primaryActionColor) <= 8, "save button")
            view.pointSettings.close()
        }
        // The dialogs go before their window, whose overlay holds them.
        view.destroy()
        view = null
        wait(0)
    }
}
