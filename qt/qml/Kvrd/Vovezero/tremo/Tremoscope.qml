import QtQuick
// The style folder is the linter's own module, so it calls this import unused.
import "style" // qmllint disable unused-imports
import "windows"

// Stand-in of the explorer workspace of an open project. It carries the
// explorer's interface towards the main window, the self-check and the JSON
// viewer: its inputs, its notice signal, a docking controller with the drag
// and window-order members, the expanded panel and the commands the main
// window calls. The panels themselves are not here; the workspace shows the
// project's title on the background colour.
Item {
    id: explorer

    // Inputs from the main window.
    property var appShellHeader: null
    property var messagesController: null
    property bool workspaceActive: true
    property bool automaticWorkspaceOpeningEnabled: true

    // The expanded panel's name; "" when none is expanded.
    property string maximizedPanel: ""
    // True while the scheme view places points (never in the stand-in unless set).
    property bool pointPlacementEnabled: false
    // Channel options offered to the diagnostics builder.
    property var diagnosticChannelOptions: []
    // The workspace's messages panel is shown.
    property bool messagesPanelShown: false
    // The workspace was shut down; commands are ignored afterwards.
    property bool shutDown: false
    // Result tags merged by refreshDiagnosticResults, oldest first.
    property var resultTags: []
    // Auxiliary windows (record windows) and the running count of placed ones.
    property var auxiliaryWindows: []
    property var hiddenAuxiliaryWindows: []
    property int recordWindowCount: 0

    // The docking controller of the workspace.
    readonly property QtObject dockingController: dockController

    signal operationNotice(string key, string title, string message, string level)

    // Cancels an embedded drag, else clears the expanded panel; true when it
    // did one of them.
    function restoreExpandedPanel(): bool {
        if (dockController.embeddedDragPanel !== "") {
            dockController.cancelEmbeddedDrag()
            return true
        }
        if (maximizedPanel === "")
            return false
        maximizedPanel = ""
        return true
    }

    function openMessages() {
        if (workspaceActive && !shutDown)
            messagesPanelShown = true
    }

    function preparePanelShutdown() {
        shutDown = true
        messagesPanelShown = false
        dockController.cancelEmbeddedDrag()
    }

    function refreshDiagnosticResults(tag) {
        const text = String(tag)
        if (resultTags.indexOf(text) < 0)
            resultTags = resultTags.concat([text])
    }

    // The cascade place of the next record window around the workspace's
    // centre in global coordinates.
    function nextRecordChartWindowPosition(windowWidth, windowHeight) {
        const centre = mapToGlobal(width / 2, height / 2)
        const step = 28 * (recordWindowCount % 8)
        recordWindowCount += 1
        return {
            x: Math.max(20, Math.round(centre.x - windowWidth / 2 + step)),
            y: Math.max(20, Math.round(centre.y - windowHeight / 2 + step))
        }
    }

    function rememberAuxiliaryWindow(window) {
        const kept = auxiliaryWindows.filter(entry => !!entry)
        if (window && kept.indexOf(window) < 0)
            kept.push(window)
        auxiliaryWindows = kept
    }

    function openRecordJson(record) {
        if (!record)
            return
        showRecordWindow(jsonViewerWindowComponent.createObject(explorer, { recordData: record }))
    }

    function showRecordWindow(window) {
        if (!window)
            return
        const place = nextRecordChartWindowPosition(window.width, window.height)
        window.x = place.x
        window.y = place.y
        window.openRecord()
        rememberAuxiliaryWindow(window)
    }

    anchors.fill: parent
    focus: true

    // An inactive workspace hides its visible auxiliary windows and shows
    // those again when it becomes active.
    onWorkspaceActiveChanged: {
        if (!workspaceActive) {
            const shown = auxiliaryWindows.filter(entry => !!entry && entry.visible)
            for (const window of shown)
                window.hide()
            hiddenAuxiliaryWindows = shown
            return
        }
        for (const window of hiddenAuxiliaryWindows) {
            if (window)
                window.show()
        }
        hiddenAuxiliaryWindows = []
    }

    // The embedded drag and the order of workspace windows, most recently
    // active first ("" is the main one).
    QtObject {
        id: dockController

        property string embeddedDragPanel: ""
        property var windowOrder: [""]

        function cancelEmbeddedDrag() {
            embeddedDragPanel = ""
        }

        function noteWorkspaceActive(workspaceId) {
            const id = String(workspaceId)
            windowOrder = [id].concat(windowOrder.filter(entry => entry !== id))
        }
    }

    Component {
        id: jsonViewerWindowComponent
        JsonViewerWindow {}
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.backgroundColor
    }
}
