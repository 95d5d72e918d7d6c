import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// The main window's saves over the program's own session while a form of the
// project editor (a node's, a new object's, a point's) holds an edit not yet
// applied: the file menu's "Сохранить проект", Ctrl+S, "Сохранить" in the
// question on closing the program and in the one on closing the project.
// None writes the project or reports success; the editor comes forward on
// the form with the edit still in it, and once "Применить" has taken the
// edit the save writes it. An edit of an existing item left in a closed
// editor is not one: the editor's next showing gives that form the stored
// values again.
TestCase {
    id: testCase
    name: "MainWindowSaveSession"
    when: windowShown

    // Shadows the root-context fake for the windows created in this file.
    RealProjectSession {
        id: projectSession
    }

    property var main: null
    property string path: ""
    readonly property string refusal: refusalFor("Свойства элемента")

    function refusalFor(form) {
        return "Изменения в форме «" + form + "» не применены: примените или отмените их, затем сохраните проект."
    }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
    }

    function cleanup() {
        if (main)
            main.destroy()
        wait(0)
        main = null
        if (projectSession.loaded)
            projectSession.closeProject()
    }

    function child(name) {
        const found = findChild(main, name)
        verify(found, name + " found")
        return found
    }

    function part(w, name) {
        const found = findChild(w.contentItem, name)
        verify(found, name + " found")
        return found
    }

    // A project made by the editor (with its example), saved, and the main
    // window over it.
    function openMain(name) {
        const folder = TestFiles.folder + "/" + name
        verify(TestFiles.write(folder + "/keep", ""))
        const made = projectSession.editor.createProject(TestFiles.url(folder), "Plant", true)
        verify(made.success, made.error)
        path = projectSession.filePath
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        main = createTemporaryObject(component, null, { visibility: Window.Windowed, width: 1400, height: 900 })
        verify(main)
        tryVerify(() => main.explorer !== null, 60000, "the explorer loads")
    }

    // The editor opened by the header's button, its structure laid out.
    function openEditor() {
        mouseClick(child("projectEditorButton"))
        const w = child("projectEditorWindow")
        tryCompare(w, "visible", true)
        const ws = part(w, "projectStructureWorkspace")
        tryCompare(ws, "ready", true)
        tryCompare(ws.layoutObject, "rebuilding", false)
        verify(testTools.waitForFrame(w.contentItem))
        return w
    }

    function nodeRow(w, index) {
        const list = part(w, "structurePage").treeList
        list.positionViewAtIndex(index, ListView.Contain)
        verify(testTools.waitForFrame(w.contentItem))
        const found = list.itemAtIndex(index)
        verify(found, "row " + index)
        return found
    }

    // Scrolls every flickable around the item until it lies whole in view.
    function bringIntoView(w, item) {
        for (let p = item.parent; p; p = p.parent) {
            if (p.contentItem === undefined || p.contentY === undefined || p.contentHeight === undefined)
                continue
            const top = item.mapToItem(p.contentItem, 0, 0).y
            if (top < p.contentY || top + item.height > p.contentY + p.height)
                p.contentY = Math.max(0, Math.min(Math.max(0, p.contentHeight - p.height), top - 8))
        }
        verify(testTools.waitForFrame(w.contentItem))
    }

    function click(w, name) {
        const item = part(w, name)
        tryVerify(() => item.visible && item.enabled, 3000, name + " clickable")
        bringIntoView(w, item)
        mouseClick(item)
    }

    // Clicks the field, selects its text and types `text` key by key.
    function typeInto(w, name, text) {
        const field = part(w, name)
        tryVerify(() => field.visible && field.enabled, 3000, name + " takes input")
        w.requestActivate()
        tryVerify(() => w.active, 5000, "the editor active")
        bringIntoView(w, field)
        mouseClick(field)
        verify(field.activeFocus, name + " has the focus")
        keyClick(Qt.Key_A, Qt.ControlModifier)
        for (const ch of text)
            keyClick(ch)
        compare(field.text, text)
        return field
    }

    // The first node of the tree renamed in its form ("nodeName").
    function renameFirstNode(w, name) {
        mouseClick(nodeRow(w, 0))
        tryCompare(w, "selectedNodeIndex", 0)
        typeInto(w, "nodeName", name)
    }

    // A new object under the selected node, its name typed.
    function typeNewObject(w, name) {
        mouseClick(nodeRow(w, 0))
        click(w, "addObjectButton")
        tryCompare(w, "selectedNodeIndex", -1)
        typeInto(w, "nodeName", name)
    }

    // The first point's label typed on the points tab.
    function editFirstPoint(w, label) {
        mouseClick(part(w, "editorTabs").itemAt(1))
        tryCompare(part(w, "editorTabs"), "currentIndex", 1)
        tryVerify(() => findChild(w.contentItem, "pointPropertiesScroll") !== null)
        verify(testTools.waitForFrame(w.contentItem))
        click(w, "pointRow0")
        tryCompare(w, "selectedPointIndex", 0)
        typeInto(w, "pointLabel", label)
    }

    function notice(key) {
        const controller = child("shellController")
        for (let i = 0; i < controller.notifications.count; ++i) {
            const entry = controller.notifications.get(i)
            if (entry.eventKey === key)
                return entry
        }
        return null
    }

    // The project's files as stored: the project file and its structure,
    // points and devices beside it.
    function storedFiles() {
        const base = path.replace(/\.kvrd$/, "")
        return [path, base + "_model.json", base + "_points_model.json", base + "_devices_model.json"]
                .map(file => {
                    const read = TestFiles.read(file)
                    verify(read.isFile, file)
                    return read.text
                }).join("\n")
    }

    // The records of a snapshot list whose text under `key` is `value`.
    function named(value, list, key) {
        return Array.from(projectSession.editor.snapshot()[list || "nodes"])
                .filter(record => String(record[key || "name"]) === value)
    }

    function saveFromMenu() {
        mouseClick(child("fileMenuButton"))
        const menu = child("fileMenu")
        tryCompare(menu, "opened", true)
        tryVerify(() => menu.contentItem.contentHeight > 0)
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item && item.text === "Сохранить проект    Ctrl+S") {
                mouseClick(item)
                tryCompare(menu, "visible", false)
                return
            }
        }
        fail("no save entry in the file menu")
    }

    // Ctrl+S in the main window; the editor's own raise after an apply comes
    // a turn later, so the main window is asked again until it is active.
    function saveByKey() {
        tryVerify(() => {
            if (!main.active)
                main.requestActivate()
            return main.active
        }, 5000, "the main window active")
        keyClick(Qt.Key_S, Qt.ControlModifier)
    }

    function test_save_refused_for_an_edit_not_applied_data() {
        const node = { tab: 0, form: "Свойства элемента", field: "nodeName", apply: "applyNodeButton",
                       list: "nodes", key: "name" }
        return [
            Object.assign({ tag: "file menu, editor shown, a node renamed", save: saveFromMenu,
                            edit: renameFirstNode, closeEditor: false }, node),
            Object.assign({ tag: "Ctrl+S, editor closed, a new object typed", save: saveByKey,
                            edit: typeNewObject, closeEditor: true }, node),
            { tag: "Ctrl+S, editor shown, a point's label typed", save: saveByKey, edit: editFirstPoint,
              closeEditor: false, tab: 1, form: "Параметры точки", field: "pointLabel", apply: "applyPointButton",
              list: "points", key: "label" }
        ]
    }

    // The save writes nothing and says which form to apply; the editor shows
    // that form with the edit; after "Применить" the save writes it.
    function test_save_refused_for_an_edit_not_applied(row) {
        openMain("refused-" + row.tag.replace(/[ ,]+/g, "-"))
        const w = openEditor()
        const onDisk = storedFiles()
        row.edit(w, "Unit 7")
        if (row.closeEditor) {
            w.close()
            tryCompare(w, "visible", false)
        }

        row.save()
        const entry = notice("project-save")
        verify(entry, "the save reports")
        compare(entry.level, "error")
        compare(entry.title, "Ошибка сохранения проекта")
        compare(entry.message, refusalFor(row.form))
        compare(storedFiles(), onDisk, "nothing written")
        compare(named("Unit 7", row.list, row.key).length, 0)
        tryCompare(w, "visible", true)
        compare(part(w, "editorTabs").currentIndex, row.tab)
        verify(w.messageError)
        compare(w.messageText, refusalFor(row.form))
        compare(part(w, row.field).text, "Unit 7", "the edit stays in the form")

        click(w, row.apply)
        verify(!w.messageError, w.messageText)
        compare(named("Unit 7", row.list, row.key).length, 1)
        row.save()
        compare(notice("project-save").level, "success")
        compare(notice("project-save").title, "Проект сохранён")
        verify(!projectSession.dirty)
        // The project read again from its file holds the edit.
        projectSession.closeProject()
        verify(projectSession.openProject(TestFiles.url(path)), projectSession.errorMessage)
        tryVerify(() => projectSession.loaded && !projectSession.opening, 20000, projectSession.errorMessage)
        compare(named("Unit 7", row.list, row.key).length, 1)
    }

    // Closing the editor leaves an edit of an existing node: its next showing
    // gives the form the stored name, so the save is not held up by it.
    function test_save_after_an_edit_left_in_a_closed_editor() {
        openMain("left-in-closed-editor")
        const w = openEditor()
        const stored = String(w.nodes[0].name)
        renameFirstNode(w, "Unit 7")
        w.close()
        tryCompare(w, "visible", false)
        saveByKey()
        compare(notice("project-save").level, "success")
        verify(!w.visible)
        const shown = openEditor()
        compare(part(shown, "nodeName").text, stored)
    }

    function test_save_on_closing_refused_for_an_edit_not_applied_data() {
        return [
            { tag: "closing the program", dialog: "saveBeforeCloseDialog", save: "saveAndCloseButton",
              error: "saveBeforeCloseError", cancel: "cancelCloseButton" },
            { tag: "closing the project", dialog: "closeProjectDialog", save: "saveProjectButton",
              error: "closeProjectError", cancel: "keepProjectButton" }
        ]
    }

    // With the project changed and another edit typed but not applied, the
    // question's "Сохранить" writes nothing: the question stays with the
    // editor's reason and nothing closes.
    function test_save_on_closing_refused_for_an_edit_not_applied(row) {
        openMain("closing-" + row.tag.replace(/ /g, "-"))
        const w = openEditor()
        renameFirstNode(w, "Unit 6")
        click(w, "applyNodeButton")
        verify(!w.messageError, w.messageText)
        verify(projectSession.dirty)
        const onDisk = storedFiles()
        renameFirstNode(w, "Unit 7")

        if (row.dialog === "saveBeforeCloseDialog") {
            main.close()
        } else {
            mouseClick(child("fileMenuButton"))
            const menu = child("fileMenu")
            tryCompare(menu, "opened", true)
            tryVerify(() => menu.contentItem.contentHeight > 0)
            let entry = null
            for (let i = 0; i < menu.count; ++i) {
                if (menu.itemAt(i) && menu.itemAt(i).text === "Закрыть проект")
                    entry = menu.itemAt(i)
            }
            verify(entry, "the close entry")
            mouseClick(entry)
        }
        const dialog = child(row.dialog)
        tryCompare(dialog, "opened", true)
        mouseClick(findChild(dialog.footer, row.save))
        compare(dialog.errorText, refusal)
        tryCompare(findChild(dialog.contentItem, row.error), "visible", true)
        verify(dialog.visible, "the question stays")
        verify(main.visible)
        verify(projectSession.loaded)
        verify(projectSession.dirty)
        compare(storedFiles(), onDisk, "nothing written")
        tryCompare(w, "visible", true)
        compare(part(w, "nodeName").text, "Unit 7", "the edit stays in the form")
        mouseClick(findChild(dialog.footer, row.cancel))
        tryCompare(dialog, "visible", false)
    }
}
