import QtQuick
import QtQuick.Controls.Basic
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports
import "../shell" // qmllint disable unused-imports
import "../docking" // qmllint disable unused-imports

// A secondary workspace: a fixed-host panel window in workspace mode with a
// dock layout of its own, so that it holds a whole dock tree. It carries a
// copy of the application header whose commands go to the main window's
// header, hands the drags of its layout to the workspace controller
// (`dockController`), draws the drop preview the controller writes into
// `dropPreview`, and asks to be docked back when it is closed. The
// controller decides which panels it holds, places, shows and hides it.
DockablePanelWindow {
    id: root

    property alias workspaceTree: workspaceLayout.layoutTree
    readonly property alias layoutObject: workspaceLayout
    // {x, y, width, height, asTab, swap} in the layout's coordinates, or null.
    property var dropPreview: null
    readonly property bool markersOnly: {
        const panels = workspaceLayout.collectPanels(workspaceTree)
        return panels.length === 1 && panels[0] === "markers"
    }
    readonly property var workspaceDockController: dockController
    readonly property var controllerView: dockController && dockController.view ? dockController.view : null
    readonly property var mainShellHeader: controllerView && controllerView.appShellHeader
                                           ? controllerView.appShellHeader : null
    readonly property var mainWindow: controllerView && controllerView.mainWorkspaceWindow
                                      ? controllerView.mainWorkspaceWindow : null
    readonly property int workspaceNumber: dockController && Array.isArray(dockController.panelNames)
                                           ? dockController.panelNames.indexOf(dockPanelName) + 2 : 2
    readonly property string projectTitle: session() ? String(session().title || "") : ""
    readonly property int unreadMessages: logModel() ? logModel().unreadCount : 0

    readonly property alias workspaceHeader: header
    readonly property alias dropOverlay: overlay
    readonly property alias dropCaption: caption
    readonly property alias maximizedEscapeShortcut: maximizedEscape

    fixedPanelHost: true
    workspaceMode: true
    panelOnlyWindow: workspaceTree !== null && workspaceTree !== undefined && workspaceTree.type === "panel"
                     && workspaceTree.panel === "pointTable"
    preferredTransientParent: panelOnlyWindow ? mainWindow : null
    opacity: panelOnlyWindow ? 0.9 : 1
    minimumWidth: Math.max(panelOnlyWindow ? Theme.scaled(260) : (markersOnly ? 0 : Theme.scaled(640)),
                           workspaceLayout.minimumNodeWidth(workspaceTree) + Theme.scaled(10))
    minimumHeight: panelOnlyWindow ? Theme.scaled(160) : Theme.scaled(420)
    title: panelOnlyWindow ? "Таблица показателей"
                           : "Рабочая область " + workspaceNumber + " – "
                             + (projectTitle !== "" ? projectTitle : "KVRd Vovezero")

    // The application log of the root context; null without one.
    function logModel() {
        return typeof applicationLog === "undefined" ? null : applicationLog // qmllint disable unqualified
    }

    // Runs one command of the main window's header, as a click there would;
    // the main window comes forward first unless `activateMain` is false.
    function forwardShellAction(action, value, activateMain) {
        const target = mainShellHeader
        if (!target || typeof target[action] !== "function")
            return
        if (activateMain !== false && mainWindow) {
            if (mainWindow.visibility === Window.Minimized)
                mainWindow.showNormal()
            mainWindow.raise()
            mainWindow.requestActivate()
        }
        if (value !== undefined)
            target[action](value)
        else
            target[action]()
    }

    onActiveChanged: {
        if (active && dockController)
            dockController.noteWorkspaceActive(dockPanelName)
    }

    Item {
        objectName: "workspaceContent"
        parent: root.contentHost
        anchors.fill: parent

        AppShellHeader {
            id: header
            objectName: "workspaceHeader"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            visible: !root.panelOnlyWindow
            height: visible ? implicitHeight : 0
            enabled: !(root.session() && root.session().opening)
            projectLoaded: !!root.session() && !!root.session().loaded
            projectTitle: root.projectTitle
            recentProjects: root.session() && root.session().recentProjects ? root.session().recentProjects : []
            unreadCount: root.unreadMessages
            touchMode: root.mainShellHeader ? !!root.mainShellHeader.touchMode : false
            workspaceReturnAvailable: true

            onWorkspaceReturnRequested: root.dockRequested()
            onOpenProjectRequested: root.forwardShellAction("openProjectRequested")
            onNewProjectRequested: root.forwardShellAction("newProjectRequested")
            onOpenProjectInNewWindowRequested: root.forwardShellAction("openProjectInNewWindowRequested")
            onCloseProjectRequested: root.forwardShellAction("closeProjectRequested")
            onShowProjectDirectoryRequested: root.forwardShellAction("showProjectDirectoryRequested")
            onDiagnosticBuilderRequested: root.forwardShellAction("diagnosticBuilderRequested")
            onStandaloneDiagnosticBuilderRequested: root.forwardShellAction("standaloneDiagnosticBuilderRequested")
            onDiagnosticRequested: root.forwardShellAction("diagnosticRequested")
            onProjectEditorRequested: root.forwardShellAction("projectEditorRequested")
            onRecorderRequested: root.forwardShellAction("recorderRequested")
            onNotificationsRequested: root.forwardShellAction("notificationsRequested")
            onAboutRequested: root.forwardShellAction("aboutRequested")
            onMaintenanceRequested: root.forwardShellAction("maintenanceRequested")
            onExitRequested: root.forwardShellAction("exitRequested")
            onRecentProjectRequested: path => root.forwardShellAction("recentProjectRequested", path)
            onClearRecentProjectsRequested: root.forwardShellAction("clearRecentProjectsRequested", undefined, false)
            onSaveProjectRequested: root.forwardShellAction("saveProjectRequested", undefined, false)
            onDensityModeRequested: mode => root.forwardShellAction("densityModeRequested", mode, false)
            onUiScaleRequested: scale => root.forwardShellAction("uiScaleRequested", scale, false)
        }

        DockLayout {
            id: workspaceLayout
            objectName: "workspaceLayout"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: header.bottom
            anchors.bottom: parent.bottom
            anchors.margins: root.panelOnlyWindow ? Math.max(7, Theme.scaled(5)) : Theme.scaled(5)
            panelMinimumWidths: root.controllerView ? { markers: root.controllerView.markerPanelMinimumWidth } : {}
            tabDraggingEnabled: root.dockController !== null
            panelActionProvider: root.dockController ? root.dockController.tabActionsForPanel : null

            onPanelDragStarted: (panel, globalX, globalY, offsetX, offsetY) => {
                if (root.dockController)
                    root.dockController.detachPanel(panel, globalX, globalY, offsetX, offsetY)
            }
            onPanelDragUpdated: (globalX, globalY) => {
                if (root.dockController)
                    root.dockController.updateEmbeddedDrag(globalX, globalY)
            }
            onPanelDragFinished: (panel, globalX, globalY) => {
                if (root.dockController)
                    root.dockController.finishEmbeddedDrag(globalX, globalY)
            }
            onPanelDragCanceled: {
                if (root.dockController)
                    root.dockController.cancelEmbeddedDrag()
            }
            onLayoutEdited: {
                if (root.dockController)
                    root.dockController.scheduleSave()
            }

            Rectangle {
                id: overlay
                objectName: "workspaceDropPreview"
                z: 10000
                visible: root.dropPreview !== null && root.dropPreview !== undefined
                x: visible ? Number(root.dropPreview.x) || 0 : 0
                y: visible ? Number(root.dropPreview.y) || 0 : 0
                width: visible ? Math.max(0, Number(root.dropPreview.width) || 0) : 0
                height: visible ? Math.max(0, Number(root.dropPreview.height) || 0) : 0
                color: Qt.rgba(0.1, 0.45, 0.95, 0.16)
                border.width: 2
                border.color: Theme.accentColor
                radius: 6

                Label {
                    id: caption
                    objectName: "workspaceDropCaption"
                    anchors.centerIn: parent
                    width: Math.max(0, parent.width - 16)
                    text: !overlay.visible ? "" : (root.dropPreview.asTab ? "Добавить как вкладку"
                                                   : (root.dropPreview.swap ? "Поменять панели местами"
                                                                            : "Перенести в рабочую область"))
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    font.bold: true
                    color: Theme.controlTextColor
                }
            }
        }
    }

    Shortcut {
        id: maximizedEscape
        sequence: "Esc"
        context: Qt.WindowShortcut
        enabled: root.visible && workspaceLayout.maximizedPanel !== ""
                 && (!root.dockController || root.dockController.embeddedDragPanel === "")
        onActivated: workspaceLayout.maximizedPanel = ""
    }
}
