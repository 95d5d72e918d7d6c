import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"

// PanelDragArea in a real window that may offer a workspace controller: the
// threshold, ignored buttons and hover, the detach request, the embedded drag
// through the controller, the window-move sequence with each kind of move
// window, and the double click in each configuration.
TestCase {
    id: testCase
    name: "PanelDragArea"
    when: windowShown

    // A shown host window with the area at (20, 30), 300 x 40. Every signal
    // of the area goes into `events` as [name, args...]; a detach request is
    // passed to the controller's detachPanel, as the explorer does.
    Component {
        id: hostComponent
        FakeDockHostWindow {
            id: host
            property alias area: dragArea
            property var events: []
            property bool forwardDetach: true

            function note(entry) {
                events = events.concat([entry])
                if (area.moveWindow && typeof area.moveWindow.log === "function")
                    area.moveWindow.log(entry[0], entry.slice(1))
            }

            function eventNames() {
                return events.map(e => e[0])
            }

            visible: true

            PanelDragArea {
                id: dragArea
                x: 20
                y: 30
                width: 300
                height: 40
                onDetachRequested: (globalX, globalY, pressOffsetX, pressOffsetY) => {
                    host.note(["detachRequested", globalX, globalY, pressOffsetX, pressOffsetY])
                    if (host.forwardDetach && host.workspaceDockController)
                        host.workspaceDockController.detachPanel("records", globalX, globalY, pressOffsetX,
                                                                 pressOffsetY)
                }
                onWindowMoveStarted: (globalX, globalY) => host.note(["windowMoveStarted", globalX, globalY])
                onWindowMoveUpdated: (globalX, globalY) => host.note(["windowMoveUpdated", globalX, globalY])
                onWindowMoveFinished: (globalX, globalY) => host.note(["windowMoveFinished", globalX, globalY])
                onMaximizeRequested: host.note(["maximizeRequested"])
            }
        }
    }

    Component {
        id: plainHostComponent
        Window {
            property alias area: plainArea
            width: 400
            height: 120
            visible: true
            PanelDragArea {
                id: plainArea
                anchors.fill: parent
                dragToDetachEnabled: true
            }
        }
    }

    Component {
        id: controllerComponent
        FakeWorkspaceController {}
    }
    Component {
        id: bareMoveComponent
        FakeMoveWindow {}
    }
    Component {
        id: systemMoveComponent
        FakeSystemMoveWindow {}
    }
    Component {
        id: panelMoveComponent
        FakePanelMoveWindow {}
    }

    function init() {
        failOnWarning(/.?/)
    }

    // A host for one configuration: `controller` true gives the window a
    // FakeWorkspaceController, `move` is "", "bare", "system" or "panel".
    function makeHost(config) {
        const host = createTemporaryObject(hostComponent, null)
        verify(host)
        if (config.controller)
            host.workspaceDockController = createTemporaryObject(controllerComponent, testCase)
        const moves = { bare: bareMoveComponent, system: systemMoveComponent, panel: panelMoveComponent }
        if (config.move)
            host.area.moveWindow = createTemporaryObject(moves[config.move], testCase)
        host.area.dragToDetachEnabled = !!config.detach
        tryCompare(host, "visible", true)
        testTools.waitForFrame(host.contentItem)
        return host
    }

    function globalOf(area, x, y) {
        const g = area.mapToGlobal(x, y)
        return [g.x, g.y]
    }

    // Takes the pointer grab from a pressed area: hidden, or disabled through
    // its parent (a MouseArea's own `enabled` keeps the grab in Qt 6.4).
    function loseGrab(area, how) {
        if (how === "hidden")
            area.visible = false
        else
            area.parent.enabled = false
    }

    function regainGrab(area) {
        area.visible = true
        area.parent.enabled = true
    }

    function drag(area, path) {
        for (const p of path)
            mouseMove(area, p[0], p[1], -1, Qt.LeftButton)
    }

    function test_fixed_settings() {
        const host = makeHost({})
        const area = host.area
        compare(area.acceptedButtons, Qt.LeftButton)
        compare([area.preventStealing, area.hoverEnabled], [true, true])
        compare(area.dragThreshold, 8)
        compare(area.cursorShape, Qt.ArrowCursor)
        area.dragToDetachEnabled = true
        compare(area.cursorShape, Qt.SizeAllCursor)
        area.dragToDetachEnabled = false
        area.moveWindow = createTemporaryObject(bareMoveComponent, testCase)
        compare(area.cursorShape, Qt.SizeAllCursor)
    }

    // The sum of the absolute offsets counts: 5 + 3 starts, 4 + 3 does not
    // although the straight distance would be 5.
    function test_threshold_data() {
        const rows = []
        const offsets = [[5, 3, true], [4, 3, false], [-5, -3, true], [-4, 3, false], [0, 8, true], [8, 0, true],
                         [0, -7, false], [6, -2, true], [-3, 3, false]]
        for (const mode of ["detach", "move"])
            for (const o of offsets)
                rows.push({ tag: mode + " " + o[0] + "," + o[1], mode: mode, dx: o[0], dy: o[1], starts: o[2] })
        return rows
    }

    function test_threshold(row) {
        const host = makeHost(row.mode === "detach" ? { detach: true } : { move: "bare" })
        const area = host.area
        mousePress(area, 100, 20)
        compare(area.pressLocalPosition, Qt.point(100, 20))
        compare([area.pressGlobalPosition.x, area.pressGlobalPosition.y], globalOf(area, 100, 20))
        drag(area, [[100 + row.dx / 2, 20 + row.dy / 2], [100 + row.dx, 20 + row.dy]])
        const expected = row.mode === "detach" ? "detachRequested" : "windowMoveStarted"
        compare(host.eventNames().filter(name => name === expected).length, row.starts ? 1 : 0)
        compare(row.mode === "detach" ? area.detachStarted : area.windowMoveActive, row.starts)
        mouseRelease(area, 100 + row.dx, 20 + row.dy)
    }

    function test_nothing_but_left_data() {
        return [
            { tag: "hover, detach", config: { detach: true, controller: true }, button: Qt.NoButton },
            { tag: "hover, move", config: { move: "panel" }, button: Qt.NoButton },
            { tag: "right, detach", config: { detach: true, controller: true }, button: Qt.RightButton },
            { tag: "right, move", config: { move: "panel" }, button: Qt.RightButton },
            { tag: "middle, detach", config: { detach: true }, button: Qt.MiddleButton },
            { tag: "middle, move", config: { move: "system" }, button: Qt.MiddleButton }
        ]
    }

    function test_nothing_but_left(row) {
        const host = makeHost(row.config)
        const area = host.area
        if (row.button !== Qt.NoButton)
            mousePress(area, 50, 20, row.button)
        for (let x = 50; x <= 250; x += 25)
            mouseMove(area, x, 20 + x / 20, -1, row.button)
        if (row.button !== Qt.NoButton) {
            mouseRelease(area, 250, 32, row.button)
            mouseDoubleClickSequence(area, 250, 32, row.button)
        }
        compare(host.events, [])
        if (host.workspaceDockController)
            compare(host.workspaceDockController.calls, [])
        if (area.moveWindow)
            compare(area.moveWindow.calls, [])
    }

    // Without a controller: one request however far the pointer goes, with the
    // grab point; the release finishes nothing and detachStarted stays set
    // until the next press.
    function test_detach_once_per_gesture() {
        const host = makeHost({ detach: true })
        const area = host.area
        mousePress(area, 30, 12)
        drag(area, [[34, 13], [40, 14], [80, 30], [160, 35], [290, 5]])
        compare(host.events, [["detachRequested"].concat(globalOf(area, 40, 14), [30, 12])])
        mouseRelease(area, 290, 5)
        compare(host.events.length, 1)
        compare(area.detachStarted, true)
        // The next gesture asks again.
        mousePress(area, 200, 20)
        compare(area.detachStarted, false)
        drag(area, [[200, 0]])
        mouseRelease(area, 200, 0)
        compare(host.events.length, 2)
        compare(host.events[1], ["detachRequested"].concat(globalOf(area, 200, 0), [200, 20]))
    }

    // With a controller: later moves update the embedded drag, the release
    // finishes it at the release position.
    function test_controller_release() {
        const host = makeHost({ detach: true, controller: true })
        const controller = host.workspaceDockController
        const area = host.area
        mousePress(area, 30, 12)
        compare(area.gestureController, controller)
        drag(area, [[36, 15], [60, 25], [120, -40]])
        compare(controller.embeddedDragPanel, "records")
        compare(host.eventNames(), ["detachRequested"])
        compare(controller.callNames(), ["detachPanel", "updateEmbeddedDrag", "updateEmbeddedDrag",
                                         "updateEmbeddedDrag"])
        compare(controller.updates, [globalOf(area, 36, 15), globalOf(area, 60, 25), globalOf(area, 120, -40)])
        mouseRelease(area, 130, -50)
        compare(controller.drops, [["records"].concat(globalOf(area, 130, -50))])
        compare([area.detachStarted, area.gestureController], [false, null])
        compare(controller.callsOf("cancelEmbeddedDrag"), [])
    }

    // Losing the grab (the area disabled or hidden while pressed) cancels the
    // embedded drag, also when no detach was requested; no finish follows.
    function test_controller_cancel_data() {
        return [
            { tag: "disabled during a detach", detach: true, how: "disabled" },
            { tag: "hidden during a detach", detach: true, how: "hidden" },
            { tag: "disabled before the threshold", detach: false, how: "disabled" },
            { tag: "hidden before the threshold", detach: false, how: "hidden" }
        ]
    }

    function test_controller_cancel(row) {
        const host = makeHost({ detach: true, controller: true })
        const controller = host.workspaceDockController
        const area = host.area
        mousePress(area, 30, 12)
        drag(area, row.detach ? [[36, 15], [80, 20]] : [[32, 13]])
        loseGrab(area, row.how)
        compare(controller.callsOf("cancelEmbeddedDrag").length, 1)
        compare(controller.embeddedDragPanel, "")
        compare([area.detachStarted, area.gestureController], [false, null])
        regainGrab(area)
        mouseMove(area, 100, 20, -1, Qt.LeftButton)
        mouseRelease(area, 100, 20)
        compare(controller.callsOf("finishEmbeddedDrag"), [])
        compare(controller.drops, [])
        compare(controller.callsOf("cancelEmbeddedDrag").length, 1)
        compare(host.eventNames(), row.detach ? ["detachRequested"] : [])
    }

    // The controller ended the drag itself (Escape): later updates and the
    // finish reach it, find no drag and change nothing.
    function test_drag_ended_by_controller() {
        const host = makeHost({ detach: true, controller: true })
        const controller = host.workspaceDockController
        const area = host.area
        mousePress(area, 30, 12)
        drag(area, [[40, 15]])
        controller.cancelEmbeddedDrag()
        drag(area, [[80, 20], [120, 25]])
        mouseRelease(area, 120, 25)
        const late = controller.calls.slice(3)
        compare(late.map(c => [c.name, c.dragging]), [["updateEmbeddedDrag", false], ["updateEmbeddedDrag", false],
                                                       ["finishEmbeddedDrag", false]])
        compare(controller.updates, [globalOf(area, 40, 15)])
        compare(controller.drops, [])
    }

    // A declined detach costs nothing: the receiver starts no drag, and the
    // updates and the finish that follow find none.
    function test_detach_declined() {
        const host = makeHost({ detach: true, controller: true })
        host.forwardDetach = false
        const controller = host.workspaceDockController
        mousePress(host.area, 30, 12)
        drag(host.area, [[40, 15], [60, 15]])
        mouseRelease(host.area, 60, 15)
        compare(controller.callNames(), ["updateEmbeddedDrag", "finishEmbeddedDrag"])
        compare([controller.updates, controller.drops], [[], []])
    }

    function test_window_move_data() {
        const rows = []
        for (const move of ["bare", "system", "panel"])
            for (const end of ["release", "cancel"])
                rows.push({ tag: move + ", " + end, move: move, end: end })
        return rows
    }

    // Started, updated on the same and every later move, one finish; the
    // signal comes before the window's move call. A move window with neither
    // move is not moved, yet the signals still come.
    function test_window_move(row) {
        const host = makeHost({ move: row.move, detach: row.move === "panel" })
        const area = host.area
        const w = area.moveWindow
        mousePress(area, 50, 20)
        drag(area, [[52, 21], [58, 22], [90, 30], [150, 10]])
        const g1 = globalOf(area, 58, 22), g2 = globalOf(area, 90, 30), g3 = globalOf(area, 150, 10)
        const moveCall = row.move === "panel" ? [["startPanelMove", g1]] : row.move === "system"
                                                 ? [["startSystemMove", []]] : []
        const expected = [["windowMoveStarted", g1]].concat(moveCall, [["windowMoveUpdated", g1],
                                                                        ["windowMoveUpdated", g2],
                                                                        ["windowMoveUpdated", g3]])
        compare(w.calls.map(c => [c.name, c.args]), expected)
        let end
        if (row.end === "release") {
            mouseRelease(area, 160, 12)
            end = globalOf(area, 160, 12)
        } else {
            // As when the window system takes the pointer over.
            end = globalOf(area, area.mouseX, area.mouseY)
            compare(end, g3)
            loseGrab(area, "disabled")
            regainGrab(area)
            mouseRelease(area, 160, 12)
        }
        compare(w.calls.slice(expected.length).map(c => [c.name, c.args]), [["windowMoveFinished", end]])
        compare(area.windowMoveActive, false)
        compare(host.eventNames().filter(n => n === "detachRequested"), [])
    }

    // A real window's startSystemMove, which the offscreen platform refuses.
    function test_real_window_move() {
        const host = makeHost({})
        const area = host.area
        area.moveWindow = host
        mousePress(area, 50, 20)
        drag(area, [[60, 20], [70, 20]])
        mouseRelease(area, 70, 20)
        compare(host.eventNames(), ["windowMoveStarted", "windowMoveUpdated", "windowMoveUpdated",
                                    "windowMoveFinished"])
    }

    // A controller takes precedence over the move window.
    function test_controller_wins() {
        const host = makeHost({ detach: true, controller: true, move: "panel" })
        const area = host.area
        mousePress(area, 30, 12)
        drag(area, [[40, 15], [60, 20]])
        mouseRelease(area, 60, 20)
        compare(host.eventNames(), ["detachRequested"])
        compare(area.moveWindow.calls.map(c => c.name), ["detachRequested"])
        compare(host.workspaceDockController.drops, [["records"].concat(globalOf(area, 60, 20))])
    }

    function test_double_click_data() {
        return [
            { tag: "move window, no controller", config: { move: "panel" }, toggles: true },
            { tag: "move window, detach with a null controller", config: { move: "bare", detach: true },
              toggles: true },
            { tag: "controller over move window", config: { move: "panel", detach: true, controller: true },
              toggles: false },
            { tag: "detach, no controller, no move window", config: { detach: true }, toggles: false },
            { tag: "nothing enabled", config: {}, toggles: false },
            { tag: "controller, detach disabled, no move window", config: { controller: true }, toggles: false }
        ]
    }

    function test_double_click(row) {
        const host = makeHost(row.config)
        const area = host.area
        const w = area.moveWindow
        mouseDoubleClickSequence(area, 60, 20)
        mouseDoubleClickSequence(area, 60, 20)
        if (row.toggles) {
            compare(host.events, [])
            compare(w.callNames(), ["showMaximized", "showNormal"])
            compare(w.visibility, Window.Windowed)
        } else {
            compare(host.events, [["maximizeRequested"], ["maximizeRequested"]])
            if (w)
                compare(w.callNames(), ["maximizeRequested", "maximizeRequested"])
        }
        if (host.workspaceDockController)
            compare(host.workspaceDockController.calls, [])
    }

    // A window without the property yields no controller; the request comes
    // all the same.
    function test_window_without_controller_property() {
        const host = createTemporaryObject(plainHostComponent, null)
        tryCompare(host, "visible", true)
        testTools.waitForFrame(host.contentItem)
        const spy = createTemporaryObject(spyComponent, testCase, { target: host.area, signalName: "detachRequested" })
        mousePress(host.area, 30, 12)
        compare(host.area.gestureController, null)
        drag(host.area, [[40, 15]])
        mouseRelease(host.area, 40, 15)
        compare(spy.count, 1)
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }
}
