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

// The Structure tab of the editor window over the session and editor fakes:
// the toolbar's and the context menus' enabling rules, the rows, new groups
// and objects, copy and paste (by the copied node's UUID), moves by dragging
// with the mouse, deleting, branch files, double clicks, markup and
// "__proto__" in names, and the look.
TestCase {
    id: testCase
    name: "EditorStructurePage"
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

    function node(key, type, name, extra) {
        const parts = key.split("/")
        return Object.assign({ key: key, parentKey: parts.slice(0, -1).join("/"), depth: parts.length - 1,
                               uuid: "u" + key.replace(/\//g, "-"), nodeType: type, name: name,
                               groupType: 0, objectType: 0 }, extra || {})
    }

    // 0 group "Цех"; 0/0 object "Насос" with the placements of p0 (device)
    // and p1 (none); 0/1 group "Линия"; 1 object "Мотор" without points.
    function fixture() {
        return {
            project: { title: "Plant" },
            nodes: [
                node("0", 0, "Цех", { groupType: 1 }),
                node("0/0", 1, "Насос", { objectType: 7 }),
                node("0/0/0", 2, "Подшипник A", { uuid: "p0", deviceAlias: "Стенд" }),
                node("0/0/1", 2, "Вал", { uuid: "p1", deviceAlias: "" }),
                node("0/1", 0, "Линия"),
                node("1", 1, "Мотор")
            ],
            points: [
                { uuid: "p0", label: "Подшипник A", deviceUuid: "d0", deviceAlias: "Стенд" },
                { uuid: "p1", label: "Вал", deviceUuid: "", deviceAlias: "" },
                { uuid: "p2", label: "Опора", deviceUuid: "", deviceAlias: "" }
            ],
            devices: [{ uuid: "d0", alias: "Стенд", signalsModel: [] }]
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

    function openPage(snapshot, width, height) {
        useEditor(snapshot === undefined ? fixture() : snapshot)
        const w = createTemporaryObject(windowComponent, testCase, { width: width || 1280, height: height || 820 })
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

    function row(w, index) {
        const list = page(w).treeList
        list.positionViewAtIndex(index, ListView.Contain)
        const found = list.itemAtIndex(index)
        verify(found, "node row " + index)
        return found
    }

    function menuItem(menu, name) {
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item && item.objectName === name)
                return item
        }
        fail("menu item " + name)
        return null
    }

    function lastCall(name) {
        const calls = editor.callsOf(name)
        verify(calls.length > 0, name + " called")
        return calls[calls.length - 1].args
    }

    function rightClick(w, index) {
        const r = row(w, index)
        mouseClick(r, r.width / 2, r.height / 2, Qt.RightButton)
    }

    function closeMenus(w) {
        for (const menu of [page(w).groupContextMenu, page(w).objectContextMenu, page(w).pointContextMenu])
            menu.close()
        tryVerify(() => !page(w).groupContextMenu.visible && !page(w).objectContextMenu.visible
                  && !page(w).pointContextMenu.visible)
    }

    // ---- toolbar

    function test_toolbar_data() {
        return [
            { tag: "nothing selected", index: -1, points: true, newPoint: false, attach: false, exportBranch: false },
            { tag: "group", index: 0, points: true, newPoint: false, attach: false, exportBranch: true },
            { tag: "object", index: 1, points: true, newPoint: true, attach: true, exportBranch: true },
            { tag: "placement", index: 2, points: true, newPoint: false, attach: false, exportBranch: false },
            { tag: "object, project without points", index: 5, points: false, newPoint: true, attach: false,
              exportBranch: true }
        ]
    }

    function test_toolbar(data) {
        const snapshot = fixture()
        if (!data.points)
            snapshot.points = []
        const w = openPage(snapshot)
        if (data.index >= 0)
            mouseClick(row(w, data.index))
        compare(w.selectedNodeIndex, data.index)
        verify(part(w, "addGroupButton").enabled)
        verify(part(w, "addObjectButton").enabled)
        verify(part(w, "importBranchButton").enabled)
        compare(part(w, "newQuickPointButton").enabled, data.newPoint)
        compare(part(w, "attachPointsButton").enabled, data.attach)
        compare(part(w, "exportBranchButton").enabled, data.exportBranch)
        // The object menu's "Добавить точки…" follows the same rule.
        if (data.index >= 0 && w.nodes[data.index].nodeType === 1) {
            rightClick(w, data.index)
            tryCompare(page(w).objectContextMenu, "opened", true)
            compare(menuItem(page(w).objectContextMenu, "objectMenuAttach").enabled, data.attach)
            closeMenus(w)
        }
    }

    function test_toolbar_within_the_window_data() {
        return [
            { tag: "one row at the normal scale", scale: 1, width: 1280, rows: 1 },
            { tag: "two rows at 150 % in what a 1100 x 720 screen leaves", scale: 1.5, width: 1084, rows: 2 }
        ]
    }

    // Mended: at 150 % on a small screen the toolbar's one row made the page
    // wider than its window, which cut "Экспорт ветки…" and the node form's
    // "Применить" at its right edge.
    function test_toolbar_within_the_window(data) {
        Theme.uiScale = data.scale
        const w = openPage()
        // Set once shown: the window's geometry scales the size it is made with.
        w.width = data.width
        w.height = 672
        tryVerify(() => w.width <= data.width && w.height <= 672, 3000, "the window's size: " + w.width)
        settle(part(w, "projectStructureWorkspace"))
        mouseClick(row(w, 1))
        const apply = part(w, "applyNodeButton")
        tryVerify(() => apply.visible, 3000, "the object's form")
        testTools.waitForFrame(w.contentItem)
        const rows = []
        for (const name of ["addGroupButton", "addObjectButton", "newQuickPointButton", "attachPointsButton",
                            "importBranchButton", "exportBranchButton"]) {
            const button = part(w, name)
            verify(Reach.wholeInView(button, w), Reach.describe(button, w))
            const top = Math.round(button.mapToItem(w.contentItem, 0, 0).y)
            if (rows.indexOf(top) < 0)
                rows.push(top)
        }
        compare(rows.length, data.rows)
        const applyAt = apply.mapToItem(w.contentItem, 0, 0)
        verify(applyAt.x >= 0 && applyAt.x + apply.width <= w.width + 0.5,
               "Применить across the window: " + applyAt.x + " + " + apply.width + " of " + w.width)
        // On one row the branch buttons keep to the right end.
        const toolbar = part(w, "structureToolbar")
        const exportButton = part(w, "exportBranchButton")
        if (data.rows === 1)
            compare(exportButton.mapToItem(toolbar, exportButton.width, 0).x, toolbar.width)
    }

    function test_start_node_data() {
        return [
            { tag: "group, nothing selected", button: "addGroupButton", index: -1, kind: "group", parent: "" },
            { tag: "group in a group", button: "addGroupButton", index: 4, kind: "group", parent: "0/1" },
            { tag: "group, object selected", button: "addGroupButton", index: 1, kind: "group", parent: "" },
            { tag: "object in a group", button: "addObjectButton", index: 0, kind: "object", parent: "0" },
            { tag: "object, placement selected", button: "addObjectButton", index: 2, kind: "object", parent: "" }
        ]
    }

    function test_start_node(data) {
        const w = openPage()
        if (data.index >= 0)
            mouseClick(row(w, data.index))
        mouseClick(part(w, data.button))
        compare(w.nodeDraftKind, data.kind)
        compare(w.nodeParentKey, data.parent)
        compare(w.selectedNodeIndex, -1)
        compare(w.nodeDraft.name, data.kind === "group" ? "Новая группа" : "Новый объект")
        // The draft is the window's own copy.
        w.nodeDraft.name = "typed"
        compare(editor.defaults(data.kind).name, data.kind === "group" ? "Новая группа" : "Новый объект")
        compare(editor.calls.filter(call => call.name !== "snapshot" && call.name !== "defaults"
                                    && call.name !== "deviceTargets" && call.name !== "nodeAppearances"), [])
    }

    // ---- rows

    function test_rows() {
        const w = openPage()
        const expected = [
            ["Цех", "Группа", 0, "group-factory"],
            ["Насос", "Объект", 1, "object-pump"],
            ["Подшипник A", "Точка · Стенд", 2, "point"],
            ["Вал", "Точка · без устройства", 2, "point"],
            ["Линия", "Группа", 1, "group"],
            ["Мотор", "Объект", 0, "object"]
        ]
        for (let i = 0; i < expected.length; ++i) {
            const r = row(w, i)
            compare(findChild(r, "nodeRowName").text, expected[i][0])
            compare(findChild(r, "nodeCaption").text, expected[i][1])
            compare(Token.name(findChild(r, "nodeCaption").color),
                    Token.name(i === 3 ? Theme.errorColor : Theme.secondaryTextColor), "caption colour " + i)
            compare(findChild(r, "nodeIcon").mapToItem(r, 0, 0).x, 8 + 20 * expected[i][2])
            compare(String(findChild(r, "nodeIcon").source), String(Theme.projectTreeIcons[expected[i][3]]))
            compare(r.height, Theme.scaled(36))
            compare(r.width, page(w).treeList.width - w.scrollContentRightInset)
            compare(r.nodeKey, w.nodes[i].key)
        }
        // Unknown or missing types fall back to the type's first icon.
        compare(w.nodeIcon({ nodeType: 0, groupType: 99 }), w.groupTypeIcons[0])
        compare(w.nodeIcon({ nodeType: 1, objectType: -1 }), w.objectTypeIcons[0])
        compare(w.nodeIcon({ nodeType: 1 }), w.objectTypeIcons[0])

        // Selection, highlight and hover; the highlight frames a selected row too.
        mouseClick(row(w, 1))
        w.highlightedPointKeys = ["0/0/0", "0/0/1"]
        w.selectNode(2)
        compare(Token.name(row(w, 2).color), Token.name(Theme.selectedColor))
        compare(row(w, 2).border.width, 1)
        compare(Token.name(row(w, 3).color), Token.name(Theme.selectionSurfaceColor))
        compare(Token.name(row(w, 3).border.color), Token.name(Theme.accentColor))
        compare(row(w, 4).border.width, 0)
        mouseMove(row(w, 5), 40, 10)
        tryVerify(() => Token.name(row(w, 5).color) === Token.name(Theme.controlHoverColor))
        compare(Token.name(row(w, 4).color), Token.name("transparent"))
    }

    // A placement's caption names its device, which may be long: at the
    // editor's least size and at its own the name stays whole while it is
    // short and keeps half of the row when both are long, and the caption,
    // elided, ends inside the row.
    function test_row_caption_gives_way_data() {
        const alias = "W460 : Мобильный маршрутный рекордер с очень длинным названием"
        const name = "Подшипник со стороны привода, горизонтальное направление"
        return [{ tag: "short name, long alias, least size", width: 980, name: "Точка 1", alias: alias, scale: 1 },
                { tag: "short name, long alias, least size at the scale of a 1100 x 720 screen", width: 980,
                  name: "Точка 1", alias: alias, scale: 0.96 },
                { tag: "short name, long alias, own size", width: 1280, name: "Точка 1", alias: alias, scale: 1 },
                { tag: "long name, long alias", width: 980, name: name, alias: alias, scale: 1 },
                { tag: "long name, short alias", width: 980, name: name, alias: "Стенд", scale: 1 }]
    }

    function test_row_caption_gives_way(data) {
        Theme.uiScale = data.scale
        const snapshot = fixture()
        snapshot.nodes[2].name = data.name
        snapshot.nodes[2].deviceAlias = data.alias
        const w = openPage(snapshot, Theme.scaled(data.width), Theme.scaled(640))
        const r = row(w, 2)
        const name = findChild(r, "nodeRowName")
        const caption = findChild(r, "nodeCaption")
        const room = caption.mapToItem(r, caption.width, 0).x - name.mapToItem(r, 0, 0).x
        verify(caption.mapToItem(r, caption.width, 0).x <= r.width - 8 + 0.5,
               "the caption ends inside the row: " + caption.mapToItem(r, caption.width, 0).x + " of " + r.width)
        if (data.name === "Точка 1")
            verify(!name.truncated && name.width >= name.implicitWidth - 0.5, "the short name whole: " + name.width)
        else
            verify(name.width >= room / 2 - 8, "the long name keeps half the row: " + name.width + " of " + room)
        if (data.alias === "Стенд")
            verify(!caption.truncated, "a short caption whole")
    }

    function test_tree_within_its_panel_at_screen_sizes_data() {
        return [
            { tag: "100 %, 1100 x 720", scale: 1, width: 1100, height: 720 },
            { tag: "150 %, 1100 x 720", scale: 1.5, width: 1100, height: 720 },
            { tag: "100 %, 1920 x 1080", scale: 1, width: 1920, height: 1080 }
        ]
    }

    // The editor as large as a screen leaves it, at the interface scale, on
    // the Structure tab chosen by a click, with the object chosen by a click:
    // nothing scrolls sideways, and each row's name and caption end inside
    // the row and inside what the panel shows; a long name and a long device
    // alias are elided there, "Группа" and "Объект" stay whole.
    function test_tree_within_its_panel_at_screen_sizes(data) {
        Theme.uiScale = data.scale
        session.scriptedArea = { x: 0, y: 0, width: data.width, height: data.height, name: "Primary" }
        const snapshot = fixture()
        snapshot.nodes[1].name = "Пример подшипника качения"
        snapshot.nodes[2].deviceAlias = "W460 : Мобильный маршрутный рекордер"
        useEditor(snapshot)
        const w = createTemporaryObject(windowComponent, testCase)
        w.show()
        tryCompare(w, "visible", true)
        tryVerify(() => w.width <= data.width && w.height <= data.height, 3000, w.width + " x " + w.height)
        testTools.waitForFrame(w.contentItem)
        const tabs = part(w, "editorTabs")
        mouseClick(tabs.itemAt(0))
        compare(tabs.currentIndex, 0)
        settle(part(w, "projectStructureWorkspace"))
        mouseClick(row(w, 1))
        compare(w.selectedNodeIndex, 1)
        testTools.waitForFrame(w.contentItem)
        const size = " at " + data.scale * 100 + " % in a " + w.width + " x " + w.height + " window"
        compare(Reach.shownHorizontalBars(page(w)), [], "nothing scrolls sideways" + size)
        const list = page(w).treeList
        for (let i = 0; i < w.nodes.length; ++i) {
            const r = row(w, i)
            const name = findChild(r, "nodeRowName")
            const caption = findChild(r, "nodeCaption")
            compare(r.width, list.width - w.scrollContentRightInset)
            const captionEnd = caption.mapToItem(r, caption.width, 0).x
            verify(captionEnd <= r.width - 8 + 0.5, "caption " + i + " ends at " + captionEnd + " of " + r.width + size)
            verify(name.mapToItem(r, name.width, 0).x <= caption.mapToItem(r, 0, 0).x + 0.5,
                   "name " + i + " ends before its caption" + size)
            for (const text of [name, caption])
                verify(Reach.wholeAcross(text, w), Reach.describe(text, w) + " of row " + i + size)
            if (Number(w.nodes[i].nodeType) !== 2)
                verify(!caption.truncated, "«" + caption.text + "» whole in " + caption.width + size)
        }
    }

    function test_node_lookups() {
        const w = openPage()
        compare(w.nodeByIndex(-1), null)
        compare(w.nodeByIndex(6), null)
        compare(w.nodeByIndex(1).name, "Насос")
        compare(w.nodeByKey("0/1").name, "Линия")
        compare(w.nodeByKey("9"), null)
        compare(w.objectNodeByUuid("{U0-0}").name, "Насос")
        // A placement or a group never counts as an object.
        compare(w.objectNodeByUuid("p0"), null)
        compare(w.objectNodeByUuid("u0"), null)
        compare(w.objectNodeByUuid(""), null)
        compare(w.selectedNode(), null)
    }

    // ---- context menus

    // `copy` is the row copied first (-1: nothing); `enabled` the items of the
    // menu that are enabled, all others disabled.
    function test_context_menu_data() {
        const point = ["pointMenuEdit", "pointMenuCopy", "pointMenuDelete"]
        const object = ["objectMenuNewPoint", "objectMenuAttach", "objectMenuExport", "objectMenuCopy",
                        "objectMenuDelete"]
        const group = ["groupMenuAddGroup", "groupMenuAddObject", "groupMenuImport", "groupMenuExport",
                       "groupMenuCopy", "groupMenuDelete"]
        return [
            { tag: "point, empty buffer", index: 3, copy: -1, menu: "pointContextMenu", enabled: point },
            { tag: "point, point copied", index: 3, copy: 2, menu: "pointContextMenu",
              enabled: point.concat(["pointMenuPaste"]) },
            { tag: "point, group copied", index: 3, copy: 0, menu: "pointContextMenu", enabled: point },
            { tag: "object, empty buffer", index: 1, copy: -1, menu: "objectContextMenu", enabled: object },
            { tag: "object, point copied", index: 1, copy: 3, menu: "objectContextMenu",
              enabled: object.concat(["objectMenuPastePoint"]) },
            { tag: "object, object copied", index: 1, copy: 5, menu: "objectContextMenu",
              enabled: object.concat(["objectMenuPasteRoot"]) },
            { tag: "group, empty buffer", index: 4, copy: -1, menu: "groupContextMenu", enabled: group },
            { tag: "group, point copied", index: 4, copy: 2, menu: "groupContextMenu", enabled: group },
            { tag: "group, group copied", index: 4, copy: 0, menu: "groupContextMenu",
              enabled: group.concat(["groupMenuPaste", "groupMenuPasteRoot"]) }
        ]
    }

    function test_context_menu(data) {
        const w = openPage()
        if (data.copy >= 0) {
            w.selectNode(data.copy)
            w.copySelectedNode()
            compare(w.messageText, "Элемент скопирован")
            compare(w.messageError, false)
        }
        mouseClick(row(w, 5))
        // The right click selects its row first.
        rightClick(w, data.index)
        compare(w.selectedNodeIndex, data.index)
        const menu = page(w)[data.menu]
        tryCompare(menu, "opened", true)
        for (const other of ["pointContextMenu", "objectContextMenu", "groupContextMenu"]) {
            if (other !== data.menu)
                verify(!page(w)[other].visible, other)
        }
        const r = row(w, data.index)
        const at = r.mapToItem(page(w), r.width / 2, r.height / 2)
        compare([Math.round(menu.x), Math.round(menu.y)], [Math.round(at.x), Math.round(at.y)])
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item.objectName !== "")
                compare(item.enabled, data.enabled.indexOf(item.objectName) >= 0, item.objectName)
        }
        keyClick(Qt.Key_Escape)
        tryCompare(menu, "visible", false)
        compare(editor.callsOf("pasteNode"), [])
    }

    function test_context_menu_entries_whole_data() {
        const rows = []
        for (const scale of [1, 1.5]) {
            rows.push({ tag: "point, " + scale, index: 3, menu: "pointContextMenu", scale: scale })
            rows.push({ tag: "object, " + scale, index: 1, menu: "objectContextMenu", scale: scale })
            rows.push({ tag: "group, " + scale, index: 4, menu: "groupContextMenu", scale: scale })
        }
        return rows
    }

    // Every entry of a row's menu shows whole, at a larger interface scale
    // too ("Вставить в корень" read "Вставить в коре…" at 150 %).
    function test_context_menu_entries_whole(data) {
        Theme.uiScale = data.scale
        const w = openPage()
        rightClick(w, data.index)
        const menu = page(w)[data.menu]
        tryCompare(menu, "opened", true)
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item.text !== undefined && item.text !== "")
                tryCompare(item.contentItem, "truncated", false, 5000, item.text)
        }
        keyClick(Qt.Key_Escape)
        tryCompare(menu, "visible", false)
    }

    function test_context_menu_without_selection() {
        const w = openPage()
        w.openTreeContextMenu(row(w, 0), 4, 4)
        wait(0)
        verify(!page(w).groupContextMenu.visible)
    }

    // ---- copy and paste

    // Each paste sends the copied node's UUID and the menu's target.
    function test_paste_targets_data() {
        return [
            { tag: "group into itself", copy: 0, at: 0, item: "groupMenuPaste", parent: "0", uuid: "u0" },
            { tag: "object at the top level", copy: 1, at: 4, item: "groupMenuPasteRoot", parent: "", uuid: "u0-0" },
            { tag: "object into a group", copy: 5, at: 4, item: "groupMenuPaste", parent: "0/1", uuid: "u1" },
            { tag: "object menu, to the top level", copy: 4, at: 5, item: "objectMenuPasteRoot", parent: "",
              uuid: "u0-1" },
            { tag: "point into an object", copy: 2, at: 5, item: "objectMenuPastePoint", parent: "1", uuid: "p0" },
            { tag: "point next to a point", copy: 2, at: 3, item: "pointMenuPaste", parent: "0/0", uuid: "p0" }
        ]
    }

    function test_paste_targets(data) {
        const w = openPage()
        w.selectNode(data.copy)
        w.copySelectedNode()
        rightClick(w, data.at)
        const menu = page(w)[data.item.indexOf("group") === 0 ? "groupContextMenu"
                                                              : data.item.indexOf("object") === 0
                                                                ? "objectContextMenu" : "pointContextMenu"]
        tryCompare(menu, "opened", true)
        const before = editor.callsOf("snapshot").length
        menuItem(menu, data.item).triggered()
        compare(lastCall("pasteNode"), [data.uuid, data.parent])
        compare(w.messageText, "Элемент вставлен")
        compare(editor.callsOf("snapshot").length, before + 1)
        // The buffer survives the paste and its reload.
        compare(w.copiedNodeKey, w.nodes[data.copy].key)
        compare(w.copiedNodeType, w.nodes[data.copy].nodeType)
    }

    // Copy "Вал" (0/0/1), delete "Подшипник A" before it: the key 0/0/1 names
    // no node and 0/0/0 is now "Вал"; the paste still names "Вал".
    function test_paste_after_tree_changed() {
        const w = openPage()
        w.selectNode(3)
        w.copySelectedNode()
        const changed = fixture()
        changed.nodes.splice(2, 1)
        changed.nodes[2].key = "0/0/0"
        useEditor(changed)
        w.reload()
        compare(w.copiedNodeKey, "0/0/1")
        w.selectNode(5)
        w.pasteCopiedNode("1")
        compare(lastCall("pasteNode"), ["p1", "1"])
    }

    function test_paste_refused() {
        const w = openPage()
        w.selectNode(1)
        w.copySelectedNode()
        editor.replies.pasteNode = { success: false, error: "Скопированный элемент больше не найден." }
        const before = editor.callsOf("snapshot").length
        w.pasteCopiedNode("")
        compare(w.messageText, "Скопированный элемент больше не найден.")
        compare(w.messageError, true)
        compare(editor.callsOf("snapshot").length, before)
        // A refusal without a text.
        editor.replies.pasteNode = { success: false }
        w.pasteCopiedNode("")
        compare(w.messageText, "Операция не выполнена")
    }

    function test_copy_without_selection() {
        const w = openPage()
        w.copySelectedNode()
        compare(w.copiedNodeKey, "")
        compare(w.copiedNodeType, -1)
        compare(w.messageText, "")
        verify(!w.pasteCopiedNode(""))
        compare(editor.callsOf("pasteNode"), [])
    }

    // ---- drag and drop

    // Presses on row `from`, moves past the drag threshold in steps and
    // releases over row `to`.
    function drag(w, from, to) {
        const source = row(w, from)
        const target = row(w, to)
        const start = source.mapToItem(w.contentItem, 30, source.height / 2)
        const end = target.mapToItem(w.contentItem, 30, target.height / 2)
        mousePress(w.contentItem, start.x, start.y)
        const steps = 8
        for (let i = 1; i <= steps; ++i) {
            mouseMove(w.contentItem, start.x + (end.x - start.x) * i / steps + (i === 1 ? 12 : 0),
                      start.y + (end.y - start.y) * i / steps + (i === 1 ? 12 : 0))
            wait(10)
        }
        mouseMove(w.contentItem, end.x, end.y)
        wait(10)
        mouseRelease(w.contentItem, end.x, end.y)
        wait(0)
    }

    function test_drop_data() {
        return [
            { tag: "onto itself", from: 4, to: 4, call: null },
            { tag: "group onto a placement row", from: 4, to: 2, call: ["0/1", "0/0", -1],
              reply: { success: false, error: "Группу можно переместить только в корень или в группу." } },
            { tag: "placement onto an object holding its point", from: 2, to: 1, call: ["0/0/0", "0/0", -1],
              reply: { success: false, error: "Эта точка уже есть в выбранном объекте." } },
            { tag: "object into a group", from: 5, to: 4, call: ["1", "0/1", -1],
              reply: { success: true, error: "", key: "0/1/0" } }
        ]
    }

    function test_drop(data) {
        const w = openPage()
        mouseClick(row(w, 5))
        if (data.reply)
            editor.replies.moveNode = data.reply
        const before = editor.callsOf("snapshot").length
        drag(w, data.from, data.to)
        if (!data.call) {
            compare(editor.callsOf("moveNode"), [])
            compare(w.messageText, "")
            return
        }
        compare(editor.callsOf("moveNode").length, 1)
        compare(lastCall("moveNode"), data.call)
        tryCompare(w, "messageText", data.reply.success ? "Элемент перемещён" : data.reply.error)
        compare(w.messageError, !data.reply.success)
        compare(editor.callsOf("snapshot").length, before + (data.reply.success ? 1 : 0))
        // The selection stays at its list position.
        compare(w.selectedNodeIndex, 5)
        const proxy = findChild(row(w, data.from), "dragProxy")
        verify(!proxy.visible)
        compare([proxy.x, proxy.y], [0, 0])
    }

    // ---- delete

    function test_delete_data() {
        return [
            { tag: "the last node", index: 5, key: "1", keep: [0, 1, 2, 3, 4], indexAfter: 4, nameAfter: "Линия" },
            { tag: "a subtree", index: 1, key: "0/0", keep: [0, 4, 5], indexAfter: 1, nameAfter: "Линия" }
        ]
    }

    function test_delete(data) {
        const w = openPage()
        rightClick(w, data.index)
        const menu = page(w)[w.nodes[data.index].nodeType === 0 ? "groupContextMenu" : "objectContextMenu"]
        tryCompare(menu, "opened", true)
        menuItem(menu, w.nodes[data.index].nodeType === 0 ? "groupMenuDelete" : "objectMenuDelete").triggered()
        const dialog = page(w).deleteNodeDialog
        tryCompare(dialog, "opened", true)
        compare(dialog.width, 520)
        const all = fixture()
        const kept = fixture()
        kept.nodes = data.keep.map(i => all.nodes[i])
        useEditor(kept)
        mouseClick(dialog.standardButton(Dialog.Yes))
        tryCompare(dialog, "visible", false)
        compare(lastCall("remove"), ["node", data.key])
        compare(w.messageText, "Элемент удалён")
        compare(w.selectedNodeIndex, data.indexAfter)
        compare(w.nodeDraft.name, data.nameAfter)
    }

    function test_delete_cancelled() {
        const w = openPage()
        w.selectNode(3)
        page(w).deleteNodeDialog.open()
        tryCompare(page(w).deleteNodeDialog, "opened", true)
        mouseClick(page(w).deleteNodeDialog.standardButton(Dialog.Cancel))
        tryCompare(page(w).deleteNodeDialog, "visible", false)
        compare(editor.callsOf("remove"), [])
    }

    // ---- branch files

    function test_import_branch_data() {
        return [
            { tag: "nothing selected", index: -1, parent: "" },
            { tag: "placement selected: top level", index: 2, parent: "" },
            { tag: "object selected: top level", index: 1, parent: "" },
            { tag: "group selected: inside", index: 4, parent: "0/1" }
        ]
    }

    function test_import_branch(data) {
        const w = openPage()
        w.selectNode(data.index)
        const dialog = page(w).importBranchDialog
        compare(dialog.title, "Импорт ветки")
        compare(dialog.fileMode, FileDialog.OpenFile)
        compare(dialog.nameFilters, ["JSON (*.json)"])
        verify(TestFiles.write(TestFiles.folder + "/branch.json", "{}"))
        const file = TestFiles.url(TestFiles.folder + "/branch.json")
        dialog.selectedFile = file
        dialog.accepted()
        compare(lastCall("importBranch"), [data.parent, file])
        compare(w.messageText, "Ветка импортирована")
    }

    function test_export_branch() {
        const w = openPage()
        w.selectNode(4)
        const dialog = page(w).exportBranchDialog
        compare(dialog.title, "Экспорт ветки")
        compare(dialog.fileMode, FileDialog.SaveFile)
        compare(dialog.nameFilters, ["JSON (*.json)"])
        const file = TestFiles.url(TestFiles.folder + "/out.json")
        dialog.selectedFile = file
        dialog.accepted()
        compare(lastCall("exportBranch"), ["0/1", file])
        compare(w.messageText, "Ветка экспортирована")
        editor.replies.exportBranch = { success: false, error: "Не удалось записать файл ветки: Permission denied" }
        dialog.accepted()
        compare(w.messageText, "Не удалось записать файл ветки: Permission denied")
        compare(w.messageError, true)
    }

    // ---- double click

    function test_double_click_data() {
        return [
            { tag: "group", index: 0, missing: false, tab: 0, point: -1 },
            { tag: "object", index: 1, missing: false, tab: 0, point: -1 },
            { tag: "placement whose point is missing", index: 3, missing: true, tab: 0, point: -1 },
            { tag: "placement with its point", index: 3, missing: false, tab: 1, point: 1 }
        ]
    }

    function test_double_click(data) {
        const snapshot = fixture()
        if (data.missing)
            snapshot.points.splice(1, 1)
        const w = openPage(snapshot)
        const r = row(w, data.index)
        mouseDoubleClickSequence(r, r.width / 2, r.height / 2)
        compare(w.selectedNodeIndex, data.index)
        compare(part(w, "editorTabs").currentIndex, data.tab)
        compare(w.selectedPointIndex, data.point)
        if (data.point >= 0)
            tryCompare(part(w, "pointLabel"), "text", "Вал")
    }

    // ---- markup and "__proto__"

    function test_markup_and_proto_names() {
        const snapshot = fixture()
        snapshot.nodes[0].name = "<b>Цех</b>"
        snapshot.nodes[0].groupType = "__proto__"
        snapshot.nodes[1].uuid = "__proto__"
        snapshot.nodes[1].objectType = "constructor"
        snapshot.nodes[2].deviceAlias = "<img src=\"http://127.0.0.1:1/x.png\">"
        snapshot.nodes[3].key = "__proto__"
        const w = openPage(snapshot)
        compare(findChild(row(w, 0), "nodeRowName").text, "<b>Цех</b>")
        compare(findChild(row(w, 0), "nodeRowName").textFormat, Text.PlainText)
        compare(findChild(row(w, 0), "nodeIcon").source, w.groupTypeIcons[0])
        compare(findChild(row(w, 1), "nodeIcon").source, w.objectTypeIcons[0])
        compare(findChild(row(w, 2), "nodeCaption").text, "Точка · <img src=\"http://127.0.0.1:1/x.png\">")
        compare(findChild(row(w, 2), "nodeCaption").textFormat, Text.PlainText)
        compare(w.objectNodeByUuid("__proto__").name, "Насос")
        compare(w.nodeByKey("__proto__").name, "Вал")
        compare(w.nodeByKey("constructor"), null)
        w.highlightedPointKeys = ["__proto__"]
        verify(row(w, 3).highlighted)
        verify(!row(w, 2).highlighted)
        w.selectNode(1)
        w.copySelectedNode()
        w.pasteCopiedNode("")
        compare(lastCall("pasteNode"), ["__proto__", ""])
    }

    // ---- workspace

    function test_workspace() {
        const w = openPage()
        const ws = part(w, "projectStructureWorkspace")
        compare(ws.settingsKey, "ProjectEditor/Structure")
        compare(ws.panelTitles, ["Структура проекта", "Свойства элемента"])
        compare(ws.initialWeights, [430, 650])
        compare(ws.panelMinimumWidths, [320, 560])
        w.selectNode(1)
        mouseClick(part(w, "newQuickPointButton"))
        compare(ws.panelTitles[1], "Параметры точки")
        verify(part(w, "quickPointForm").visible)
        mouseClick(part(w, "closeQuickPointButton"))
        compare(w.quickPointCreationActive, false)
        compare(ws.panelTitles[1], "Свойства элемента")
        verify(!part(w, "quickPointForm").visible)
    }

    // ---- keyboard

    // Tab from the toolbar reaches the tree, which shows its focus ring;
    // Up, Down, Home and End then select rows as clicks do.
    function tabToTree(w) {
        const tree = page(w).treeList
        w.requestActivate()
        tryVerify(() => w.active, 5000, "the editor takes the keys")
        part(w, "importBranchButton").forceActiveFocus(Qt.TabFocusReason)
        for (let i = 0; i < 12 && !tree.activeFocus; ++i)
            keyClick(Qt.Key_Tab)
        verify(tree.activeFocus, "the tree is a Tab stop")
        return tree
    }

    function test_tree_by_keyboard() {
        const w = openPage()
        const ring = part(w, "treeFocusRing")
        verify(!ring.visible)
        const tree = tabToTree(w)
        verify(ring.visible, "the tree shows its focus ring")
        compare(w.selectedNodeIndex, -1)
        const steps = [[Qt.Key_Down, 0], [Qt.Key_Down, 1], [Qt.Key_Up, 0], [Qt.Key_Up, 0], [Qt.Key_End, 5],
                       [Qt.Key_Down, 5], [Qt.Key_Home, 0]]
        for (const step of steps) {
            keyClick(step[0])
            compare(w.selectedNodeIndex, step[1], "key " + step[0])
        }
        compare(w.nodeDraft.name, "Цех", "the selection's form follows")
        verify(tree.activeFocus)
        keyClick(Qt.Key_Tab)
        verify(!tree.activeFocus && !ring.visible, "Tab goes on past the tree")
    }

    // ---- look

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    // Every group and object type, and placements, down to depth 4.
    function lookFixture() {
        const snapshot = fixture()
        const nodes = []
        for (let g = 0; g < 5; ++g)
            nodes.push(node(String(g), 0, "Группа " + g, { groupType: g }))
        nodes.push(node("5", 0, "Завод", { groupType: 1 }))
        nodes.push(node("5/0", 0, "Станок", { groupType: 2 }))
        nodes.push(node("5/0/0", 0, "Механизм", { groupType: 3 }))
        nodes.push(node("5/0/0/0", 1, "Подшипник", { objectType: 2, uuid: "ob" }))
        nodes.push(node("5/0/0/0/0", 2, "Подшипник A", { uuid: "p0", deviceAlias: "Стенд" }))
        nodes.push(node("5/0/0/0/1", 2, "Вал", { uuid: "p1", deviceAlias: "" }))
        for (let o = 0; o < 11; ++o)
            nodes.push(node(String(6 + o), 1, "Объект " + o, { objectType: o }))
        snapshot.nodes = nodes
        return snapshot
    }

    function test_look_structure_data() {
        return [
            { tag: "light", mode: "light" },
            { tag: "dark", mode: "dark" }
        ]
    }

    function test_look_structure(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        // Tall enough for every row: all 17 icons in one picture.
        const w = openPage(lookFixture(), 1280, 1040)
        verify(w.contentItem.GraphicsInfo.api !== GraphicsInfo.Software
               && w.contentItem.GraphicsInfo.api !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        w.highlightedPointKeys = ["5/0/0/0/1"]
        rightClick(w, 9)
        tryCompare(page(w).pointContextMenu, "opened", true)
        w.startQuickPoint("5/0/0/0")
        compare(w.selectedNodeIndex, 9)
        testTools.waitForFrame(w.contentItem, 5000)
        verify(testTools.grabWindow(w, "editor-structure-" + data.mode + ".png"))
        const selected = row(w, 9)
        // Left of the menu, which opened over the row's right half.
        const inSelected = selected.mapToItem(w.contentItem, 4, selected.height / 2)
        verify(distance(testTools.grabbedPixel(inSelected.x, inSelected.y), Theme.selectedColor) <= 8,
               "selected row")
        const lit = row(w, 10)
        const inLit = lit.mapToItem(w.contentItem, 4, lit.height / 2)
        verify(distance(testTools.grabbedPixel(inLit.x, inLit.y), Theme.selectionSurfaceColor) <= 8,
               "highlighted row")
        const frame = lit.mapToItem(w.contentItem, 40, 0)
        verify(distance(testTools.grabbedPixel(frame.x, frame.y), Theme.accentColor) <= 24,
               "highlight frame " + testTools.grabbedPixel(frame.x, frame.y) + " at " + frame.y)
        const caption = findChild(lit, "nodeCaption")
        compare(Token.name(caption.color), Token.name(Theme.errorColor))
        closeMenus(w)

        w.selectNode(8)
        w.startAttachPoints()
        const dialog = page(w).attachPointDialog
        tryCompare(dialog, "opened", true)
        dialog.setPointChecked("p2", true)
        // The add button's colour follows its enabled state in a short animation.
        wait(Theme.popupAnimationDuration + 300)
        testTools.waitForFrame(w.contentItem, 5000)
        verify(testTools.grabWindow(w, "editor-structure-attach-" + data.mode + ".png"))
        const checkedRow = findChild(dialog.pointList.contentItem, "attachPointRow2")
        const inChecked = checkedRow.mapToItem(w.contentItem, checkedRow.width - 4, 4)
        verify(distance(testTools.grabbedPixel(inChecked.x, inChecked.y), Theme.selectionSurfaceColor) <= 8,
               "checked point row")
        dialog.close()
        tryCompare(dialog, "visible", false)

        // The tree reached by Tab, with its focus ring.
        tabToTree(w)
        testTools.waitForFrame(w.contentItem, 5000)
        verify(testTools.grabWindow(w, "editor-structure-focus-" + data.mode + ".png"))
        const ring = part(w, "treeFocusRing")
        const edge = ring.mapToItem(w.contentItem, ring.width / 2, 0.5)
        verify(distance(testTools.grabbedPixel(edge.x, edge.y), Theme.focusColor) <= 24,
               "tree focus ring " + testTools.grabbedPixel(edge.x, edge.y))
    }
}
