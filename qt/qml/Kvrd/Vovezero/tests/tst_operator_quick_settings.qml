import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"

// The operator quick settings over a fake recorder controller: filling from
// the preferences on completion and on every showing, commit() in each mode
// and its refusals (a text that is not a number, the lock, another project,
// a failed write), the new-point row, the route button and the error line.
TestCase {
    id: testCase
    name: "OperatorQuickSettings"
    when: windowShown
    visible: true
    width: 800
    height: 900

    property var controller: null
    property var form: null

    Component {
        id: controllerComponent
        FakeRecorderController {}
    }

    Component {
        id: formComponent
        OperatorQuickSettings {
            width: 700
            height: 860
        }
    }

    SignalSpy {
        id: routeSpy
        signalName: "routeRequested"
    }

    function init() {
        failOnWarning(/.?/)
        projectSession.resetServices()
        projectSession.filePath = "/data/A.kvrd"
        controller = createTemporaryObject(controllerComponent, testCase)
        controller.measurementPreferences = { durationMode: "custom", durationSeconds: 45, comment: "Плановый" }
        controller.currentIndex = 0
        controller.currentPoint = { uuid: "{p1}", name: "Опора <b>1</b>", duration: 25 }
        form = createTemporaryObject(formComponent, testCase, { controller: controller })
        verify(form !== null)
        routeSpy.target = form
        routeSpy.clear()
    }

    function cleanup() {
        if (form)
            form.destroy()
        form = null
        wait(0)
    }

    function part(name) {
        const found = findChild(form, name)
        verify(found !== null, name + " found")
        return found
    }

    function type(input, text) {
        input.forceActiveFocus()
        input.selectAll()
        keyClick(Qt.Key_Delete)
        for (const ch of text)
            keyClick(ch)
    }

    function stored() {
        return controller.answers.callsOf("setMeasurementPreference").map(call => call.args)
    }

    function test_filled_on_completion_and_showing() {
        verify(form.ready)
        compare(form.projectPath, "/data/A.kvrd")
        compare(form.durationModePicker.currentIndex, 1)
        compare(form.durationBox.value, 45)
        compare(form.commentField.text, "Плановый")
        compare(part("pointName").text, "Опора <b>1</b>")
        compare(part("pointName").textFormat, Text.PlainText)
        // Edits that were not committed go at the next showing.
        type(form.durationBox.contentItem, "7")
        form.commentField.text = "черновик"
        form.durationModePicker.currentIndex = 2
        form.visible = false
        controller.measurementPreferences = { durationMode: "continuous", comment: "Новый" }
        projectSession.filePath = "/data/B.kvrd"
        form.visible = true
        compare(form.projectPath, "/data/B.kvrd")
        compare(form.durationModePicker.currentIndex, 2)
        compare(form.durationBox.value, 10)
        compare(form.durationBox.contentItem.text, "10")
        compare(form.commentField.text, "Новый")
        compare(stored(), [])
    }

    function test_commit_data() {
        return [
            { tag: "custom", mode: 1, typed: "30",
              stored: [["durationSeconds", 30], ["durationMode", "custom"], ["comment", "Плановый"]] },
            // The stored seconds stay as they are.
            { tag: "continuous", mode: 2, typed: "30", stored: [["durationMode", "continuous"], ["comment", "Плановый"]] },
            { tag: "point", mode: 0, typed: "30", stored: [["durationMode", "point"], ["comment", "Плановый"]] },
            { tag: "custom, not a number", mode: 1, typed: "", stored: [], refused: true },
            { tag: "custom, out of range", mode: 1, typed: "90000", stored: [], refused: true }
        ]
    }

    function test_commit(data) {
        form.durationModePicker.currentIndex = 1
        type(form.durationBox.contentItem, data.typed)
        form.durationModePicker.currentIndex = data.mode
        compare(form.commit(), data.refused !== true)
        compare(stored(), data.stored)
    }

    function test_commit_refused_data() {
        return [
            { tag: "recording", setup: () => controller.recording = true },
            { tag: "connecting", setup: () => controller.connecting = true },
            { tag: "diagnostic", setup: () => controller.diagnosticRunning = true },
            { tag: "another project", setup: () => projectSession.filePath = "/data/B.kvrd" },
            { tag: "write failed", setup: () => controller.preferencesError = "Не удалось сохранить настройки измерений: диск",
              writes: 3 }
        ]
    }

    function test_commit_refused(data) {
        data.setup()
        verify(!form.commit())
        compare(stored().length, data.writes || 0)
    }

    function test_locked_form() {
        controller.currentIndex = -1
        controller.recording = true
        verify(form.locked)
        for (const name of ["newPointName", "createPointButton", "routeButton", "durationModePicker", "commentField",
                            "pointSettingsButton"])
            verify(!part(name).enabled, name)
        verify(!form.durationBox.enabled)
    }

    function test_create_point_data() {
        return [
            { tag: "ready", connected: true, selected: 1, name: "P 7", enabled: true },
            { tag: "not connected", connected: false, selected: 1, name: "P 7", enabled: false },
            { tag: "no channel", connected: true, selected: 0, name: "P 7", enabled: false },
            { tag: "blank name", connected: true, selected: 1, name: "   ", enabled: false }
        ]
    }

    function test_create_point(data) {
        controller.currentIndex = -1
        controller.currentPoint = {}
        controller.connected = data.connected
        controller.selectedChannelCount = data.selected
        const row = part("newPointRow")
        verify(row.visible)
        compare(part("pointName").text, "Точка не выбрана")
        verify(!part("pointSettingsButton").enabled)
        type(form.pointNameField, data.name)
        const button = part("createPointButton")
        compare(button.enabled, data.enabled)
        if (data.enabled) {
            mouseClick(button)
            compare(controller.answers.callsOf("createRecordingPoint").map(call => call.args), [[data.name]])
            controller.currentIndex = 0
            verify(!row.visible)
        }
    }

    function test_route_button() {
        mouseClick(part("routeButton"))
        compare(routeSpy.count, 1)
        compare(controller.answers.calls.map(call => call.name).filter(name => name === "setMeasurementPreference").length,
                3)
        // A commit that fails asks for nothing.
        controller.preferencesError = "Не удалось сохранить настройки измерений: диск"
        mouseClick(part("routeButton"))
        compare(routeSpy.count, 1)
    }

    function test_labels_data() {
        return [
            { tag: "point length", duration: 25, text: "25 с" },
            { tag: "manual", duration: 0, text: "До нажатия «Стоп»" },
            { tag: "missing", duration: undefined, text: "До нажатия «Стоп»" }
        ]
    }

    function test_labels(data) {
        controller.currentPoint = { uuid: "{p1}", name: "Опора", duration: data.duration }
        form.durationModePicker.currentIndex = 0
        compare(part("pointDurationLabel").text, data.text)
        form.durationModePicker.currentIndex = 2
        verify(part("continuousLabel").visible)
        verify(!part("pointDurationLabel").visible)
    }

    function test_error_line() {
        const line = part("errorLine")
        verify(!line.visible)
        controller.errorMessage = "Точка с таким названием уже существует."
        verify(line.visible)
        compare(line.text, "Точка с таким названием уже существует.")
        controller.preferencesError = "Не удалось сохранить настройки измерений: диск"
        compare(line.text, "Не удалось сохранить настройки измерений: диск")
        compare(String(line.color), String(Theme.errorColor))
    }

    function test_point_settings_button() {
        mouseClick(part("pointSettingsButton"))
        tryVerify(() => form.pointSettings.opened)
        compare(form.pointSettings.pointUuid, "{p1}")
        form.pointSettings.close()
        tryVerify(() => !form.pointSettings.visible)
    }
}
