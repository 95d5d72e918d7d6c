import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// The execution and maintenance windows over the program's own session: its
// input filter while a run locks the project (a click on another window is
// dropped, Return on the stop button passes and Ctrl+Return does not), and
// the real background queue and maintenance service over a fixture project
// (the inspection of each showing, a copy made now, a confirmed restore).
TestCase {
    id: testCase
    name: "ProjectWindowsSession"
    when: windowShown
    visible: true
    width: 200
    height: 100

    // Shadows the root-context fake for the windows created in this file.
    RealProjectSession {
        id: projectSession
    }

    Component {
        id: otherComponent
        Window {
            property int clicks: 0
            property alias area: area
            x: 40
            y: 40
            width: 300
            height: 200
            visible: true
            MouseArea {
                id: area
                anchors.fill: parent
                onClicked: ++parent.Window.window.clicks
            }
        }
    }

    Component {
        id: executionComponent
        ProjectExecutionWindow {
            session: projectSession
        }
    }

    Component {
        id: maintenanceComponent
        MaintenanceWindow {}
    }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support raise\(\)$)/)
    }

    function cleanup() {
        projectSession.setRunnerRunning(false)
        tryCompare(projectSession, "projectInteractionLocked", false)
    }

    function lock(execution) {
        projectSession.setRunnerRunning(true)
        compare(projectSession.projectInteractionLocked, true)
        tryCompare(execution, "visible", true)
        testTools.waitForFrame(execution.contentItem)
    }

    function child(w, name) {
        const found = findChild(w.contentItem, name)
        verify(found, name + " found")
        return found
    }

    function test_click_elsewhere_dropped_while_locked() {
        const other = createTemporaryObject(otherComponent, testCase)
        const execution = createTemporaryObject(executionComponent, testCase)
        testTools.waitForFrame(other.contentItem)
        mouseClick(other.area)
        compare(other.clicks, 1)

        lock(execution)
        mouseClick(other.area)
        wait(20)
        compare(other.clicks, 1, "the filter drops a click on another window")

        // The stop surface's own button still takes the click.
        mouseClick(child(execution, "projectExecutionStopButton"))
        tryCompare(projectSession, "projectInteractionLocked", false)
        tryCompare(execution, "visible", false)
        mouseClick(other.area)
        compare(other.clicks, 2)
    }

    function test_stop_button_keys() {
        const execution = createTemporaryObject(executionComponent, testCase)
        lock(execution)
        const stop = child(execution, "projectExecutionStopButton")
        tryCompare(stop, "activeFocus", true)
        keyClick(Qt.Key_Return, Qt.ControlModifier)
        wait(20)
        compare(execution.stopping, false, "Ctrl+Return is dropped")
        compare(projectSession.projectInteractionLocked, true)
        keyClick(Qt.Key_Return)
        tryCompare(projectSession, "projectInteractionLocked", false)
        tryCompare(execution, "visible", false)
    }

    function test_maintenance_over_real_services() {
        verify(projectSession.openFixtureProject(), "open: " + projectSession.errorMessage)
        const opened = projectSession.filePath
        const w = createTemporaryObject(maintenanceComponent, testCase)
        verify(w)
        w.show()
        tryCompare(w, "visible", true)

        // The showing inspects the cache on the shared queue; it ends by itself.
        const pages = child(w, "maintenancePages")
        pages.currentIndex = 2
        const inspect = child(w, "inspectCache")
        tryVerify(() => inspect.enabled && !projectSession.maintenance.cacheBusy, 5000, "the inspection ends")
        tryCompare(child(w, "jobs"), "count", 0)
        verify(child(w, "cacheSummary").text.startsWith("Кэш подготовленных 3D-моделей: "))

        // A copy made now shows in the history; restoring it reopens the project.
        pages.currentIndex = 1
        const history = child(w, "history")
        const before = history.count
        const create = child(w, "createSnapshot")
        verify(create.enabled)
        testTools.waitForFrame(w.contentItem)
        mouseClick(create)
        tryCompare(history, "count", before + 1)
        const entry = Array.from(history.contentItem.children).filter(i => i.objectName === "historyEntry")
                      .sort((a, b) => a.y - b.y)[0]
        const restore = findChild(entry, "restoreEntry")
        testTools.waitForFrame(w.contentItem)
        mouseClick(restore)
        const dialog = findChild(w.contentItem, "restoreDialog") || w.data.find(o => o.objectName === "restoreDialog")
        verify(dialog)
        tryCompare(dialog, "opened", true)
        compare(w.restoreId, String(projectSession.maintenance.history[0].id))
        dialog.accept()
        compare(projectSession.maintenance.message, "Структура и настройки восстановлены. Открытие проекта…")
        tryVerify(() => projectSession.loaded && projectSession.filePath === opened, 5000)
        w.hide()
    }
}
