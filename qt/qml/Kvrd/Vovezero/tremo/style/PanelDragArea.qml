import QtQuick

// The drag handle of a panel's title. It measures the gesture and, from what
// its window and owner offer, either carries the panel through the workspace
// controller of its window (detachRequested, then the controller's embedded
// drag calls), or moves `moveWindow` (the three window-move signals and the
// window's own move), or reports a plain detach request. A double click asks
// for maximising the panel, or toggles `moveWindow` between maximised and
// normal. It decides nothing about where a panel goes. Every global
// coordinate is the pointer in screen coordinates.
MouseArea {
    id: area

    property bool dragToDetachEnabled: false
    property var moveWindow: null
    // Manhattan distance from the press point, in logical pixels, unscaled.
    property real dragThreshold: 8
    property point pressGlobalPosition: Qt.point(0, 0)
    property point pressLocalPosition: Qt.point(0, 0)
    property bool detachStarted: false
    property bool windowMoveActive: false
    // The controller that receives this gesture's embedded drag, taken at the press.
    property var gestureController: null

    signal detachRequested(real globalX, real globalY, real pressOffsetX, real pressOffsetY)
    signal windowMoveStarted(real globalX, real globalY)
    signal windowMoveUpdated(real globalX, real globalY)
    signal windowMoveFinished(real globalX, real globalY)
    signal maximizeRequested()

    acceptedButtons: Qt.LeftButton
    preventStealing: true
    hoverEnabled: true
    cursorShape: dragToDetachEnabled || moveWindow ? Qt.SizeAllCursor : Qt.ArrowCursor

    // The window's workspaceDockController, when detaching is enabled and the
    // window offers that property; its value may be null.
    function windowController() {
        const w = area.Window.window
        // A property that the hosting window declares, unknown to QQuickWindow.
        // qmllint disable type
        if (!dragToDetachEnabled || !w || w.workspaceDockController === undefined)
            return null
        return w.workspaceDockController || null
        // qmllint enable type
    }

    function passedThreshold(globalPosition) {
        return Math.abs(globalPosition.x - pressGlobalPosition.x)
                + Math.abs(globalPosition.y - pressGlobalPosition.y) >= dragThreshold
    }

    // Hands the move to the window: its own panel move when it has one, else
    // the window system's move; a window with neither is not moved.
    function startWindowMove(globalPosition) {
        const w = moveWindow
        if (typeof w.startPanelMove === "function")
            w.startPanelMove(globalPosition.x, globalPosition.y)
        else if (typeof w.startSystemMove === "function")
            w.startSystemMove()
    }

    onPressed: mouse => {
        pressLocalPosition = Qt.point(mouse.x, mouse.y)
        pressGlobalPosition = mapToGlobal(mouse.x, mouse.y)
        detachStarted = false
        windowMoveActive = false
        gestureController = windowController()
    }

    onPositionChanged: mouse => {
        if (!pressed)
            return
        const g = mapToGlobal(mouse.x, mouse.y)
        if (detachStarted && gestureController) {
            gestureController.updateEmbeddedDrag(g.x, g.y)
            return
        }
        if (moveWindow && !gestureController) {
            if (!windowMoveActive && passedThreshold(g)) {
                windowMoveActive = true
                windowMoveStarted(g.x, g.y)
                startWindowMove(g)
            }
            if (windowMoveActive)
                windowMoveUpdated(g.x, g.y)
            return
        }
        if (!dragToDetachEnabled || detachStarted || !passedThreshold(g))
            return
        detachStarted = true
        detachRequested(g.x, g.y, pressLocalPosition.x, pressLocalPosition.y)
    }

    onReleased: mouse => {
        const g = mapToGlobal(mouse.x, mouse.y)
        if (detachStarted && gestureController) {
            const controller = gestureController
            detachStarted = false
            gestureController = null
            controller.finishEmbeddedDrag(g.x, g.y)
            return
        }
        if (moveWindow && windowMoveActive) {
            windowMoveActive = false
            windowMoveFinished(g.x, g.y)
        }
    }

    // The grab is lost before a release: hidden or disabled while pressed, or
    // the window system took the pointer over for a system move.
    onCanceled: {
        if (gestureController) {
            const controller = gestureController
            gestureController = null
            detachStarted = false
            controller.cancelEmbeddedDrag()
        }
        if (moveWindow && windowMoveActive) {
            windowMoveActive = false
            const g = mapToGlobal(mouseX, mouseY)
            windowMoveFinished(g.x, g.y)
        }
    }

    onDoubleClicked: {
        const w = moveWindow
        if (!w || gestureController) {
            maximizeRequested()
            return
        }
        if (w.visibility === Window.Maximized)
            w.showNormal()
        else
            w.showMaximized()
    }
}
