import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The point tools of the Structure tab over the session and editor fakes: the
// quick point form (its checks, the service's refusals, "Добавить ещё" with
// the device kept, a device deleted meanwhile, closing by another selection,
// the highlight of the newest point) and the dialog "Добавить точки"
// (attached points, the search and its "select found", the success texts, a
// refusal, the object deleted while the dialog is open).
TestCase {
    id: testCase
    name: "EditorQuickPoints"
    when: windowShown
    visible: true
    width: 200
    height: 100

    readonly property var session: projectSession // qmllint disable unqualified
    readonly property var editor: session.editor

    // The snapshot the fake answers; apply and attachPoints add to it.
    property var current: ({})

    Component {
        id: windowComponent
        ProjectEditorWindow {}
    }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
    }

    function cleanup() {
        session.resetServices()
        session.resetNotices()
        session.reset()
    }

    function node(key, type, name, extra) {
        const parts = key.split("/")
        return Object.assign({ key: key, parentKey: parts.slice(0, -1).join("/"), depth: parts.length - 1,
                               uuid: "u" + key.replace(/\//g, "-"), nodeType: type, name: name }, extra || {})
    }

    // 0 object "Насос" holding p0; 1 object "Мотор"; 2 group "Цех".
    function fixture() {
        return {
            project: { title: "Plant" },
            nodes: [
                node("0", 1, "Насос", { uuid: "{O-PUMP}" }),
                node("0/0", 2, "Подшипник A", { uuid: "p0", deviceAlias: "Стенд" }),
                node("1", 1, "Мотор", { uuid: "o-motor" }),
                node("2", 0, "Цех")
            ],
            points: [
                { uuid: "p0", label: "Подшипник A", deviceUuid: "d0", deviceAlias: "Стенд" },
                { uuid: "P1", label: "Вал", deviceUuid: "", deviceAlias: "" },
                { uuid: "p2", label: "Опора", deviceUuid: "d1", deviceAlias: "Насосная" },
                { uuid: "p3", label: "Насос вход", deviceUuid: "", deviceAlias: "" }
            ],
            devices: [{ uuid: "d0", alias: "Стенд", signalsModel: [] }, { uuid: "d1", alias: "Насосная",
                                                                      signalsModel: [] }]
        }
    }

    // Appends placements of the points to the object at `key` in the
    // current snapshot, after its last child.
    function place(key, entries) {
        const snapshot = JSON.parse(JSON.stringify(current))
        const at = snapshot.nodes.findIndex(n => n.key === key)
        let end = at + 1
        let children = 0
        while (end < snapshot.nodes.length && String(snapshot.nodes[end].key).indexOf(key + "/") === 0) {
            if (snapshot.nodes[end].parentKey === key)
                ++children
            ++end
        }
        const added = entries.map((e, i) => node(key + "/" + (children + i), 2, e.label,
                                                 { uuid: e.uuid, deviceAlias: e.alias || "" }))
        snapshot.nodes.splice(end, 0, ...added)
        current = snapshot
        return added.map(n => n.key)
    }

    function useEditor(snapshot) {
        current = snapshot
        editor.replies.snapshot = () => testCase.current
        editor.replies.defaults = kind => kind === "point"
                                  ? { label: "Новая точка", comment: "", defaultRecordTime: 10, isRRDEnabled: false,
                                      RRDSize: 100, isDeviceSelected: false } : {}
        let made = 0
        editor.replies.apply = (kind, key, values, parentKey) => {
            const uuid = "new" + (made++)
            const snapshot = JSON.parse(JSON.stringify(testCase.current))
            snapshot.points.push({ uuid: uuid, label: values.label, deviceUuid: values.deviceUuid })
            testCase.current = snapshot
            testCase.place(parentKey, [{ uuid: uuid, label: values.label }])
            return { success: true, error: "", uuid: uuid }
        }
    }

    function settle(ws) {
        tryCompare(ws, "ready", true)
        tryCompare(ws.layoutObject, "rebuilding", false)
        wait(0)
    }

    function openPage(snapshot) {
        useEditor(snapshot === undefined ? fixture() : snapshot)
        const w = createTemporaryObject(windowComponent, testCase, { width: 1280 })
        w.show()
        tryCompare(w, "visible", true)
        settle(part(w, "projectStructureWorkspace"))
        testTools.waitForFrame(w.contentItem)
        return w
    }

    function part(w, name) {
        const found = findChild(w.contentItem, name)
        verify(found, name + " found")
        return found
    }

    function page(w) {
        return part(w, "structurePage")
    }

    function lastCall(name) {
        const calls = editor.callsOf(name)
        verify(calls.length > 0, name + " called")
        return calls[calls.length - 1].args
    }

    // Focuses the field and sets its text; the key helpers type ASCII only.
    function typeInto(item, text) {
        item.forceActiveFocus()
        item.text = text
    }

    function choose(box, index) {
        box.currentIndex = index
        box.activated(index)
    }

    // Opens the quick point form of the object at row `index` through the
    // object's context menu.
    function openForm(w, index) {
        const row = page(w).treeList.itemAtIndex(index)
        mouseClick(row, row.width / 2, row.height / 2, Qt.RightButton)
        const menu = page(w).objectContextMenu
        tryCompare(menu, "opened", true)
        for (let i = 0; i < menu.count; ++i) {
            if (menu.itemAt(i).objectName === "objectMenuNewPoint")
                menu.itemAt(i).triggered()
        }
        tryCompare(menu, "visible", false)
        verify(w.quickPointCreationActive)
        const field = part(w, "quickPointName")
        tryCompare(field, "activeFocus", true)
        return field
    }

    // ---- quick point form

    function test_form_opens() {
        const w = openPage()
        w.selectNode(3)
        part(w, "editorTabs").currentIndex = 4
        w.quickPointDeviceUuid = "d0"
        w.quickPointError = "old"
        w.startQuickPoint("0")
        compare(part(w, "editorTabs").currentIndex, 0)
        compare(w.quickPointParentUuid, "o-pump")
        compare(w.quickPointDeviceUuid, "")
        compare(w.quickPointError, "")
        // The tree selection is left alone.
        compare(w.selectedNodeIndex, 3)
        compare(part(w, "quickPointObject").text, "Объект: Насос")
        compare(part(w, "quickPointDevice").currentText, "Без устройства")
        tryCompare(part(w, "quickPointName"), "activeFocus", true)
        // Only an object opens the form.
        w.quickPointCreationActive = false
        for (const key of ["0/0", "2", "9"]) {
            w.startQuickPoint(key)
            verify(!w.quickPointCreationActive, key)
        }
    }

    function test_blank_name() {
        const w = openPage()
        const field = openForm(w, 0)
        const add = part(w, "quickPointAddButton")
        const another = part(w, "quickPointAddAnotherButton")
        verify(!add.enabled && !another.enabled)
        for (let i = 0; i < 3; ++i)
            keyClick(Qt.Key_Space)
        compare(field.text, "   ")
        verify(!add.enabled && !another.enabled)
        keyClick(Qt.Key_Return)
        compare(w.quickPointError, "Введите название точки.")
        verify(part(w, "quickPointErrorLine").visible)
        compare(part(w, "quickPointErrorLine").text, "Введите название точки.")
        verify(field.invalidInput)
        verify(field.activeFocus)
        compare(editor.callsOf("apply"), [])
        // Typing empties the error.
        keyClick("x")
        compare(w.quickPointError, "")
        verify(add.enabled && another.enabled)
    }

    function test_refusal_kept_for_correction() {
        const w = openPage()
        const field = openForm(w, 0)
        typeInto(field, "Подшипник A")
        editor.replies.apply = { success: false, error: "Точка с таким названием уже существует." }
        mouseClick(part(w, "quickPointAddButton"))
        compare(w.quickPointError, "Точка с таким названием уже существует.")
        // In the form, not in the notice; the form keeps the name.
        compare(w.messageText, "")
        verify(w.quickPointCreationActive)
        compare(field.text, "Подшипник A")
        editor.replies.apply = { success: false }
        mouseClick(part(w, "quickPointAddButton"))
        compare(w.quickPointError, "Не удалось создать точку.")
    }

    function test_add_another_keeps_device() {
        const w = openPage()
        const field = openForm(w, 2)
        choose(part(w, "quickPointDevice"), 2)
        compare(w.quickPointDeviceUuid, "d1")
        typeInto(field, "  Опора 2 ")
        mouseClick(part(w, "quickPointAddAnotherButton"))
        const args = lastCall("apply")
        compare(args[0], "point")
        compare(args[1], "")
        compare(args[3], "1")
        compare(args[2], { label: "Опора 2", comment: "", defaultRecordTime: 10, isRRDEnabled: false, RRDSize: 100,
                           isDeviceSelected: true, deviceUuid: "d1" })
        compare(w.messageText, "Точка добавлена в объект")
        verify(w.quickPointCreationActive)
        compare(field.text, "")
        tryCompare(field, "activeFocus", true)
        compare(w.quickPointDeviceUuid, "d1")
        compare(part(w, "quickPointDevice").currentText, "Насосная")
        // The object is selected, its new placement highlighted.
        compare(w.selectedNodeIndex, 2)
        compare(w.highlightedPointKeys, ["1/0"])

        // "Добавить" without a device closes the form.
        choose(part(w, "quickPointDevice"), 0)
        typeInto(field, "Опора 3")
        mouseClick(part(w, "quickPointAddButton"))
        compare(lastCall("apply")[2].deviceUuid, "")
        compare(lastCall("apply")[2].isDeviceSelected, false)
        verify(!w.quickPointCreationActive)
        // Only the newest point is highlighted.
        compare(w.highlightedPointKeys, ["1/1"])
    }

    function test_device_deleted_meanwhile() {
        const w = openPage()
        const field = openForm(w, 0)
        const box = part(w, "quickPointDevice")
        choose(box, 1)
        compare(box.currentText, "Стенд")
        const changed = JSON.parse(JSON.stringify(current))
        changed.devices.splice(0, 1)
        current = changed
        w.reload()
        compare(box.currentIndex, 0)
        compare(box.currentText, "Без устройства")
        typeInto(field, "Новая")
        mouseClick(part(w, "quickPointAddButton"))
        compare(w.quickPointError, "Выбранное устройство больше не найдено.")
        compare(editor.callsOf("apply"), [])
        mouseClick(part(w, "quickPointAddButton"))
        compare(w.quickPointError, "Выбранное устройство больше не найдено.")
        // A new choice, also of "Без устройства", lets it through.
        choose(box, 0)
        mouseClick(part(w, "quickPointAddButton"))
        compare(w.quickPointError, "")
        compare(editor.callsOf("apply").length, 1)
    }

    function test_object_deleted_meanwhile() {
        const w = openPage()
        const field = openForm(w, 2)
        typeInto(field, "Новая")
        const changed = JSON.parse(JSON.stringify(current))
        changed.nodes.splice(2, 1)
        current = changed
        w.reload()
        compare(part(w, "quickPointObject").text, "Объект: не найден")
        mouseClick(part(w, "quickPointAddButton"))
        compare(w.quickPointError, "Объект больше не найден. Выберите объект в дереве.")
        compare(editor.callsOf("apply"), [])
    }

    function test_selection_closes_form_data() {
        return [
            { tag: "its own object keeps it", index: 0, open: true },
            { tag: "its placement", index: 1, open: false },
            { tag: "another object", index: 2, open: false },
            { tag: "a group", index: 3, open: false }
        ]
    }

    function test_selection_closes_form(data) {
        const w = openPage()
        openForm(w, 0)
        const row = page(w).treeList.itemAtIndex(data.index)
        mouseClick(row)
        compare(w.quickPointCreationActive, data.open)
        compare(part(w, "quickPointForm").visible, data.open)
        // A new group or object closes it too.
        if (data.open) {
            mouseClick(part(w, "addGroupButton"))
            verify(!w.quickPointCreationActive)
        }
    }

    function test_highlight_timer() {
        const w = openPage()
        const timer = findChild(w, "addedPointHighlightTimer")
        verify(timer)
        compare(timer.interval, 8000)
        const field = openForm(w, 0)
        typeInto(field, "Вход")
        keyClick(Qt.Key_Return)
        compare(w.highlightedPointKeys, ["0/1"])
        verify(timer.running)
        verify(page(w).treeList.itemAtIndex(2).highlighted)
        verify(!page(w).treeList.itemAtIndex(1).highlighted)
        // A running timer starts again with the new interval.
        timer.interval = 50
        tryCompare(w, "highlightedPointKeys", [])
        verify(w.quickPointCreationActive)
    }

    // The first new row is scrolled into view on the next turn, only while
    // the Structure tab is current.
    function test_reveal_scrolls_data() {
        return [
            { tag: "structure tab", tab: 0, scrolled: true },
            { tag: "another tab", tab: 4, scrolled: false }
        ]
    }

    function test_reveal_scrolls(data) {
        const snapshot = fixture()
        for (let i = 0; i < 40; ++i)
            snapshot.nodes.push(node(String(3 + i), 1, "Объект " + i))
        const w = openPage(snapshot)
        const keys = place("42", [{ uuid: "p3", label: "Насос вход" }])
        w.reload()
        const list = page(w).treeList
        compare(list.contentY, 0)
        part(w, "editorTabs").currentIndex = data.tab
        w.revealAddedPoints("u42", ["P3"])
        compare(w.highlightedPointKeys, keys)
        compare(w.selectedNodeIndex, 43)
        wait(0)
        wait(0)
        part(w, "editorTabs").currentIndex = 0
        list.forceLayout()
        const item = list.itemAtIndex(44)
        if (data.scrolled) {
            verify(item, "row made")
            verify(item.y >= list.contentY && item.y + item.height <= list.contentY + list.height, "row visible")
        } else {
            compare(list.contentY, 0)
        }
        // Without the object nothing happens.
        w.revealAddedPoints("absent", ["p3"])
        compare(w.highlightedPointKeys, keys)
    }

    // ---- attach dialog

    function openDialog(w, index) {
        mouseClick(page(w).treeList.itemAtIndex(index))
        mouseClick(part(w, "attachPointsButton"))
        const dialog = page(w).attachPointDialog
        tryCompare(dialog, "opened", true)
        tryCompare(dialog.searchField, "activeFocus", true)
        return dialog
    }

    function dialogRow(dialog, index) {
        dialog.pointList.forceLayout()
        const found = dialog.pointList.itemAtIndex(index)
        verify(found, "attach row " + index)
        return found
    }

    function test_dialog_rows() {
        const w = openPage()
        const dialog = openDialog(w, 0)
        compare(dialog.targetUuid, "o-pump")
        compare(findChild(dialog.contentItem, "attachTargetName").text, "Объект: Насос")
        compare(dialog.attachedUuids, ["p0"])
        const attached = dialogRow(dialog, 0)
        const check = findChild(attached, "attachPointCheck")
        verify(check.checked && !check.enabled)
        verify(findChild(attached, "attachPointAttached").visible)
        compare(findChild(attached, "attachPointDevice").text, "Устройство: Стенд")
        // A click on an attached row does nothing.
        mouseClick(attached)
        compare(dialog.checkedUuids, [])
        const other = dialogRow(dialog, 1)
        verify(!findChild(other, "attachPointAttached").visible)
        compare(findChild(other, "attachPointDevice").text, "Без устройства")
        mouseClick(other)
        compare(dialog.checkedUuids, ["p1"])
        verify(findChild(other, "attachPointCheck").checked)
        mouseClick(other)
        compare(dialog.checkedUuids, [])
        mouseClick(findChild(dialogRow(dialog, 2), "attachPointCheck"))
        compare(dialog.checkedUuids, ["p2"])
        compare(findChild(dialog.contentItem, "attachCheckedCount").text, "Выбрано: 1")
        compare(findChild(dialog.footer, "attachAddButton").text, "Добавить выбранные (1)")
    }

    function test_dialog_select_data() {
        return [
            { tag: "all", search: "", button: "Выбрать все", checked: ["p1", "p2", "p3"] },
            // Matches the label "Насос вход" and the device "Насосная".
            { tag: "found, any case", search: "  НАСОС ", button: "Выбрать найденные", checked: ["p2", "p3"] },
            { tag: "only the attached one", search: "подшипник", button: "Выбрать найденные", checked: null },
            { tag: "nothing", search: "zzz", button: "Выбрать найденные", checked: null }
        ]
    }

    function test_dialog_select(data) {
        const w = openPage()
        const dialog = openDialog(w, 0)
        dialog.setPointChecked("P1", true)
        dialog.setPointChecked("p0", true)
        compare(dialog.checkedUuids, ["p1"])
        dialog.searchField.text = data.search
        const button = findChild(dialog.contentItem, "attachSelectFoundButton")
        compare(button.text, data.button)
        compare(findChild(dialog.contentItem, "attachNoPoints").visible, dialog.matchingPoints.length === 0)
        if (data.checked === null) {
            verify(!button.enabled)
            return
        }
        mouseClick(button)
        // The found points replace the set, also dropping checked points the search hides.
        compare(dialog.checkedUuids, data.checked)
        mouseClick(findChild(dialog.contentItem, "attachClearButton"))
        compare(dialog.checkedUuids, [])
        verify(!findChild(dialog.contentItem, "attachClearButton").enabled)
    }

    function test_dialog_add_data() {
        return [
            { tag: "all placed", reply: { success: true, error: "", count: 2, skipped: 0 },
              text: "Добавлено точек: 2" },
            { tag: "some skipped", reply: { success: true, error: "", count: 2, skipped: 1 },
              text: "Добавлено точек: 2. Уже в объекте: 1" }
        ]
    }

    function test_dialog_add(data) {
        const w = openPage()
        const dialog = openDialog(w, 0)
        dialog.setPointChecked("p3", true)
        dialog.setPointChecked("P1", true)
        editor.replies.attachPoints = (key, uuids) => {
            const keys = testCase.place(key, [{ uuid: "p3", label: "Насос вход" }, { uuid: "P1", label: "Вал" }])
            return Object.assign({ keys: keys, pointUuids: ["p3", "P1"] }, data.reply)
        }
        mouseClick(findChild(dialog.footer, "attachAddButton"))
        compare(lastCall("attachPoints"), ["0", ["p3", "p1"]])
        compare(w.messageText, data.text)
        tryCompare(dialog, "visible", false)
        compare(w.selectedNodeIndex, 0)
        compare(w.highlightedPointKeys, ["0/1", "0/2"])
    }

    function test_dialog_refusal() {
        const w = openPage()
        const dialog = openDialog(w, 0)
        dialog.setPointChecked("p2", true)
        editor.replies.attachPoints = { success: false, error: "Одна из выбранных точек не найдена." }
        mouseClick(findChild(dialog.footer, "attachAddButton"))
        compare(dialog.errorText, "Одна из выбранных точек не найдена.")
        verify(findChild(dialog.contentItem, "attachErrorLine").visible)
        verify(dialog.visible)
        compare(dialog.checkedUuids, ["p2"])
        compare(w.messageText, "")
        editor.replies.attachPoints = { success: false }
        mouseClick(findChild(dialog.footer, "attachAddButton"))
        compare(dialog.errorText, "Не удалось добавить точки.")
        // A change of the set empties the error.
        dialog.setPointChecked("p3", true)
        compare(dialog.errorText, "")
    }

    function test_dialog_object_deleted() {
        const w = openPage()
        const dialog = openDialog(w, 2)
        dialog.setPointChecked("p2", true)
        // Points attached meanwhile show as already in the object.
        place("1", [{ uuid: "p3", label: "Насос вход" }])
        w.reload()
        verify(dialog.isAttached("p3"))
        compare(dialog.availableMatches, 3)
        const changed = JSON.parse(JSON.stringify(current))
        changed.nodes = changed.nodes.filter(n => n.key !== "1" && n.key !== "1/0")
        current = changed
        w.reload()
        compare(dialog.targetNode, null)
        compare(dialog.attachedUuids, [])
        verify(!findChild(dialog.footer, "attachAddButton").enabled)
        dialog.addSelected()
        compare(dialog.errorText, "Объект больше не найден. Выберите объект в дереве.")
        compare(editor.callsOf("attachPoints"), [])
        mouseClick(findChild(dialog.footer, "attachCloseButton"))
        tryCompare(dialog, "visible", false)
    }

    function test_dialog_resets_when_opened() {
        const w = openPage()
        let dialog = openDialog(w, 0)
        dialog.searchField.text = "вал"
        dialog.setPointChecked("P1", true)
        dialog.errorText = "old"
        dialog.close()
        tryCompare(dialog, "visible", false)
        dialog = openDialog(w, 2)
        compare(dialog.targetName, "Мотор")
        compare(dialog.searchField.text, "")
        compare(dialog.checkedUuids, [])
        compare(dialog.errorText, "")
        compare(dialog.attachedUuids, [])
    }

    function test_markup_and_proto() {
        const snapshot = fixture()
        snapshot.nodes[2].name = "<b>Мотор</b>"
        snapshot.points[1].uuid = "__proto__"
        snapshot.points[1].label = "<i>Вал</i>"
        const w = openPage(snapshot)
        const dialog = openDialog(w, 2)
        compare(findChild(dialog.contentItem, "attachTargetName").text, "Объект: <b>Мотор</b>")
        compare(findChild(dialog.contentItem, "attachTargetName").textFormat, Text.PlainText)
        compare(findChild(dialogRow(dialog, 1), "attachPointLabel").text, "<i>Вал</i>")
        compare(findChild(dialogRow(dialog, 1), "attachPointLabel").textFormat, Text.PlainText)
        verify(!dialog.pointChecked("__proto__"))
        verify(!dialog.isAttached("constructor"))
        dialog.setPointChecked("__proto__", true)
        compare(dialog.checkedUuids, ["__proto__"])
        dialog.close()
        w.startQuickPoint("1")
        compare(part(w, "quickPointObject").text, "Объект: <b>Мотор</b>")
        compare(part(w, "quickPointObject").textFormat, Text.PlainText)
        w.revealAddedPoints("o-motor", ["__proto__", "constructor"])
        compare(w.highlightedPointKeys, [])
    }
}
