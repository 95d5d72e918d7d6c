import QtQuick

// Holds a window at the geometry it had when it was locked: every move or
// resize while `locked` is undone at once. Geometry that the window's own
// fitting rules write (its AdaptiveWindowGeometry, while `applying`) is let
// through and becomes the held geometry. Unlocking writes nothing. Hosts bind
// `targetWindow` to themselves and `locked` to their lock state. Draws nothing.
Item {
    id: root

    property var targetWindow: null
    property bool locked: false
    // True while enforce() writes the window's geometry, so that the change
    // notifications of those writes are not enforced again.
    property bool correcting: false
    property real lockedX: 0
    property real lockedY: 0
    property real lockedWidth: 0
    property real lockedHeight: 0
    // The window's AdaptiveWindowGeometry; null for a plain window.
    readonly property var geometryController: targetWindow ? (targetWindow.windowGeometry ?? null) : null

    visible: false
    width: 0
    height: 0

    function capture() {
        const w = targetWindow
        if (!w)
            return
        lockedX = w.x
        lockedY = w.y
        lockedWidth = w.width
        lockedHeight = w.height
    }

    function enforce() {
        const w = targetWindow
        if (!locked || !w || correcting)
            return
        const controller = geometryController
        if (controller && controller.applying)
            return
        correcting = true
        try {
            w.x = lockedX
            w.y = lockedY
            w.width = lockedWidth
            w.height = lockedHeight
        } finally {
            correcting = false
        }
    }

    onLockedChanged: {
        if (locked)
            capture()
    }

    // A lock that starts locked, or gets its window while locked, holds the
    // geometry the window has then, never the zero geometry of an empty capture.
    onTargetWindowChanged: {
        if (locked)
            capture()
    }

    Component.onCompleted: {
        if (locked)
            capture()
    }

    Connections {
        target: root.targetWindow
        function onXChanged() {
            root.enforce()
        }
        function onYChanged() {
            root.enforce()
        }
        function onWidthChanged() {
            root.enforce()
        }
        function onHeightChanged() {
            root.enforce()
        }
    }

    Connections {
        target: root.geometryController
        function onApplyingChanged() {
            if (root.locked && !root.geometryController.applying)
                root.capture()
        }
    }
}
