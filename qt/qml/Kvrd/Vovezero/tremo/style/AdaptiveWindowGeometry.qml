import QtQuick
// The linter of Qt 6.4 does not resolve a script imported from another folder
// of the module; the first use in each function carries a "disable type" mark.
import "../utils/WindowGeometry.js" as Geometry

// Sizes and places one window by the UI's geometry rules: the first size is a
// reference size scaled to the screen the window opens on, the window stays
// inside one screen's usable area (the project session's
// availableWindowGeometry), it is re-fitted once after a burst of screen or
// area changes, and it follows the interface scale when asked to. Draws
// nothing. Callers persist what capture() gives and hand it back to restore().
Item {
    id: root

    property var targetWindow: null
    property bool scaleInitialSize: true
    property bool scaleHeight: true
    property bool followInterfaceScale: false
    property bool deferChanges: false
    property bool initialized: false
    property bool applying: false
    property bool ready: false
    property real referenceWidth: 0
    property real referenceHeight: 0
    // The window's own minimum size, never the one held to the area.
    property real baseMinimumWidth: 0
    property real baseMinimumHeight: 0
    // The size of the usable area last applied; a larger own minimum is held
    // to it (by the two Bindings below), infinite before the first fitting.
    property real areaWidth: Infinity
    property real areaHeight: Infinity
    readonly property bool widthHeld: baseMinimumWidth > areaWidth
    readonly property bool heightHeld: baseMinimumHeight > areaHeight
    // Set for a moment by refreshMinimum: the Bindings take the minimum over
    // at its value, then hand it back, so that the window's binding is
    // evaluated anew.
    property bool cyclingMinimum: false
    property bool releasingMinimum: false
    readonly property bool widthBound: ready && targetWindow !== null && !releasingMinimum
                                       && (widthHeld || cyclingMinimum)
    readonly property bool heightBound: ready && targetWindow !== null && !releasingMinimum
                                        && (heightHeld || cyclingMinimum)
    property var previousArea: null
    // The interface scale last seen; set once at completion, not bound, so that
    // a change can be told from the value before it.
    property real lastInterfaceScale: 0

    visible: false
    width: 0
    height: 0

    function currentGeometry() {
        const w = targetWindow
        return { x: w.x, y: w.y, width: w.width, height: w.height }
    }

    // The usable area of the window's screen as the project session answers
    // it; an empty map without a session.
    function availableArea(preferOwner, screenName) {
        const session = typeof projectSession === "undefined" ? null : projectSession // qmllint disable unqualified
        if (!session || typeof session.availableWindowGeometry !== "function")
            return {}
        return session.availableWindowGeometry(targetWindow, preferOwner, screenName === undefined ? "" : screenName)
    }

    function maximizedOrFullScreen() {
        const visibility = targetWindow.visibility
        return visibility === Window.Maximized || visibility === Window.FullScreen
    }

    function apply(fitted, area) {
        const w = targetWindow
        if (!w || !Geometry.validArea(area)) // qmllint disable type
            return
        applying = true
        try {
            // Before the size, so that the minimum never holds the window
            // larger than the area.
            areaWidth = area.width
            areaHeight = area.height
            w.width = fitted.width
            w.height = fitted.height
            w.x = fitted.x
            w.y = fitted.y
        } finally {
            applying = false
        }
        previousArea = area
    }

    // Evaluates the window's own minimum anew. A minimum held to the area
    // keeps the window's binding aside, unevaluated; a binding that reads the
    // interface scale may not have been evaluated yet when the scale's change
    // reaches this item. Either way the base would be stale.
    function refreshMinimum() {
        if (!ready || !targetWindow)
            return
        cyclingMinimum = true
        releasingMinimum = true
        cyclingMinimum = false
        releasingMinimum = false
    }

    function prepare(keepPosition) {
        if (!ready || !targetWindow || applying || deferChanges)
            return
        refreshMinimum()
        const w = targetWindow
        // Only the first fitting of a window being shown goes to its owner's screen.
        const area = availableArea(!initialized && !keepPosition)
        if (!Geometry.validArea(area)) // qmllint disable type
            return
        if (maximizedOrFullScreen()) {
            previousArea = area
            return
        }
        let fitted
        if (!initialized) {
            const scale = followInterfaceScale ? Theme.effectiveScale : 1
            if (scaleInitialSize)
                fitted = Geometry.initial(referenceWidth * scale, referenceHeight * scale, area,
                                            baseMinimumWidth, baseMinimumHeight, scaleHeight)
            else
                fitted = Geometry.bounded({ x: NaN, y: NaN, width: w.width, height: w.height }, area,
                                            baseMinimumWidth, baseMinimumHeight)
            if (keepPosition)
                fitted = Geometry.bounded({ x: w.x, y: w.y, width: fitted.width, height: fitted.height },
                                            area, baseMinimumWidth, baseMinimumHeight)
        } else if (previousArea && !Geometry.sameArea(previousArea, area)) {
            fitted = Geometry.mapped(currentGeometry(), previousArea, area, baseMinimumWidth, baseMinimumHeight)
            // On another screen the window stays where it was put; only its
            // size is carried over.
            if (String(previousArea.name) !== String(area.name))
                fitted = Geometry.bounded({ x: w.x, y: w.y, width: fitted.width, height: fitted.height },
                                            area, baseMinimumWidth, baseMinimumHeight)
        } else {
            fitted = Geometry.bounded(currentGeometry(), area, baseMinimumWidth, baseMinimumHeight)
        }
        initialized = true
        apply(fitted, area)
    }

    function applyInterfaceScale() {
        // The new scale is taken first: a change the window cannot follow now
        // is consumed, not postponed.
        const current = Theme.effectiveScale
        const previous = lastInterfaceScale > 0 ? lastInterfaceScale : current
        lastInterfaceScale = current
        refreshMinimum()
        const w = targetWindow
        if (!followInterfaceScale || !ready || !initialized || !w || !w.visible || applying || deferChanges
                || maximizedOrFullScreen())
            return
        const area = availableArea(false)
        if (!Geometry.validArea(area)) // qmllint disable type
            return
        const ratio = current / previous
        if (!isFinite(ratio) || Math.abs(ratio - 1) < 0.001)
            return
        // Grows or shrinks about the window's centre; the minimum stays.
        const width = w.width * ratio
        const height = w.height * ratio
        apply(Geometry.bounded({
                                   x: w.x - (width - w.width) / 2,
                                   y: w.y - (height - w.height) / 2,
                                   width: width,
                                   height: height
                               }, area, baseMinimumWidth, baseMinimumHeight), area)
    }

    // The stored geometry: the window's geometry with the area of the screen
    // under it ({} without one). Null without a window.
    function capture() {
        if (!targetWindow)
            return null
        const stored = currentGeometry()
        const area = availableArea(false)
        stored.screen = Geometry.validArea(area) ? {
                                                       x: area.x,
                                                       y: area.y,
                                                       width: area.width,
                                                       height: area.height,
                                                       name: String(area.name)
                                                   } : {}
        return stored
    }

    // Applies a stored geometry on the screen of the stored name when it still
    // exists, else on the owner's screen, else on the screen under the window,
    // at the same relative place and size it had. The stored name is only
    // compared with the screens' names.
    function restore(stored) {
        if (!stored || !targetWindow)
            return
        const screen = typeof stored === "object" ? stored.screen : undefined
        // Only plain values become the name: a stored object could throw on
        // conversion.
        const storedName = screen && typeof screen === "object" ? screen.name : undefined
        const name = ["string", "number", "boolean"].indexOf(typeof storedName) >= 0 ? String(storedName) : ""
        const area = availableArea(true, name)
        if (!Geometry.validArea(area)) // qmllint disable type
            return
        refreshMinimum()
        initialized = true
        apply(Geometry.mapped(stored, screen, area, baseMinimumWidth, baseMinimumHeight), area)
    }

    Component.onCompleted: {
        lastInterfaceScale = Theme.effectiveScale
        const w = targetWindow
        if (!w)
            return
        if (!(referenceWidth > 0))
            referenceWidth = w.width > 0 ? w.width : 1000
        if (!(referenceHeight > 0))
            referenceHeight = w.height > 0 ? w.height : 700
        baseMinimumWidth = w.minimumWidth
        baseMinimumHeight = w.minimumHeight
        ready = true
        if (w.visible)
            prepare(false)
    }

    onDeferChangesChanged: {
        if (!deferChanges)
            screenTimer.restart()
    }

    Timer {
        id: screenTimer
        objectName: "screenTimer"
        interval: 120
        repeat: false
        onTriggered: {
            if (root.targetWindow && root.targetWindow.visible)
                root.prepare(true)
        }
    }

    Connections {
        target: Theme
        function onEffectiveScaleChanged() {
            root.applyInterfaceScale()
        }
    }

    Connections {
        id: windowConnections
        // The visibility last seen: a return to Windowed from maximised,
        // full-screen or minimised re-fits, the first showing does not.
        property int lastVisibility: Window.Hidden

        target: root.targetWindow
        function onVisibleChanged() {
            if (root.targetWindow.visible)
                root.prepare(false)
        }
        function onVisibilityChanged() {
            const visibility = root.targetWindow.visibility
            const before = windowConnections.lastVisibility
            windowConnections.lastVisibility = visibility
            if (visibility === Window.Windowed && before !== Window.Hidden && before !== Window.Windowed)
                root.prepare(true)
        }
        function onScreenChanged() {
            screenTimer.restart()
        }
        // A minimum that the Bindings below hold is not the window's own.
        function onMinimumWidthChanged() {
            if (!root.widthBound)
                root.baseMinimumWidth = root.targetWindow.minimumWidth
        }
        function onMinimumHeightChanged() {
            if (!root.heightBound)
                root.baseMinimumHeight = root.targetWindow.minimumHeight
        }
    }

    // The window's own minimum, larger than the area, is held to the area
    // while it is; the window's own binding (or value) is kept aside and
    // comes back when the hold ends, never replaced.
    Binding {
        target: root.targetWindow
        property: "minimumWidth"
        value: root.widthHeld ? root.areaWidth : root.baseMinimumWidth
        when: root.widthBound
        restoreMode: Binding.RestoreBindingOrValue
    }
    Binding {
        target: root.targetWindow
        property: "minimumHeight"
        value: root.heightHeld ? root.areaHeight : root.baseMinimumHeight
        when: root.heightBound
        restoreMode: Binding.RestoreBindingOrValue
    }

    Connections {
        objectName: "screenConnections"
        target: root.targetWindow ? root.targetWindow.screen : null
        function onWidthChanged() {
            screenTimer.restart()
        }
        function onHeightChanged() {
            screenTimer.restart()
        }
        // desktopAvailableWidth and desktopAvailableHeight.
        function onDesktopGeometryChanged() {
            screenTimer.restart()
        }
    }
}
