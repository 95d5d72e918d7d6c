import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// An empty project, made by the editor and closed, opened again over the
// program's own session each way a user opens one while the main window is
// up: its entry under "История проектов", "Открыть проект" on the welcome page,
// the project of the command line and the program's restart (main's first
// open with that path and without one, which reopens the last project). Once
// the opening has ended, "Проект" and "+ Объект" give a form that takes input
// at once and the object is applied: nothing but the end of the opening
// itself lifts the editor's lock on an empty project.
TestCase {
    id: testCase
    name: "ProjectEditorOpenRoads"
    when: windowShown
    width: 200
    height: 100

    // Shadows the root-context fake for the windows created in this file.
    RealProjectSession {
        id: projectSession
    }

    FileDialogUser {
        id: user
        testCase: testCase
    }

    property var main: null
    property int serial: 0

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
    }

    function cleanup() {
        if (projectSession.loaded)
            projectSession.closeProject()
        tryCompare(projectSession, "opening", false, 20000)
    }

    function cleanupTestCase() {
        if (main)
            main.destroy()
        wait(0)
        main = null
    }

    function part(root, name) {
        const found = findChild(root, name)
        verify(found, name + " found")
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
        const item = part(w.contentItem, name)
        tryVerify(() => item.visible && item.enabled, 3000, name + " clickable")
        bringIntoView(w, item)
        mouseClick(item)
    }

    // The main window without a project, as the program shows it at start.
    function mainWindow() {
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        const w = component.createObject(null, { session: projectSession, visibility: Window.Windowed,
                                                 width: 1400, height: 900 })
        verify(w)
        tryCompare(w, "visible", true)
        verify(testTools.waitForFrame(w.contentItem))
        return w
    }

    // "Файл" → "История проектов" → the entry titled `title`.
    function openFromHistory(title) {
        const header = part(main, "mainShellHeader")
        mouseClick(part(header, "fileMenuButton"))
        const menu = part(header, "fileMenu")
        tryCompare(menu, "opened", true)
        const recent = part(header, "recentProjectsMenu")
        let history = null
        for (let i = 0; i < menu.count && !history; ++i) {
            const item = menu.itemAt(i)
            if (item && item.subMenu === recent)
                history = item
        }
        verify(history, "История проектов in the file menu")
        verify(history.enabled, "История проектов enabled")
        mouseClick(history)
        tryCompare(recent, "opened", true)
        let entry = null
        for (let i = 0; i < recent.count && !entry; ++i) {
            const item = recent.itemAt(i)
            if (item && item.text === title)
                entry = item
        }
        verify(entry, "the entry " + title)
        mouseClick(entry)
        tryCompare(menu, "visible", false)
    }

    function test_open_road_data() {
        return [
            { tag: "История проектов", road: "history" },
            { tag: "welcome page: Открыть проект", road: "welcome page" },
            { tag: "--project", road: "command line" },
            { tag: "restart", road: "restart" }
        ]
    }

    function test_open_road(row) {
        serial += 1
        const folder = TestFiles.folder + "/road-" + serial
        verify(TestFiles.write(folder + "/keep", ""))
        const title = "Склад " + serial
        const made = projectSession.editor.createProject(TestFiles.url(folder), title, false)
        verify(made.success, made.error)
        const path = String(made.path)
        projectSession.closeProject()
        verify(!projectSession.loaded)
        FileDialogSupport.lastFolder = TestFiles.url(folder)
        if (!main)
            main = mainWindow()
        tryCompare(part(main, "welcomeScroll"), "visible", true)

        if (row.road === "history") {
            openFromHistory(title)
        } else if (row.road === "welcome page") {
            mouseClick(part(main, "openProjectButton"))
            user.choose(part(main, "projectDialog"), title, title + ".kvrd")
        } else {
            verify(testTools.openAtStart(projectSession, row.road === "command line" ? path : ""))
        }
        tryVerify(() => projectSession.loaded && !projectSession.opening, 20000,
                  "the project open: " + projectSession.errorMessage)
        compare(projectSession.title, title)

        mouseClick(part(main, "projectEditorButton"))
        const w = part(main, "projectEditorWindow")
        tryCompare(w, "visible", true)
        const ws = part(w.contentItem, "projectStructureWorkspace")
        tryCompare(ws, "ready", true)
        tryCompare(ws.layoutObject, "rebuilding", false)
        verify(testTools.waitForFrame(w.contentItem))
        compare(part(w.contentItem, "editLockText").text, "", "no lock after the opening")
        verify(!part(w.contentItem, "editLockNotice").visible)

        click(w, "addObjectButton")
        const field = part(w.contentItem, "nodeName")
        verify(field.enabled, "the new object's form takes input")
        w.requestActivate()
        tryVerify(() => w.active, 5000, "the editor active")
        bringIntoView(w, field)
        mouseClick(field)
        verify(field.activeFocus, "the name field has the focus")
        keyClick(Qt.Key_A, Qt.ControlModifier)
        for (const ch of "Pump 1")
            keyClick(ch)
        compare(field.text, "Pump 1")
        click(w, "applyNodeButton")
        compare(w.messageText, "Структура изменена")
        const nodes = projectSession.editor.snapshot().nodes
        compare(nodes.length, 1)
        compare(nodes[0].name, "Pump 1")
        w.hide()
    }
}
