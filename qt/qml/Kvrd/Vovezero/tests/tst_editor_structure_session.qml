import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// The Structure tab over the program's own session and editor: a tree of
// groups, objects and placements built through the tab, moved by dragging,
// copied and pasted (also after a sibling was deleted, when the old key names
// another node), deleted, exported as a branch file and imported elsewhere,
// with the snapshot checked after each step; and a stored layout of the tab's
// workspace that does not parse.
TestCase {
    id: testCase
    name: "EditorStructureSession"
    when: windowShown
    visible: true
    width: 200
    height: 100

    // Shadows the root-context fake for the windows created in this file.
    RealProjectSession {
        id: projectSession
    }

    Component {
        id: windowComponent
        ProjectEditorWindow {}
    }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
    }

    function cleanup() {
        projectSession.closeProject()
    }

    function part(w, name) {
        const found = findChild(w.contentItem, name)
        verify(found, name + " found")
        return found
    }

    function page(w) {
        return part(w, "structurePage")
    }

    function settle(ws) {
        tryCompare(ws, "ready", true)
        tryCompare(ws.layoutObject, "rebuilding", false)
        wait(0)
    }

    function openWindow(name) {
        const folder = TestFiles.folder + "/" + name
        verify(TestFiles.write(folder + "/keep", ""))
        const made = projectSession.editor.createProject(TestFiles.url(folder), "Plant", true)
        verify(made.success, made.error)
        const w = createTemporaryObject(windowComponent, testCase)
        w.show()
        tryCompare(w, "visible", true)
        settle(part(w, "projectStructureWorkspace"))
        return w
    }

    // The tree as "key name" lines, from the service's snapshot.
    function shape() {
        return Array.from(projectSession.editor.snapshot().nodes).map(n => n.key + " " + n.name)
    }

    // The row of a name, or of a key written as "#key".
    function indexOf(w, name) {
        const at = name.startsWith("#") ? w.nodes.findIndex(n => n.key === name.slice(1))
                                        : w.nodes.findIndex(n => n.name === name)
        verify(at >= 0, name + " in the tree")
        return at
    }

    function row(w, index) {
        const list = page(w).treeList
        list.positionViewAtIndex(index, ListView.Contain)
        const found = list.itemAtIndex(index)
        verify(found, "row " + index)
        return found
    }

    function select(w, name) {
        mouseClick(row(w, indexOf(w, name)))
        compare(w.selectedNode().name, name)
    }

    // What the node form does with a new group or object's draft.
    function create(w, button, name) {
        mouseClick(part(w, button))
        const draft = w.cloneValue(w.nodeDraft)
        draft.name = name
        verify(w.showResult(w.editor.apply(w.nodeDraftKind, "", draft, w.nodeParentKey), "Изменения применены"),
               w.messageText)
    }

    function quickPoints(w, objectName, labels) {
        select(w, objectName)
        mouseClick(part(w, "newQuickPointButton"))
        const field = part(w, "quickPointName")
        for (let i = 0; i < labels.length; ++i) {
            field.text = labels[i]
            mouseClick(part(w, i < labels.length - 1 ? "quickPointAddAnotherButton" : "quickPointAddButton"))
            compare(w.quickPointError, "")
            compare(w.messageText, "Точка добавлена в объект")
        }
        verify(!w.quickPointCreationActive)
    }

    function menuAction(w, name, item) {
        const index = indexOf(w, name)
        const r = row(w, index)
        mouseClick(r, r.width / 2, r.height / 2, Qt.RightButton)
        const type = w.nodes[index].nodeType
        const menu = page(w)[type === 0 ? "groupContextMenu" : type === 1 ? "objectContextMenu" : "pointContextMenu"]
        tryCompare(menu, "opened", true)
        for (let i = 0; i < menu.count; ++i) {
            const entry = menu.itemAt(i)
            if (entry && entry.objectName === item) {
                verify(entry.enabled, item)
                entry.triggered()
                tryCompare(menu, "visible", false)
                return
            }
        }
        fail("menu item " + item)
    }

    function removeByMenu(w, name, item) {
        menuAction(w, name, item)
        const dialog = page(w).deleteNodeDialog
        tryCompare(dialog, "opened", true)
        mouseClick(dialog.standardButton(Dialog.Yes))
        tryCompare(dialog, "visible", false)
        compare(w.messageText, "Элемент удалён")
    }

    function drag(w, fromName, toName) {
        const source = row(w, indexOf(w, fromName))
        const start = source.mapToItem(w.contentItem, 30, source.height / 2)
        const target = row(w, indexOf(w, toName))
        const end = target.mapToItem(w.contentItem, 30, target.height / 2)
        mousePress(w.contentItem, start.x, start.y)
        for (let i = 1; i <= 8; ++i) {
            mouseMove(w.contentItem, start.x + (end.x - start.x) * i / 8 + (i === 1 ? 12 : 0),
                      start.y + (end.y - start.y) * i / 8 + (i === 1 ? 12 : 0))
            wait(10)
        }
        mouseMove(w.contentItem, end.x, end.y)
        wait(10)
        mouseRelease(w.contentItem, end.x, end.y)
        wait(0)
    }

    function test_tree_through_the_tab() {
        const w = openWindow("structure-session")
        // The new project's example tree goes first, with its subtree; its
        // point stays in the point list.
        compare(shape(), ["0 Пример станка", "0/0 Пример подшипника качения", "0/0/0 Точка 1"])
        removeByMenu(w, "Пример станка", "groupMenuDelete")
        compare(shape(), [])
        compare(w.points.length, 1)
        compare(w.selectedNodeIndex, -1)

        // Groups and objects: inside the selected group, else at the top level.
        create(w, "addGroupButton", "Цех")
        select(w, "Цех")
        create(w, "addGroupButton", "Линия")
        select(w, "Цех")
        create(w, "addObjectButton", "Насос")
        select(w, "Насос")
        create(w, "addObjectButton", "Мотор")
        compare(shape(), ["0 Цех", "0/0 Линия", "0/1 Насос", "1 Мотор"])

        // Placements: new points through the quick form, existing ones attached.
        quickPoints(w, "Насос", ["Подшипник", "Вал", "Опора"])
        compare(shape(), ["0 Цех", "0/0 Линия", "0/1 Насос", "0/1/0 Подшипник", "0/1/1 Вал", "0/1/2 Опора",
                          "1 Мотор"])
        compare(w.highlightedPointKeys, ["0/1/2"])
        // The object stays selected and its form shown; the new placement is
        // only highlighted.
        compare(w.selectedNode().name, "Насос")
        compare(w.nodeDraftKind, "node")
        compare(w.nodeDraft.name, "Насос")
        verify(row(w, indexOf(w, "Насос")).selected)
        verify(!row(w, indexOf(w, "Опора")).selected)
        verify(row(w, indexOf(w, "Опора")).highlighted)
        select(w, "Мотор")
        mouseClick(part(w, "attachPointsButton"))
        const dialog = page(w).attachPointDialog
        tryCompare(dialog, "opened", true)
        dialog.searchField.text = "по"
        mouseClick(findChild(dialog.contentItem, "attachSelectFoundButton"))
        compare(dialog.checkedUuids.length, 2)
        mouseClick(findChild(dialog.footer, "attachAddButton"))
        compare(w.messageText, "Добавлено точек: 2")
        tryCompare(dialog, "visible", false)
        compare(shape(), ["0 Цех", "0/0 Линия", "0/1 Насос", "0/1/0 Подшипник", "0/1/1 Вал", "0/1/2 Опора",
                          "1 Мотор", "1/0 Опора", "1/1 Подшипник"])
        compare(w.highlightedPointKeys, ["1/0", "1/1"])
        compare(w.selectedNode().name, "Мотор")

        // Moves: the object into the group; a placement onto an object that
        // holds the same point is refused.
        drag(w, "Мотор", "Линия")
        tryCompare(w, "messageText", "Элемент перемещён")
        compare(shape(), ["0 Цех", "0/0 Линия", "0/0/0 Мотор", "0/0/0/0 Опора", "0/0/0/1 Подшипник", "0/1 Насос",
                          "0/1/0 Подшипник", "0/1/1 Вал", "0/1/2 Опора"])
        const before = shape()
        const placement = w.nodes.findIndex(n => n.key === "0/1/0")
        const source = row(w, placement)
        const target = row(w, indexOf(w, "Мотор"))
        const start = source.mapToItem(w.contentItem, 30, source.height / 2)
        const end = target.mapToItem(w.contentItem, 30, target.height / 2)
        mousePress(w.contentItem, start.x, start.y)
        for (let i = 1; i <= 8; ++i) {
            mouseMove(w.contentItem, start.x + (end.x - start.x) * i / 8 + (i === 1 ? 12 : 0),
                      start.y + (end.y - start.y) * i / 8 + (i === 1 ? 12 : 0))
            wait(10)
        }
        mouseRelease(w.contentItem, end.x, end.y)
        compare(w.messageError, true)
        verify(w.messageText !== "", "the service's refusal shown")
        compare(shape(), before)

        // A group pasted into itself: the copy is its last child, its points
        // copied as new points.
        menuAction(w, "Линия", "groupMenuCopy")
        menuAction(w, "Линия", "groupMenuPaste")
        compare(w.messageText, "Элемент вставлен", w.messageText)
        compare(shape(), ["0 Цех", "0/0 Линия", "0/0/0 Мотор", "0/0/0/0 Опора", "0/0/0/1 Подшипник",
                          "0/0/1 Линия – копия", "0/0/1/0 Мотор", "0/0/1/0/0 Опора – копия",
                          "0/0/1/0/1 Подшипник – копия", "0/1 Насос", "0/1/0 Подшипник", "0/1/1 Вал", "0/1/2 Опора"])

        // Copy "Вал", delete "Подшипник" before it: its old key 0/1/1 now
        // names "Опора", and the paste still copies "Вал".
        const valKey = w.nodes[indexOf(w, "Вал")].key
        compare(valKey, "0/1/1")
        menuAction(w, "Вал", "pointMenuCopy")
        removeByMenu(w, "#0/1/0", "pointMenuDelete")
        compare(w.nodes.find(n => n.key === "0/1/1").name, "Опора")
        menuAction(w, "Насос", "objectMenuPastePoint")
        compare(w.messageText, "Элемент вставлен", w.messageText)
        compare(shape().slice(-4), ["0/1 Насос", "0/1/0 Вал", "0/1/1 Опора", "0/1/2 Вал – копия"])

        // The copied node deleted: the service's text.
        removeByMenu(w, "Вал", "pointMenuDelete")
        const afterDelete = shape()
        menuAction(w, "Насос", "objectMenuPastePoint")
        compare(w.messageText, "Скопированный элемент больше не найден.")
        compare(w.messageError, true)
        compare(shape(), afterDelete)

        // A subtree deleted: the copied group with everything in it.
        removeByMenu(w, "Линия – копия", "groupMenuDelete")
        compare(shape(), ["0 Цех", "0/0 Линия", "0/0/0 Мотор", "0/0/0/0 Опора", "0/0/0/1 Подшипник", "0/1 Насос",
                          "0/1/0 Опора", "0/1/1 Вал – копия"])

        // A branch exported and imported into another group.
        select(w, "Насос")
        const file = TestFiles.folder + "/structure-session-branch"
        page(w).exportBranchDialog.selectedFile = TestFiles.url(file)
        page(w).exportBranchDialog.accepted()
        compare(w.messageText, "Ветка экспортирована", w.messageText)
        // The service appends ".json".
        const written = TestFiles.read(file + ".json")
        verify(written.isFile, file + ".json")
        verify(JSON.parse(written.text), "a JSON document")
        select(w, "Линия")
        page(w).importBranchDialog.selectedFile = TestFiles.url(file + ".json")
        page(w).importBranchDialog.accepted()
        compare(w.messageText, "Ветка импортирована", w.messageText)
        compare(shape(), ["0 Цех", "0/0 Линия", "0/0/0 Мотор", "0/0/0/0 Опора", "0/0/0/1 Подшипник",
                          "0/0/1 Насос", "0/0/1/0 Опора", "0/0/1/1 Вал – копия", "0/1 Насос", "0/1/0 Опора",
                          "0/1/1 Вал – копия"])
        // The window's list is the service's snapshot.
        compare(w.nodes.map(n => n.key + " " + n.name), shape())
    }

    function test_malformed_layout() {
        testTools.setSetting("CustomWorkspace/ProjectEditor/Structure/stateJson", "{\"version\": 2, \"tree\": ")
        applicationLog.levelFilter = "all"
        applicationLog.searchText = "«ProjectEditor/Structure»"
        const w = openWindow("structure-layout")
        const ws = part(w, "projectStructureWorkspace")
        compare(ws.savedTree, ws.defaultTree())
        tryCompare(applicationLog, "count", 1, 5000)
        verify(ws.panelFrames.count === 2)
        // The next save replaces the stored text with a valid document.
        tryVerify(() => String(testTools.setting("CustomWorkspace/ProjectEditor/Structure", "stateJson"))
                        .indexOf("\"tree\"") >= 0)
        wait(50)
        compare(applicationLog.count, 1)
    }
}
