import QtQuick
import Kvrd.Vovezero

// Test double of the explorer root as the workspace controller sees it: a
// real main DockLayout showing `workspaceDockTree`, the default tree of all
// eleven panels, the flags and one FakeWorkspaceWindow per panel name. Its
// panel commands go to `dockingController` (the controller under test) and
// are counted in `calls`.
Item {
    id: view

    property bool workspaceReady: true
    readonly property DockLayout workspaceDockLayoutObject: dock
    property var workspaceDockTree: null
    property var defaultWorkspaceDockTree: ({
        type: "split", orientation: Qt.Vertical, ratio: 0.72,
        first: {
            type: "split", orientation: Qt.Horizontal, ratio: 0.58,
            first: {
                type: "split", orientation: Qt.Vertical, ratio: 0.3333,
                first: { type: "tabs", panels: ["signal", "oscilloscope"], activePanel: "signal" },
                second: {
                    type: "split", orientation: Qt.Vertical, ratio: 0.5,
                    first: { type: "tabs", panels: ["spectrum", "liveSpectrum"], activePanel: "spectrum" },
                    second: { type: "panel", panel: "trends" }
                }
            },
            second: {
                type: "split", orientation: Qt.Horizontal, ratio: 0.45,
                first: { type: "panel", panel: "markers" },
                second: {
                    type: "split", orientation: Qt.Vertical, ratio: 0.5,
                    first: {
                        type: "split", orientation: Qt.Horizontal, ratio: 0.5,
                        first: { type: "panel", panel: "route" },
                        second: {
                            type: "split", orientation: Qt.Vertical, ratio: 0.65,
                            first: { type: "panel", panel: "mnemonic" },
                            second: { type: "panel", panel: "pointTable" }
                        }
                    },
                    second: { type: "panel", panel: "records" }
                }
            }
        },
        second: { type: "panel", panel: "messages" }
    })
    property string maximizedPanel: ""
    property var mainWorkspaceWindow: null
    // The explorer's header, which workspace windows forward their header's
    // commands to, and the markers pane's least width.
    property var appShellHeader: null
    property real markerPanelMinimumWidth: 0
    property bool suppressDockWindowRestore: false
    property bool dockDropPreviewVisible: false
    property real dockDropX: 0
    property real dockDropY: 0
    property real dockDropWidth: 0
    property real dockDropHeight: 0
    property string dockDropCaption: ""

    property bool routeDetached: false
    property bool recordsDetached: false
    property bool spectrumDetached: false
    property bool trendsDetached: false
    property bool signalDetached: false
    property bool oscilloscopeDetached: false
    property bool pointTableDetached: false
    property bool liveSpectrumDetached: false
    property bool markersPanelDetached: false
    property bool messagesDetached: false
    property bool mnemonicDetached: false

    property QtObject routeWindowObject: FakeWorkspaceWindow {}
    property QtObject recordsWindowObject: FakeWorkspaceWindow {}
    property QtObject spectrumWindowObject: FakeWorkspaceWindow {}
    property QtObject trendWindowObject: FakeWorkspaceWindow {}
    property QtObject signalWindowObject: FakeWorkspaceWindow {}
    property QtObject oscilloscopeWindowObject: FakeWorkspaceWindow {}
    property QtObject pointTableWindowObject: FakeWorkspaceWindow {}
    property QtObject liveSpectrumWindowObject: FakeWorkspaceWindow {}
    property QtObject markersPanelWindowObject: FakeWorkspaceWindow {}
    property QtObject messagesWindowObject: FakeWorkspaceWindow {}
    property QtObject mnemonicWindowObject: FakeWorkspaceWindow {}

    // The controller the panel commands go to.
    property var dockingController: null
    // Every panel command, oldest first, as "open:name" or "close:name".
    property var calls: []

    function openWorkspacePanel(name) {
        calls = calls.concat(["open:" + name])
        if (dockingController)
            dockingController.openWorkspacePanel(name)
    }

    function closeWorkspacePanel(name) {
        calls = calls.concat(["close:" + name])
        if (dockingController)
            dockingController.closeWorkspacePanel(name)
    }

    function tabActionsForPanel(panel) {
        return null
    }

    width: 1000
    height: 600

    // Tab drags of the main layout, handed to `dockingController` as the
    // explorer hands them.
    property bool tabDragging: false

    DockLayout {
        id: dock
        anchors.fill: parent
        minimumSplitRatio: 0.02
        layoutTree: view.workspaceDockTree
        tabDraggingEnabled: view.tabDragging

        onPanelDragStarted: (panel, globalX, globalY, offsetX, offsetY) => {
            if (view.dockingController)
                view.dockingController.detachPanel(panel, globalX, globalY, offsetX, offsetY)
        }
        onPanelDragUpdated: (globalX, globalY) => {
            if (view.dockingController)
                view.dockingController.updateEmbeddedDrag(globalX, globalY)
        }
        onPanelDragFinished: (panel, globalX, globalY) => {
            if (view.dockingController)
                view.dockingController.finishEmbeddedDrag(globalX, globalY)
        }
        onPanelDragCanceled: {
            if (view.dockingController)
                view.dockingController.cancelEmbeddedDrag()
        }
    }
}
