import QtQuick
import QtQuick.Layouts
// The style folder is the linter's own module, so it calls these imports unused.
import "../style" // qmllint disable unused-imports
import "../views" // qmllint disable unused-imports

// The route tree in a panel window of its own. While the window is hidden its
// view holds no model, controller or node, so it neither listens to nor keeps
// alive the workspace's objects; showing the window binds them again.
DockablePanelWindow {
    id: window

    property var routeModel: null
    property var routeController: null
    property var selectedNode: null
    property bool pointPlacementEnabled: false

    readonly property alias routeView: view

    signal object3DRequested()
    signal normalWorkspaceRequested()

    width: 420
    height: 720
    minimumWidth: Theme.scaled(280)
    minimumHeight: Theme.scaled(380)
    contentMargins: 8
    contentSpacing: 6
    dragOffset: 8
    panelTitle: "Дерево маршрута"
    title: "Маршрут – Tremoscope"

    RouteTreeView {
        id: view
        objectName: "routeWindowView"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumWidth: 0
        Layout.minimumHeight: 0
        routeModel: window.visible ? window.routeModel : null
        routeController: window.visible ? window.routeController : null
        selectedNode: window.visible ? window.selectedNode : null
        pointPlacementEnabled: window.visible && window.pointPlacementEnabled
        dragToDetachEnabled: false
        locked: window.locked
        lockButtonVisible: window.systemWindowMode

        onLockToggled: requested => window.lockToggled(requested)
        onObject3DRequested: window.object3DRequested()
        onNormalWorkspaceRequested: window.normalWorkspaceRequested()
    }
}
