import QtQuick
import QtQuick.Layouts
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports

// A top-level window that carries one explorer panel outside the main window
// (panel host: the children declared inside it, stacked in a column), or a
// whole secondary workspace laid into `contentHost` by its owner (fixed host).
// It keeps no layout state and persists nothing: it tells its owner that the
// user wants the panel back (`dockRequested`, on every close), where a move of
// the window goes (`windowDragUpdated`, `windowDragFinished`), that its
// geometry settled (`panelGeometryChanged`, 180 ms after the last change) and
// that its lock was toggled.
//
// The window has no transient parent of its own; a deriving window names one
// in `preferredTransientParent`. A window declared inside an item takes that
// item's window as transient parent when it is created, so the preferred one
// is written again on a later turn and before every show.
ResponsiveWindow {
    id: window

    default property alias panelContent: contentColumn.data
    property bool fixedPanelHost: false
    property bool workspaceMode: false
    property var dockController: null
    property string dockPanelName: ""
    // Nothing sets it at present; while true the adaptive geometry and the
    // geometry notices are held back and the Escape filter leaves the key alone.
    property bool dockDragActive: false
    property bool geometryRestored: false
    readonly property alias contentHost: host
    property string panelTitle: ""
    property string panelCounterText: ""
    property string densityMode: Theme.densityMode
    property bool systemWindowMode: true
    property bool panelOnlyWindow: false
    readonly property bool nativeFrame: systemWindowMode && !panelOnlyWindow
    property bool locked: false
    property int contentMargins: Theme.metric("outerMargin", densityMode)
    property int contentSpacing: Theme.metric("panelSpacing", densityMode)
    property int dragOffset: contentMargins
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(densityMode)
    property var preferredTransientParent: null

    readonly property alias titleBar: embeddedTitleBar
    readonly property alias panelColumn: contentColumn
    readonly property alias frameBorder: frame
    readonly property alias resizeHandles: handles
    readonly property alias geometryLock: lock
    readonly property alias moveTracker: tracker
    readonly property alias geometrySaveTimer: saveTimer
    readonly property alias escapeShortcut: escapeKey

    signal dockRequested()
    signal windowDragUpdated(real globalX, real globalY)
    signal windowDragFinished(real globalX, real globalY)
    signal lockToggled(bool locked)
    signal panelGeometryChanged()

    visible: false
    color: applicationStyle.backgroundColor
    title: panelTitle
    flags: nativeFrame ? (Qt.Window | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowSystemMenuHint
                          | Qt.WindowMinimizeButtonHint | Qt.WindowMaximizeButtonHint | Qt.WindowCloseButtonHint)
                       : (Qt.Window | Qt.FramelessWindowHint)
    windowGeometry.deferChanges: dockDragActive

    function session() {
        return typeof projectSession === "undefined" ? null : projectSession // qmllint disable unqualified
    }

    function ensureVisible() {
        const s = session()
        if (s && typeof s.ensurePanelWindowVisible === "function")
            s.ensurePanelWindowVisible(window)
    }

    function applyTransientParent() {
        if (transientParent !== preferredTransientParent)
            transientParent = preferredTransientParent
    }

    function maximizedOrFullScreen() {
        return visibility === Window.Maximized || visibility === Window.FullScreen
    }

    // The common show step: fitted by the adaptive geometry, never below the
    // minimum size, inside the usable screen area, shown normal.
    function showWithCurrentGeometry(keepPosition) {
        applyTransientParent()
        // A window the user maximised stays so.
        if (visible && maximizedOrFullScreen())
            return
        windowGeometry.prepare(keepPosition)
        width = Math.max(minimumWidth, Math.round(width))
        height = Math.max(minimumHeight, Math.round(height))
        ensureVisible()
        showNormal()
        ensureVisible()
    }

    function openPanel() {
        systemWindowMode = true
        showWithCurrentGeometry(false)
        raise()
        requestActivate()
    }

    function openPanelAtCurrentPosition() {
        systemWindowMode = true
        showWithCurrentGeometry(true)
        raise()
        requestActivate()
    }

    // Shows the window with the grabbed point under the pointer, shifted by
    // the drag offset, and starts a move.
    function openPanelForDrag(globalX, globalY, pressOffsetX, pressOffsetY) {
        systemWindowMode = true
        x = Math.round(globalX - pressOffsetX - dragOffset)
        y = Math.round(globalY - pressOffsetY - dragOffset)
        showWithCurrentGeometry(true)
        raise()
        requestActivate()
        return startPanelMove(globalX, globalY)
    }

    // Tracks the move (panel host only) and asks the window system to move
    // the window with the pointer; answers that request.
    function startPanelMove(globalX, globalY) {
        if (!fixedPanelHost)
            tracker.begin(globalX, globalY)
        return startSystemMove()
    }

    function restoreWindowSize() {
        if (!maximizedOrFullScreen())
            return false
        showNormal()
        return true
    }

    function nativeDockDragUpdated(globalX, globalY) {
        if (workspaceMode || !dockController || !visible)
            return
        dockController.updateDockDrop(dockPanelName, globalX, globalY)
    }

    function nativeDockDragFinished(globalX, globalY, cancelled) {
        if (workspaceMode || !dockController)
            return
        if (cancelled === true || !visible)
            dockController.cancelDockDrag()
        else
            dockController.finishDockDrop(dockPanelName, globalX, globalY)
    }

    function geometryTouched() {
        if (!dockDragActive)
            saveTimer.restart()
    }

    onXChanged: geometryTouched()
    onYChanged: geometryTouched()
    onWidthChanged: geometryTouched()
    onHeightChanged: geometryTouched()
    onDockDragActiveChanged: {
        if (dockDragActive)
            saveTimer.stop()
        else
            saveTimer.restart()
    }
    onPreferredTransientParentChanged: applyTransientParent()
    onClosing: close => {
        if (fixedPanelHost)
            close.accepted = false
        dockRequested()
    }
    Component.onCompleted: Qt.callLater(applyTransientParent) // qmllint disable type

    Rectangle {
        objectName: "panelWindowBackground"
        anchors.fill: parent
        color: window.applicationStyle.backgroundColor
    }

    Item {
        id: host
        objectName: "panelWindowContentHost"
        anchors.fill: parent
        visible: window.fixedPanelHost
    }

    PanelTitleBar {
        id: embeddedTitleBar
        objectName: "panelWindowTitleBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: window.contentMargins
        visible: !window.systemWindowMode
        height: visible ? implicitHeight : 0
        densityMode: window.densityMode
        title: window.panelTitle
        counterText: window.panelCounterText
        lockButtonVisible: true
        locked: window.locked
        moveWindow: window.locked ? null : window
        closeButtonVisible: true
        closeButtonToolTipText: "Вернуть панель в рабочую область"
        closeButtonDescription: "Вернуть панель в рабочую область"
        onLockToggled: requested => window.lockToggled(requested)
        onCloseRequested: window.close()
        onWindowMoveStarted: (globalX, globalY) => tracker.begin(globalX, globalY)
        onWindowMoveUpdated: (globalX, globalY) => tracker.pointerMoved(globalX, globalY)
        onWindowMoveFinished: (globalX, globalY) => tracker.finish(globalX, globalY)
    }

    ColumnLayout {
        id: contentColumn
        objectName: "panelWindowContent"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.top: embeddedTitleBar.visible ? embeddedTitleBar.bottom : parent.top
        anchors.topMargin: embeddedTitleBar.visible ? window.contentSpacing : window.contentMargins
        anchors.leftMargin: window.contentMargins
        anchors.rightMargin: window.contentMargins
        anchors.bottomMargin: window.contentMargins
        spacing: 0
        visible: !window.fixedPanelHost
        focus: true
        Keys.onEscapePressed: event => event.accepted = window.restoreWindowSize()
    }

    Rectangle {
        id: frame
        objectName: "panelWindowBorder"
        anchors.fill: parent
        color: "transparent"
        border.width: window.applicationStyle.borderWidth
        border.color: window.applicationStyle.borderColor
        visible: !window.nativeFrame
    }

    WindowResizeHandles {
        id: handles
        objectName: "panelWindowResizeHandles"
        anchors.fill: parent
        targetWindow: window
        readonly property bool available: !window.nativeFrame && !window.locked
                                          && window.visibility !== Window.Maximized
        enabled: available
        visible: available
    }

    WindowGeometryLock {
        id: lock
        targetWindow: window.fixedPanelHost ? null : window
        locked: !window.fixedPanelHost && window.locked
    }

    DockWindowMoveTracker {
        id: tracker
        objectName: "panelWindowMoveTracker"
        targetWindow: window.fixedPanelHost ? null : window
        onDragUpdated: (globalX, globalY) => window.windowDragUpdated(globalX, globalY)
        onDragFinished: (globalX, globalY) => window.windowDragFinished(globalX, globalY)
    }

    Timer {
        id: saveTimer
        objectName: "geometrySaveTimer"
        interval: 180
        repeat: false
        onTriggered: window.panelGeometryChanged()
    }

    Shortcut {
        id: escapeKey
        sequence: "Esc"
        context: Qt.WindowShortcut
        enabled: window.visible && !window.workspaceMode && window.maximizedOrFullScreen()
        onActivated: window.restoreWindowSize()
    }
}
