import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
// The style folder's controls and Theme and the row delegates; the linter of
// Qt 6.4 calls these imports unused, but this folder needs them at run time.
import "../style"
import "../delegates"

// The route panel: title bar, the exceedance filter buttons and the object
// settings button, the indented tree of the route tree model's visible rows
// and a status line. It owns no data: clicks become route controller calls,
// the highlight follows the selected node (revealing it in collapsed
// branches), and each row's icon, record count and device texts come from the
// project editor's node appearances, refreshed on every project change.
//
// Expanding keeps the toggled row at its height in the viewport over up to
// three 16 ms passes while rows appear or vanish below it. During point
// placement, rows under the shown scheme (`schemeNode`) may be dragged out, and
// a route-node drag hovering the panel is shown as a copy but never lands.
// Names and device texts are plain text (the delegate's rule).
Rectangle {
    id: view

    property var routeModel: null
    property var routeController: null
    property var selectedNode: null
    // The node whose scheme is shown and takes dropped pins: the selected
    // object's, or the object of a selected point. The selected node while
    // not set.
    property var schemeNode: null
    property string selectedNodeKey: ""
    property bool dragToDetachEnabled: false
    property bool pointPlacementEnabled: false
    property bool locked: false
    property bool lockButtonVisible: false
    property bool closeButtonVisible: false
    property bool titleBarVisible: true
    // The session of the editor's appearances and of the recorder: the
    // program's `projectSession`.
    property var session: typeof projectSession === "undefined" ? null : projectSession // qmllint disable unqualified
    // Read once the view is complete and again on every project change.
    property var nodeAppearances: ({})

    readonly property ApplicationStyle applicationStyle: Theme.forDensity(Theme.densityMode)
    // The prototype of plain objects, whose members no node key may reach.
    readonly property var plainPrototype: Object.getPrototypeOf({})
    readonly property var recorder: session && session.recorder ? session.recorder : null
    readonly property string routeNodeMimeType: "application/x-kvrd-vovezero-route-node"
    readonly property var groupIconNames: ["group", "group-factory", "group-cnc-machine", "group-mechanism",
                                           "group-unit"]
    readonly property var objectIconNames: ["object", "object-sliding-bearing", "object-rolling-bearing",
                                            "object-ballscrew", "object-gear-transmission", "object-belt-drive",
                                            "object-chain-belt-drive", "object-pump", "object-planetary-gear",
                                            "object-turbine", "object-electrical-engine"]

    signal closeRequested()
    signal lockToggled(bool locked)
    signal detachRequested(real globalX, real globalY, real pressOffsetX, real pressOffsetY)
    signal maximizeRequested()
    signal objectSettingsRequested()
    signal pointMenuRequested(var node, Item anchor, real x, real y)
    signal object3DRequested()
    signal normalWorkspaceRequested()

    color: Theme.panelColor
    border.width: Theme.borderWidth
    border.color: Theme.neutralStatusColor
    radius: 8
    implicitWidth: Theme.scaled(320)
    implicitHeight: Theme.scaled(480)

    Component.onCompleted: nodeAppearances = readAppearances()
    onSessionChanged: nodeAppearances = readAppearances()
    onSelectedNodeChanged: Qt.callLater(syncSelectedNode) // qmllint disable type
    onRouteModelChanged: Qt.callLater(syncSelectedNode) // qmllint disable type

    Connections {
        target: view.session
        ignoreUnknownSignals: true

        function onProjectChanged() {
            view.nodeAppearances = view.readAppearances()
        }
    }

    // ---- node appearances

    function readAppearances() {
        if (!session || !session.editor || typeof session.editor.nodeAppearances !== "function")
            return ({})
        const map = session.editor.nodeAppearances()
        return map && typeof map === "object" ? map : ({})
    }

    function appearanceKey(node) {
        if (!node)
            return ""
        const uuid = node.uuid
        if (uuid === undefined || uuid === null)
            return ""
        return String(uuid).replace(/[{}]/g, "").toLowerCase()
    }

    function routeNodeDeviceAppearance(node) {
        const map = nodeAppearances
        const key = appearanceKey(node)
        if (!map || !plainPrototype.hasOwnProperty.call(map, key))
            return ({})
        const look = map[key]
        return look && typeof look === "object" ? look : ({})
    }

    function iconIndex(value, count) {
        const index = Number(value)
        return Number.isInteger(index) && index >= 0 && index < count ? index : 0
    }

    function routeNodeIcon(node) {
        const look = routeNodeDeviceAppearance(node)
        const type = look.nodeType === undefined || look.nodeType === null ? 0 : Number(look.nodeType)
        let name = ""
        if (type === 2)
            name = "point"
        else if (type === 0)
            name = groupIconNames[iconIndex(look.groupType, groupIconNames.length)]
        else
            name = objectIconNames[iconIndex(look.objectType, objectIconNames.length)]
        return String(Theme.projectTreeIcons[name])
    }

    function routeNodeRecordCount(node) {
        const look = routeNodeDeviceAppearance(node)
        if (look.recordCount === undefined || look.recordCount === null)
            return -1
        const count = Number(look.recordCount)
        return isFinite(count) ? count : -1
    }

    function isPointLook(look) {
        return look.nodeType !== undefined && look.nodeType !== null && Number(look.nodeType) === 2
    }

    function partText(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function routeNodeDeviceText(node) {
        const look = routeNodeDeviceAppearance(node)
        if (!isPointLook(look))
            return ""
        if (look.deviceSelected !== true)
            return "Устройство не выбрано"
        if (look.deviceMobile === true)
            return "Мобильное"
        return partText(look.deviceAlias) + " : " + partText(look.deviceName) + " : " + partText(look.deviceId)
    }

    function routeNodeDeviceSelected(node) {
        const look = routeNodeDeviceAppearance(node)
        return isPointLook(look) && look.deviceSelected === true
    }

    function connectionOwnerOf(look) {
        const uuid = partText(look.deviceUuid)
        return uuid !== "" && recorder !== null && uuid === partText(recorder.connectionDeviceUuid)
    }

    function deviceStateOf(look, owner) {
        if (look.deviceMobile === true)
            return "mobile"
        return owner ? partText(recorder.connectionState) : "disconnected"
    }

    function deviceStatusOf(look, owner) {
        if (look.deviceMobile === true)
            return "Мобильный прибор · обмен записями"
        return owner ? partText(recorder.connectionStatus) : "Нет связи"
    }

    function deviceDetailOf(look, owner) {
        return owner && look.deviceMobile !== true ? partText(recorder.connectionDetail) : ""
    }

    function deviceReasonOf(look, owner) {
        return owner && look.deviceMobile !== true ? partText(recorder.connectionReason) : ""
    }

    function previewMenuEnabled(look) {
        const channels = look.previewChannels
        return look.deviceMobile !== true && channels !== undefined && channels !== null
               && Number(channels.length) >= 1
    }

    // ---- nodes

    function nodeKey(node) {
        if (!node)
            return ""
        for (const name of ["uuid", "id", "nodeId"]) {
            const value = node[name]
            if (value !== undefined)
                return value === null ? "" : String(value)
        }
        return ""
    }

    function nodeIsPoint(node) {
        const adapter = routeController ? routeController.kvrdAdapter : null
        return adapter ? adapter.nodeIsPoint(node) === true : false
    }

    function parentNode(node) {
        if (!node)
            return null
        const parent = node.parent
        if (typeof parent === "function") {
            try {
                const answer = parent.call(node)
                return answer ? answer : null
            } catch (error) {
                return null
            }
        }
        return parent ? parent : null
    }

    function nodeHasActive3DScheme(node) {
        return !!node && node.scheme3DActive === true && partText(node.model3DName).trim() !== ""
    }

    // The nearest ancestor with an active 3D scheme; the walk stops at the
    // route builder's depth limit, so a cyclic parent chain ends.
    function modelOwner(routeNode) {
        let current = parentNode(routeNode)
        for (let step = 0; current && step < 256; ++step) {
            if (nodeHasActive3DScheme(current))
                return current
            current = parentNode(current)
        }
        return null
    }

    function routeNodeBelongsToSelectedModel(routeNode) {
        const scheme = schemeNode ? schemeNode : selectedNode
        if (!pointPlacementEnabled || !routeNode || !scheme)
            return false
        return nodeKey(modelOwner(routeNode)) === nodeKey(scheme)
    }

    function nodeHas3DSettings(node) {
        return !!node && node.model3DName !== undefined
    }

    function nodeUsesObjectWorkspace(node) {
        return nodeHas3DSettings(node) && !nodeIsPoint(node)
    }

    // ---- visible rows

    // The list element at an index: the model's mirror of its elements when it
    // keeps one (the route tree model does), else the element itself.
    function elementAt(index) {
        const mirror = routeModel.visibleElements
        if (mirror && mirror.length === routeModel.count)
            return mirror[index]
        return routeModel.get(index)
    }

    function elementKey(index) {
        return partText(elementAt(index).key)
    }

    function visibleIndexByKey(key) {
        const wanted = partText(key)
        if (!routeModel || wanted === "")
            return -1
        for (let i = 0; i < routeModel.count; ++i) {
            if (elementKey(i) === wanted)
                return i
        }
        return -1
    }

    function visibleIndexByNode(node, fallbackNodeId) {
        if (!routeModel || !node)
            return -1
        for (let i = 0; i < routeModel.count; ++i) {
            if (elementAt(i).sourceNode === node)
                return i
        }
        const id = partText(fallbackNodeId)
        if (id === "")
            return -1
        for (let i = 0; i < routeModel.count; ++i) {
            if (partText(elementAt(i).nodeId) === id)
                return i
        }
        return -1
    }

    function syncSelectedNode() {
        if (!routeModel)
            return
        const key = nodeKey(selectedNode)
        let index = visibleIndexByKey(selectedNodeKey)
        if (index >= 0) {
            const element = elementAt(index)
            if (element.sourceNode !== selectedNode && partText(element.nodeId) !== key)
                index = -1
        }
        if (index < 0)
            index = visibleIndexByNode(selectedNode, key)
        if (index < 0 && selectedNode && typeof routeModel.revealNode === "function")
            index = visibleIndexByKey(routeModel.revealNode(selectedNode, key, true))
        if (index < 0)
            return
        selectedNodeKey = elementKey(index)
        routeList.currentIndex = index
        routeList.positionViewAtIndex(index, ListView.Contain)
    }

    function requestNode(index, key) {
        selectedNodeKey = key
        routeList.currentIndex = index
        if (routeController)
            routeController.activate(index, "tree")
    }

    function toggleRouteNode(visibleIndex, key, itemY) {
        if (!routeController)
            return
        routeViewportRestore.anchorKey = partText(key)
        routeViewportRestore.anchorViewportY = itemY - routeList.contentY
        routeViewportRestore.remainingPasses = 3
        routeController.toggleExpanded(visibleIndex)
        routeViewportRestore.restart()
    }

    function restoreViewport() {
        const timer = routeViewportRestore
        routeList.forceLayout()
        const index = visibleIndexByKey(timer.anchorKey)
        if (index < 0) {
            timer.remainingPasses = 0
            return
        }
        routeList.positionViewAtIndex(index, ListView.Beginning)
        routeList.forceLayout()
        const item = routeList.itemAtIndex(index)
        if (item) {
            const lowest = routeList.originY
            const highest = routeList.originY + Math.max(0, routeList.contentHeight - routeList.height)
            routeList.contentY = Math.max(lowest, Math.min(highest, item.y - timer.anchorViewportY))
        }
        timer.remainingPasses = timer.remainingPasses - 1
        if (timer.remainingPasses > 0)
            timer.restart()
    }

    // ---- drops during point placement: hover as a copy, never land

    function acceptRouteNodeDrag(drag) {
        drag.accepted = true
        drag.action = Qt.CopyAction
    }

    function refuseRouteNodeDrop(drop) {
        drop.accepted = false
    }

    Timer {
        id: routeViewportRestore
        objectName: "routeViewportRestore"

        property string anchorKey: ""
        property real anchorViewportY: 0
        property int remainingPasses: 0

        interval: 16
        repeat: false
        onTriggered: view.restoreViewport()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: view.applicationStyle.outerMargin
        spacing: view.applicationStyle.controlSpacing

        PanelTitleBar {
            id: titleBar
            objectName: "routeTitleBar"
            Layout.fillWidth: true
            visible: view.titleBarVisible
            title: "Маршрут"
            separatorVisible: false
            counterText: String(view.routeModel ? view.routeModel.count : 0)
            lockButtonVisible: view.lockButtonVisible
            locked: view.locked
            dragToDetachEnabled: view.dragToDetachEnabled
            closeButtonVisible: view.closeButtonVisible
            onCloseRequested: view.closeRequested()
            onLockToggled: function (locked) {
                view.lockToggled(locked)
            }
            onDetachRequested: function (globalX, globalY, pressOffsetX, pressOffsetY) {
                view.detachRequested(globalX, globalY, pressOffsetX, pressOffsetY)
            }
            onMaximizeRequested: view.maximizeRequested()
        }

        RowLayout {
            objectName: "routeFilterButtons"
            Layout.fillWidth: true
            spacing: view.applicationStyle.controlSpacing

            AppButton {
                id: exceedancesButton
                objectName: "showExceedancesButton"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.minimumHeight: objectSettingsButton.implicitHeight
                Layout.preferredHeight: objectSettingsButton.implicitHeight
                Layout.maximumHeight: objectSettingsButton.implicitHeight
                Layout.alignment: Qt.AlignVCenter
                topPadding: Theme.scaled(2)
                bottomPadding: Theme.scaled(2)
                text: "Все превышения"
                enabled: view.routeController !== null && view.routeController !== undefined
                onClicked: view.routeController.showAllExceedances()
            }

            AppToolButton {
                id: objectSettingsButton
                objectName: "objectSettingsButton"
                Layout.alignment: Qt.AlignVCenter
                compactIcon: true
                toolTipText: "Настройки объекта"
                Accessible.description: "Настроить превышения"
                enabled: view.routeController !== null && view.routeController !== undefined
                onClicked: view.objectSettingsRequested()

                contentItem: Image {
                    objectName: "objectSettingsIcon"
                    source: Theme.settingsIconSource
                    sourceSize.width: objectSettingsButton.applicationStyle.smallToolIconSize * Screen.devicePixelRatio
                    sourceSize.height: objectSettingsButton.applicationStyle.smallToolIconSize * Screen.devicePixelRatio
                    fillMode: Image.PreserveAspectFit
                    opacity: objectSettingsButton.enabled ? 1 : 0.5
                }
            }

            AppButton {
                id: allNodesButton
                objectName: "showAllNodesButton"
                // Never wider than its text; in a panel too narrow for both
                // texts it gives way with "Все превышения" (a layout shrinks
                // the items that fill together), so that neither shrinks to
                // nothing.
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.maximumWidth: implicitWidth
                Layout.minimumHeight: objectSettingsButton.implicitHeight
                Layout.preferredHeight: objectSettingsButton.implicitHeight
                Layout.maximumHeight: objectSettingsButton.implicitHeight
                Layout.alignment: Qt.AlignVCenter
                topPadding: Theme.scaled(2)
                bottomPadding: Theme.scaled(2)
                text: "Показать все"
                enabled: view.routeController !== null && view.routeController !== undefined
                onClicked: view.routeController.showAllNodes()
            }
        }

        ListView {
            id: routeList
            objectName: "routeList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0
            clip: true
            spacing: 1
            model: view.routeModel
            currentIndex: -1
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds

            ScrollBar.vertical: AppScrollBar {
                id: routeScrollBar
                objectName: "routeScrollBar"
            }

            // The delegate reads the list and the panel by id; the linter of
            // Qt 6.4 counts that as unqualified.
            // qmllint disable unqualified
            delegate: RouteNodeDelegate {
                id: row

                required property int index
                required property var model
                readonly property var deviceInfo: view.routeNodeDeviceAppearance(row.sourceNode)
                readonly property bool connectionOwner: view.connectionOwnerOf(row.deviceInfo)

                width: Math.max(0, routeList.width - (routeScrollBar.visible ? routeScrollBar.width + 4 : 0))
                nodeKey: view.partText(row.model.key)
                sourceNode: row.model.sourceNode === undefined ? null : row.model.sourceNode
                nodeIconSource: view.routeNodeIcon(row.sourceNode)
                selectedNode: view.selectedNodeKey !== "" && view.selectedNodeKey === row.nodeKey
                treeDepth: row.model.depth
                nodeExpanded: row.model.expanded
                nodeHasChildren: row.model.hasChildren
                nodeName: view.partText(row.model.name)
                nodeType: view.partText(row.model.nodeType)
                recordCount: view.routeNodeRecordCount(row.sourceNode)
                deviceText: view.routeNodeDeviceText(row.sourceNode)
                deviceSelected: view.routeNodeDeviceSelected(row.sourceNode)
                deviceState: view.deviceStateOf(row.deviceInfo, row.connectionOwner)
                deviceStatus: view.deviceStatusOf(row.deviceInfo, row.connectionOwner)
                deviceDetail: view.deviceDetailOf(row.deviceInfo, row.connectionOwner)
                deviceReason: view.deviceReasonOf(row.deviceInfo, row.connectionOwner)
                nodeState: view.partText(row.model.state)
                nodeStateColor: view.partText(row.model.stateColor) !== "" ? row.model.stateColor
                                                                          : Theme.neutralStatusColor
                nodeHasExceedance: row.model.hasExceedance
                pointDragEnabled: view.routeNodeBelongsToSelectedModel(row.sourceNode)

                onNodeRequested: view.requestNode(row.index, row.nodeKey)
                onExpansionRequested: view.toggleRouteNode(row.index, row.nodeKey, row.y)

                // The right button's own area above the row: the row's click
                // answers any button, so a right tap must never reach it. Only
                // a point with preview channels on a device that is not mobile
                // opens the menu; left presses pass through to the row.
                MouseArea {
                    objectName: "pointMenuArea"
                    anchors.fill: parent
                    z: 30
                    acceptedButtons: Qt.RightButton
                    onClicked: function (mouse) {
                        if (view.previewMenuEnabled(row.deviceInfo))
                            view.pointMenuRequested(row.sourceNode, row, mouse.x, mouse.y)
                    }
                }
            }

            // qmllint enable unqualified

            Text {
                objectName: "routeEmptyText"
                anchors.centerIn: parent
                width: Math.max(0, routeList.width - 30)
                visible: routeList.count === 0
                text: "Маршрут пока недоступен"
                textFormat: Text.PlainText
                color: Theme.secondaryTextColor
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                font.family: Theme.fontFamily
                font.pixelSize: view.applicationStyle.fontSizeBody
            }
        }

        Text {
            objectName: "routeStatus"
            Layout.fillWidth: true
            text: view.routeController ? view.partText(view.routeController.statusMessage) : ""
            textFormat: Text.PlainText
            color: view.routeModel && view.routeModel.hierarchyComplete ? Theme.successColor : Theme.warningColor
            font.family: Theme.fontFamily
            font.pixelSize: view.applicationStyle.fontSizeCaption
            wrapMode: Text.WordWrap
        }
    }

    PanelBorder {
        border.width: view.border.width
        border.color: view.border.color
        radius: view.radius
    }

    DropArea {
        objectName: "routeNodeDropArea"
        anchors.fill: parent
        z: 3000
        enabled: view.pointPlacementEnabled
        keys: [view.routeNodeMimeType]
        onEntered: function (drag) {
            view.acceptRouteNodeDrag(drag)
        }
        onPositionChanged: function (drag) {
            view.acceptRouteNodeDrag(drag)
        }
        onDropped: function (drop) {
            view.refuseRouteNodeDrop(drop)
        }
    }
}
