import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"
import "support/reach.js" as Reach
import "support/token.js" as Token

// The node form of the Structure tab over the session and editor fakes: what
// it shows for each kind and type, the numeric check and the keys it sends,
// the type switches, cancel, scheme files with their conflict question, the
// catalogue pick, the placement view and the placeholder.
TestCase {
    id: testCase
    name: "EditorNodeForm"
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

    // 0 group; 1 rolling bearing with stored rb and bs values; 2 its
    // placement; 3 a synchronous motor without a frequency; 4 a plain object.
    function fixture() {
        return {
            project: { title: "Plant" },
            nodes: [
                { key: "0", parentKey: "", depth: 0, uuid: "g", nodeType: 0, name: "Цех", groupType: 3,
                  isRouteStarter: true, model3DName: "plant.png", is3DSchemeActive: true },
                { key: "0/0", parentKey: "0", depth: 1, uuid: "o1", nodeType: 1, name: "Подшипник", objectType: 2,
                  tachoRatio: 2.5, rbVendor: "SKF", rbModelName: "6205", rbOuterD: 52, rbInnerD: 25, rbRollerD: 7.9,
                  rbRollerCount: 9, rbAngle: 0, bsVendor: "THK", bsModelName: "BS-1", bsOuterD: 40, bsInnerD: 0,
                  bsRollerD: 3, bsRollerCount: 30, bsAngle: 45, model3DName: "unit.glb", is3DSchemeActive: true },
                { key: "0/0/0", parentKey: "0/0", depth: 2, uuid: "p0", nodeType: 2, name: "Точка", deviceAlias: "" },
                { key: "1", parentKey: "", depth: 0, uuid: "o2", nodeType: 1, name: "Мотор", objectType: 10,
                  elType: 1, sync_M_rotor: 28, sync_M_stator: 36, async_N_rotor: 5, dpt_N: 2, dpt_M: 3, dpt_K: 4,
                  dpt_freq: 100 },
                { key: "2", parentKey: "", depth: 0, uuid: "o3", nodeType: 1, name: "Вал", objectType: 0 }
            ],
            points: [{ uuid: "q", label: "Другая" }, { uuid: "p0", label: "Точка" }],
            devices: []
        }
    }

    function useEditor(snapshot) {
        editor.replies.snapshot = snapshot
        editor.replies.defaults = kind => kind === "group"
                                  ? { name: "Новая группа", nodeType: 0, groupType: 0, isRouteStarter: false }
                                  : kind === "object" ? { name: "Новый объект", nodeType: 1, objectType: 0,
                                                          isRouteStarter: false, tachoRatio: 1 } : {}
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
        settle(part(w, "projectStructureWorkspace"))
        testTools.waitForFrame(w.contentItem)
        return w
    }

    function part(w, name) {
        const found = findChild(w.contentItem, name)
        verify(found, name + " found")
        return found
    }

    function form(w) {
        return part(w, "nodePropertiesScroll")
    }

    function lastCall(name) {
        const calls = editor.callsOf(name)
        verify(calls.length > 0, name + " called")
        return calls[calls.length - 1].args
    }

    function choose(box, index) {
        box.currentIndex = index
        box.activated(index)
    }

    // Clicks an item of the form after scrolling it into view.
    function click(w, item) {
        const flick = form(w).contentItem
        const at = item.mapToItem(flick.contentItem, 0, 0)
        flick.contentY = Math.max(0, Math.min(at.y - 20, flick.contentHeight - flick.height))
        mouseClick(item)
    }

    function apply(w) {
        click(w, part(w, "applyNodeButton"))
    }

    function values() {
        return lastCall("apply")[2]
    }

    // ---- what the form shows

    function test_placeholder_and_kinds() {
        const w = openPage()
        verify(part(w, "nodePlaceholder").visible)
        verify(!form(w).visible)
        w.selectNode(0)
        verify(form(w).visible)
        verify(!part(w, "nodePlaceholder").visible)
        compare(part(w, "nodeKindHeader").text, "Группа")
        verify(part(w, "groupType").visible && !part(w, "objectType").visible && !part(w, "tachoRatio").visible)
        compare(part(w, "groupType").currentIndex, 3)
        verify(part(w, "routeStarter").checked)
        compare(part(w, "schemeFileName").text, "plant.png")
        verify(part(w, "schemePreview").visible)
        compare(String(part(w, "schemePreview").source), "file:///project/media/plant.png")
        compare(part(w, "schemePreview").cache, false)
        verify(part(w, "schemePreview").asynchronous)
        // The placement view.
        w.selectNode(2)
        compare(part(w, "nodeKindHeader").text, "Точка измерения")
        verify(!part(w, "nodeMainGrid").visible && !part(w, "schemeBox").visible && !part(w, "nodeButtons").visible)
        verify(part(w, "openPointButton").visible)
        click(w, part(w, "openPointButton"))
        compare(part(w, "editorTabs").currentIndex, 1)
        compare(w.selectedPointIndex, 1)
    }

    function test_new_object_ratio() {
        const w = openPage()
        mouseClick(part(w, "addObjectButton"))
        verify(!part(w, "nodeKindHeader").visible)
        compare(part(w, "nodeName").text, "Новый объект")
        compare(part(w, "tachoRatio").text, "1")
        part(w, "tachoRatio").text = ""
        apply(w)
        compare(w.messageText, "Введите число в допустимом диапазоне. Поле выделено красным.")
        compare(w.messageError, true)
        verify(part(w, "tachoRatio").activeFocus)
        compare(editor.callsOf("apply"), [])
        part(w, "tachoRatio").text = "1,5"
        apply(w)
        compare(lastCall("apply")[0], "object")
        compare(lastCall("apply")[1], "")
        compare(values().tachoRatio, 1.5)
        compare(w.messageText, "Структура изменена")
        // A new node keeps its draft: a second apply makes another node.
        compare(w.nodeDraftKind, "object")
        compare(part(w, "nodeName").text, "Новый объект")
        apply(w)
        compare(editor.callsOf("apply").length, 2)
    }

    function test_angle_bound_data() {
        return [
            { tag: "90 accepted", angle: "90", sent: 90 },
            { tag: "comma", angle: "1,5", sent: 1.5 },
            { tag: "90.5 refused", angle: "90.5", sent: null }
        ]
    }

    function test_angle_bound(data) {
        const w = openPage()
        w.selectNode(1)
        part(w, "bearingAngle").text = data.angle
        apply(w)
        if (data.sent === null) {
            compare(editor.callsOf("apply"), [])
            verify(part(w, "bearingAngle").activeFocus)
            return
        }
        compare(values().rbAngle, data.sent)
    }

    function test_rolling_bearing_values() {
        const w = openPage()
        w.selectNode(1)
        compare(part(w, "tachoRatio").text, "2.5")
        compare(part(w, "bearingVendor").text, "SKF")
        compare(part(w, "bearingOuter").text, "52")
        compare(part(w, "bearingCount").value, 9)
        verify(!part(w, "schemePreview").visible, "no preview of a .glb")
        part(w, "nodeName").text = "  Опора  "
        apply(w)
        compare(lastCall("apply").slice(0, 2), ["node", "0/0"])
        compare(lastCall("apply")[3], "0")
        const v = values()
        compare(v.name, "  Опора  ")
        compare([v.rbVendor, v.rbModelName, v.rbOuterD, v.rbInnerD, v.rbRollerD, v.rbRollerCount, v.rbAngle],
                ["SKF", "6205", 52, 25, 7.9, 9, 0])
        compare(v.model3DName, "unit.glb")
        compare(v.is3DSchemeActive, true)
        compare(v.objectType, 2)
        verify(v.groupType === undefined)
    }

    // A stored rolling bearing switched to a ball screw: the stored bs values
    // shown, only bs keys written, the rb keys sent as stored.
    function test_switch_to_ballscrew() {
        const w = openPage()
        w.selectNode(1)
        choose(part(w, "objectType"), 3)
        compare(findChild(part(w, "catalogRow"), "catalogButton").visible, true)
        compare(part(w, "bearingVendor").text, "THK")
        compare(part(w, "bearingModel").text, "BS-1")
        compare(part(w, "bearingOuter").text, "40")
        compare(part(w, "bearingInner").text, "0")
        compare(part(w, "bearingCount").value, 30)
        compare(part(w, "bearingAngle").text, "45")
        part(w, "bearingRoller").text = "3,5"
        apply(w)
        const v = values()
        compare(v.objectType, 3)
        compare([v.bsVendor, v.bsRollerD, v.bsRollerCount], ["THK", 3.5, 30])
        compare([v.rbVendor, v.rbRollerD], ["SKF", 7.9])
        // An object without stored ball-screw values shows zeros and blanks.
        w.selectNode(4)
        choose(part(w, "objectType"), 3)
        compare([part(w, "bearingVendor").text, part(w, "bearingOuter").text, part(w, "bearingCount").value],
                ["", "0", 0])
    }

    function test_type_parameters_data() {
        return [
            { tag: "gear", type: 4, set: { z1: 11, z2: 22 }, keys: { gtZ1: 11, gtZ2: 22 }, hidden: ["z3"] },
            { tag: "belt", type: 5, texts: { d1: "10", d2: "20,5", beltLength: "900" },
              keys: { bdD1: 10, bdD2: 20.5, bdL: 900 }, hidden: ["z1"] },
            { tag: "chain", type: 6, set: { z1: 1, z2: 2, z3: 3 }, keys: { cbdZ1: 1, cbdZ2: 2, cbdZ3: 3 },
              hidden: ["satelliteCount"] },
            { tag: "pump", type: 7, set: { blades: 6 }, keys: { pmBlades: 6 }, hidden: ["z1"] },
            { tag: "planetary", type: 8, set: { z1: 4, z2: 5, z3: 6, satelliteCount: 3 },
              keys: { pgZ1: 4, pgZ2: 5, pgZ3: 6, pgN: 3 }, hidden: ["blades"] },
            { tag: "turbine", type: 9, set: { blades: 12 }, keys: { trBlades: 12 }, hidden: ["pmBlades"] }
        ]
    }

    function test_type_parameters(data) {
        const w = openPage()
        w.selectNode(4)
        choose(part(w, "objectType"), data.type)
        verify(!part(w, "bearingGrid").visible)
        for (const name in data.set || {})
            part(w, name).value = data.set[name]
        for (const name in data.texts || {})
            part(w, name).text = data.texts[name]
        for (const name of data.hidden) {
            const control = findChild(w.contentItem, name)
            verify(!control || !control.visible, name + " hidden")
        }
        apply(w)
        const v = values()
        for (const key in data.keys)
            compare(v[key], data.keys[key], key)
        // Only the chosen type's keys are added to the draft's.
        const common = ["model3DName", "is3DSchemeActive", "isRouteStarter", "tachoRatio"]
        const added = Object.keys(v).filter(key => !(key in w.nodes[4]) && common.indexOf(key) < 0)
        compare(added.sort(), Object.keys(data.keys).sort())
    }

    function test_motor() {
        const w = openPage()
        w.selectNode(3)
        compare(part(w, "motorType").currentIndex, 1)
        compare(part(w, "motorFreq").text, "50")
        verify(part(w, "rotorSlots").visible && part(w, "statorSlots").visible)
        verify(!part(w, "rotorTeeth").visible && !part(w, "dptPoles").visible && !part(w, "dptFrequency").visible)
        compare(part(w, "rotorSlots").value, 28)
        part(w, "statorSlots").value = 40
        apply(w)
        const v = values()
        compare([v.elType, v.U_freq, v.sync_M_rotor, v.sync_M_stator], [1, 50, 28, 40])
        // The other motors' keys go back as stored.
        compare([v.async_N_rotor, v.dpt_N, v.dpt_M, v.dpt_K, v.dpt_freq], [5, 2, 3, 4, 100])
        choose(part(w, "motorType"), 2)
        compare(part(w, "dptFrequency").text, "100")
        part(w, "dptFrequency").text = ""
        apply(w)
        verify(part(w, "dptFrequency").activeFocus)
        compare(editor.callsOf("apply").length, 1)
    }

    function test_cancel() {
        const w = openPage()
        w.selectNode(1)
        part(w, "nodeName").text = "typed"
        part(w, "bearingOuter").text = "99"
        click(w, part(w, "cancelNodeButton"))
        compare(part(w, "nodeName").text, "Подшипник")
        compare(part(w, "bearingOuter").text, "52")
        // A new node is abandoned.
        mouseClick(part(w, "addGroupButton"))
        click(w, part(w, "cancelNodeButton"))
        compare(w.nodeDraft, {})
        verify(part(w, "nodePlaceholder").visible)
    }

    function test_blank_group_name() {
        const w = openPage()
        w.selectNode(0)
        part(w, "nodeName").text = "   "
        editor.replies.apply = { success: false, error: "Введите название элемента." }
        apply(w)
        compare(w.messageText, "Введите название элемента.")
        compare(part(w, "nodeName").text, "   ")
        compare(values().groupType, 3)
    }

    function test_catalog_pick_discarded() {
        const w = openPage()
        verify(w.catalogDialog)
        w.selectNode(1)
        form(w).takeCatalogEntry({ vendor: "FAG", name: "6305", outerD: 62, internalD: 25, rollerD: 11.5,
                                   rollcount: 7, angle: 0 })
        compare([part(w, "bearingVendor").text, part(w, "bearingOuter").text, part(w, "bearingCount").value],
                ["FAG", "62", 7])
        w.selectNode(3)
        w.selectNode(1)
        compare([part(w, "bearingVendor").text, part(w, "bearingOuter").text, part(w, "bearingCount").value],
                ["SKF", "52", 9])
    }

    // The editor at its least size (what a 1100 x 720 screen leaves it), at
    // the interface scales a user picks, and at its own size, with the longest
    // form (a rolling bearing): the form scrolls down to its last field
    // without a horizontal scroll bar, and "Отмена" and "Применить" stay whole
    // in view wherever it is scrolled.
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
        settle(part(w, "projectStructureWorkspace"))
        w.selectNode(1)
        testTools.waitForFrame(w.contentItem)
        const size = " in a " + w.width + " x " + w.height + " window"
        compare(Reach.shownHorizontalBars(part(w, "projectStructureWorkspace")), [], "no horizontal scroll bar" + size)
        const flick = form(w).contentItem
        verify(flick.contentHeight > flick.height, "the form scrolls" + size)
        for (const y of [0, flick.contentHeight - flick.height]) {
            flick.contentY = y
            testTools.waitForFrame(w.contentItem)
            for (const name of ["cancelNodeButton", "applyNodeButton"])
                verify(Reach.wholeInView(part(w, name), w), Reach.describe(part(w, name), w) + " scrolled to " + y + size)
        }
        const last = part(w, "bearingAngle")
        verify(Reach.wholeInView(last, w), Reach.describe(last, w) + " once scrolled" + size)
        mouseClick(part(w, "applyNodeButton"))
        compare(lastCall("apply")[1], "0/0")
    }

    // The structure tab as large as a 1100 x 720 screen leaves it at the
    // interface scale, the bearing object chosen by a click in the tree and
    // its form scrolled by the wheel to its end.
    function openScrolledForm(scale) {
        Theme.uiScale = scale
        session.scriptedArea = { x: 0, y: 0, width: 1100, height: 720, name: "Primary" }
        // The group without its scheme picture, which the fake project lacks.
        const snapshot = fixture()
        snapshot.nodes[0].model3DName = ""
        const w = openPage(snapshot)
        tryVerify(() => w.width <= 1100 && w.height <= 720, 3000, w.width + " x " + w.height)
        settle(part(w, "projectStructureWorkspace"))
        clickRow(w, 1)
        const flick = form(w).contentItem
        verify(flick.contentHeight > flick.height + Theme.scaled(100), "the bearing form scrolls")
        for (let turn = 0; turn < 40 && flick.contentY < flick.contentHeight - flick.height - 1; ++turn) {
            mouseWheel(flick, Theme.scaled(20), Theme.scaled(20), 0, -120)
            tryVerify(() => !flick.moving, 3000)
        }
        verify(!Reach.wholeInView(part(w, "nodeName"), w), "scrolled past the name")
        return w
    }

    function clickRow(w, index) {
        const row = findChild(part(w, "treeList").contentItem, "nodeRow" + index)
        verify(row, "tree row " + index)
        mouseClick(row)
        compare(w.selectedNodeIndex, index)
        testTools.waitForFrame(w.contentItem)
    }

    function test_new_selection_opens_at_top_data() {
        return [
            { tag: "object, 100 %", scale: 1, row: 3, header: "Объект" },
            { tag: "object, 150 %", scale: 1.5, row: 3, header: "Объект" },
            { tag: "group, 150 %", scale: 1.5, row: 0, header: "Группа" },
            { tag: "placement, 150 %", scale: 1.5, row: 2, header: "Точка измерения" }
        ]
    }

    // Another node chosen in the tree opens its form at the top: its kind
    // header and, for a group or an object, its name in view.
    function test_new_selection_opens_at_top(data) {
        const w = openScrolledForm(data.scale)
        clickRow(w, data.row)
        const header = part(w, "nodeKindHeader")
        compare(header.text, data.header)
        verify(Reach.wholeInView(header, w), Reach.describe(header, w))
        if (data.row !== 2)
            verify(Reach.wholeInView(part(w, "nodeName"), w), Reach.describe(part(w, "nodeName"), w))
        else
            verify(Reach.wholeInView(part(w, "openPointButton"), w), Reach.describe(part(w, "openPointButton"), w))
    }

    // The node the form shows, shown again (applied, dropped by "Отмена", or
    // its row clicked again), keeps the place the form was scrolled to.
    function test_same_node_keeps_place_data() {
        return [{ tag: "apply", button: "applyNodeButton" }, { tag: "cancel", button: "cancelNodeButton" },
                { tag: "row clicked again" }]
    }

    function test_same_node_keeps_place(data) {
        const w = openScrolledForm(1.5)
        const flick = form(w).contentItem
        const y = flick.contentY
        verify(y > 0)
        if (data.button) {
            mouseClick(part(w, data.button))
            if (data.button === "applyNodeButton")
                compare(lastCall("apply")[1], "0/0")
        } else {
            clickRow(w, 1)
        }
        testTools.waitForFrame(w.contentItem)
        compare(w.selectedNodeIndex, 1)
        compare(flick.contentY, y)
        verify(!Reach.wholeInView(part(w, "nodeName"), w), "still scrolled past the name")
    }

    // ---- scheme files

    function test_scheme_for_existing_node_data() {
        return [
            { tag: "linked", reply: { success: true, error: "", fileName: "Plan.PNG" }, text: "Файл мнемосхемы добавлен" },
            { tag: "refused", reply: { success: false, error: "Неподдерживаемый тип файла." },
              text: "Неподдерживаемый тип файла." }
        ]
    }

    function test_scheme_for_existing_node(data) {
        const w = openPage()
        w.selectNode(4)
        editor.replies.attachSchemeFile = data.reply
        const dialog = form(w).schemeFileDialog
        compare(dialog.nameFilters, ["Поддерживаемые файлы (*.png *.jpg *.jpeg *.svg *.bmp *.webp *.glb)",
                                     "Рисунки (*.png *.jpg *.jpeg *.svg *.bmp *.webp)", "3D-модели (*.glb)"])
        verify(TestFiles.write(TestFiles.folder + "/Plan.PNG", "x"))
        dialog.selectedFile = TestFiles.url(TestFiles.folder + "/Plan.PNG")
        dialog.accepted()
        compare(lastCall("attachSchemeFile"), ["2", TestFiles.url(TestFiles.folder + "/Plan.PNG"), false])
        compare(w.messageText, data.text)
    }

    function test_scheme_for_new_group() {
        const w = openPage()
        mouseClick(part(w, "addGroupButton"))
        editor.replies.attachSchemeFile = { success: true, error: "", fileName: "Plan.PNG" }
        verify(w.attachScheme(TestFiles.url(TestFiles.folder + "/Plan.PNG"), false))
        compare(lastCall("attachSchemeFile")[0], "")
        compare(part(w, "schemeFileName").text, "Plan.PNG")
        verify(part(w, "schemePreview").visible, "a .PNG has a preview")
        compare(w.messageText, "Файл мнемосхемы добавлен")
        // "Убрать" on a new node only empties the field.
        click(w, part(w, "removeSchemeButton"))
        compare(part(w, "schemeFileName").text, "")
        compare(editor.callsOf("detachSchemeFile"), [])
        w.attachScheme(TestFiles.url(TestFiles.folder + "/Plan.PNG"), false)
        apply(w)
        compare(values().model3DName, "Plan.PNG")
        compare(values().is3DSchemeActive, true)
        // "Отмена" abandons the group; nothing is detached.
        click(w, part(w, "cancelNodeButton"))
        compare(w.nodeDraft, {})
        compare(editor.callsOf("detachSchemeFile"), [])
    }

    function test_scheme_conflict_data() {
        return [
            { tag: "cancelled", yes: false },
            { tag: "replaced", yes: true }
        ]
    }

    function test_scheme_conflict(data) {
        const w = openPage()
        w.selectNode(0)
        editor.replies.attachSchemeFile = (key, source, replace) => replace
                                          ? { success: true, error: "", fileName: "plant.png" }
                                          : { success: false, error: "", conflict: true, fileName: "plant.png" }
        const source = TestFiles.url(TestFiles.folder + "/plant.png")
        verify(!w.attachScheme(source, false))
        const dialog = form(w).replaceSchemeDialog
        tryCompare(dialog, "opened", true)
        compare(dialog.fileName, "plant.png")
        compare(w.pendingSchemeSource, source)
        compare(w.messageText, "")
        mouseClick(dialog.standardButton(data.yes ? Dialog.Yes : Dialog.Cancel))
        tryCompare(dialog, "visible", false)
        compare(w.pendingSchemeSource, "")
        const calls = editor.callsOf("attachSchemeFile")
        compare(calls.length, data.yes ? 2 : 1)
        if (data.yes) {
            compare(calls[1].args, ["0", source, true])
            compare(w.messageText, "Файл мнемосхемы добавлен")
        }
    }

    function test_remove_scheme_of_stored_object() {
        const w = openPage()
        w.selectNode(1)
        click(w, part(w, "removeSchemeButton"))
        compare(lastCall("detachSchemeFile"), ["0/0"])
        compare(w.messageText, "Мнемосхема отключена")
    }

    function test_scheme_is_image_data() {
        return [
            { tag: "png", name: "a.png", image: true },
            { tag: "upper case", name: "A.PNG", image: true },
            { tag: "jpeg", name: "x.jpeg", image: true },
            { tag: "webp", name: "x.webp", image: true },
            { tag: "glb", name: "m.glb", image: false },
            { tag: "none", name: undefined, image: false },
            { tag: "png inside", name: "a.png.txt", image: false }
        ]
    }

    function test_scheme_is_image(data) {
        const w = openPage()
        compare(w.schemeIsImage(data.name), data.image)
    }

    // ---- markup

    function test_markup_names() {
        const snapshot = fixture()
        snapshot.nodes[1].rbVendor = "<b>SKF</b>"
        snapshot.nodes[1].model3DName = "<i>x</i>.png"
        const w = openPage(snapshot)
        w.selectNode(1)
        compare(part(w, "bearingVendor").text, "<b>SKF</b>")
        compare(part(w, "schemeFileName").text, "<i>x</i>.png")
        compare(decodeURIComponent(String(part(w, "schemePreview").source)), "file:///project/media/<i>x</i>.png")
    }

    // ---- look

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function test_look_node_form_data() {
        const rows = []
        for (const mode of ["light", "dark"]) {
            for (const node of [{ name: "bearing", index: 1 }, { name: "motor", index: 3 }]) {
                rows.push({ tag: mode + ", " + node.name + ", two columns", mode: mode, index: node.index,
                            name: node.name, width: 1800, two: true })
                rows.push({ tag: mode + ", " + node.name + ", one column", mode: mode, index: node.index,
                            name: node.name, width: 1100, two: false })
            }
        }
        return rows
    }

    function test_look_node_form(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        session.answers.replies.projectMediaUrl = name => Qt.resolvedUrl("data/scheme/picture.png")
        const snapshot = fixture()
        snapshot.nodes[data.index].model3DName = "picture.png"
        const w = openPage(snapshot, data.width)
        verify(w.contentItem.GraphicsInfo.api !== GraphicsInfo.Software
               && w.contentItem.GraphicsInfo.api !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        w.selectNode(data.index)
        const preview = part(w, "schemePreview")
        tryCompare(preview, "status", Image.Ready)
        compare(part(w, "nodeMainGrid").columns, data.two ? 2 : 1)
        testTools.waitForFrame(w.contentItem, 5000)
        verify(testTools.grabWindow(w, "editor-node-form-" + data.name + "-" + data.mode + "-"
                                    + (data.two ? "two-columns" : "one-column") + ".png"))
        const field = part(w, "nodeName")
        const inField = field.mapToItem(w.contentItem, field.width - 6, field.height / 2)
        verify(distance(testTools.grabbedPixel(inField.x, inField.y), Theme.panelColor) <= 8, "name field")
    }
}
