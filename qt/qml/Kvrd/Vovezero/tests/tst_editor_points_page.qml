import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"
import "support/reach.js" as Reach
import "support/token.js" as Token

// The Points tab of the editor window over the session and editor fakes: the
// list with its search and check set, the form and the values it sends, the
// numeric and tachometer checks, the selection through reloads, the bulk
// device assignment, "+" for a new device, typed values kept when a recording
// channel is ticked, markup and "__proto__" in labels, and the look.
TestCase {
    id: testCase
    name: "EditorPointsPage"
    when: windowShown
    visible: true
    width: 200
    height: 100

    readonly property var session: projectSession // qmllint disable unqualified
    readonly property var editor: session.editor

    Component {
        id: windowComponent
        ProjectEditorWindow {}
    }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
    }

    function cleanup() {
        Theme.uiScale = 1
        session.resetServices()
        session.resetNotices()
        session.reset()
        Theme.setThemeMode("system")
    }

    function fixture() {
        return {
            nodes: [], project: { title: "Plant" }, deviceModels: ["w410"],
            devices: [
                { uuid: "d0", alias: "Стенд", signalsModel: [{ name: "X" }, { name: "" }, { name: "Z" }] },
                { uuid: "d1", alias: "Второй", signalsModel: [] }
            ],
            points: [
                { uuid: "p0", label: "Насос A", comment: "подшипник", deviceUuid: "d0", deviceAlias: "Стенд",
                  recordCount: 3, channelsToWrite: [0], defaultRecordTime: 0, isRRDEnabled: false, RRDSize: 0,
                  isDeviceSelected: true,
                  tachoOptions: { isTachoEnabled: true, tachoState: 0, tachoChannel: 1, maxTacho: 0, custom: "keep",
                                  tachoValue: 5 },
                  masterValues: { a: [1, 2] } },
                { uuid: "p1", label: "Мотор B", comment: "насос", deviceUuid: "", deviceAlias: "", recordCount: 0 },
                { uuid: "p2", label: "насосная C", comment: "", deviceUuid: "d1", deviceAlias: "Второй",
                  defaultRecordTime: 30, isRRDEnabled: true, RRDSize: 7, stopRecorderFromScript: true,
                  daemonScriptName: "d.js", daemonConfigName: "d.json", daemonUseMigrator: true,
                  migratorUrl: "http://m" }
            ]
        }
    }

    function useEditor(snapshot) {
        editor.replies.snapshot = snapshot
        editor.replies.defaults = kind => kind === "point"
                                  ? { label: "Новая точка", comment: "", defaultRecordTime: 10, isRRDEnabled: false,
                                      RRDSize: 100, isDeviceSelected: false }
                                  : kind === "device" ? { alias: "Новое устройство", deviceName: "", deviceId: "0",
                                                          rate: 128000, isMobile: false, signalsModel: [] } : {}
    }

    function settle(ws) {
        tryCompare(ws, "ready", true)
        tryCompare(ws.layoutObject, "rebuilding", false)
        wait(0)
    }

    function openPage(snapshot, width) {
        useEditor(snapshot === undefined ? fixture() : snapshot)
        const w = createTemporaryObject(windowComponent, testCase, { width: width || 1280 })
        w.show()
        tryCompare(w, "visible", true)
        part(w, "editorTabs").currentIndex = 1
        settle(part(w, "projectPointsWorkspace"))
        testTools.waitForFrame(w.contentItem)
        return w
    }

    function part(w, name) {
        const found = findChild(w.contentItem, name)
        verify(found, name + " found")
        return found
    }

    function page(w) {
        return part(w, "projectPointsWorkspace")
    }

    function row(w, index) {
        const found = findChild(part(w, "pointList").contentItem, "pointRow" + index)
        verify(found, "point row " + index)
        return found
    }

    // The points the list shows, in list order; each shown row is a made,
    // visible delegate.
    function visibleRows(w) {
        const list = part(w, "pointList")
        const indices = page(w).shownPointIndices
        compare(list.count, indices.length)
        list.forceLayout()
        for (let i = 0; i < list.count; ++i) {
            list.positionViewAtIndex(i, ListView.Contain)
            const item = list.itemAtIndex(i)
            verify(item && item.visible && item.height === 48, "row " + i)
            compare(item.pointIndex, indices[i])
        }
        return indices.map(i => w.points[i].uuid)
    }

    function channelBoxes(w) {
        const boxes = []
        for (let i = 0; i < w.channelsForPoint().length; ++i) {
            const box = findChild(part(w, "pointChannels"), "pointChannel" + i)
            verify(box, "channel box " + i)
            boxes.push(box)
        }
        return boxes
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
        if (text === "")
            keyClick(Qt.Key_Backspace)
    }

    function choose(box, index) {
        box.currentIndex = index
        box.activated(index)
    }

    // Clicks an item of the form after scrolling it into view.
    function click(w, item) {
        const flick = part(w, "pointPropertiesScroll").contentItem
        const at = item.mapToItem(flick.contentItem, 0, 0)
        flick.contentY = Math.max(0, Math.min(at.y - 20, flick.contentHeight - flick.height))
        mouseClick(item)
    }

    function apply(w) {
        click(w, part(w, "applyPointButton"))
    }

    // ---- list

    function test_list_rows() {
        const w = openPage()
        compare(part(w, "pointCount").text, "3 шт.")
        compare([0, 1, 2].map(i => findChild(row(w, i), "pointRowDetails").text),
                ["Устройство: Стенд · записей: 3", "Устройство не выбрано · записей: 0",
                 "Устройство: Второй · записей: 0"])
        compare(row(w, 0).height, 48)
        verify(!part(w, "clonePointButton").enabled)
        mouseClick(row(w, 1), row(w, 1).width - 20, 24)
        compare(w.selectedPointIndex, 1)
        compare(part(w, "pointLabel").text, "Мотор B")
        compare(Token.name(row(w, 1).color), Token.name(Theme.selectedColor))
        verify(part(w, "clonePointButton").enabled)
        // The check box lies above the row's click area.
        mouseClick(findChild(row(w, 2), "pointCheck"))
        compare(w.selectedPointIndex, 1)
        compare(w.checkedPointUuids, ["p2"])
        compare(part(w, "checkedPointCount").text, "Выбрано точек: 1")
        mouseClick(findChild(row(w, 2), "pointCheck"))
        compare(w.checkedPointUuids, [])
    }

    function test_search_data() {
        return [
            { tag: "empty", text: "", shown: ["p0", "p1", "p2"], button: "Выбрать все" },
            { tag: "any case, label only", text: "НАСОС", shown: ["p0", "p2"], button: "Выбрать найденные" },
            { tag: "comment not searched", text: "подшипник", shown: [], button: "Выбрать найденные" },
            { tag: "device not searched", text: "Стенд", shown: [], button: "Выбрать найденные" },
            { tag: "nothing", text: "zzz", shown: [], button: "Выбрать найденные" }
        ]
    }

    function test_search(data) {
        const w = openPage()
        w.selectPoint(1)
        w.setPointChecked("p1", true)
        part(w, "pointSearch").text = data.text
        compare(visibleRows(w), data.shown)
        // Searching keeps the selection and the check set.
        compare(w.selectedPointIndex, 1)
        compare(w.checkedPointUuids, ["p1"])
        const button = part(w, "checkVisiblePointsButton")
        compare(button.text, data.button)
        mouseClick(button)
        compare(w.checkedPointUuids, data.shown)
    }

    function test_check_set() {
        const w = openPage()
        verify(!part(w, "uncheckPointsButton").enabled)
        w.setPointChecked("p0", true)
        w.setPointChecked("p0", true)
        w.setPointChecked("p2", true)
        compare(w.checkedPointUuids, ["p0", "p2"])
        verify(w.pointChecked("p2"))
        w.setPointChecked("p0", false)
        w.setPointChecked("absent", false)
        compare(w.checkedPointUuids, ["p2"])
        // Reloads do not prune the set.
        editor.replies.snapshot = Object.assign(fixture(), { points: [fixture().points[0]] })
        w.reload()
        compare(part(w, "checkedPointCount").text, "Выбрано точек: 1")
        mouseClick(part(w, "uncheckPointsButton"))
        compare(w.checkedPointUuids, [])
    }

    // ---- form

    function test_form_shows_point() {
        const w = openPage()
        w.selectPoint(0)
        compare(part(w, "pointLabel").text, "Насос A")
        compare(part(w, "pointComment").text, "подшипник")
        compare(part(w, "pointDevice").currentText, "Стенд")
        compare(channelBoxes(w).map(box => box.text), ["X", "Канал 2", "Z"])
        compare(channelBoxes(w).map(box => box.checked), [true, false, false])
        // Stored zeros shown as their defaults.
        compare(part(w, "recordTime").value, 10)
        compare(part(w, "rrdSize").value, 100)
        compare(part(w, "tachoMax").text, "1000")
        compare(part(w, "tachoMin").text, "0")
        compare(part(w, "tachoChannel").value, 1)
        verify(part(w, "tachoEnabled").checked)
        verify(!part(w, "rrdSize").enabled)
        verify(part(w, "tachoChannel").visible)
        verify(!part(w, "tachoValue").visible)

        w.selectPoint(2)
        compare(part(w, "recordTime").value, 30)
        compare(part(w, "rrdSize").value, 7)
        verify(part(w, "rrdSize").enabled)
        verify(part(w, "stopFromScript").checked)
        compare(part(w, "daemonScript").text, "d.js")
        compare(part(w, "daemonConfig").text, "d.json")
        verify(part(w, "migratorUrl").enabled)
        compare(channelBoxes(w), [])
        verify(!part(w, "tachoEnabled").checked)
        verify(!part(w, "tachoMin").enabled)

        w.selectPoint(1)
        compare(part(w, "pointDevice").currentIndex, -1)
        compare(w.channelsForPoint(), [])
        verify(!part(w, "migratorUrl").enabled)
    }

    function test_apply_values() {
        const w = openPage()
        w.selectPoint(0)
        part(w, "pointLabel").text = " Насос A2 "
        part(w, "pointComment").text = "c"
        choose(part(w, "pointDevice"), 1)
        typeInto(part(w, "recordTime").contentItem, "60")
        // Ring storage off: a bad count is not checked and the value is still sent.
        typeInto(part(w, "rrdSize").contentItem, "0")
        click(w, part(w, "stopFromScript"))
        part(w, "daemonScript").text = "s"
        part(w, "daemonConfig").text = "cfg"
        part(w, "migratorUrl").text = "typed while off"
        typeInto(part(w, "tachoChannel").contentItem, "2")
        part(w, "tachoMin").text = "100"
        part(w, "tachoMax").text = "2,5e3"
        apply(w)
        compare(w.messageText, "Точка сохранена")
        const args = appliedValues()
        compare([args[0], args[1], args[3]], ["point", "p0", ""])
        const expected = fixture().points[0]
        Object.assign(expected, {
            label: " Насос A2 ", comment: "c", defaultRecordTime: 60, isRRDEnabled: false, RRDSize: 100,
            stopRecorderFromScript: true, deviceUuid: "d1", isDeviceSelected: true,
            daemonScriptName: "s", daemonConfigName: "cfg", daemonUseMigrator: false, migratorUrl: "typed while off",
            // The chosen device has no channels: none is recorded, and the
            // tachometer's channel has no name there.
            channelsToWrite: []
        })
        expected.tachoOptions = { isTachoEnabled: true, tachoState: 0, tachoChannel: 2, maxTacho: 2500,
                                  minTacho: 100, custom: "keep", tachoValue: 5, tachoChannelName: "" }
        compare(args[2], expected)
    }

    function test_tacho_values_data() {
        return [
            { tag: "channel named", state: 0, channel: "2", min: "100", max: "101", accepted: true,
              expect: { tachoChannel: 2, tachoChannelName: "Z", minTacho: 100, maxTacho: 101, tachoValue: 5 } },
            { tag: "channel without a name", state: 0, channel: "1", min: "0", max: "1", accepted: true,
              expect: { tachoChannel: 1, tachoChannelName: "", minTacho: 0, maxTacho: 1, tachoValue: 5 } },
            { tag: "channel beyond the list", state: 0, channel: "7", min: "0", max: "1000", accepted: true,
              expect: { tachoChannel: 7, tachoChannelName: "", minTacho: 0, maxTacho: 1000, tachoValue: 5 } },
            { tag: "min equals max", state: 0, channel: "0", min: "100", max: "100", accepted: false,
              error: "Максимум тахометра должен быть больше минимума.", focus: "tachoMax" },
            { tag: "min above max", state: 0, channel: "0", min: "200", max: "100", accepted: false,
              error: "Максимум тахометра должен быть больше минимума.", focus: "tachoMax" },
            { tag: "bad minimum", state: 0, channel: "0", min: "", max: "100", accepted: false,
              error: "Введите число в допустимом диапазоне. Поле выделено красным.", focus: "tachoMin" },
            { tag: "channel above 1024", state: 0, channel: "1025", min: "0", max: "1", accepted: false,
              error: "Введите число в допустимом диапазоне. Поле выделено красным.", focus: "tachoChannel" },
            { tag: "manual", state: 1, value: "1500,5", min: "", max: "", accepted: true,
              expect: { tachoChannel: 1, tachoValue: 1500.5 } },
            { tag: "manual, bad value", state: 1, value: "", min: "", max: "", accepted: false,
              error: "Введите число в допустимом диапазоне. Поле выделено красным.", focus: "tachoValue" },
            { tag: "from info file", state: 2, min: "", max: "", accepted: true,
              expect: { tachoChannel: 1, tachoValue: 5 } }
        ]
    }

    function test_tacho_values(data) {
        const w = openPage()
        w.selectPoint(0)
        choose(part(w, "tachoState"), data.state)
        compare(part(w, "tachoChannel").visible, data.state === 0)
        compare(part(w, "tachoValue").visible, data.state === 1)
        compare(part(w, "tachoMin").enabled, data.state === 0)
        if (data.channel !== undefined)
            typeInto(part(w, "tachoChannel").contentItem, data.channel)
        if (data.value !== undefined)
            part(w, "tachoValue").text = data.value
        part(w, "tachoMin").text = data.min
        part(w, "tachoMax").text = data.max
        apply(w)
        if (!data.accepted) {
            compare(w.messageText, data.error)
            compare(w.messageError, true)
            compare(editor.callsOf("apply").length, 0)
            verify(part(w, data.focus).activeFocus, data.focus + " focused")
            return
        }
        const t = appliedValues()[2].tachoOptions
        compare(t.isTachoEnabled, true)
        compare(t.tachoState, data.state)
        compare(t.custom, "keep")
        for (const key in data.expect)
            compare(t[key], data.expect[key], key)
        if (data.state !== 0)
            verify(!("minTacho" in t), "min untouched for another source")
    }

    function test_tacho_off_sends_two_keys() {
        const w = openPage()
        w.selectPoint(0)
        click(w, part(w, "tachoEnabled"))
        part(w, "tachoMin").text = "bad"
        apply(w)
        compare(appliedValues()[2].tachoOptions, { isTachoEnabled: false, tachoState: 0, tachoChannel: 1, maxTacho: 0,
                                                   custom: "keep", tachoValue: 5 })
    }

    function test_refusal_keeps_form() {
        const w = openPage()
        editor.replies.apply = { success: false, error: "Точка с таким названием уже существует." }
        mouseClick(part(w, "addPointButton"))
        compare(w.selectedPointIndex, -1)
        compare(part(w, "pointLabel").text, "Новая точка")
        part(w, "pointLabel").text = "насос a"
        apply(w)
        compare(w.messageText, "Точка с таким названием уже существует.")
        compare(w.messageError, true)
        compare(part(w, "pointLabel").text, "насос a")
        compare(appliedValues()[1], "")
        editor.replies.apply = { success: false }
        apply(w)
        compare(w.messageText, "Операция не выполнена")
    }

    function test_parent_key() {
        const w = openPage()
        part(w, "editorTabs").currentIndex = 0
        w.startPoint("node-7")
        compare(part(w, "editorTabs").currentIndex, 1)
        compare(w.pointParentKey, "node-7")
        apply(w)
        compare(appliedValues()[3], "node-7")
        w.startPoint()
        compare(w.pointParentKey, "")
        w.pointParentKey = "x"
        w.selectPoint(0)
        compare(w.pointParentKey, "")
        w.selectPoint(9)
        compare(w.pointDraft, {})
    }

    // The editor at its least size (what a 1100 x 720 screen leaves it), at
    // the interface scales a user picks, and at its own size: the list's
    // controls lie whole in their panel without a horizontal scroll bar, the
    // form scrolls down to its last field, and "Применить" stays whole in
    // view wherever the form is scrolled, and applies; no command of the
    // list is cut short.
    function test_form_reachable_at_small_sizes_data() {
        return [{ tag: "least size", width: 980, height: 640, scale: 1 },
                { tag: "1100 x 720 screen", width: 1084, height: 672, scale: 1 },
                { tag: "least size, scale 0.9", width: 980, height: 640, scale: 0.9 },
                { tag: "least size, scale 1.25", width: 980, height: 640, scale: 1.25 },
                { tag: "own size", width: 1280, height: 820, scale: 1 }]
    }

    function test_form_reachable_at_small_sizes(data) {
        Theme.uiScale = data.scale
        const w = openPage()
        // Set once shown: the window's geometry scales the size it is made with.
        w.width = Theme.scaled(data.width)
        w.height = Theme.scaled(data.height)
        tryVerify(() => w.width <= Theme.scaled(data.width) && w.height <= Theme.scaled(data.height))
        settle(page(w))
        w.selectPoint(0)
        testTools.waitForFrame(w.contentItem)
        const size = " in a " + w.width + " x " + w.height + " window"
        compare(Reach.shownHorizontalBars(page(w)), [], "no horizontal scroll bar" + size)
        for (const name of ["addPointButton", "assignDeviceButton", "pointCount", "pointSearch",
                            "checkVisiblePointsButton", "uncheckPointsButton", "checkedPointCount", "clonePointButton",
                            "deletePointButton", "applyPointButton"])
            verify(Reach.wholeInView(part(w, name), w), Reach.describe(part(w, name), w) + size)
        // The list's command says in full what it does, and the count shows whole.
        const assign = part(w, "assignDeviceButton")
        verify(!assign.contentItem.truncated, "«" + assign.text + "» cut to " + assign.width + size)
        verify(!part(w, "pointCount").truncated, "the point count whole" + size)
        const flick = part(w, "pointPropertiesScroll").contentItem
        verify(flick.contentHeight > flick.height, "the form scrolls" + size)
        flick.contentY = flick.contentHeight - flick.height
        testTools.waitForFrame(w.contentItem)
        for (const name of ["migratorUrl", "applyPointButton"])
            verify(Reach.wholeInView(part(w, name), w), Reach.describe(part(w, name), w) + " once scrolled" + size)
        mouseClick(part(w, "applyPointButton"))
        compare(appliedValues()[1], "p0")
        compare(w.messageError, false)
    }

    // The editor as large as a screen of the given size leaves it, at the
    // interface scale, on the points tab chosen by a click, with a long device
    // name in the list's captions and the first point chosen by a click.
    function openOnScreen(scale, screenWidth, screenHeight) {
        Theme.uiScale = scale
        session.scriptedArea = { x: 0, y: 0, width: screenWidth, height: screenHeight, name: "Primary" }
        const snapshot = fixture()
        snapshot.devices[0].alias = "Стенд вибродиагностики главного циркуляционного насоса второго контура"
        snapshot.points[0].deviceAlias = snapshot.devices[0].alias
        useEditor(snapshot)
        const w = createTemporaryObject(windowComponent, testCase)
        w.show()
        tryCompare(w, "visible", true)
        tryVerify(() => w.width <= screenWidth && w.height <= screenHeight, 3000, w.width + " x " + w.height)
        testTools.waitForFrame(w.contentItem)
        const tabs = part(w, "editorTabs")
        mouseClick(tabs.itemAt(1))
        compare(tabs.currentIndex, 1)
        settle(page(w))
        mouseClick(row(w, 0), Theme.scaled(60), 10)
        compare(w.selectedPointIndex, 0)
        testTools.waitForFrame(w.contentItem)
        return w
    }

    function test_list_actions_in_view_at_screen_sizes_data() {
        return [
            { tag: "100 %, 1100 x 720", scale: 1, width: 1100, height: 720 },
            { tag: "150 %, 1100 x 720", scale: 1.5, width: 1100, height: 720 },
            { tag: "150 %, 1100 x 720, search", scale: 1.5, width: 1100, height: 720, search: "a" },
            { tag: "100 %, 1920 x 1080", scale: 1, width: 1920, height: 1080 }
        ]
    }

    // With nothing scrolled, the list panel does not scroll sideways, its
    // buttons and counts lie whole in view with their texts whole, and the
    // rows' captions end inside the row, a long one elided.
    function test_list_actions_in_view_at_screen_sizes(data) {
        const w = openOnScreen(data.scale, data.width, data.height)
        if (data.search) {
            mouseClick(part(w, "pointSearch"))
            keyClick(data.search)
            compare(part(w, "checkVisiblePointsButton").text, "Выбрать найденные")
        }
        mouseClick(findChild(row(w, 0), "pointCheck"))
        compare(w.checkedPointUuids, ["p0"])
        testTools.waitForFrame(w.contentItem)
        const size = " at " + data.scale * 100 + " % in a " + w.width + " x " + w.height + " window"
        compare(Reach.shownHorizontalBars(page(w)), [], "nothing scrolls sideways" + size)
        for (const name of ["addPointButton", "assignDeviceButton", "checkVisiblePointsButton", "uncheckPointsButton",
                            "clonePointButton", "deletePointButton", "applyPointButton"]) {
            const button = part(w, name)
            verify(Reach.wholeInView(button, w), Reach.describe(button, w) + size)
            verify(!button.contentItem.truncated, "«" + button.text + "» cut to " + button.width + size)
        }
        for (const name of ["pointCount", "checkedPointCount", "pointSearch"]) {
            verify(Reach.wholeInView(part(w, name), w), Reach.describe(part(w, name), w) + size)
            verify(!part(w, name).truncated, name + " whole" + size)
        }
        const details = findChild(row(w, 0), "pointRowDetails")
        verify(Reach.wholeAcross(details, w), Reach.describe(details, w) + size)
        verify(details.x + details.width <= row(w, 0).width + 0.5, "the caption ends in its row" + size)
        verify(details.truncated, "«" + details.text + "» elided in " + details.width + size)
        mouseClick(part(w, "assignDeviceButton"))
        tryCompare(page(w).bulkDeviceDialog, "opened", true)
        page(w).bulkDeviceDialog.reject()
        tryCompare(page(w).bulkDeviceDialog, "visible", false)
        mouseClick(part(w, "clonePointButton"))
        compare(editor.callsOf("clone").length, 1)
    }

    // ---- reloads, clone and delete

    function test_rename_moves_selection() {
        const w = openPage()
        w.selectPoint(0)
        part(w, "pointLabel").text = "Яшма"
        const renamed = fixture()
        const moved = Object.assign(renamed.points[0], { label: "Яшма" })
        renamed.points = [renamed.points[1], renamed.points[2], moved]
        editor.replies.snapshot = renamed
        apply(w)
        compare(w.messageText, "Точка сохранена")
        compare(w.selectedPointIndex, 0)
        compare(w.pointDraft.uuid, "p1")
        compare(part(w, "pointLabel").text, "Мотор B")
    }

    function test_clone_and_delete_last() {
        const w = openPage()
        w.selectPoint(2)
        mouseClick(part(w, "clonePointButton"))
        compare(editor.callsOf("clone").map(call => call.args), [["point", "p2"]])
        compare(w.messageText, "Точка склонирована")
        const dialog = page(w).deletePointDialog
        mouseClick(part(w, "deletePointButton"))
        tryCompare(dialog, "opened", true)
        compare(dialog.title, "Удалить точку?")
        const fewer = fixture()
        fewer.points.pop()
        editor.replies.snapshot = fewer
        mouseClick(dialog.standardButton(Dialog.Yes))
        tryCompare(dialog, "visible", false)
        compare(editor.callsOf("remove").map(call => call.args), [["point", "p2"]])
        compare(w.messageText, "Точка удалена")
        compare(w.selectedPointIndex, 1)
        compare(part(w, "pointLabel").text, "Мотор B")
    }

    // ---- bulk assignment

    function test_bulk_disabled_without_devices() {
        const snapshot = fixture()
        snapshot.devices = []
        const w = openPage(snapshot)
        w.selectAllVisiblePoints()
        compare(w.checkedPointUuids.length, 3)
        verify(!part(w, "assignDeviceButton").enabled)
    }

    function test_bulk_assignment_data() {
        return [
            { tag: "success", reply: { success: true, error: "" }, cleared: true },
            { tag: "refused", reply: { success: false, error: "Выбранные точки не найдены." }, cleared: false }
        ]
    }

    function test_bulk_assignment(data) {
        const w = openPage()
        editor.replies.assignDevice = data.reply
        verify(!part(w, "assignDeviceButton").enabled)
        w.setPointChecked("p2", true)
        w.setPointChecked("gone", true)
        const button = part(w, "assignDeviceButton")
        verify(button.enabled)
        const dialog = page(w).bulkDeviceDialog
        mouseClick(button)
        tryCompare(dialog, "opened", true)
        compare(dialog.title, "Назначить устройство выбранным точкам")
        const combo = findChild(dialog.contentItem, "bulkDeviceCombo")
        compare(combo.currentIndex, 0)
        compare(findChild(dialog.contentItem, "bulkCheckedCount").text, "Выбрано точек: 2")
        choose(combo, 1)
        mouseClick(dialog.standardButton(Dialog.Ok))
        tryCompare(dialog, "visible", false)
        compare(editor.callsOf("assignDevice").map(call => call.args), [[["p2", "gone"], "d1"]])
        compare(w.checkedPointUuids, data.cleared ? [] : ["p2", "gone"])
        compare(w.messageError, !data.cleared)
        if (data.cleared)
            compare(w.messageText, "Устройство назначено выбранным точкам")
    }

    // ---- "+" beside the device chooser

    function test_new_device_keeps_point_form() {
        const w = openPage()
        w.selectPoint(0)
        part(w, "pointLabel").text = "typed label"
        choose(part(w, "pointDevice"), 1)
        w.selectDevice(0)
        click(w, part(w, "newDeviceButton"))
        compare(part(w, "editorTabs").currentIndex, 2)
        compare(w.selectedDeviceIndex, -1)
        compare(w.deviceDraft.alias, "Новое устройство")
        compare(part(w, "deviceAlias").text, "Новое устройство")
        part(w, "editorTabs").currentIndex = 1
        compare(part(w, "pointLabel").text, "typed label")
        compare(part(w, "pointDevice").currentText, "Второй")
        compare(w.selectedPointIndex, 0)
    }

    // ---- typed values survive ticking a recording channel

    function test_channel_tick_keeps_typed_values() {
        const w = openPage()
        w.selectPoint(0)
        part(w, "pointLabel").text = "typed label"
        part(w, "pointComment").text = "typed comment"
        typeInto(part(w, "recordTime").contentItem, "77")
        click(w, part(w, "rrdEnabled"))
        part(w, "tachoMax").text = "900"
        click(w, channelBoxes(w)[2])
        click(w, channelBoxes(w)[0])
        compare(w.pointDraft.channelsToWrite, [2])
        compare(channelBoxes(w).map(box => box.checked), [false, false, true])
        compare(part(w, "pointLabel").text, "typed label")
        compare(part(w, "pointComment").text, "typed comment")
        compare(part(w, "recordTime").value, 77)
        verify(part(w, "rrdEnabled").checked)
        compare(part(w, "tachoMax").text, "900")
        apply(w)
        const sent = appliedValues()[2]
        compare([sent.label, sent.comment, sent.defaultRecordTime, sent.isRRDEnabled, sent.tachoOptions.maxTacho,
                 sent.channelsToWrite], ["typed label", "typed comment", 77, true, 900, [2]])
    }

    function test_channels_follow_the_chosen_device_data() {
        return [
            { tag: "a channel ticked on the new device", written: [0], tick: [1], sent: [0, 1] },
            { tag: "a position the new device lacks", written: [0, 2], tick: [], sent: [0] }
        ]
    }

    // Another device chosen, not yet applied: the check boxes list its
    // channels, and what is applied is what they show, the tachometer's
    // channel named from that device.
    function test_channels_follow_the_chosen_device(data) {
        const snapshot = fixture()
        snapshot.devices.push({ uuid: "d2", alias: "Третий", signalsModel: [{ name: "A" }, { name: "B" }] })
        snapshot.points[0].channelsToWrite = data.written
        const w = openPage(snapshot)
        w.selectPoint(0)
        compare(channelBoxes(w).map(box => box.text), ["X", "Канал 2", "Z"])
        choose(part(w, "pointDevice"), 2)
        const shown = () => {
            const boxes = []
            for (let i = 0; ; ++i) {
                const box = findChild(part(w, "pointChannels"), "pointChannel" + i)
                if (!box)
                    return boxes
                boxes.push(box)
            }
        }
        tryVerify(() => shown().length === 2, 5000)
        compare(shown().map(box => box.text), ["A", "B"])
        compare(shown().map(box => box.checked), [true, false])
        for (const index of data.tick)
            click(w, shown()[index])
        apply(w)
        compare(w.messageText, "Точка сохранена")
        const sent = appliedValues()[2]
        compare(sent.deviceUuid, "d2")
        compare(sent.channelsToWrite, data.sent)
        compare(sent.tachoOptions.tachoChannel, 1)
        compare(sent.tachoOptions.tachoChannelName, "B")
    }

    function test_channel_indices() {
        const w = openPage()
        w.pointDraft = { deviceUuid: "{D0}", channelsToWrite: ["1", 2] }
        compare(w.channelsForPoint().length, 3)
        verify(w.channelSelected(1))
        verify(w.channelSelected(2))
        verify(!w.channelSelected(0))
        w.setChannelSelected(1, false)
        w.setChannelSelected(0, true)
        compare(w.pointDraft.channelsToWrite, [2, 0])
        w.pointDraft = { deviceUuid: "unknown" }
        compare(w.channelsForPoint(), [])
        w.setChannelSelected(4, true)
        compare(w.pointDraft.channelsToWrite, [4])
    }

    // ---- markup and "__proto__"

    function test_markup_and_proto_labels() {
        const snapshot = fixture()
        snapshot.points[0].label = "<b>bold</b>"
        snapshot.points[1].uuid = "__proto__"
        snapshot.points[1].label = "__proto__"
        snapshot.points[2].deviceAlias = "<img src=\"http://127.0.0.1:1/x.png\">"
        snapshot.devices[0].signalsModel[0].name = "<i>ch</i>"
        const w = openPage(snapshot)
        compare(findChild(row(w, 0), "pointRowLabel").text, "<b>bold</b>")
        compare(findChild(row(w, 0), "pointRowLabel").textFormat, Text.PlainText)
        compare(findChild(row(w, 2), "pointRowDetails").text,
                "Устройство: <img src=\"http://127.0.0.1:1/x.png\"> · записей: 0")
        compare(findChild(row(w, 2), "pointRowDetails").textFormat, Text.PlainText)
        w.setPointChecked("__proto__", true)
        verify(w.pointChecked("__proto__"))
        verify(!w.pointChecked("constructor"))
        compare(w.checkedPointUuids, ["__proto__"])
        part(w, "pointSearch").text = "proto"
        compare(visibleRows(w), ["__proto__"])
        w.selectPoint(0)
        compare(channelBoxes(w)[0].text, "<i>ch</i>")
    }

    // ---- look

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function test_look_points_data() {
        return [
            { tag: "light, two columns", mode: "light", width: 1280, two: true },
            { tag: "light, one column", mode: "light", width: 1000, two: false },
            { tag: "dark, two columns", mode: "dark", width: 1280, two: true },
            { tag: "dark, one column", mode: "dark", width: 1000, two: false }
        ]
    }

    function test_look_points(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const w = openPage(undefined, data.width)
        verify(w.contentItem.GraphicsInfo.api !== GraphicsInfo.Software
               && w.contentItem.GraphicsInfo.api !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        w.selectPoint(0)
        w.setPointChecked("p2", true)
        testTools.waitForFrame(w.contentItem, 5000)
        compare(part(w, "pointGrid").columns, data.two ? 2 : 1)
        verify(testTools.grabWindow(w, "editor-points-" + data.mode + "-"
                                    + (data.two ? "two-columns" : "one-column") + ".png"))
        const selected = row(w, 0)
        const inRow = selected.mapToItem(w.contentItem, selected.width - 4, 4)
        verify(distance(testTools.grabbedPixel(inRow.x, inRow.y), Theme.selectedColor) <= 8, "selected row")
        const other = row(w, 1)
        const inOther = other.mapToItem(w.contentItem, other.width - 4, 4)
        verify(distance(testTools.grabbedPixel(inOther.x, inOther.y), Theme.panelColor) <= 8, "plain row")
    }
}
