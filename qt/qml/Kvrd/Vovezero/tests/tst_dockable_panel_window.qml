import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import QtTest
import Kvrd.Vovezero

// DockablePanelWindow on the offscreen screens: closing a panel host and a
// fixed host, Escape in a maximised and a normal window and the shortcut in
// workspace mode, one geometry notice after a burst of changes, the window
// placed under the pointer for a drag, move reports throttled and ended by the
// title bar's release or by the settle, the lock and the frameless chrome, the
// native dock-drag hooks, and the transient parent cleared before showing.
TestCase {
    id: testCase
    name: "DockablePanelWindow"
    when: windowShown
    visible: true
    width: 200
    height: 120

    Component {
        id: windowComponent
        DockablePanelWindow {
            width: 600
            height: 400
            panelTitle: "Маршрут"

            Rectangle {
                objectName: "panelBody"
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: "#808080"
            }
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    // The native dock-drag reports a window hands its controller.
    Component {
        id: dockControllerComponent
        QtObject {
            property var calls: []
            function updateDockDrop(panelName, globalX, globalY) {
                calls = calls.concat([["update", panelName, globalX, globalY]])
            }
            function finishDockDrop(panelName, globalX, globalY) {
                calls = calls.concat([["finish", panelName, globalX, globalY]])
            }
            function cancelDockDrag() {
                calls = calls.concat([["cancel"]])
            }
        }
    }

    // Counts the Escape presses that reach the window's content item, i.e.
    // that the content did not consume.
    Component {
        id: keysComponent
        Connections {
            property int escapes: 0
            function onEscapePressed(event) {
                ++escapes
            }
        }
    }

    // The time of every move report, in ms.
    Component {
        id: stampComponent
        Connections {
            property var stamps: []
            function onWindowDragUpdated(globalX, globalY) {
                stamps = stamps.concat([Date.now()])
            }
        }
    }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise\(\)|propagateSizeHints\(\)|setting window opacity)$)/)
        projectSession.reset() // qmllint disable unqualified
    }

    function makeWindow(properties, parent) {
        const w = createTemporaryObject(windowComponent, parent === undefined ? null : parent, properties || {})
        verify(w)
        return w
    }

    function spyOn(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, { target: target, signalName: signalName })
    }

    function shown(w) {
        w.openPanel()
        tryCompare(w, "visible", true)
        testTools.waitForFrame(w.contentItem)
        return w
    }

    function test_defaults() {
        const w = makeWindow()
        verify(!w.visible)
        compare(w.transientParent, null)
        compare(w.title, "Маршрут")
        compare(w.dragOffset, w.contentMargins)
        compare(w.contentMargins, Theme.metric("outerMargin", w.densityMode))
        compare(w.geometrySaveTimer.interval, 180)
        compare(w.moveTracker.settleInterval, 900)
        compare(w.moveTracker.updateInterval, 16)
        compare(w.color, w.applicationStyle.backgroundColor)
        verify(w.nativeFrame)
        verify(w.flags & Qt.WindowCloseButtonHint)
        verify(!(w.flags & Qt.FramelessWindowHint))
        compare(findChild(w.panelColumn, "panelBody").parent, w.panelColumn)
    }

    function test_close_data() {
        return [
            { tag: "panel host", fixed: false, visibleAfter: false },
            { tag: "fixed host", fixed: true, visibleAfter: true }
        ]
    }

    function test_close(row) {
        const w = shown(makeWindow({ fixedPanelHost: row.fixed }))
        const docks = spyOn(w, "dockRequested")
        w.close()
        compare(docks.count, 1)
        wait(0)
        compare(w.visible, row.visibleAfter)
        compare(docks.count, 1)
        // The embedded close button closes the same way.
        if (row.fixed) {
            w.systemWindowMode = false
            w.titleBar.closeRequested()
            compare(docks.count, 2)
            verify(w.visible)
        }
    }

    function test_escape_restores_maximised_window() {
        const w = shown(makeWindow())
        const keys = createTemporaryObject(keysComponent, testCase, { target: w.contentItem.Keys })
        w.requestActivate()
        tryCompare(w, "active", true)
        tryVerify(() => w.panelColumn.activeFocus)

        // Normal size: the window leaves the key to the items below.
        verify(!w.escapeShortcut.enabled)
        keyClick(Qt.Key_Escape)
        compare(keys.escapes, 1)
        compare(w.visibility, Window.Windowed)

        w.showMaximized()
        tryCompare(w, "visibility", Window.Maximized)
        tryVerify(() => w.escapeShortcut.enabled)
        keyClick(Qt.Key_Escape)
        tryCompare(w, "visibility", Window.Windowed)
        compare(keys.escapes, 1, "the key was taken")
        compare(w.restoreWindowSize(), false)
    }

    function test_escape_content_handler_restores() {
        const w = shown(makeWindow({ workspaceMode: true }))
        w.showMaximized()
        tryCompare(w, "visibility", Window.Maximized)
        verify(!w.escapeShortcut.enabled, "no window shortcut in workspace mode")
        w.requestActivate()
        tryCompare(w, "active", true)
        tryVerify(() => w.panelColumn.activeFocus)
        // The content column's own handler still restores a panel host.
        keyClick(Qt.Key_Escape)
        tryCompare(w, "visibility", Window.Windowed)
    }

    function test_one_geometry_notice_after_a_burst() {
        const w = shown(makeWindow())
        const notices = spyOn(w, "panelGeometryChanged")
        tryVerify(() => !w.geometrySaveTimer.running)
        notices.clear()
        // Five changes at once; the platform reports them on later turns.
        const x = w.x
        const width = w.width
        for (let i = 1; i <= 5; ++i) {
            if (i % 2)
                w.x += 7
            else
                w.width += 5
        }
        compare(notices.count, 0)
        tryVerify(() => w.geometrySaveTimer.running)
        tryCompare(w, "x", x + 21)
        tryCompare(w, "width", width + 10)
        tryCompare(notices, "count", 1)
        wait(w.geometrySaveTimer.interval * 2)
        compare(notices.count, 1)

        // While a dock drag runs, notices are held back and follow its end.
        w.dockDragActive = true
        verify(w.windowGeometry.deferChanges)
        w.x += 3
        tryCompare(w, "x", x + 24)
        wait(0)
        verify(!w.geometrySaveTimer.running)
        w.dockDragActive = false
        verify(w.geometrySaveTimer.running)
        tryCompare(notices, "count", 2)
    }

    function test_open_for_drag_places_under_pointer() {
        const w = makeWindow({ width: 500, height: 300 })
        w.dragOffset = 8
        const updates = spyOn(w, "windowDragUpdated")
        const started = w.openPanelForDrag(500, 300, 40, 10)
        compare(started, false, "the offscreen platform refuses the system move")
        verify(w.visible)
        verify(w.systemWindowMode)
        compare([w.x, w.y], [452, 282])
        compare(updates.count, 1)
        compare([updates.signalArguments[0][0], updates.signalArguments[0][1]], [500, 300])
        compare(projectSession.callsOf("ensurePanelWindowVisible").length, 2) // qmllint disable unqualified
    }

    function test_move_reports_throttled_and_settled() {
        const w = shown(makeWindow({ x: 300, y: 200 }))
        const updates = spyOn(w, "windowDragUpdated")
        const finished = spyOn(w, "windowDragFinished")
        const stamp = createTemporaryObject(stampComponent, testCase, { target: w })
        w.startPanelMove(w.x + 50, w.y + 20)
        compare(updates.count, 1)
        for (let i = 0; i < 10; ++i) {
            w.x += 10
            wait(10)
        }
        const settle = findChild(w.moveTracker, "settleTimer")
        verify(settle.running || finished.count === 1)
        tryCompare(finished, "count", 1, 5000)
        verify(updates.count >= 2 && updates.count <= 11, updates.count + " reports")
        const gaps = []
        for (let i = 2; i < stamp.stamps.length; ++i)
            gaps.push(stamp.stamps[i] - stamp.stamps[i - 1])
        verify(gaps.every(g => g >= 12), "reports at least one interval apart: " + gaps)
        // The settle ends the drag at the window's position plus the offset.
        compare([finished.signalArguments[0][0], finished.signalArguments[0][1]], [w.x + 50, w.y + 20])
    }

    function test_title_bar_release_ends_the_move() {
        const w = shown(makeWindow({ x: 300, y: 200 }))
        w.systemWindowMode = false
        tryVerify(() => w.titleBar.visible && w.titleBar.height > 0)
        compare(w.titleBar.moveWindow, w)
        testTools.waitForFrame(w.contentItem)
        const area = findChild(w.titleBar, "titleBarDragArea")
        const updates = spyOn(w, "windowDragUpdated")
        const finished = spyOn(w, "windowDragFinished")
        mousePress(area, 10, 5)
        mouseMove(area, 30, 5)
        mouseMove(area, 40, 9)
        verify(updates.count >= 1)
        mouseRelease(area, 40, 9)
        compare(finished.count, 1)
        const g = area.mapToGlobal(40, 9)
        compare([finished.signalArguments[0][0], finished.signalArguments[0][1]], [g.x, g.y])
        verify(!w.moveTracker.active)
    }

    function test_chrome_data() {
        return [
            { tag: "native frame", panelOnly: false, locked: false, border: false, handles: false },
            { tag: "native frame, locked", panelOnly: false, locked: true, border: false, handles: false },
            { tag: "panel only", panelOnly: true, locked: false, border: true, handles: true },
            { tag: "panel only, locked", panelOnly: true, locked: true, border: true, handles: false }
        ]
    }

    function test_chrome(row) {
        const w = shown(makeWindow({ panelOnlyWindow: row.panelOnly, locked: row.locked }))
        compare(w.nativeFrame, !row.panelOnly)
        compare(!!(w.flags & Qt.FramelessWindowHint), row.panelOnly)
        compare(w.frameBorder.visible, row.border)
        compare(w.resizeHandles.visible, row.handles)
        compare(w.resizeHandles.enabled, row.handles)
        compare(w.geometryLock.locked, row.locked)
        compare(w.titleBar.moveWindow, row.locked ? null : w)
        compare(w.frameBorder.border.width, w.applicationStyle.borderWidth)
        compare(w.frameBorder.border.color, w.applicationStyle.borderColor)
        if (row.locked) {
            // The lock holds the window where it was.
            const x = w.x
            w.x = x + 40
            wait(20)
            tryCompare(w, "x", x)
        }
    }

    function test_lock_toggle_and_maximised_handles() {
        const w = shown(makeWindow({ panelOnlyWindow: true }))
        w.systemWindowMode = false
        const toggles = spyOn(w, "lockToggled")
        w.titleBar.lockToggled(true)
        compare(toggles.count, 1)
        compare(toggles.signalArguments[0][0], true)
        verify(w.resizeHandles.visible)
        w.showMaximized()
        tryCompare(w, "visibility", Window.Maximized)
        tryVerify(() => !w.resizeHandles.visible, 5000, "no handles on a maximised window")
    }

    function test_fixed_host_has_no_tracker_or_lock() {
        const w = shown(makeWindow({ fixedPanelHost: true, locked: true }))
        compare(w.moveTracker.targetWindow, null)
        compare(w.geometryLock.targetWindow, null)
        verify(!w.geometryLock.locked)
        verify(w.contentHost.visible)
        verify(!w.panelColumn.visible)
        const updates = spyOn(w, "windowDragUpdated")
        compare(w.startPanelMove(10, 10), false)
        compare(updates.count, 0)
    }

    function test_native_dock_drag_data() {
        return [
            { tag: "update", call: w => w.nativeDockDragUpdated(700, 400),
              expected: [["update", "spectrum", 700, 400]] },
            { tag: "finish", call: w => w.nativeDockDragFinished(700, 400, false),
              expected: [["finish", "spectrum", 700, 400]] },
            { tag: "cancelled", call: w => w.nativeDockDragFinished(700, 400, true), expected: [["cancel"]] },
            { tag: "hidden: update ignored", hide: true, call: w => w.nativeDockDragUpdated(700, 400), expected: [] },
            { tag: "hidden: finish cancels", hide: true, call: w => w.nativeDockDragFinished(700, 400, false),
              expected: [["cancel"]] },
            { tag: "workspace mode", workspaceMode: true,
              call: w => {
                  w.nativeDockDragUpdated(700, 400)
                  w.nativeDockDragFinished(700, 400, false)
                  w.nativeDockDragFinished(700, 400, true)
              }, expected: [] },
            { tag: "no controller", noController: true,
              call: w => {
                  w.nativeDockDragUpdated(700, 400)
                  w.nativeDockDragFinished(700, 400, true)
              }, expected: [] }
        ]
    }

    function test_native_dock_drag(row) {
        const controller = createTemporaryObject(dockControllerComponent, testCase)
        const w = shown(makeWindow({ dockPanelName: "spectrum", workspaceMode: !!row.workspaceMode,
                                     dockController: row.noController ? null : controller }))
        if (row.hide)
            w.hide()
        row.call(w)
        compare(controller.calls, row.expected)
    }

    // Declared under an item, the window takes that item's window as its
    // transient parent; it is cleared on a later turn and before showing.
    function test_no_transient_parent() {
        const w = makeWindow({}, testCase)
        tryCompare(w, "transientParent", null)
        w.transientParent = testCase.Window.window
        w.openPanel()
        tryCompare(w, "visible", true)
        compare(w.transientParent, null)
        w.hide()
        w.transientParent = testCase.Window.window
        w.openPanelAtCurrentPosition()
        compare(w.transientParent, null)
    }
}
