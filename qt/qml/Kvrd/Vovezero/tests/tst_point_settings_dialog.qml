import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"

// The point settings dialog over a fake recorder controller: loading the
// current point, the record length and frequency boundaries (typed through
// the validators), the tacho map sent for each source, a channel that is not
// among the recorded ones, controller refusals, route changes and the locked
// state.
TestCase {
    id: testCase
    name: "PointSettingsDialog"
    when: windowShown
    visible: true
    width: 900
    height: 700

    property var controller: null
    property var dialog: null

    Component {
        id: controllerComponent
        FakeRecorderController {}
    }

    Component {
        id: dialogComponent
        PointSettingsDialog {}
    }

    function init() {
        failOnWarning(/.?/)
        controller = createTemporaryObject(controllerComponent, testCase)
        controller.currentIndex = 0
        controller.currentPoint = point({})
        dialog = createTemporaryObject(dialogComponent, testCase, { controller: controller })
        verify(dialog !== null)
    }

    function cleanup() {
        // The dialog goes before its window's overlay.
        if (dialog)
            dialog.destroy()
        dialog = null
        wait(0)
    }

    function point(tacho) {
        return { uuid: "{p1}", name: "Подшипник <b>1</b>", duration: 25,
                 channels: [{ index: 0, name: "Канал 0" }, { index: 3, name: "Канал 3" }], tacho: tacho }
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

    function save() {
        const button = part("saveButton")
        verify(button.enabled, "save enabled")
        mouseClick(button)
    }

    // Types `text` key by key into an input, replacing what it holds, so that
    // its validator sees every key.
    function type(input, text) {
        input.forceActiveFocus()
        input.selectAll()
        keyClick(Qt.Key_Delete)
        for (const ch of text)
            keyClick(ch)
    }

    function saveCalls() {
        return controller.answers.callsOf("savePointSettings").map(call => call.args)
    }

    function test_loading_data() {
        return [
            { tag: "frequency source", tacho: { isTachoEnabled: true, tachoState: 1, tachoValue: 12.5, tachoChannel: 3 },
              enabled: true, mode: 1, frequency: "12.5", channel: 1 },
            { tag: "channel source", tacho: { isTachoEnabled: true, tachoState: 0, tachoValue: 0, tachoChannel: "3" },
              enabled: true, mode: 0, frequency: "0", channel: 1 },
            { tag: "information file", tacho: { isTachoEnabled: false, tachoState: 2, tachoValue: 7, tachoChannel: 0 },
              enabled: false, mode: 2, frequency: "7", channel: 0 },
            { tag: "enabled only when exactly true", tacho: { isTachoEnabled: "true", tachoState: 1 },
              enabled: false, mode: 1, frequency: "0", channel: 0 },
            { tag: "no tacho map", tacho: undefined, enabled: false, mode: 0, frequency: "0", channel: 0 },
            { tag: "unknown channel", tacho: { isTachoEnabled: true, tachoState: 0, tachoChannel: 9 },
              enabled: true, mode: 0, frequency: "0", channel: -1 }
        ]
    }

    function test_loading(data) {
        controller.currentPoint = point(data.tacho)
        show()
        compare(dialog.pointUuid, "{p1}")
        compare(dialog.errorText, "")
        compare(part("pointName").text, "Подшипник <b>1</b>")
        compare(part("pointName").textFormat, Text.PlainText)
        compare(dialog.durationBox.value, 25)
        compare(dialog.tachoEnabledBox.checked, data.enabled)
        compare(dialog.tachoModePicker.currentIndex, data.mode)
        compare(dialog.frequencyField.text, data.frequency)
        compare(dialog.tachoChannelPicker.currentIndex, data.channel)
        compare(dialog.tachoChannelPicker.count, 2)
        compare(dialog.tachoChannelPicker.visible, data.enabled && data.mode === 0)
        compare(dialog.frequencyField.visible, data.enabled && data.mode === 1)
        compare(dialog.tachoModePicker.enabled, data.enabled)
    }

    // What was typed and not saved is gone at the next showing.
    function test_reopening_reloads() {
        controller.currentPoint = point({ isTachoEnabled: true, tachoState: 1, tachoValue: 50 })
        show()
        type(dialog.durationBox.contentItem, "99")
        type(dialog.frequencyField, "3")
        dialog.errorText = "старое"
        dialog.close()
        tryVerify(() => !dialog.visible)
        show()
        compare(dialog.durationBox.contentItem.text, "25")
        compare(dialog.durationBox.value, 25)
        compare(dialog.frequencyField.text, "50")
        compare(dialog.errorText, "")
    }

    function test_length_data() {
        return [
            { tag: "0: manual stop", text: "0", saved: 0 },
            { tag: "86400", text: "86400", saved: 86400 },
            { tag: "86401", text: "86401", saved: undefined },
            { tag: "empty", text: "", saved: undefined }
        ]
    }

    // An unacceptable length saves nothing and shows no message.
    function test_length(data) {
        controller.answers.replies = { savePointSettings: true }
        show()
        type(dialog.durationBox.contentItem, data.text)
        compare(dialog.durationBox.contentItem.text, data.text)
        save()
        if (data.saved === undefined) {
            compare(saveCalls().length, 0)
            compare(dialog.errorText, "")
            verify(dialog.visible)
        } else {
            compare(saveCalls().length, 1)
            compare(saveCalls()[0][0], data.saved)
            tryVerify(() => !dialog.visible)
        }
    }

    function test_frequency_data() {
        return [
            { tag: "12.5", typed: "12.5", text: "12.5", value: 12.5 },
            { tag: "0", typed: "0", text: "0", value: 0 },
            { tag: "1000000", typed: "1000000", text: "1000000", value: 1000000 },
            { tag: "trailing point", typed: "5.", text: "5.", value: 5 },
            { tag: "leading point", typed: ".5", text: ".5", value: 0.5 },
            { tag: "empty", typed: "", text: "", value: undefined },
            { tag: "lone point", typed: ".", text: ".", value: undefined },
            { tag: "2000000", typed: "2000000", text: "2000000", value: undefined },
            { tag: "minus, comma, exponent cannot be typed", typed: "-1,5e3", text: "153", value: 153 },
            { tag: "a second point cannot be typed", typed: "1.2.3", text: "1.23", value: 1.23 }
        ]
    }

    function test_frequency(data) {
        controller.currentPoint = point({ isTachoEnabled: true, tachoState: 1, tachoValue: 50 })
        controller.answers.replies = { savePointSettings: true }
        show()
        type(dialog.frequencyField, data.typed)
        compare(dialog.frequencyField.text, data.text)
        save()
        if (data.value === undefined) {
            compare(saveCalls().length, 0)
            compare(dialog.errorText, "Введите частоту в Гц, десятичный разделитель – точка.")
            compare(part("errorLine").text, dialog.errorText)
            verify(part("errorLine").visible)
            verify(dialog.visible)
        } else {
            compare(saveCalls(), [[25, { isTachoEnabled: true, tachoState: 1, tachoValue: data.value }]])
            tryVerify(() => !dialog.visible)
        }
    }

    function test_frequency_message_goes_with_its_field_data() {
        return [
            { tag: "source: recorded channel", act: () => { dialog.tachoModePicker.currentIndex = 0 },
              refusal: "", kept: false },
            { tag: "source: information file", act: () => { dialog.tachoModePicker.currentIndex = 2 },
              refusal: "", kept: false },
            { tag: "tacho switched off", act: () => mouseClick(dialog.tachoEnabledBox), refusal: "", kept: false },
            { tag: "frequency typed", act: () => type(dialog.frequencyField, "5"), refusal: "", kept: false },
            // The controller's refusal is not the field's.
            { tag: "refusal, source changed", act: () => { dialog.tachoModePicker.currentIndex = 2 },
              refusal: "Не удалось сохранить проект.", kept: true }
        ]
    }

    // The frequency message stays only while its field is shown and unchanged.
    function test_frequency_message_goes_with_its_field(data) {
        controller.currentPoint = point({ isTachoEnabled: true, tachoState: 1, tachoValue: 50 })
        controller.answers.replies = {
            savePointSettings: () => {
                controller.errorMessage = data.refusal
                return false
            }
        }
        show()
        if (data.refusal.length === 0)
            type(dialog.frequencyField, "")
        save()
        const message = data.refusal.length > 0 ? data.refusal : "Введите частоту в Гц, десятичный разделитель – точка."
        compare(part("errorLine").text, message)
        data.act()
        compare(dialog.errorText, data.kept ? message : "")
        compare(part("errorLine").visible, data.kept)
        verify(dialog.visible)
    }

    function test_tacho_map_data() {
        return [
            // Off: whatever the point stores, only the flag and the source.
            { tag: "off, frequency source", tacho: { isTachoEnabled: false, tachoState: 1, tachoValue: -5 },
              sent: { isTachoEnabled: false, tachoState: 1 } },
            { tag: "off, channel source", tacho: { isTachoEnabled: false, tachoState: 0, tachoChannel: 9 },
              sent: { isTachoEnabled: false, tachoState: 0 } },
            { tag: "channel", tacho: { isTachoEnabled: true, tachoState: 0, tachoChannel: 3 },
              sent: { isTachoEnabled: true, tachoState: 0, tachoChannel: 3 } },
            { tag: "information file", tacho: { isTachoEnabled: true, tachoState: 2, tachoValue: 9 },
              sent: { isTachoEnabled: true, tachoState: 2 } }
        ]
    }

    function test_tacho_map(data) {
        controller.currentPoint = point(data.tacho)
        controller.answers.replies = { savePointSettings: true }
        show()
        save()
        compare(saveCalls(), [[25, data.sent]])
        tryVerify(() => !dialog.visible)
    }

    // A channel that is not among the recorded ones: no selection, and the
    // controller's refusal stays in the dialog.
    function test_unknown_channel_refused() {
        controller.currentPoint = point({ isTachoEnabled: true, tachoState: 0, tachoChannel: 9 })
        controller.answers.replies = {
            savePointSettings: (seconds, tacho) => {
                controller.errorMessage = "Канал тахометра не записывается в этой точке."
                return false
            }
        }
        show()
        compare(dialog.tachoChannelPicker.currentIndex, -1)
        save()
        compare(saveCalls(), [[25, { isTachoEnabled: true, tachoState: 0 }]])
        verify(dialog.visible)
        compare(dialog.errorText, "Канал тахометра не записывается в этой точке.")
        compare(String(part("errorLine").color), String(Theme.errorColor))
        // Choosing a recorded channel sends it.
        dialog.tachoChannelPicker.currentIndex = 0
        controller.answers.replies = { savePointSettings: true }
        save()
        compare(saveCalls()[1], [25, { isTachoEnabled: true, tachoState: 0, tachoChannel: 0 }])
        tryVerify(() => !dialog.visible)
    }

    function test_controller_failure_keeps_it_open() {
        controller.answers.replies = {
            savePointSettings: () => {
                controller.errorMessage = "Не удалось сохранить проект."
                return false
            }
        }
        show()
        save()
        verify(dialog.visible)
        compare(part("errorLine").text, "Не удалось сохранить проект.")
    }

    function test_route_change_data() {
        return [
            { tag: "another point", next: { uuid: "{p2}", name: "Другая" }, closes: true },
            { tag: "no point", next: {}, closes: true },
            { tag: "same point, new values", next: { uuid: "{p1}", name: "Подшипник 1", duration: 40 },
              closes: false }
        ]
    }

    function test_route_change(data) {
        show()
        controller.currentPoint = data.next
        if (data.closes) {
            tryVerify(() => !dialog.visible)
        } else {
            wait(50)
            verify(dialog.visible)
            // The open dialog keeps what it loaded.
            compare(dialog.durationBox.value, 25)
        }
    }

    // Saving after the point was replaced without a route signal closes
    // without saving.
    function test_point_replaced_before_saving() {
        show()
        dialog.controller = null
        const other = createTemporaryObject(controllerComponent, testCase)
        other.currentPoint = { uuid: "{p2}" }
        dialog.pointUuid = "{p1}"
        dialog.controller = other
        save()
        compare(other.answers.callsOf("savePointSettings").length, 0)
        tryVerify(() => !dialog.visible)
    }

    function test_no_current_point() {
        controller.currentIndex = -1
        controller.currentPoint = {}
        show()
        compare(dialog.pointUuid, "")
        compare(part("pointName").text, "")
        verify(!part("saveButton").enabled)
    }

    function test_locked_data() {
        return [{ tag: "recording", key: "recording" }, { tag: "connecting", key: "connecting" },
                { tag: "diagnostic", key: "diagnosticRunning" }]
    }

    function test_locked(data) {
        controller.currentPoint = point({ isTachoEnabled: true, tachoState: 1, tachoValue: 3 })
        show()
        controller[data.key] = true
        verify(dialog.locked)
        verify(dialog.visible)
        verify(!dialog.durationBox.enabled)
        verify(!dialog.tachoEnabledBox.enabled)
        verify(!dialog.tachoModePicker.enabled)
        verify(!dialog.frequencyField.enabled)
        verify(!part("saveButton").enabled)
        verify(part("closeButton").enabled)
        compare(dialog.frequencyField.text, "3")
    }

    function test_close_button() {
        show()
        mouseClick(part("closeButton"))
        tryVerify(() => !dialog.visible)
        compare(saveCalls().length, 0)
    }
}
