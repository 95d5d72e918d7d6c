import QtQuick

// Follows a window that the window system is moving and turns its movement
// into pointer positions: dragUpdated at most once per updateInterval with the
// latest position, and one dragFinished with the drop position, either from
// the host's finish() or settleInterval after the window last moved. Pointer
// reports and window moves share one pending position. GUI thread only.
Item {
    id: root

    property var targetWindow: null
    property bool active: false
    // Pointer's global position minus the window's position, taken at begin().
    property real pointerOffsetX: 0
    property real pointerOffsetY: 0
    property int settleInterval: 900
    property int updateInterval: 16
    property bool movedSinceBegin: false
    property bool updatePending: false
    property real pendingGlobalX: 0
    property real pendingGlobalY: 0

    signal dragUpdated(real globalX, real globalY)
    signal dragFinished(real globalX, real globalY)

    // Starts afresh, also while tracking (no dragFinished for the earlier drag).
    function begin(globalX, globalY) {
        const w = targetWindow
        if (!w)
            return
        pointerOffsetX = globalX - w.x
        pointerOffsetY = globalY - w.y
        active = true
        movedSinceBegin = false
        updatePending = false
        updateTimer.stop()
        settleTimer.stop()
        dragUpdated(globalX, globalY)
    }

    function pointerMoved(globalX, globalY) {
        queueUpdate(globalX, globalY)
    }

    // Ends the drag once; a position still pending is dropped.
    function finish(globalX, globalY) {
        if (!active)
            return
        active = false
        updatePending = false
        updateTimer.stop()
        settleTimer.stop()
        dragFinished(globalX, globalY)
    }

    function geometryChanged() {
        if (!active || !targetWindow)
            return
        movedSinceBegin = true
        queueUpdate(currentGlobalX(), currentGlobalY())
        settleTimer.restart()
    }

    // A running timer is not restarted, so a burst is reported one interval
    // after it began.
    function queueUpdate(globalX, globalY) {
        if (!active)
            return
        pendingGlobalX = globalX
        pendingGlobalY = globalY
        updatePending = true
        if (!updateTimer.running)
            updateTimer.start()
    }

    function currentGlobalX() {
        return targetWindow ? targetWindow.x + pointerOffsetX : 0
    }

    function currentGlobalY() {
        return targetWindow ? targetWindow.y + pointerOffsetY : 0
    }

    Timer {
        id: updateTimer
        objectName: "updateTimer"
        interval: root.updateInterval
        repeat: false
        onTriggered: {
            if (!root.active || !root.updatePending)
                return
            root.updatePending = false
            root.dragUpdated(root.pendingGlobalX, root.pendingGlobalY)
        }
    }

    Timer {
        id: settleTimer
        objectName: "settleTimer"
        interval: root.settleInterval
        repeat: false
        onTriggered: {
            if (root.movedSinceBegin)
                root.finish(root.currentGlobalX(), root.currentGlobalY())
        }
    }

    Connections {
        target: root.targetWindow
        function onXChanged() {
            root.geometryChanged()
        }
        function onYChanged() {
            root.geometryChanged()
        }
    }
}
