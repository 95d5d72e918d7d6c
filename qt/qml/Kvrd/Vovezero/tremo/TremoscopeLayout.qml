import QtQuick
import QtQuick.Layouts
import "style" // qmllint disable unused-imports
import "views" // qmllint disable unused-imports
import "docking" // qmllint disable unused-imports

// The explorer's (host's) visual frame: the background, the header with the
// panel toggle bar and the period toolbar, the four edge strips and the main
// dock layout, whose slots the workspace controller fills with the panes.
Item {
    id: explorerLayout

    // The explorer whose state the header and the dock layout show.
    required property var host
    required property var workspaceController
    required property var recordsController

    readonly property alias mainHeaderPanel: mainHeaderPanel
    readonly property alias panelControlsRow: panelControlsRow
    readonly property alias panelToggles: panelToggles
    readonly property alias mainPeriodToolbar: mainPeriodToolbar
    readonly property alias mainLeftStrip: mainLeftStrip
    readonly property alias mainRightStrip: mainRightStrip
    readonly property alias mainTopStrip: mainTopStrip
    readonly property alias mainBottomStrip: mainBottomStrip
    readonly property alias workspaceDockLayout: workspaceDockLayout

    Rectangle {
        objectName: "explorerBackground"
        anchors.fill: parent
        color: explorerLayout.host.applicationStyle.backgroundColor
    }

    ColumnLayout {
        objectName: "explorerColumn"
        anchors.fill: parent
        anchors.margins: explorerLayout.host.applicationStyle.outerMargin
        spacing: explorerLayout.host.applicationStyle.panelSpacing

        Rectangle {
            id: mainHeaderPanel
            objectName: "mainHeaderPanel"

            readonly property real requiredHeight: panelControlsRow.implicitHeight + 2 * Theme.scaled(5)

            Layout.fillWidth: true
            Layout.preferredHeight: requiredHeight
            Layout.minimumHeight: requiredHeight
            Layout.maximumHeight: requiredHeight
            radius: explorerLayout.host.applicationStyle.panelRadius
            color: explorerLayout.host.applicationStyle.panelColor
            border.width: explorerLayout.host.applicationStyle.borderWidth
            border.color: explorerLayout.host.applicationStyle.borderColor

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: Theme.scaled(5)
                spacing: Theme.scaled(4)

                GridLayout {
                    id: panelControlsRow
                    objectName: "panelControlsRow"

                    readonly property bool stacked: columns === 1

                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    columnSpacing: Theme.scaled(8)
                    rowSpacing: 4
                    columns: explorerLayout.host.periodDetached ? 2
                           : (width < panelToggles.implicitWidth + mainPeriodToolbar.minimumInlineWidth
                              + columnSpacing ? 1 : 2)

                    PanelToggleBar {
                        id: panelToggles
                        objectName: "panelToggles"
                        Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                        densityMode: explorerLayout.host.densityMode
                        buttonSize: !explorerLayout.host.periodDetached ? mainPeriodToolbar.singleRowHeight
                                  : explorerLayout.host.densityMode === "touch" ? Theme.metric("smallControlHeight", "touch")
                                  : Math.max(36, Theme.scaled(36))
                        messageCount: typeof applicationLog === "undefined" ? 0 // qmllint disable unqualified
                                                                            : applicationLog.unreadCount // qmllint disable unqualified
                        panelStates: explorerLayout.host.panelToggleStates
                        onPanelToggled: panel => explorerLayout.host.handlePanelToggled(panel)
                    }

                    RoutePeriodToolbarView {
                        id: mainPeriodToolbar
                        objectName: "mainPeriodToolbar"
                        visible: !explorerLayout.host.periodDetached
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        Layout.preferredHeight: implicitHeight
                        layoutWidth: Math.max(0, panelControlsRow.width
                                                 - panelToggles.widthForButtonSize(singleRowHeight)
                                                 - panelControlsRow.columnSpacing)
                        recordsController: explorerLayout.recordsController
                    }

                    Item {
                        objectName: "panelControlsSpacer"
                        visible: explorerLayout.host.periodDetached
                        Layout.fillWidth: true
                    }
                }
            }
        }

        Item {
            id: workspaceArea
            objectName: "workspaceArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 0
            Layout.minimumHeight: 0

            WorkspaceEdgeStrip {
                id: mainLeftStrip
                objectName: "mainLeftStrip"
                workspace: explorerLayout.workspaceController
                edge: Qt.LeftEdge
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: implicitWidth
            }

            WorkspaceEdgeStrip {
                id: mainRightStrip
                objectName: "mainRightStrip"
                workspace: explorerLayout.workspaceController
                edge: Qt.RightEdge
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: implicitWidth
            }

            WorkspaceEdgeStrip {
                id: mainTopStrip
                objectName: "mainTopStrip"
                workspace: explorerLayout.workspaceController
                edge: Qt.TopEdge
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: mainLeftStrip.width
                anchors.rightMargin: mainRightStrip.width
                height: implicitHeight
            }

            WorkspaceEdgeStrip {
                id: mainBottomStrip
                objectName: "mainBottomStrip"
                workspace: explorerLayout.workspaceController
                edge: Qt.BottomEdge
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: mainLeftStrip.width
                anchors.rightMargin: mainRightStrip.width
                height: implicitHeight
            }

            DockLayout {
                id: workspaceDockLayout
                objectName: "workspaceDockLayout"
                anchors.fill: parent
                anchors.topMargin: mainTopStrip.height
                anchors.bottomMargin: mainBottomStrip.height
                anchors.leftMargin: mainLeftStrip.width
                anchors.rightMargin: mainRightStrip.width
                panelActionProvider: explorerLayout.host.tabActionsForPanel
                layoutTree: explorerLayout.host.workspaceDockTree
                lockedPanels: ({})
                maximizedPanel: explorerLayout.host.maximizedPanel
                collapsiblePanels: true
                collapseThreshold: Theme.scaled(64)
                panelMinimumWidths: explorerLayout.host.panelMinimumWidths
                panelMinimumHeights: explorerLayout.host.panelMinimumHeights
                minimumSplitRatio: 0.02
                tabDraggingEnabled: true

                onPanelDragStarted: (panel, globalX, globalY, offsetX, offsetY) => {
                    explorerLayout.workspaceController.detachPanel(panel, globalX, globalY, offsetX, offsetY)
                }
                onPanelDragUpdated: (globalX, globalY) => explorerLayout.workspaceController.updateEmbeddedDrag(globalX, globalY)
                onPanelDragFinished: (panel, globalX, globalY) => {
                    explorerLayout.workspaceController.finishEmbeddedDrag(globalX, globalY)
                }
                onPanelDragCanceled: explorerLayout.workspaceController.cancelEmbeddedDrag()
                onLayoutEdited: explorerLayout.workspaceController.captureLayout()
                // The names are copied now: the layout may change its list
                // before the next turn. A collapse for lack of room is the
                // fit's, which gives the panels back when room returns; one
                // the user dragged is the user's.
                onCollapseRequested: (panels, edge, fit) => {
                    const names = Array.isArray(panels) ? panels.map(entry => String(entry)) : []
                    const token = explorerLayout.host.lifeToken
                    const controller = explorerLayout.workspaceController
                    Qt.callLater(() => { // qmllint disable type
                        if (!token.alive || controller.shutdownSaved)
                            return
                        if (fit)
                            controller.fitPanels(names, edge)
                        else
                            controller.collapsePanels(names, edge)
                    })
                }
                onLeastSizesHeld: explorerLayout.workspaceController.returnFittedPanel()
            }
        }
    }
}
