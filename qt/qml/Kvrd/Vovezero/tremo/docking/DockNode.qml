import QtQuick
import "DockTree.js" as DockTree

// The view of one node of a dock layout tree: a split (DockSplitView, which
// loads two more DockNodes), a tab group (DockTabGroup) or a single panel's
// slot (DockSlot). `nodeData` is the very record inside the layout's tree, so
// the in-place changes of a dragged ratio or a chosen tab reach the tree.
// A node that is not an object, or lies deeper than the tree operations
// look, is shown empty. Contents are loaded from their files: a component
// cannot declare itself.
Item {
    id: node

    property var manager: null
    property var nodeData: null
    property int depth: 0

    readonly property var record: depth <= DockTree.maximumDepth ? DockTree.nodeOf(nodeData) : null
    readonly property string kind: record ? DockTree.kindOf(record) : ""
    readonly property var contentItem: content.item
    property bool completed: false

    readonly property url dockNodeUrl: Qt.resolvedUrl("DockNode.qml")

    function activateLayout() {
        const item = contentItem
        if (item && typeof item.activateLayout === "function")
            item.activateLayout()
    }

    // Loads a DockNode for a child record into `loader`.
    function configureLoader(loader, data) {
        loader.setSource(dockNodeUrl, { manager: node.manager, nodeData: data, depth: node.depth + 1 })
    }

    function loadContent() {
        if (!completed)
            return
        if (kind === "split")
            content.setSource(Qt.resolvedUrl("DockSplitView.qml"), { dockNode: node })
        else if (kind === "tabs")
            content.setSource(Qt.resolvedUrl("DockTabGroup.qml"), { dockNode: node })
        else if (kind === "panel")
            content.setSource(Qt.resolvedUrl("DockSlot.qml"), {
                objectName: "dockSlot_" + DockTree.leafName(record),
                manager: node.manager,
                panelName: DockTree.leafName(record)
            })
        else
            content.source = ""
    }

    onRecordChanged: loadContent()
    onWidthChanged: {
        if (manager)
            manager.scheduleMinimumWidthCheck()
    }
    onHeightChanged: {
        if (manager)
            manager.scheduleMinimumWidthCheck()
    }
    Component.onCompleted: {
        completed = true
        loadContent()
    }

    Loader {
        id: content
        anchors.fill: parent
    }
}
