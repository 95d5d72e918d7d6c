import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
// The style folder's Theme; the linter of Qt 6.4 calls this import unused, but
// this folder needs it at run time.
import "../style"
import "DockTree.js" as DockTree

// A split node: two child DockNodes with a 9-pixel divider between them. The
// first child takes its share of the split (`splitRatio`, measured over the
// whole split including the divider) as far as both children keep their least
// sizes; the second fills the rest. A released divider either asks the host
// to collapse a child that became thinner than the layout's collapse
// threshold, or writes the new share into the tree. A locked panel anywhere
// below fixes the divider.
SplitView {
    id: split

    property var dockNode: null
    readonly property var manager: dockNode ? dockNode.manager : null
    readonly property var nodeData: dockNode ? dockNode.record : null
    readonly property bool horizontal: nodeData !== null && DockTree.numberOf(nodeData.orientation) === 1
    readonly property bool collapsible: manager !== null && manager.collapsiblePanels
    property real splitRatio: manager ? manager.boundedRatio(nodeData ? nodeData.ratio : undefined) : 0.5
    readonly property bool resizeLocked: manager ? manager.nodeContainsLockedPanel(nodeData) : false
    property bool resizeReported: false
    readonly property alias firstLoader: first
    readonly property alias secondLoader: second
    readonly property real dividerThickness: DockTree.dividerThickness

    objectName: "dockSplit"
    orientation: horizontal ? Qt.Horizontal : Qt.Vertical
    clip: true

    function childMinimumWidth(data) {
        if (collapsible)
            return 0
        return Math.max(DockTree.panelBaseWidth, manager ? manager.minimumNodeWidth(data) : 0)
    }

    // The first child's share, yielding as far as both children keep their
    // least sizes when the split holds both: their widths across, and with
    // collapsible panels their heights down.
    function applySplitRatio() {
        if (resizing || !first)
            return
        const base = collapsible ? 0 : horizontal ? DockTree.panelBaseWidth : DockTree.panelBaseHeight
        const extent = horizontal ? width : height
        let preferred = Math.max(base, extent * splitRatio)
        if (manager && (horizontal || collapsible)) {
            const least = node => horizontal ? manager.minimumNodeWidth(node) : manager.minimumNodeHeight(node)
            const a = least(nodeData.first)
            const b = least(nodeData.second)
            if (extent >= a + b + dividerThickness)
                preferred = Math.max(a, Math.min(extent - b - dividerThickness, preferred))
        }
        if (horizontal)
            first.SplitView.preferredWidth = preferred
        else
            first.SplitView.preferredHeight = preferred
    }

    // Whether the split is as long as both children's least sizes along it
    // and its divider; a split that is not squeezes every panel below it.
    function holdsLeastSizes() {
        if (!manager || !nodeData)
            return true
        const a = horizontal ? manager.minimumNodeWidth(nodeData.first) : manager.minimumNodeHeight(nodeData.first)
        const b = horizontal ? manager.minimumNodeWidth(nodeData.second) : manager.minimumNodeHeight(nodeData.second)
        return (horizontal ? width : height) + 1 >= a + b + dividerThickness
    }

    function activateLayout() {
        for (const loader of [first, second]) {
            if (loader.item && typeof loader.item.activateLayout === "function")
                loader.item.activateLayout()
        }
    }

    // Asks the host to collapse a child that the drag left at or below the
    // threshold while the other stayed above it; true when it asked.
    function collapseAtEdge() {
        if (!manager || !collapsible)
            return false
        const s1 = horizontal ? first.width : first.height
        const s2 = horizontal ? second.width : second.height
        const t = manager.collapseThreshold
        let loader = null
        let edge = 0
        if (s1 <= t && s2 > t) {
            loader = first
            edge = horizontal ? 2 : 1
        } else if (s2 <= t && s1 > t) {
            loader = second
            edge = horizontal ? 4 : 8
        } else {
            return false
        }
        const data = loader === first ? nodeData.first : nodeData.second
        manager.collapseRequested(manager.collectPanels(data), edge, false)
        return true
    }

    function commitRatio() {
        if (!manager)
            return
        const total = horizontal ? width : height
        const part = horizontal ? first.width : first.height
        if (total > 0 && part > 0) {
            splitRatio = manager.boundedRatio(part / total)
            manager.rememberRatio(nodeData, splitRatio)
        }
    }

    function releaseResize() {
        if (!resizeReported)
            return
        resizeReported = false
        if (manager)
            manager.activeResizeCount = Math.max(0, manager.activeResizeCount - 1)
    }

    onResizingChanged: {
        if (!manager)
            return
        if (resizing && !resizeReported) {
            resizeReported = true
            manager.activeResizeCount += 1
        } else if (!resizing && resizeReported) {
            releaseResize()
            if (!collapseAtEdge())
                commitRatio()
        }
    }
    onWidthChanged: applySplitRatio()
    onHeightChanged: applySplitRatio()
    Component.onCompleted: {
        if (dockNode && nodeData) {
            dockNode.configureLoader(first, nodeData.first)
            dockNode.configureLoader(second, nodeData.second)
        }
        applySplitRatio()
    }
    Component.onDestruction: releaseResize()

    Connections {
        target: split.manager
        ignoreUnknownSignals: true

        function onPanelMinimumWidthsChanged() {
            split.applySplitRatio()
        }

        function onPanelMinimumHeightsChanged() {
            split.applySplitRatio()
        }
    }

    // The linter of Qt 6.4 does not see the split's id from inside the handle
    // component (hence the marks).
    // qmllint disable unqualified
    handle: Item {
        id: divider

        readonly property bool hovered: T.SplitHandle.hovered
        readonly property bool pressed: T.SplitHandle.pressed
        readonly property bool active: enabled && (hovered || pressed)

        objectName: "dockDivider"
        implicitWidth: split.horizontal ? split.dividerThickness : 1
        implicitHeight: split.horizontal ? 1 : split.dividerThickness
        enabled: !split.resizeLocked
        // A locked divider takes no presses and no hover: the split view
        // finds its handles by their containment.
        containmentMask: split.resizeLocked ? noHit : null

        Item {
            id: noHit
            width: 0
            height: 0
        }

        Rectangle {
            objectName: "dockDividerFill"
            anchors.fill: parent
            visible: divider.active
            color: divider.pressed ? Theme.selectedColor : Theme.selectedHoverColor
        }

        Rectangle {
            objectName: "dockDividerLine"
            readonly property real thickness: divider.active ? 3 : 1
            anchors.centerIn: parent
            width: split.horizontal ? thickness : parent.width
            height: split.horizontal ? parent.height : thickness
            color: !divider.enabled ? Theme.disabledBorderColor
                 : divider.active ? Theme.accentColor
                 : Theme.controlBorderColor
        }
    }

    // qmllint enable unqualified

    Loader {
        id: first
        objectName: "dockSplitFirst"
        SplitView.minimumWidth: split.childMinimumWidth(split.nodeData ? split.nodeData.first : null)
        SplitView.minimumHeight: !split.horizontal && !split.collapsible ? DockTree.panelBaseHeight : 0
    }

    Loader {
        id: second
        objectName: "dockSplitSecond"
        SplitView.minimumWidth: split.childMinimumWidth(split.nodeData ? split.nodeData.second : null)
        SplitView.minimumHeight: !split.horizontal && !split.collapsible ? DockTree.panelBaseHeight : 0
        SplitView.fillWidth: split.horizontal
        SplitView.fillHeight: !split.horizontal
    }
}
