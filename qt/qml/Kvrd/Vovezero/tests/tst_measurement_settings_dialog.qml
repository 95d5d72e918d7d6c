import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The measurement settings dialog over the fake project session and its
// recorder: the device list, a new stream device, the route modes, the steps
// of apply with each refusal in order (done steps stay done), the lock while
// recording or while the runner runs, and markup in aliases and addresses.
TestCase {
    id: testCase
    name: "MeasurementSettingsDialog"
    when: windowShown
    visible: true
    width: 900
    height: 800

    property var recorder: projectSession.recorder
    property var dialog: null

    Component {
        id: dialogComponent
        MeasurementSettingsDialog {}
    }

    Component {
        id: probeComponent
        LoopbackProbe {}
    }

    SignalSpy {
        id: editorSpy
        signalName: "projectEditorRequested"
    }

    function init() {
        failOnWarning(/.?/)
        projectSession.resetServices()
        projectSession.filePath = "/data/A.kvrd"
        recorder.devices = devices()
        recorder.streamAddress = "127.0.0.1:7000::0"
        recorder.answers.replies = {
            deviceDriverStatus: model => ({ model: model, available: model === "Rivulet",
                                             message: model === "Rivulet" ? "" : "Драйвер не найден" }),
            deviceConfigurationError: (model, identifier) => model === "Rivulet"
                                                             && !/^[^:\s]+:[0-9]+::[0-9]+$/.test(identifier)
                                                             ? "Адрес Zevaziru задаётся как адрес:порт::слот." : "",
            routeChoices: (mode, uuid) => mode === "point" ? [{ key: "pt1", text: "Опора 1", count: 1 }] : [],
            configureRoute: true,
            connectDevice: true,
            disconnectDevice: true,
            setDeviceIdentifier: true
        }
        dialog = createTemporaryObject(dialogComponent, testCase, { session: projectSession })
        verify(dialog !== null)
        editorSpy.target = dialog
        editorSpy.clear()
    }

    function cleanup() {
        if (dialog)
            dialog.destroy()
        dialog = null
        wait(0)
    }

    function devices() {
        return [{ uuid: "d1", label: "Стенд", model: "Rivulet", identifier: "127.0.0.1:7001::0", mobile: false },
                { uuid: "d2", label: "", model: "", identifier: "" },
                { uuid: "m1", label: "Планшет", model: "Rivulet", identifier: "10.0.0.1:7000::0", mobile: true },
                { uuid: "d3", label: "Шкаф", model: "Adc16", identifier: "SN-1", mobile: false }]
    }

    function part(name) {
        const found = findChild(dialog.contentItem, name) || findChild(dialog.footer, name)
        verify(found !== null, name + " found")
        return found
    }

    function show() {
        dialog.open()
        tryVerify(() => dialog.opened)
    }

    function choose(index) {
        dialog.sourcePicker.currentIndex = index
        dialog.sourcePicker.activated(index)
    }

    // The controller's commands, without the reads.
    function commands() {
        const reads = ["refresh", "deviceDriverStatus", "deviceConfigurationError", "routeChoices"]
        return recorder.answers.calls.filter(call => reads.indexOf(call.name) < 0).map(call => [call.name].concat(call.args))
    }

    function test_device_list() {
        show()
        compare(dialog.sourceDevices.map(entry => entry.label),
                ["Выберите устройство", "Добавить Zevaziru по адресу…", "Стенд · Rivulet",
                 "Устройство · драйвер не выбран", "Шкаф · Adc16"])
        compare(recorder.answers.callsOf("refresh").length, 1)
        // No measurement device: nothing can be applied.
        compare(dialog.sourcePicker.currentIndex, 0)
        compare(dialog.sourcePicker.displayText, "Выберите устройство")
        verify(!part("applyButton").enabled)
        verify(!part("connectButton").enabled)
        verify(!part("measurementStreamAddress").visible)
        verify(!part("measurementRouteMode").enabled)
        verify(!dialog.apply(true))
        compare(part("errorLine").text, "Выберите устройство проекта или добавьте Zevaziru.")
        compare(commands(), [])
    }

    function test_measurement_device_chosen() {
        recorder.measurementDeviceUuid = "d3"
        show()
        compare(dialog.sourcePicker.currentIndex, 4)
        compare(part("identifierCaption").text, "Идентификатор устройства")
        compare(dialog.identifierField.text, "SN-1")
        compare(dialog.identifierField.placeholderText, "Идентификатор из проекта kvrd")
        verify(part("driverLine").visible)
        compare(part("driverLine").text, "Драйвер не найден")
        verify(part("applyButton").enabled)
        verify(!part("connectButton").enabled)
        compare(dialog.routeMode, "empty")
    }

    function test_new_stream_device() {
        recorder.answers.replies.addStreamDevice = identifier => {
            recorder.devices = devices().concat([{ uuid: "d9", label: "", model: "Rivulet", identifier: identifier }])
            return "d9"
        }
        show()
        choose(1)
        verify(dialog.newStream)
        compare(dialog.identifierField.text, "127.0.0.1:7000::0")
        compare(part("identifierCaption").text, "Адрес Zevaziru (адрес:порт::слот)")
        verify(!part("measurementRouteMode").enabled)
        verify(!part("measurementRouteChoice").visible)
        verify(part("newStreamNote").visible)
        compare(part("explanationLine").text, "Сигналы можно смотреть без точки. Создать точку для сохранения можно "
                + "кнопкой «Запись…» на основном экране.")
        dialog.identifierField.text = "127.0.0.1:7000"
        compare(part("configurationErrorLine").text, "Адрес Zevaziru задаётся как адрес:порт::слот.")
        verify(!part("applyButton").enabled)
        verify(!part("connectButton").enabled)
        dialog.identifierField.text = " 127.0.0.1:7005::1 "
        compare(dialog.configurationError, "Адрес Zevaziru задаётся как адрес:порт::слот.")
        dialog.identifierField.text = "127.0.0.1:7005::1"
        verify(part("connectButton").enabled)
        mouseClick(part("connectButton"))
        compare(commands(), [["addStreamDevice", "127.0.0.1:7005::1"], ["configureRoute", "empty", "d9", "d9"],
                             ["connectDevice", "d9"]])
        tryVerify(() => !dialog.visible)
        compare(dialog.sourceDevices.length, 6)
        compare(dialog.selectedUuid, "d9")
        compare(dialog.selectedDevice.label, "Устройство · Rivulet")
    }

    // The controller hands back the device that already uses the address.
    function test_existing_stream_address() {
        recorder.answers.replies.addStreamDevice = "d1"
        show()
        choose(1)
        dialog.identifierField.text = "127.0.0.1:7001::0"
        verify(dialog.apply(false))
        compare(dialog.sourceDevices.length, 5)
        compare(dialog.sourcePicker.currentIndex, 2)
        compare(dialog.selectedUuid, "d1")
        compare(commands(), [["addStreamDevice", "127.0.0.1:7001::0"], ["configureRoute", "empty", "d1", "d1"]])
    }

    function test_keep_for_another_device() {
        recorder.measurementDeviceUuid = "d1"
        recorder.selectedDeviceUuid = "d3"
        show()
        compare(dialog.routeMode, "empty")
        dialog.routeModePicker.activated(0)
        compare(dialog.routeMode, "empty")
        verify(dialog.routeEdited)
        dialog.routeModePicker.activated(2)
        compare(dialog.routeMode, "point")
        verify(part("measurementRouteChoice").visible)
        compare(dialog.routeChoices.length, 1)
        compare(dialog.routeChoicePicker.currentIndex, 0)
        compare(part("explanationLine").text, "Маршрут изменится после нажатия «Применить».")
        verify(dialog.apply(false))
        compare(commands(), [["configureRoute", "point", "d1", "pt1"]])
    }

    function test_keep_with_the_same_device() {
        recorder.measurementDeviceUuid = "d1"
        recorder.selectedDeviceUuid = "d1"
        recorder.currentPoint = { name: "Опора 1" }
        recorder.routePoints = [{ name: "Опора 1" }, { name: "Опора 2" }]
        show()
        compare(dialog.routeMode, "keep")
        compare(part("explanationLine").text, "Текущая точка: Опора 1. Точек в маршруте: 2.")
        mouseClick(part("connectButton"))
        compare(commands(), [["connectDevice", "d1"]])
        tryVerify(() => !dialog.visible)
    }

    function test_explanation_without_choices() {
        recorder.measurementDeviceUuid = "d1"
        recorder.selectedDeviceUuid = "d1"
        show()
        dialog.routeModePicker.activated(3)
        compare(dialog.routeMode, "device")
        compare(part("explanationLine").text, "Подходящих точек или маршрутов нет. Добавьте их в редакторе проекта.")
        verify(!part("measurementRouteChoice").enabled)
        dialog.routeModePicker.activated(0)
        compare(part("explanationLine").text, "Текущая точка: не выбрана. Точек в маршруте: 0.")
    }

    function test_connecting() {
        recorder.measurementDeviceUuid = "d1"
        recorder.busy = true
        recorder.connecting = true
        recorder.connectionStatus = "Подключение к 127.0.0.1:7001…"
        show()
        verify(dialog.routeLocked)
        verify(!part("measurementRouteMode").enabled)
        verify(!part("applyButton").enabled)
        verify(!part("connectButton").visible)
        verify(!part("measurementSourcePicker").enabled)
        compare(part("connectionStatusLine").text, "Подключение к 127.0.0.1:7001…")
        const cancel = part("disconnectButton")
        compare(cancel.text, "Отменить подключение")
        mouseClick(cancel)
        compare(commands(), [["disconnectDevice"]])
        compare(recorder.answers.callsOf("refresh").length, 2)
        recorder.connecting = false
        compare(cancel.text, "Отключить")
        recorder.answers.replies.disconnectDevice = () => {
            recorder.errorMessage = "Нельзя отключить устройство во время записи."
            return false
        }
        mouseClick(cancel)
        compare(part("errorLine").text, "Нельзя отключить устройство во время записи.")
    }

    function test_identifier_not_written_while_busy() {
        recorder.measurementDeviceUuid = "d3"
        recorder.selectedDeviceUuid = "d3"
        recorder.busy = true
        recorder.connected = true
        show()
        dialog.identifierField.text = "SN-2"
        verify(dialog.apply(false))
        compare(commands(), [])
        // Not busy: the edited identifier is written.
        recorder.busy = false
        show()
        dialog.identifierField.text = "SN-2"
        verify(dialog.apply(false))
        compare(commands(), [["setDeviceIdentifier", "d3", "SN-2"]])
    }

    function test_apply_failures_data() {
        return [
            { tag: "no device", device: 0, text: "Выберите устройство проекта или добавьте Zevaziru.", commands: [] },
            { tag: "configuration", device: 1, address: "bad", text: "Адрес Zevaziru задаётся как адрес:порт::слот.",
              commands: [] },
            { tag: "no route choice", device: 2, mode: 3,
              text: "Для этого режима нет выбранной точки или маршрута. Настройте их в структуре проекта.", commands: [] },
            { tag: "stream refused", device: 1, refuse: "addStreamDevice", text: "Адрес уже занят.",
              commands: [["addStreamDevice", "127.0.0.1:7000::0"]] },
            { tag: "identifier refused", device: 4, identifier: "SN-5", refuse: "setDeviceIdentifier",
              text: "Идентификатор не сохранён.", commands: [["setDeviceIdentifier", "d3", "SN-5"]] },
            { tag: "route refused", device: 2, refuse: "configureRoute", text: "В выбранном маршруте нет точек.",
              commands: [["configureRoute", "empty", "d1", "d1"]] },
            // The device added before stays added.
            { tag: "connect refused after adding", device: 1, refuse: "connectDevice", text: "Драйвер не загружен.",
              commands: [["addStreamDevice", "127.0.0.1:7000::0"], ["configureRoute", "empty", "d9", "d9"],
                         ["connectDevice", "d9"]], added: true }
        ]
    }

    function test_apply_failures(data) {
        recorder.answers.replies.addStreamDevice = identifier => {
            recorder.devices = devices().concat([{ uuid: "d9", label: "Новый", model: "Rivulet", identifier: identifier }])
            return "d9"
        }
        if (data.refuse) {
            recorder.answers.replies[data.refuse] = () => {
                recorder.errorMessage = data.text
                return data.refuse === "addStreamDevice" ? "" : false
            }
        }
        show()
        choose(data.device)
        if (data.address !== undefined)
            dialog.identifierField.text = data.address
        if (data.identifier !== undefined)
            dialog.identifierField.text = data.identifier
        if (data.mode !== undefined)
            dialog.routeModePicker.activated(data.mode)
        verify(!dialog.apply(true))
        compare(dialog.errorText, data.text)
        compare(part("errorLine").text, data.text)
        verify(dialog.visible)
        compare(commands(), data.commands)
        if (data.added) {
            compare(dialog.selectedUuid, "d9")
            compare(dialog.sourceDevices.length, 6)
        }
    }

    function test_project_editor_button() {
        show()
        mouseClick(part("projectEditorButton"))
        tryVerify(() => !dialog.visible)
        compare(editorSpy.count, 1)
    }

    function test_lock_data() {
        return [
            { tag: "recording", setup: () => recorder.recording = true },
            { tag: "diagnostic", setup: () => recorder.diagnosticRunning = true },
            { tag: "runner", setup: () => projectSession.diagnosticRunner.running = true },
            { tag: "opening", setup: () => projectSession.opening = true }
        ]
    }

    function test_lock(data) {
        recorder.measurementDeviceUuid = "d1"
        show()
        verify(part("connectButton").enabled)
        data.setup()
        verify(dialog.locked)
        verify(part("lockedLine").visible)
        compare(part("lockedLine").text, "Во время записи или диагностики изменение настроек недоступно.")
        for (const name of ["applyButton", "connectButton", "measurementSourcePicker", "measurementStreamAddress",
                            "measurementRouteMode", "projectEditorButton"])
            verify(!part(name).enabled, name)
        verify(!dialog.apply(true))
        compare(commands(), [])
    }

    function test_markup() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<img src=\"http://127.0.0.1:" + probe.port + "/x\">"
        recorder.devices = [{ uuid: "d1", label: markup, model: "Rivulet", identifier: markup }]
        recorder.measurementDeviceUuid = "d1"
        recorder.connectionStatus = markup
        recorder.answers.replies.deviceConfigurationError = markup
        recorder.currentPoint = { name: markup }
        show()
        compare(dialog.sourcePicker.displayText, markup + " · Rivulet")
        compare(part("configurationErrorLine").text, markup)
        compare(dialog.identifierField.text, markup)
        testTools.waitForFrame(dialog.contentItem)
        wait(200)
        compare(probe.connections, 0)
    }

    function test_without_project() {
        projectSession.resetServices()
        recorder.devices = []
        show()
        compare(dialog.sourceDevices.length, 2)
        verify(!part("applyButton").enabled)
    }
}
