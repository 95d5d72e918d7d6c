import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"
import "support/reach.js" as Reach
import "support/token.js" as Token

// The Devices tab of the editor window over the session, editor and recorder
// fakes: the list and the form, the values sent by "Применить", cancel, clone
// and delete, the driver status line, the channel table and the channel
// dialog (modes, the volt-to-millivolt shortcut, colours, the zero
// calibration refusal), typed form values kept through channel edits, markup
// shown literally, the workspace's rejected layout, and the look.
TestCase {
    id: testCase
    name: "EditorDevicesPage"
    when: windowShown
    visible: true
    width: 200
    height: 100

    readonly property var session: projectSession // qmllint disable unqualified
    readonly property var editor: session.editor
    readonly property var recorder: session.recorder
    readonly property int opaqueBlue: 0xFF0074FF | 0

    Component {
        id: windowComponent
        ProjectEditorWindow {}
    }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
    }

    function cleanup() {
        Theme.uiScale = 1
        Theme.densityMode = "normal"
        testTools.setDefaultLocale("")
        session.resetServices()
        session.resetNotices()
        session.reset()
        Theme.setThemeMode("system")
    }

    function channel(name, port, extra) {
        return Object.assign({ name: name, portNumber: port, units: "g", sensitivity: 0.1, gain: 1, offset: 0,
                               reference: 1, inverse: false, iepe: false, coupling: true, color: opaqueBlue },
                             extra || {})
    }

    function fixture() {
        return {
            nodes: [], points: [], project: { title: "Plant" },
            deviceModels: ["Rivulet", "w410", "Legacy"],
            devices: [
                { uuid: "d0", alias: "Стенд", deviceName: "w410", deviceId: "7", rate: 25600, isMobile: false,
                  signalsModel: [channel("A", 0), channel("B", 1), channel("C", 2)], extra: { kept: true } },
                { uuid: "d1", alias: "Маршрутный", deviceName: "", deviceId: "0", rate: 0, isMobile: true,
                  signalsModel: [] },
                { uuid: "d2", alias: "Старый", deviceName: "legacy", deviceId: "1", rate: 1000, isMobile: false }
            ]
        }
    }

    function channelDefaults() {
        return { name: "Канал", portNumber: 0, units: "", sensitivity: 1, gain: 1, offset: 0, reference: 1,
                 inverse: false, iepe: false, coupling: true, color: opaqueBlue }
    }

    function useEditor(snapshot) {
        editor.replies.snapshot = snapshot
        editor.replies.defaults = kind => kind === "device"
                                  ? { alias: "Новое устройство", deviceName: "", deviceId: "0", rate: 128000,
                                      isMobile: false, signalsModel: [] }
                                  : kind === "channel" ? channelDefaults() : {}
    }

    function openPage(snapshot, width) {
        useEditor(snapshot === undefined ? fixture() : snapshot)
        const w = createTemporaryObject(windowComponent, testCase, { width: width || 1280 })
        w.show()
        tryCompare(w, "visible", true)
        part(w, "editorTabs").currentIndex = 2
        settle(part(w, "projectDevicesWorkspace"))
        testTools.waitForFrame(w.contentItem)
        return w
    }

    function settle(ws) {
        tryCompare(ws, "ready", true)
        tryCompare(ws.layoutObject, "rebuilding", false)
        wait(0)
    }

    function part(w, name) {
        const found = findChild(w.contentItem, name)
        verify(found, name + " found")
        return found
    }

    function page(w) {
        return part(w, "projectDevicesWorkspace")
    }

    function dialogPart(dialog, name) {
        const found = findChild(dialog.contentItem, name)
        verify(found, name + " found")
        return found
    }

    function rows(w) {
        const list = part(w, "channelList")
        const found = []
        for (let i = 0; i < list.count; ++i) {
            const row = findChild(list.contentItem, "channelRow" + i)
            verify(row, "channel row " + i)
            found.push(row)
        }
        return found
    }

    function rowButton(row, name) {
        const found = findChild(row, name)
        verify(found, name)
        return found
    }

    function appliedValues() {
        const calls = editor.callsOf("apply")
        verify(calls.length > 0, "apply called")
        return calls[calls.length - 1].args
    }

    function typeInto(item, text) {
        item.forceActiveFocus()
        item.selectAll()
        for (const c of text)
            keyClick(c)
    }

    // The number the rate box shows (its text carries group separators).
    function shownRate(w) {
        const box = part(w, "deviceRate")
        return Number.fromLocaleString(box.locale, box.contentItem.text)
    }

    function chooseDriver(w, name) {
        const box = part(w, "deviceName")
        const index = box.find(name)
        box.currentIndex = index
        box.activated(index)
    }

    function openChannelDialog(w, index) {
        const dialog = page(w).channelDialog
        if (index === undefined)
            mouseClick(part(w, "addChannelButton"))
        else
            mouseClick(rowButton(rows(w)[index], "channelEditButton"))
        tryCompare(dialog, "opened", true)
        return dialog
    }

    function clickOk(dialog) {
        const ok = dialog.standardButton(Dialog.Ok)
        verify(ok)
        verify(ok.enabled, "Ok enabled")
        mouseClick(ok)
        tryCompare(dialog, "visible", false)
    }

    // The page in a window of the given size (what a 1100 x 720 screen
    // leaves is 1084 x 672), with the first device selected by a click.
    function openSized(snapshot, width, height) {
        const w = openPage(snapshot)
        // Set once shown: the window's geometry scales the size it is made with.
        w.width = width
        w.height = height
        tryVerify(() => w.width <= width && w.height <= height)
        // Typed keys reach the active window only.
        w.requestActivate()
        tryCompare(w, "active", true)
        settle(page(w))
        mouseClick(findChild(part(w, "deviceList").contentItem, "deviceRow0"))
        testTools.waitForFrame(w.contentItem)
        return w
    }

    // Turns the wheel over the point (x, y) of the flickable `view`, a notch
    // at a time and each time until the view rests, till `done` holds.
    function wheelUntil(view, x, y, down, done) {
        for (let turn = 0; turn < 40 && !done(); ++turn) {
            mouseWheel(view, x, y, 0, down ? -120 : 120)
            tryVerify(() => !view.moving, 3000)
        }
        wait(0)
    }

    // Turns the wheel over the top left of `view` till `item` lies whole in
    // view of the window.
    function wheelTo(w, view, item, down) {
        wheelUntil(view, Theme.scaled(4), Theme.scaled(4), down, () => Reach.wholeInView(item, w))
        verify(Reach.wholeInView(item, w), Reach.describe(item, w))
    }

    // ---- number form

    // The rate box writes its whole numbers in the UI's language whatever the
    // machine's locale (empty: the machine's own): the machine's C locale and
    // en_US group 25600 as "25,600", which a Russian reader takes for 25.6, and
    // QLocale("C") drops the groups. A typed rate reads back the same way.
    function test_rate_text_data() {
        return [{ tag: "machine", locale: "" }, { tag: "C", locale: "C" }, { tag: "en_US", locale: "en_US" },
                { tag: "ru_RU", locale: "ru_RU" }]
    }

    function test_rate_text(row) {
        testTools.setDefaultLocale(row.locale)
        const w = openPage()
        mouseClick(findChild(part(w, "deviceList").contentItem, "deviceRow0"))
        const box = part(w, "deviceRate")
        compare(box.contentItem.text, "25\u00A0600")
        for (const [rate, text] of [[1, "1"], [999, "999"], [128000, "128\u00A0000"],
                                    [10000000, "10\u00A0000\u00A0000"]]) {
            box.value = rate
            compare(box.contentItem.text, text, String(rate))
        }
        typeInto(box.contentItem, "51200")
        verify(box.commitInput())
        compare(box.value, 51200)
        compare(box.contentItem.text, "51\u00A0200")
    }

    // ---- list and form

    function test_list_and_form() {
        const w = openPage()
        const list = part(w, "deviceList")
        compare(list.count, 3)
        const details = []
        for (let i = 0; i < 3; ++i)
            details.push(findChild(findChild(list.contentItem, "deviceRow" + i), "deviceRowDetails").text)
        compare(details, ["w410 · 25600 Гц", "Мобильное · 0 Гц", "legacy · 1000 Гц"])
        // Nothing selected: the new-device form is empty and shows the chooser's prompt.
        compare(w.selectedDeviceIndex, -1)
        compare(part(w, "deviceName").displayText, "Выберите драйвер…")
        verify(!part(w, "cloneDeviceButton").enabled)
        verify(!part(w, "deleteDeviceButton").enabled)

        mouseClick(findChild(list.contentItem, "deviceRow0"))
        compare(w.selectedDeviceIndex, 0)
        compare(part(w, "deviceAlias").text, "Стенд")
        compare(part(w, "deviceName").currentText, "w410")
        compare(part(w, "deviceId").text, "7")
        compare(part(w, "deviceRate").value, 25600)
        verify(!part(w, "mobileDevice").checked)
        verify(part(w, "cloneDeviceButton").enabled)
        compare(rows(w).map(row => findChild(row, "channelName").text), ["A", "B", "C"])
        compare(Token.name(findChild(list.contentItem, "deviceRow0").color), Token.name(Theme.selectedColor))

        // A stored driver that is not supported is offered (the snapshot adds
        // it) and found without regard to case; a missing rate shows 128000.
        w.selectDevice(2)
        compare(part(w, "deviceName").currentText, "Legacy")
        compare(w.deviceModelIndex("LEGACY"), 2)
        compare(w.deviceModelIndex(undefined), -1)
        w.selectDevice(1)
        compare(part(w, "deviceRate").value, 128000)
        verify(part(w, "mobileDevice").checked)
        compare(part(w, "deviceName").displayText, "Выберите драйвер…")

        compare(w.deviceIndex("{D1}"), 1)
        compare(w.deviceIndex("nope"), -1)
        compare(w.deviceUuidAt(2), "d2")
        compare(w.deviceUuidAt(3), "")
        compare(w.deviceUuidAt(-1), "")
        w.selectDevice(7)
        compare(w.deviceDraft, {})
    }

    function test_identifier_placeholder() {
        const w = openPage()
        w.selectDevice(0)
        compare(part(w, "deviceId").placeholderText, "Идентификатор устройства")
        chooseDriver(w, "Rivulet")
        compare(part(w, "deviceId").placeholderText, "127.0.0.1:7000::0")
    }

    function test_apply_sends_form() {
        const w = openPage()
        w.selectDevice(0)
        part(w, "deviceAlias").text = "  Стенд 2 "
        chooseDriver(w, "Rivulet")
        part(w, "deviceId").text = "10.0.0.5:7000::1"
        typeInto(part(w, "deviceRate").contentItem, "51200")
        mouseClick(part(w, "mobileDevice"))
        mouseClick(part(w, "applyDeviceButton"))
        const args = appliedValues()
        compare(args[0], "device")
        compare(args[1], "d0")
        compare(args[3], "")
        const expected = fixture().devices[0]
        Object.assign(expected, { alias: "  Стенд 2 ", deviceName: "Rivulet", deviceId: "10.0.0.5:7000::1",
                                  rate: 51200, isMobile: true })
        compare(args[2], expected)
        compare(w.messageText, "Устройство сохранено")
        compare(w.messageError, false)

        // A new device sends an empty key and an empty driver while none is chosen.
        mouseClick(part(w, "addDeviceButton"))
        compare(w.selectedDeviceIndex, -1)
        compare(part(w, "deviceAlias").text, "Новое устройство")
        compare(shownRate(w), 128000)
        mouseClick(part(w, "applyDeviceButton"))
        compare(appliedValues()[1], "")
        compare(appliedValues()[2].deviceName, "")
        compare(appliedValues()[2].signalsModel, [])
    }

    // The editor at its least size (what a 1100 x 720 screen leaves it), at
    // the interface scales a user picks, and wider: every control of the
    // device form lies whole inside its panel or scrolls there, neither panel
    // shows a horizontal scroll bar, and "Применить" is whole in view and
    // applies.
    function test_form_reachable_at_small_sizes_data() {
        return [{ tag: "least size", width: 980, height: 640, scale: 1 },
                { tag: "1100 x 720 screen", width: 1084, height: 672, scale: 1 },
                { tag: "least size, scale 0.9", width: 980, height: 640, scale: 0.9 },
                { tag: "least size, scale 1.25", width: 980, height: 640, scale: 1.25 },
                { tag: "1100 x 720 screen, touch", width: 1084, height: 672, scale: 1, density: "touch" },
                { tag: "full HD", width: 1280, height: 820, scale: 1 }]
    }

    function test_form_reachable_at_small_sizes(data) {
        Theme.uiScale = data.scale
        Theme.densityMode = data.density || "normal"
        const w = openPage()
        // Set once shown: the window's geometry scales the size it is made with.
        w.width = Theme.scaled(data.width)
        w.height = Theme.scaled(data.height)
        tryVerify(() => w.width <= Theme.scaled(data.width) && w.height <= Theme.scaled(data.height))
        settle(page(w))
        w.selectDevice(0)
        testTools.waitForFrame(w.contentItem)
        compare(Reach.shownHorizontalBars(page(w)), [], "no horizontal scroll bar in a " + w.width + " x " + w.height
                + " window")
        for (const name of ["addDeviceButton", "cloneDeviceButton", "deleteDeviceButton", "cancelDeviceButton",
                            "applyDeviceButton"])
            verify(Reach.wholeInView(part(w, name), w), Reach.describe(part(w, name), w))
        const form = part(w, "deviceFormScroll").contentItem
        const list = part(w, "channelList")
        verify(list.height >= Theme.scaled(120) - 0.5, "the channel table keeps its rows: " + list.height)
        // What lies below the form's view is reached by its scroll bar.
        form.contentY = Math.max(0, form.contentHeight - form.height)
        testTools.waitForFrame(w.contentItem)
        for (const name of ["deviceAlias", "deviceName", "deviceId", "deviceRate", "mobileDevice", "addChannelButton"])
            verify(Reach.wholeAcross(part(w, name), w), Reach.describe(part(w, name), w))
        verify(Reach.wholeInView(list, w), "the channel table in view once scrolled: " + Reach.describe(list, w))
        // The arrows of the channel rows are drawn whole.
        for (const name of ["channelUpButton", "channelDownButton"]) {
            const arrow = findChild(list, name)
            verify(arrow, name + " found")
            verify(arrow.contentItem.implicitWidth <= arrow.contentItem.width + 0.5,
                   "«" + arrow.text + "» in " + arrow.contentItem.width + " of " + arrow.contentItem.implicitWidth)
        }
        verify(Reach.wholeInView(part(w, "applyDeviceButton"), w), "Применить stays in view")
        mouseClick(part(w, "applyDeviceButton"))
        compare(appliedValues()[1], "d0")
        compare(w.messageText, "Устройство сохранено")
    }

    // The editor as large as a screen of the given size leaves it, at the
    // interface scale, on the Devices tab chosen by a click, with the first
    // device chosen by a click in the list.
    function openOnScreen(scale, screenWidth, screenHeight) {
        Theme.uiScale = scale
        session.scriptedArea = { x: 0, y: 0, width: screenWidth, height: screenHeight, name: "Primary" }
        useEditor(fixture())
        const w = createTemporaryObject(windowComponent, testCase)
        w.show()
        tryCompare(w, "visible", true)
        tryVerify(() => w.width <= screenWidth && w.height <= screenHeight, 3000, w.width + " x " + w.height)
        testTools.waitForFrame(w.contentItem)
        const tabs = part(w, "editorTabs")
        mouseClick(tabs.itemAt(2))
        compare(tabs.currentIndex, 2)
        settle(page(w))
        mouseClick(findChild(part(w, "deviceList").contentItem, "deviceRow0"))
        compare(w.selectedDeviceIndex, 0)
        testTools.waitForFrame(w.contentItem)
        return w
    }

    function test_actions_in_view_at_screen_sizes_data() {
        return [
            { tag: "100 %, 1100 x 720", scale: 1, width: 1100, height: 720 },
            { tag: "150 %, 1100 x 720", scale: 1.5, width: 1100, height: 720 },
            { tag: "100 %, 1920 x 1080", scale: 1, width: 1920, height: 1080, two: true }
        ]
    }

    // With nothing scrolled, neither panel scrolls sideways, the list's and
    // the form's buttons lie whole in view with their captions whole, and
    // the form's fields lie whole across; the buttons act.
    function test_actions_in_view_at_screen_sizes(data) {
        const w = openOnScreen(data.scale, data.width, data.height)
        const size = " at " + data.scale * 100 + " % in a " + w.width + " x " + w.height + " window"
        compare(Reach.shownHorizontalBars(page(w)), [], "nothing scrolls sideways" + size)
        for (const name of ["addDeviceButton", "cloneDeviceButton", "deleteDeviceButton", "cancelDeviceButton",
                            "applyDeviceButton"]) {
            const button = part(w, name)
            verify(Reach.wholeInView(button, w), Reach.describe(button, w) + size)
            verify(!button.contentItem.truncated, "«" + button.text + "» cut to " + button.width + size)
        }
        for (const name of ["deviceAlias", "deviceName", "deviceId", "deviceRate", "mobileDevice", "addChannelButton"])
            verify(Reach.wholeAcross(part(w, name), w), Reach.describe(part(w, name), w) + size)
        const row = rows(w)[0]
        for (const name of ["channelPort", "channelName", "channelUnits", "channelMode", "channelUpButton",
                            "channelDownButton", "channelEditButton", "channelDeleteButton"])
            verify(Reach.wholeAcross(rowButton(row, name), w), Reach.describe(rowButton(row, name), w) + size)
        compare(part(w, "deviceGrid").columns, data.two ? 2 : 1)
        mouseClick(part(w, "applyDeviceButton"))
        compare(appliedValues()[1], "d0")
        compare(w.messageText, "Устройство сохранено")
        mouseClick(part(w, "cloneDeviceButton"))
        compare(editor.callsOf("clone").length, 1)
        mouseClick(part(w, "deleteDeviceButton"))
        tryCompare(page(w).deleteDeviceDialog, "opened", true)
        page(w).deleteDeviceDialog.reject()
        tryCompare(page(w).deleteDeviceDialog, "visible", false)
    }

    // The service's driver check: a device that is not mobile needs a driver.
    function test_refusal_keeps_form() {
        const w = openPage()
        const refusal = "Выберите драйвер устройства. Автоматическая подстановка другого драйвера отключена."
        editor.replies.apply = (kind, key, values) => values.isMobile || values.deviceName !== ""
                               ? { success: true, error: "" } : { success: false, error: refusal }
        mouseClick(part(w, "addDeviceButton"))
        part(w, "deviceAlias").text = "Без драйвера"
        const snapshots = editor.callsOf("snapshot").length
        mouseClick(part(w, "applyDeviceButton"))
        compare(w.messageText, refusal)
        compare(w.messageError, true)
        compare(editor.callsOf("snapshot").length, snapshots, "no reload after a refusal")
        compare(part(w, "deviceAlias").text, "Без драйвера")
        mouseClick(part(w, "mobileDevice"))
        mouseClick(part(w, "applyDeviceButton"))
        compare(w.messageText, "Устройство сохранено")
        compare(appliedValues()[2].isMobile, true)
        compare(appliedValues()[2].deviceName, "")
        // A new device keeps its form through the reload.
        compare(part(w, "deviceAlias").text, "Без драйвера")
        verify(part(w, "mobileDevice").checked)
    }

    function test_rate_out_of_range_data() {
        return [
            { tag: "zero", text: "0" },
            { tag: "above", text: "10000001" },
            { tag: "empty", text: "" }
        ]
    }

    function test_rate_out_of_range(data) {
        const w = openPage()
        w.selectDevice(0)
        const rate = part(w, "deviceRate")
        typeInto(rate.contentItem, data.text)
        if (data.text === "")
            keyClick(Qt.Key_Backspace)
        mouseClick(part(w, "applyDeviceButton"))
        compare(w.messageText, "Введите число в допустимом диапазоне. Поле выделено красным.")
        compare(w.messageError, true)
        compare(editor.callsOf("apply").length, 0)
        verify(rate.activeFocus)
    }

    function test_cancel_clone_delete() {
        const w = openPage()
        w.selectDevice(0)
        part(w, "deviceAlias").text = "Другое"
        typeInto(part(w, "deviceRate").contentItem, "999")
        mouseClick(part(w, "cancelDeviceButton"))
        compare(part(w, "deviceAlias").text, "Стенд")
        compare(shownRate(w), 25600)

        mouseClick(part(w, "cloneDeviceButton"))
        mouseClick(part(w, "cloneDeviceButton"))
        compare(editor.callsOf("clone").map(call => call.args), [["device", "d0"], ["device", "d0"]])
        compare(w.messageText, "Устройство склонировано")

        const dialog = page(w).deleteDeviceDialog
        mouseClick(part(w, "deleteDeviceButton"))
        tryCompare(dialog, "opened", true)
        compare(dialog.title, "Удалить устройство?")
        compare(dialog.width, 520)
        mouseClick(dialog.standardButton(Dialog.Cancel))
        tryCompare(dialog, "visible", false)
        compare(editor.callsOf("remove").length, 0)
        mouseClick(part(w, "deleteDeviceButton"))
        tryCompare(dialog, "opened", true)
        mouseClick(dialog.standardButton(Dialog.Yes))
        tryCompare(dialog, "visible", false)
        compare(editor.callsOf("remove").map(call => call.args), [["device", "d0"]])
        compare(w.messageText, "Устройство удалено")

        // Cancel on a new device form goes back to the defaults.
        mouseClick(part(w, "addDeviceButton"))
        part(w, "deviceAlias").text = "x"
        mouseClick(part(w, "cancelDeviceButton"))
        compare(part(w, "deviceAlias").text, "Новое устройство")
    }

    // ---- driver status

    function test_driver_status_line_data() {
        const missing = { model: "w410", supported: true, available: false, state: "missing",
                          message: "Отсутствует /opt/hw/libw410.so. <b>Нужен</b> драйвер." }
        return [
            { tag: "missing plug-in", status: missing, mobile: false, visible: true },
            { tag: "hidden by the mobile flag", status: missing, mobile: true, visible: false },
            { tag: "loaded", status: Object.assign({}, missing, { available: true, state: "loaded" }),
              mobile: false, visible: false }
        ]
    }

    function test_driver_status_line(data) {
        recorder.answers.replies.deviceDriverStatus = model => model === "w410" ? data.status
                                                                                : { available: true }
        const w = openPage()
        w.selectDevice(1)
        const line = part(w, "driverStatusLine")
        verify(!line.visible, "no driver chosen")
        chooseDriver(w, "w410")
        if (data.mobile !== part(w, "mobileDevice").checked)
            mouseClick(part(w, "mobileDevice"))
        compare(line.visible, data.visible)
        compare(line.text, data.status.message)
        compare(line.textFormat, Text.PlainText)
        compare(Token.name(line.color), Token.name(Theme.warningColor))
        const asked = recorder.answers.callsOf("deviceDriverStatus").map(call => call.args[0])
        compare(asked[asked.length - 1], "w410")
    }

    // ---- channel table

    function test_channel_moves() {
        const w = openPage()
        w.selectDevice(0)
        let list = rows(w)
        verify(!rowButton(list[0], "channelUpButton").enabled)
        verify(rowButton(list[0], "channelDownButton").enabled)
        verify(rowButton(list[2], "channelUpButton").enabled)
        verify(!rowButton(list[2], "channelDownButton").enabled)
        mouseClick(rowButton(list[0], "channelDownButton"))
        compare(w.deviceDraft.signalsModel.map(c => c.name), ["B", "A", "C"])
        list = rows(w)
        mouseClick(rowButton(list[2], "channelUpButton"))
        compare(w.deviceDraft.signalsModel.map(c => c.name), ["B", "C", "A"])
        // Moves beyond the ends do nothing.
        w.moveDeviceChannel(0, -1)
        w.moveDeviceChannel(2, 1)
        w.moveDeviceChannel(1, 5)
        compare(w.deviceDraft.signalsModel.map(c => c.name), ["B", "C", "A"])
        compare(rows(w).map(row => findChild(row, "channelName").text), ["B", "C", "A"])
        compare(editor.callsOf("apply").length, 0)
    }

    function test_channel_delete_cancel_apply() {
        const w = openPage()
        w.selectDevice(0)
        mouseClick(rowButton(rows(w)[1], "channelDeleteButton"))
        compare(rows(w).map(row => findChild(row, "channelName").text), ["A", "C"])
        mouseClick(part(w, "cancelDeviceButton"))
        compare(rows(w).map(row => findChild(row, "channelName").text), ["A", "B", "C"])
        mouseClick(rowButton(rows(w)[1], "channelDeleteButton"))
        mouseClick(part(w, "applyDeviceButton"))
        compare(appliedValues()[2].signalsModel.map(c => c.name), ["A", "C"])
    }

    function test_channel_table_texts() {
        const snapshot = fixture()
        snapshot.devices[0].signalsModel = [
            channel("<b>bold</b>", 3, { units: undefined, coupling: false }),
            channel("__proto__", 4, { iepe: true, coupling: true }),
            channel("<img src=\"http://127.0.0.1:1/x.png\">", 5)
        ]
        const w = openPage(snapshot)
        w.selectDevice(0)
        const list = rows(w)
        const texts = name => list.map(row => findChild(row, name).text)
        compare(texts("channelName"), ["<b>bold</b>", "__proto__", "<img src=\"http://127.0.0.1:1/x.png\">"])
        compare(texts("channelPort"), ["3", "4", "5"])
        compare(texts("channelUnits"), ["", "g", "g"])
        compare(texts("channelMode"), ["AC/DC", "IEPE", "AC"])
        for (const row of list)
            compare(findChild(row, "channelName").textFormat, Text.PlainText)
        compare(Token.name(list[1].color), Token.name(Theme.panelAlternativeColor))
    }

    // The table at the sizes a user meets: every column title lies whole and
    // apart from the next, stands over its column, and the name column takes
    // the room the row leaves: a usual name shows whole, a long one is elided
    // inside its column.
    function test_channel_table_columns_data() {
        return [{ tag: "1100 x 720 screen", width: 1084, height: 672, scale: 1 },
                { tag: "least size", width: 980, height: 640, scale: 1 },
                { tag: "1100 x 720 screen, scale 1.25", width: 1355, height: 840, scale: 1.25 },
                { tag: "1100 x 720 screen, touch", width: 1084, height: 672, scale: 1, density: "touch" },
                { tag: "full HD", width: 1280, height: 820, scale: 1 },
                { tag: "1100 x 720 screen, scale 1.5", width: 1100, height: 720, scale: 1.5, screen: true,
                  below: true }]
    }

    function test_channel_table_columns(data) {
        Theme.uiScale = data.scale
        Theme.densityMode = data.density || "normal"
        if (data.screen)
            session.scriptedArea = { x: 0, y: 0, width: data.width, height: data.height, name: "Primary" }
        const snapshot = fixture()
        snapshot.devices[0].signalsModel = [
            channel("Вертикаль Z", 10000, { units: "mm/s" }),
            channel("Горизонталь X, подшипник со стороны привода", 1, { iepe: true }),
            channel("Осевое", 2, { coupling: false })
        ]
        const w = openSized(snapshot, data.width, data.height)
        const header = part(w, "channelHeader")
        const titles = ["Порт", "Название", "Ед.", "Режим"].map(text => {
            for (let i = 0; i < header.children.length; ++i) {
                if (header.children[i].text === text)
                    return header.children[i]
            }
            fail("title «" + text + "» found")
        })
        const row = rows(w)[0]
        const cells = ["channelPort", "channelName", "channelUnits", "channelMode"].map(name => findChild(row, name))
        for (let i = 0; i < titles.length; ++i) {
            const title = titles[i]
            verify(title.implicitWidth <= title.width + 0.5,
                   "«" + title.text + "» whole: " + title.implicitWidth + " in " + title.width)
            if (i + 1 < titles.length)
                verify(title.x + title.width <= titles[i + 1].x + 0.5,
                       "«" + title.text + "» ends before «" + titles[i + 1].text + "»")
            const at = cells[i].mapToItem(header, 0, 0).x
            verify(Math.abs(at - title.x) <= 0.5, "«" + title.text + "» over its column: " + title.x + " / " + at)
        }
        const name = cells[1]
        verify(!name.truncated, "«" + name.text + "» whole in " + name.width + " of " + row.width)
        verify(name.x + name.width <= cells[2].x + 0.5)
        const longName = findChild(rows(w)[1], "channelName")
        verify(longName.truncated, "a long name elided")
        compare(longName.elide, Text.ElideRight)
        verify(longName.x + longName.width <= findChild(rows(w)[1], "channelUnits").x + 0.5)
        compare(Reach.shownHorizontalBars(page(w)), [])
        // A row too narrow for its cells and buttons side by side has its
        // buttons below the cells, whole.
        const edit = findChild(row, "channelEditButton")
        compare(edit.mapToItem(row, 0, 0).y >= cells[0].mapToItem(row, 0, cells[0].height).y, !!data.below)
        for (const button of ["channelUpButton", "channelDownButton", "channelEditButton", "channelDeleteButton"])
            verify(Reach.wholeAcross(findChild(row, button), w), Reach.describe(findChild(row, button), w))
    }

    // ---- channel dialog

    // A channel edit leaves the table where the user scrolled it: the row
    // worked on stays in view (a second click at the same spot edits the same
    // row again), a deleted row's neighbours stay, a new channel is shown.
    function test_channel_list_keeps_place_data() {
        return [{ tag: "edit", edit: "edit" }, { tag: "move up", edit: "up" }, { tag: "delete", edit: "delete" },
                { tag: "new channel", edit: "new" }]
    }

    function test_channel_list_keeps_place(data) {
        const snapshot = fixture()
        snapshot.devices[0].signalsModel = Array.from({ length: 12 }, (_, i) => channel("Канал " + (i + 1), i))
        const w = openSized(snapshot, 1084, 672)
        const list = part(w, "channelList")
        wheelTo(w, part(w, "deviceFormScroll").contentItem, list, true)
        wheelUntil(list, Theme.scaled(20), list.height / 2, true, () => list.atYEnd)
        verify(list.atYEnd && list.contentY > 0, "the table scrolled to its end: " + list.contentY)
        const before = list.contentY
        const row = index => {
            const found = findChild(list.contentItem, "channelRow" + index)
            verify(found, "channel row " + index)
            return found
        }
        const nameAt = index => findChild(row(index), "channelName").text
        const last = row(11)
        verify(Reach.wholeInView(last, w), Reach.describe(last, w))
        const dialog = page(w).channelDialog
        if (data.edit === "edit") {
            const edit = rowButton(last, "channelEditButton")
            const spot = edit.mapToItem(w.contentItem, edit.width / 2, edit.height / 2)
            mouseClick(edit)
            tryCompare(dialog, "opened", true)
            compare(dialog.editIndex, 11)
            mouseClick(dialogPart(dialog, "chName"))
            keyClick(Qt.Key_A, Qt.ControlModifier)
            for (const c of "Vertical Z")
                keyClick(c)
            clickOk(dialog)
            testTools.waitForFrame(w.contentItem)
            compare(list.contentY, before)
            compare(nameAt(11), "Vertical Z")
            verify(Reach.wholeInView(row(11), w), Reach.describe(row(11), w))
            mouseClick(w.contentItem, spot.x, spot.y)
            tryCompare(dialog, "opened", true)
            compare(dialog.editIndex, 11)
            compare(dialogPart(dialog, "chName").text, "Vertical Z")
            mouseClick(dialog.standardButton(Dialog.Cancel))
            tryCompare(dialog, "visible", false)
        } else if (data.edit === "up") {
            mouseClick(rowButton(last, "channelUpButton"))
            testTools.waitForFrame(w.contentItem)
            compare(list.contentY, before)
            compare(nameAt(10), "Канал 12")
            verify(Reach.wholeInView(row(10), w), Reach.describe(row(10), w))
        } else if (data.edit === "delete") {
            mouseClick(rowButton(last, "channelDeleteButton"))
            testTools.waitForFrame(w.contentItem)
            compare(list.count, 11)
            verify(list.contentY > 0 && list.atYEnd, "still at the end: " + list.contentY)
            compare(nameAt(10), "Канал 11")
            verify(Reach.wholeInView(row(10), w), Reach.describe(row(10), w))
        } else {
            const add = part(w, "addChannelButton")
            verify(Reach.wholeInView(add, w), Reach.describe(add, w))
            mouseClick(add)
            tryCompare(dialog, "opened", true)
            clickOk(dialog)
            testTools.waitForFrame(w.contentItem)
            compare(list.count, 13)
            compare(nameAt(12), "Канал")
            verify(Reach.wholeInView(row(12), w), Reach.describe(row(12), w))
        }
    }

    // A dialog taller than the window scrolls: at 150 % on a 1100 x 720
    // screen a scroll bar shows at its right edge clear of the fields, the
    // wheel brings the colour button into view and every field Tab reaches
    // is scrolled into view; at the normal scale all shows and nothing
    // scrolls.
    function test_channel_dialog_fits_data() {
        return [{ tag: "150 %, 1100 x 720 screen", scale: 1.5, scrolls: true },
                { tag: "normal scale, 1100 x 720 screen", scale: 1, scrolls: false }]
    }

    function test_channel_dialog_fits(data) {
        Theme.uiScale = data.scale
        const w = openSized(undefined, 1084, 672)
        const add = part(w, "addChannelButton")
        wheelTo(w, part(w, "deviceFormScroll").contentItem, add, true)
        mouseClick(add)
        const dialog = page(w).channelDialog
        tryCompare(dialog, "opened", true)
        testTools.waitForFrame(w.contentItem)
        verify(dialog.y >= 0 && dialog.y + dialog.height <= dialog.parent.height + 0.5,
               "the dialog inside the window: " + dialog.y + " + " + dialog.height + " of " + dialog.parent.height)
        for (const button of [Dialog.Ok, Dialog.Cancel])
            verify(Reach.wholeInView(dialog.standardButton(button), w), "footer button in view")
        // The rows are laid out in the width left to them: the units row's
        // button stands beside its field, not over it.
        const units = dialogPart(dialog, "chUnits")
        const volts = dialogPart(dialog, "millivoltsButton")
        verify(volts.visible)
        verify(units.mapToItem(dialog.contentItem, units.width, 0).x <= volts.mapToItem(dialog.contentItem, 0, 0).x + 0.5,
               "«" + volts.text + "» beside the units field")
        const names = ["chName", "chPort", "chUnits", "chSensitivity", "chGain", "chOffset", "chReference",
                       "chInverse", "chMode", "chooseColorButton"]
        const field = name => dialogPart(dialog, name)
        const bar = findChild(dialog.contentItem, "channelDialogScrollBar")
        if (!data.scrolls) {
            verify(!bar || !bar.visible, "no scroll bar")
            for (const name of names)
                verify(Reach.wholeInView(field(name), w), Reach.describe(field(name), w))
            return
        }
        verify(bar && bar.visible, "a scroll bar shows")
        const barLeft = bar.mapToItem(dialog.contentItem, 0, 0).x
        verify(Math.abs(barLeft + bar.width - dialog.contentItem.width) <= 0.5, "the bar at the right edge")
        for (const name of names)
            verify(field(name).mapToItem(dialog.contentItem, field(name).width, 0).x <= barLeft + 0.5,
                   name + " clear of the scroll bar")
        verify(!Reach.wholeInView(field("chooseColorButton"), w), "the colour button below the view at first")

        wheelTo(w, dialog.contentItem, field("chooseColorButton"), true)
        const colors = page(w).channelColorDialog
        mouseClick(field("chooseColorButton"))
        tryCompare(colors, "opened", true)
        colors.close()
        tryCompare(colors, "visible", false)

        wheelTo(w, dialog.contentItem, field("chName"), false)
        mouseClick(field("chName"))
        const reached = []
        for (let turn = 0; turn < 20 && !field("chooseColorButton").activeFocus; ++turn) {
            keyClick(Qt.Key_Tab)
            testTools.waitForFrame(w.contentItem)
            const focused = names.find(name => field(name).activeFocus)
            if (focused === undefined)
                continue
            reached.push(focused)
            verify(Reach.wholeInView(field(focused), w), "after Tab: " + Reach.describe(field(focused), w))
        }
        for (const name of ["chReference", "chInverse", "chMode", "chooseColorButton"])
            verify(reached.indexOf(name) >= 0, name + " reached by Tab: " + reached)
    }

    function test_channel_dialog_new() {
        const w = openPage()
        w.selectDevice(0)
        const dialog = openChannelDialog(w)
        compare(dialog.title, "Новый канал")
        compare(dialog.editIndex, -1)
        compare(dialogPart(dialog, "chName").text, "Канал")
        compare(dialogPart(dialog, "chSensitivity").text, "1")
        compare(dialogPart(dialog, "chOffset").text, "0")
        compare(dialogPart(dialog, "chMode").currentText, "AC")
        compare(Token.name(dialog.selectedColor), "#0074ff")
        dialogPart(dialog, "chName").text = "Новый"
        clickOk(dialog)
        const stored = w.deviceDraft.signalsModel[3]
        compare(stored, Object.assign(channelDefaults(), { name: "Новый" }))
        verify(stored.color < 0, "opaque colour stored signed")
        compare(stored.color, opaqueBlue)
        compare(Object.keys(stored), ["name", "portNumber", "units", "sensitivity", "gain", "offset", "reference",
                                      "inverse", "iepe", "coupling", "color"])
    }

    function test_channel_dialog_edit_mode() {
        const snapshot = fixture()
        snapshot.devices[0].signalsModel[1] = channel("B", 1, { iepe: true, coupling: true, offset: 0.5 })
        const w = openPage(snapshot)
        w.selectDevice(0)
        const dialog = openChannelDialog(w, 1)
        compare(dialog.title, "Редактирование канала")
        compare(dialog.editIndex, 1)
        compare(dialogPart(dialog, "chMode").currentText, "IEPE")
        compare(dialogPart(dialog, "chOffset").text, "0.5")
        compare(dialogPart(dialog, "chPort").value, 1)
        dialogPart(dialog, "chSensitivity").text = "0,25"
        clickOk(dialog)
        const stored = w.deviceDraft.signalsModel[1]
        compare(stored.iepe, true)
        compare(stored.coupling, false)
        compare(stored.sensitivity, 0.25)
        compare(stored.offset, 0.5)
        compare(w.deviceDraft.signalsModel.length, 3)
        // Cancel leaves the draft alone.
        const before = JSON.stringify(w.deviceDraft)
        const again = openChannelDialog(w, 0)
        dialogPart(again, "chName").text = "zzz"
        mouseClick(again.standardButton(Dialog.Cancel))
        tryCompare(again, "visible", false)
        compare(JSON.stringify(w.deviceDraft), before)
    }

    function test_channel_load_missing_keys() {
        const w = openPage()
        const dialog = page(w).channelDialog
        dialog.load({})
        compare(dialogPart(dialog, "chName").text, "")
        compare(dialogPart(dialog, "chPort").value, 0)
        compare(["chSensitivity", "chGain", "chOffset", "chReference"].map(n => dialogPart(dialog, n).text),
                ["1", "1", "0", "1"])
        compare(dialogPart(dialog, "chMode").currentIndex, 1)
        compare(Token.name(dialog.selectedColor), "#0074ff")
        dialog.load({ coupling: true, sensitivity: 0.002 })
        compare(dialogPart(dialog, "chMode").currentIndex, 0)
        compare(dialogPart(dialog, "chSensitivity").text, "0.002")
    }

    function test_millivolts_data() {
        return [
            { tag: "new channel", units: "", sens: "1", gain: "1", offset: "0", shown: true,
              label: "Чувствительность" },
            { tag: "V", units: "V", sens: "1", gain: "1", offset: "0", shown: true, label: "Чувствительность, В/V" },
            { tag: "Cyrillic В", units: " В ", sens: "1", gain: "1", offset: "0", shown: true,
              label: "Чувствительность, В/В" },
            { tag: "mixed мV", units: "мV", sens: "1", gain: "1", offset: "0", shown: true,
              label: "Чувствительность, В/мV" },
            { tag: "other units", units: "g", sens: "1", gain: "1", offset: "0", shown: false,
              label: "Чувствительность, В/g" },
            { tag: "sensitivity not 1", units: "V", sens: "2", gain: "1", offset: "0", shown: false,
              label: "Чувствительность, В/V" },
            { tag: "offset not 0", units: "V", sens: "1", gain: "1", offset: "0.1", shown: false,
              label: "Чувствительность, В/V" }
        ]
    }

    function test_millivolts(data) {
        const w = openPage()
        const dialog = openChannelDialog(w)
        dialogPart(dialog, "chUnits").text = data.units
        dialogPart(dialog, "chSensitivity").text = data.sens
        dialogPart(dialog, "chGain").text = data.gain
        dialogPart(dialog, "chOffset").text = data.offset
        const button = dialogPart(dialog, "millivoltsButton")
        compare(button.visible, data.shown)
        compare(dialogPart(dialog, "chSensitivityLabel").text, data.label)
        if (!data.shown)
            return
        mouseClick(button)
        compare(dialogPart(dialog, "chUnits").text, "мВ")
        compare(dialogPart(dialog, "chSensitivity").text, "0.001")
        verify(!button.visible)
        compare(dialogPart(dialog, "chSensitivityLabel").text, "Чувствительность, В/мВ")
    }

    function test_colour_round_trip_data() {
        return [
            { tag: "opaque blue", value: 0xFF0074FF | 0, rgba: [0, 0x74, 0xFF, 0xFF] },
            { tag: "half alpha", value: 0x800074FF | 0, rgba: [0, 0x74, 0xFF, 0x80] },
            { tag: "low alpha", value: 0x10FF0000, rgba: [0xFF, 0, 0, 0x10] },
            { tag: "unsigned form read", value: 0xFF112233, rgba: [0x11, 0x22, 0x33, 0xFF] },
            { tag: "transparent", value: 0, rgba: [0, 0, 0, 0] }
        ]
    }

    function test_colour_round_trip(data) {
        const w = openPage()
        const dialog = page(w).channelDialog
        const c = dialog.colorFromInteger(data.value)
        compare([c.r, c.g, c.b, c.a].map(v => Math.round(v * 255)), data.rgba)
        dialog.selectedColor = c
        compare(dialog.colorAsInteger(), data.value | 0)
    }

    function test_colour_dialog() {
        const w = openPage()
        w.selectDevice(0)
        const dialog = openChannelDialog(w, 0)
        const colors = page(w).channelColorDialog
        compare(colors.title, "Цвет канала")
        mouseClick(dialogPart(dialog, "chooseColorButton"))
        tryCompare(colors, "opened", true)
        colors.setColor("#80ff0000")
        colors.accept()
        tryCompare(colors, "visible", false)
        compare(Token.name(dialog.selectedColor), "#80ff0000")
        clickOk(dialog)
        compare(w.deviceDraft.signalsModel[0].color, 0x80FF0000 | 0)
        // Closing the channel dialog closes the colour dialog with it.
        const again = openChannelDialog(w, 0)
        mouseClick(dialogPart(again, "chooseColorButton"))
        tryCompare(colors, "opened", true)
        again.close()
        tryCompare(colors, "visible", false)
    }

    function test_zero_calibration_refused_data() {
        return [
            { tag: "sensitivity 0", field: "chSensitivity", text: "0" },
            { tag: "sensitivity -0.0", field: "chSensitivity", text: "-0.0" },
            { tag: "gain 0", field: "chGain", text: "0" },
            { tag: "gain 0e3", field: "chGain", text: "0e3" },
            { tag: "gain negative", field: "chGain", text: "-1" },
            { tag: "reference negative", field: "chReference", text: "-1" },
            { tag: "offset empty", field: "chOffset", text: "" },
            { tag: "sensitivity not a number", field: "chSensitivity", text: "1e" }
        ]
    }

    function test_zero_calibration_refused(data) {
        const w = openPage()
        w.selectDevice(0)
        const dialog = openChannelDialog(w)
        const field = dialogPart(dialog, data.field)
        field.text = data.text
        verify(!dialog.acceptEnabled)
        verify(!dialog.standardButton(Dialog.Ok).enabled)
        verify(field.invalidInput || !field.numericAcceptableInput, "error border")
        // Even an accept from code stores nothing.
        dialog.accept()
        tryCompare(dialog, "visible", false)
        compare(w.deviceDraft.signalsModel.length, 3)
        // A negative sensitivity is a good value.
        const again = openChannelDialog(w)
        dialogPart(again, "chSensitivity").text = "-0.5"
        verify(again.acceptEnabled)
    }

    function test_port_typed_out_of_range() {
        const w = openPage()
        w.selectDevice(0)
        const dialog = openChannelDialog(w)
        typeInto(dialogPart(dialog, "chPort").contentItem, "10001")
        verify(!dialog.acceptEnabled)
        typeInto(dialogPart(dialog, "chPort").contentItem, "12")
        verify(dialog.acceptEnabled)
        clickOk(dialog)
        compare(w.deviceDraft.signalsModel[3].portNumber, 12)
    }

    // ---- typed values survive channel edits

    function test_typed_values_kept_data() {
        return [
            { tag: "move", edit: "move" },
            { tag: "delete", edit: "delete" },
            { tag: "new channel", edit: "new" },
            { tag: "edited channel", edit: "edit" }
        ]
    }

    function test_typed_values_kept(data) {
        const w = openPage()
        w.selectDevice(0)
        part(w, "deviceAlias").text = "Typed alias"
        part(w, "deviceId").text = "42"
        chooseDriver(w, "Rivulet")
        typeInto(part(w, "deviceRate").contentItem, "4096")
        mouseClick(part(w, "mobileDevice"))
        if (data.edit === "move") {
            mouseClick(rowButton(rows(w)[0], "channelDownButton"))
        } else if (data.edit === "delete") {
            mouseClick(rowButton(rows(w)[0], "channelDeleteButton"))
        } else {
            const dialog = openChannelDialog(w, data.edit === "edit" ? 0 : undefined)
            dialogPart(dialog, "chName").text = "Z"
            clickOk(dialog)
        }
        compare(part(w, "deviceAlias").text, "Typed alias")
        compare(part(w, "deviceId").text, "42")
        compare(part(w, "deviceName").currentText, "Rivulet")
        compare(shownRate(w), 4096)
        verify(part(w, "mobileDevice").checked)
        mouseClick(part(w, "applyDeviceButton"))
        const sent = appliedValues()[2]
        compare([sent.alias, sent.deviceId, sent.deviceName, sent.rate, sent.isMobile],
                ["Typed alias", "42", "Rivulet", 4096, true])
        const names = sent.signalsModel.map(c => c.name)
        compare(names, { move: ["B", "A", "C"], delete: ["B", "C"], new: ["A", "B", "C", "Z"],
                         edit: ["Z", "B", "C"] }[data.edit])
    }

    // A reload (another tab's success) replaces a stored device's draft and
    // keeps the chosen driver of a new one.
    function test_reload() {
        const w = openPage()
        w.selectDevice(0)
        part(w, "deviceAlias").text = "typed"
        w.reload()
        compare(part(w, "deviceAlias").text, "Стенд")
        mouseClick(part(w, "addDeviceButton"))
        chooseDriver(w, "w410")
        part(w, "deviceAlias").text = "new typed"
        w.reload()
        compare(part(w, "deviceAlias").text, "new typed")
        compare(part(w, "deviceName").currentText, "w410")
    }

    function test_markup_in_aliases() {
        const snapshot = fixture()
        snapshot.devices[0].alias = "<b>bold</b>"
        snapshot.devices[1].alias = "__proto__"
        snapshot.devices[2].deviceName = "<i>drv</i>"
        snapshot.deviceModels.push("<i>drv</i>")
        const w = openPage(snapshot)
        const list = part(w, "deviceList")
        const row = i => findChild(list.contentItem, "deviceRow" + i)
        compare(findChild(row(0), "deviceRowAlias").text, "<b>bold</b>")
        compare(findChild(row(0), "deviceRowAlias").textFormat, Text.PlainText)
        compare(findChild(row(1), "deviceRowAlias").text, "__proto__")
        compare(findChild(row(2), "deviceRowDetails").text, "<i>drv</i> · 1000 Гц")
        compare(findChild(row(2), "deviceRowDetails").textFormat, Text.PlainText)
        w.selectDevice(1)
        compare(part(w, "deviceAlias").text, "__proto__")
        compare(w.deviceIndex("__proto__"), -1)
    }

    // ---- workspace

    function test_rejected_layout_data() {
        return [
            { tag: "devices", tab: 2, name: "projectDevicesWorkspace", key: "ProjectEditor/Devices" },
            { tag: "points", tab: 1, name: "projectPointsWorkspace", key: "ProjectEditor/Points" }
        ]
    }

    function test_rejected_layout(data) {
        testTools.setSetting("CustomWorkspace/" + data.key + "/stateJson", "{ not json")
        applicationLog.levelFilter = "all"
        applicationLog.searchText = "«" + data.key + "»"
        useEditor(fixture())
        const w = createTemporaryObject(windowComponent, testCase)
        w.show()
        tryCompare(w, "visible", true)
        part(w, "editorTabs").currentIndex = data.tab
        const ws = part(w, data.name)
        tryCompare(ws, "ready", true)
        compare(ws.savedTree, ws.defaultTree())
        compare(ws.settingsKey, data.key)
        compare(ws.initialWeights, data.tab === 2 ? [350, 710] : [360, 700])
        tryCompare(applicationLog, "count", 1, 5000)
        tryVerify(() => testTools.setting("CustomWorkspace/" + data.key, "stateJson") !== "{ not json", 5000)
        compare(applicationLog.count, 1)
    }

    // ---- look

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function test_look_devices_data() {
        return [
            { tag: "light, two columns", mode: "light", width: 1280, two: true },
            { tag: "light, one column", mode: "light", width: 1000, two: false },
            { tag: "dark, two columns", mode: "dark", width: 1280, two: true },
            { tag: "dark, one column", mode: "dark", width: 1000, two: false }
        ]
    }

    function test_look_devices(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        recorder.answers.replies.deviceDriverStatus = model => ({
            model: model, supported: true, available: false, state: "missing",
            message: "Отсутствует /opt/kvrd/hw/libw410.so. Нужен драйвер от той же версии SDK и комплекта Qt, что у "
                     + "анализатора. После добавления перезапустите приложение."
        })
        const w = openPage(undefined, data.width)
        verify(w.contentItem.GraphicsInfo.api !== GraphicsInfo.Software
               && w.contentItem.GraphicsInfo.api !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        w.selectDevice(0)
        testTools.waitForFrame(w.contentItem, 5000)
        compare(part(w, "deviceGrid").columns, data.two ? 2 : 1)
        verify(part(w, "driverStatusLine").visible)
        const base = "editor-devices-" + data.mode + "-" + (data.two ? "two-columns" : "one-column")
        verify(testTools.grabWindow(w, base + ".png"))
        const row = findChild(part(w, "deviceList").contentItem, "deviceRow0")
        const inRow = row.mapToItem(w.contentItem, row.width - 4, 4)
        verify(distance(testTools.grabbedPixel(inRow.x, inRow.y), Theme.selectedColor) <= 8, "selected row")
        const odd = rows(w)[1]
        const inOdd = odd.mapToItem(w.contentItem, odd.width - 2, odd.height / 2)
        verify(distance(testTools.grabbedPixel(inOdd.x, inOdd.y), Theme.panelAlternativeColor) <= 8, "odd row")

        const dialog = openChannelDialog(w, 0)
        testTools.waitForFrame(w.contentItem, 5000)
        verify(testTools.grabWindow(w, base + "-channel-dialog.png"))
        const swatch = dialogPart(dialog, "chColorSwatch")
        const inSwatch = swatch.mapToItem(w.contentItem, swatch.width / 2, swatch.height / 2)
        verify(distance(testTools.grabbedPixel(inSwatch.x, inSwatch.y), "#0074ff") <= 8, "channel colour")
        dialog.close()
        tryCompare(dialog, "visible", false)
    }
}
