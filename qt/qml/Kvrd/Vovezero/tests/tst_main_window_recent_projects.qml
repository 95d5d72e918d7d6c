import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// "История проектов" of the main window over the program's own session, with
// projects made by its editor: two of one title in two folders, the older of
// them moved away since, and a third. The history is opened by "Файл" and
// its entry: the two of one title show their folders, the moved one says
// that its file is gone, and each entry opens its own project, which then
// heads the list. The look check shows the history in both themes at the
// two screen sizes.
TestCase {
    id: testCase
    name: "MainWindowRecentProjects"
    when: windowShown

    // Shadows the root-context fake for the windows created in this file.
    RealProjectSession {
        id: projectSession
    }

    readonly property string goneText: "Файл проекта .kvrd не найден: "

    property var main: null
    // The project files made for this process: old "Plant" (moved away),
    // "Fan", new "Plant"; the history lists them newest first.
    property var made: null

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
        tryCompare(projectSession, "opening", false, 60000)
        Theme.setThemeMode("system")
    }

    function child(name, root) {
        const found = findChild(root === undefined ? main : root, name)
        verify(found, name + " found")
        return found
    }

    // The three projects, each made by the editor and closed, in this order;
    // then the older "Plant" is moved away, which leaves its entry behind.
    function makeProjects() {
        if (made)
            return made
        const base = TestFiles.folder + "/recent"
        const list = []
        for (const [folder, title] of [["old", "Plant"], ["fan", "Fan"], ["new", "Plant"]]) {
            verify(TestFiles.write(base + "/" + folder + "/keep", ""))
            const reply = projectSession.editor.createProject(TestFiles.url(base + "/" + folder), title, false)
            verify(reply.success, reply.error)
            list.push(String(reply.path))
            projectSession.closeProject()
        }
        verify(TestFiles.remove(list[0]))
        made = list
        return made
    }

    function recentPaths() {
        const paths = []
        for (let i = 0; i < projectSession.recentProjects.length; ++i)
            paths.push(String(projectSession.recentProjects[i].path))
        return paths
    }

    function folderOf(path) {
        return path.substring(0, path.lastIndexOf("/"))
    }

    function createMain(width, height) {
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        main = createTemporaryObject(component, null, { visibility: Window.Windowed, width: width, height: height })
        verify(main)
        tryCompare(main, "visible", true)
        verify(testTools.waitForFrame(main.contentItem))
        return main
    }

    // "Файл", then "История проектов": the history, open.
    function openHistory() {
        const header = child("mainShellHeader")
        mouseClick(child("fileMenuButton", header))
        const fileMenu = child("fileMenu", header)
        tryCompare(fileMenu, "opened", true)
        let item = null
        for (let i = 0; i < fileMenu.count; ++i) {
            if (fileMenu.itemAt(i) && fileMenu.itemAt(i).text === "История проектов")
                item = fileMenu.itemAt(i)
        }
        verify(item, "the history's entry")
        verify(item.enabled)
        mouseClick(item)
        const history = child("recentProjectsMenu", header)
        tryCompare(history, "opened", true)
        tryVerify(() => history.contentItem.contentHeight > 0)
        return history
    }

    // What each entry of the open history shows: title and the line below.
    function rows(history) {
        const list = []
        for (let i = 0; i < projectSession.recentProjects.length; ++i) {
            const item = history.itemAt(i)
            const note = child("recentProjectMissing", item)
            const shown = !child("recentProjectDetail", item).visible ? ""
                        : note.visible ? note.text : child("recentProjectFolder", item).text
            list.push([child("recentProjectTitle", item).text, shown])
        }
        return list
    }

    function test_history_tells_entries_apart() {
        const files = makeProjects()
        compare(recentPaths(), [files[2], files[1], files[0]])
        createMain(1100, 720)
        let history = openHistory()
        compare(rows(history), [["Plant", folderOf(files[2])], ["Fan", ""], ["Plant", goneText + files[0]]])

        // The moved one is still there to choose; the open says why not.
        mouseClick(history.itemAt(2))
        tryCompare(history, "visible", false)
        tryCompare(projectSession, "opening", false, 10000)
        compare(projectSession.loaded, false)
        compare(projectSession.errorMessage, "Файл проекта .kvrd не найден: " + files[0])
        compare(child("projectErrorLabel").text, projectSession.errorMessage)
        compare(recentPaths(), [files[2], files[1], files[0]])

        // "Fan" opens its own project and moves to the head of the list;
        // the others keep their order.
        history = openHistory()
        mouseClick(history.itemAt(1))
        tryCompare(projectSession, "loaded", true, 60000)
        tryCompare(projectSession, "opening", false, 60000)
        compare(projectSession.filePath, files[1])
        compare(recentPaths(), [files[1], files[2], files[0]])
        history = openHistory()
        compare(rows(history), [["Fan", ""], ["Plant", folderOf(files[2])], ["Plant", goneText + files[0]]])
        history.close()
        tryCompare(history, "visible", false)
    }

    // ---- look ----

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    // The nearest to the colour of the pixels of the grabbed window over an item.
    function nearestIn(item, colour) {
        const at = item.mapToItem(null, 0, 0)
        let best = 255
        for (let y = Math.ceil(at.y) + 1; y < at.y + item.height - 1; ++y) {
            for (let x = Math.ceil(at.x); x < at.x + Math.min(item.width, 160); ++x)
                best = Math.min(best, distance(testTools.grabbedPixel(x, y), colour))
        }
        return best
    }

    function test_look_history_data() {
        const rows = []
        for (const mode of ["light", "dark"]) {
            rows.push({ tag: mode + " 1100x720", mode: mode, width: 1100, height: 720 })
            rows.push({ tag: mode + " 1920x1080", mode: mode, width: 1920, height: 1080 })
        }
        return rows
    }

    // The history over the welcome page: each entry in the menu's colour, the
    // folder under a shared title in the secondary text colour, the note of
    // the moved project in the error colour, all within the menu.
    function test_look_history(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        const files = makeProjects()
        Theme.setThemeMode(row.mode)
        createMain(row.width, row.height)
        main.requestActivate()
        tryCompare(main, "active", true)
        // The window's geometry fits the first showing to the reference size;
        // the size asked for comes afterwards.
        main.width = row.width
        main.height = row.height
        tryVerify(() => main.contentItem.width === row.width, 10000, "width " + main.contentItem.width)
        verify(main.contentItem.GraphicsInfo.api !== GraphicsInfo.Software,
               "the look check needs OpenGL, not the software renderer")
        const history = openHistory()
        compare(rows(history), [["Plant", folderOf(files[2])], ["Fan", ""], ["Plant", goneText + files[0]]])
        wait(200)
        verify(testTools.waitForFrame(main.contentItem))
        verify(testTools.grabWindow(main, "main-history-" + row.tag.replace(/ /g, "-") + ".png"))
        const menu = history.background.mapToItem(null, 0, 0)
        verify(menu.x >= 0 && menu.x + history.background.width <= main.width + 0.5, "the history in the window")
        for (let i = 0; i < 3; ++i) {
            const item = history.itemAt(i)
            const at = item.mapToItem(null, 0, 0)
            verify(at.x >= 0 && at.x + item.width <= main.width, "entry " + i + " in the window")
            verify(nearestIn(child("recentProjectTitle", item), Theme.textColor) <= 40, "title " + i)
        }
        verify(nearestIn(child("recentProjectFolder", history.itemAt(0)), Theme.secondaryTextColor) <= 40,
               "the folder of a shared title")
        verify(nearestIn(child("recentProjectMissing", history.itemAt(2)), Theme.errorColor) <= 40, "the moved note")
        // The path of the moved project is read whole, within its entry,
        // when three lines hold it; a longer one (under a deep temporary
        // folder) fills its three lines and ends elided.
        const note = child("recentProjectMissing", history.itemAt(2))
        const free = createTemporaryQmlObject("import QtQuick; Text {}", testCase)
        free.width = note.width
        free.wrapMode = note.wrapMode
        free.font = note.font
        free.textFormat = note.textFormat
        free.renderType = note.renderType
        free.text = note.text
        if (free.lineCount <= 3)
            verify(!note.truncated, "the whole path: " + note.text)
        else
            verify(note.truncated && note.lineCount === 3, "three lines, elided: " + note.lineCount)
        verify(note.width <= history.itemAt(2).contentItem.width + 0.5, "the path within the entry")
        history.close()
        tryCompare(history, "visible", false)
    }
}
