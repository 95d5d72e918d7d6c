import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
// The style folder's Theme and controls; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// One row of the route tree: indentation, expand toggle, icon, state dot, the
// name over its type and record count (each on one line, elided), and for a
// point with a device its live-connection dot and device tag, and under them,
// while its connection is attempted or has failed, the reason. A pure view:
// the tree binds every value and handles `nodeRequested` and
// `expansionRequested`. While `pointDragEnabled`, a node is dragged out as a
// native drag run by the session; the row keeps only the short-lived drag and
// click-suppression flags, which each press resets, so a reused row carries
// nothing over.
ItemDelegate {
    id: delegate

    property int treeDepth: 0
    property bool nodeExpanded: false
    property bool nodeHasChildren: false
    property string nodeName: ""
    property string nodeType: ""
    property int recordCount: -1
    property string deviceText: ""
    property bool deviceSelected: false
    property string deviceState: "disconnected"
    property string deviceStatus: ""
    // Which device at which address, what was tried and why it failed, and
    // when the next try is, while a connection of the point's device is
    // attempted or has failed.
    property string deviceDetail: ""
    // The same in short, without the device: why the attempt does not come
    // up or why it failed. Shown under the state, elided to the row's room,
    // whole with the detail on hover.
    property string deviceReason: ""
    property string nodeState: ""
    property color nodeStateColor: Theme.neutralStatusColor
    property bool nodeHasExceedance: false
    property bool selectedNode: false
    property string nodeKey: ""
    property url nodeIconSource: ""
    property var sourceNode: null
    property bool pointClickSuppressed: false
    property bool pointDragEnabled: false
    // The session that runs the native drag: the program's `projectSession`.
    property var session: typeof projectSession === "undefined" ? null : projectSession // qmllint disable unqualified

    readonly property ApplicationStyle applicationStyle: Theme.forDensity(Theme.densityMode)
    // The window's overlay layer, where the drag item lives; null outside a window.
    readonly property Item overlayLayer: T.Overlay.overlay
    // Where the drag area begins: past the toggle of a node with children, so
    // that a click anywhere on the toggle expands instead of selecting. The
    // toggle grows with density and scale beyond the nominal 29 px.
    readonly property real dragAreaStart: leftPadding + (nodeHasChildren ? Math.max(29, toggle.width) : 0)

    signal expansionRequested()
    signal nodeRequested()

    width: ListView.view ? ListView.view.width : implicitWidth
    implicitHeight: Math.max(applicationStyle.rowHeight, implicitContentHeight + topPadding + bottomPadding)
    hoverEnabled: true
    topPadding: Theme.scaled(5)
    bottomPadding: Theme.scaled(5)
    rightPadding: Theme.scaled(8)
    leftPadding: Theme.scaled(8 + 18 * treeDepth)
    font.family: Theme.fontFamily

    Accessible.name: nodeName + (deviceText !== "" ? " [ " + deviceText + " ]" : "")
    Accessible.description: deviceSelected ? deviceStatus : ""

    onClicked: {
        if (!pointClickSuppressed)
            nodeRequested()
    }

    // The connection in a word beside the row's type, so that an attempt or
    // a failure shows without hovering; empty while data flow or no device
    // of the point is in use.
    function connectionCaption(state) {
        if (!deviceSelected)
            return ""
        if (state === "connecting")
            return "подключение…"
        if (state === "failed")
            return "нет связи"
        if (state === "stale")
            return "нет новых данных"
        if (state === "waiting")
            return "ожидание данных"
        return ""
    }

    function connectionColor(state) {
        if (state === "receiving")
            return Theme.dataNormalColor
        if (state === "failed" || state === "stale")
            return Theme.dataAlarmColor
        if (state === "connecting" || state === "waiting")
            return Theme.dataWarningColor
        return Theme.neutralStatusColor
    }

    // True while the pointer is over `item`. The drag area over a point's
    // row takes the hover events, so the hover handlers under it see none;
    // its own pointer position counts then.
    function pointerOver(item, handler) {
        if (handler.hovered)
            return true
        if (!pointDragArea.enabled || !pointDragArea.containsMouse || !item.visible)
            return false
        const p = pointDragArea.mapToItem(item, pointDragArea.mouseX, pointDragArea.mouseY)
        return p.x >= 0 && p.y >= 0 && p.x < item.width && p.y < item.height
    }

    // Runs one turn after the move that crossed the threshold, outside the
    // mouse handler; the session's native drag returns when it has ended.
    function startNativeDrag() {
        if (!pointDragArea.pressed)
            return
        if (session)
            session.startRoutePointDrag(delegate, nodeKey)
        pointClickSuppressed = true
        pointClickSuppressionTimer.restart()
        pointDragProxy.x = 0
        pointDragProxy.y = 0
    }

    background: Rectangle {
        objectName: "rowBackground"
        color: delegate.selectedNode || delegate.down ? Theme.selectedColor
             : delegate.hovered ? Theme.selectedHoverColor : "transparent"

        Rectangle {
            objectName: "selectionBar"
            visible: delegate.selectedNode
            width: Theme.scaled(3)
            height: parent.height
            color: Theme.accentColor
        }

        Rectangle {
            objectName: "separator"
            anchors.bottom: parent.bottom
            width: parent.width
            height: Math.max(1, Theme.scaled(1))
            color: Theme.subtleBorderColor
        }
    }

    // The parts sit at fixed places in a plain item, and the row's height
    // comes from the fonts, the toggle and the reason's lines at the row's
    // width alone: no size of a part depends on another part's laid-out
    // size, so rows never re-lay each other (a layout here fed the name's
    // wrapped height back into the widths and looped).
    // The parts keep their ids for the room measure and the tree's tests,
    // which makes this assignment immediate.
    // qmllint disable deferred-property-id
    contentItem: Item {
        id: row
        objectName: "row"

        readonly property real spacing: Theme.scaled(5)
        // Where the text column begins, and where the parts at the right end
        // leave it room.
        readonly property real textStart: pointStatus.x + pointStatus.width + spacing
        readonly property real textEnd: (connectionDot.visible ? connectionDot.x : deviceTag.visible ? deviceTag.x
                                                                                                     : width + spacing)
                                        - spacing

        // The parts' line, and under it the connection's reason while it shows.
        readonly property real lineHeight: height - (reasonLabel.visible ? reasonLabel.height : 0)

        implicitWidth: textStart + Math.ceil(Math.max(nameLabel.implicitWidth, deviceTag.connectionWidth))
        // The reason's laid-out height, not its implicitHeight: the first
        // read of a wrapped text's implicit size lays it out again inside the
        // getter and announces the new size while this binding still runs,
        // which Qt reports as a binding loop.
        implicitHeight: Math.max(toggle.implicitHeight, icon.height, pointStatus.height, textColumn.implicitHeight)
                        + (reasonLabel.visible ? reasonLabel.height : 0)

        AppTreeToggleButton {
            id: toggle
            objectName: "toggle"
            width: implicitWidth
            height: implicitHeight
            y: (row.lineHeight - height) / 2
            hasChildren: delegate.nodeHasChildren
            expanded: delegate.nodeExpanded
            toolTipText: Accessible.name
            onClicked: delegate.expansionRequested()
        }

        Image {
            id: icon
            objectName: "icon"
            x: toggle.width + row.spacing
            width: 24
            height: 24
            y: (row.lineHeight - height) / 2
            source: delegate.nodeIconSource
            sourceSize.width: 24
            sourceSize.height: 24
            fillMode: Image.PreserveAspectFit
            mipmap: true
        }

        StateIndicatorDelegate {
            id: pointStatus
            objectName: "pointStatus"
            x: icon.x + icon.width + row.spacing
            width: 18
            height: 18
            y: (row.lineHeight - height) / 2
            indicatorColor: delegate.nodeStateColor
            stateText: delegate.nodeState
            hasExceedance: delegate.nodeHasExceedance
        }

        // One line each: the name is elided, never wrapped, so its height
        // is the font's and not the width's.
        Column {
            id: textColumn
            objectName: "textColumn"
            x: row.textStart
            width: Math.max(0, row.textEnd - x)
            y: (row.lineHeight - height) / 2
            spacing: 0

            Text {
                id: nameLabel
                objectName: "nameLabel"
                width: parent.width
                text: delegate.nodeName !== "" ? delegate.nodeName : "Без имени"
                textFormat: Text.PlainText
                renderType: Text.NativeRendering
                color: Theme.textColor
                font.family: Theme.fontFamily
                font.pixelSize: delegate.applicationStyle.fontSizeSubtitle
                font.weight: delegate.selectedNode ? Font.DemiBold : Font.Normal
                wrapMode: Text.NoWrap
                elide: Text.ElideRight

                HoverHandler {
                    id: nameHover
                }

                // A name cut to the row is shown whole while the pointer is
                // over it; the row has no other place that shows it.
                AppToolTip {
                    objectName: "nameToolTip"
                    x: Math.round((nameLabel.width - width) / 2)
                    target: nameLabel
                    active: nameLabel.truncated && delegate.pointerOver(nameLabel, nameHover)
                    text: nameLabel.text
                }
            }

            Text {
                id: detailLabel

                readonly property string typeText: delegate.nodeType === "" ? ""
                                                   : delegate.nodeType + (delegate.recordCount >= 0
                                                                          ? " · записей: " + delegate.recordCount : "")
                readonly property string caption: delegate.connectionCaption(delegate.deviceState)

                objectName: "detailLabel"
                width: parent.width
                visible: text !== ""
                text: typeText !== "" && caption !== "" ? typeText + " · " + caption : typeText + caption
                textFormat: Text.PlainText
                renderType: Text.NativeRendering
                color: Theme.secondaryTextColor
                font.family: Theme.fontFamily
                font.pixelSize: delegate.applicationStyle.fontSizeTiny
                elide: Text.ElideRight
            }
        }

        Rectangle {
            id: connectionDot
            objectName: "connectionDot"
            x: (deviceTag.visible ? deviceTag.x - row.spacing : row.width) - width
            width: Theme.scaled(9)
            height: Theme.scaled(9)
            y: (row.lineHeight - height) / 2
            visible: delegate.deviceSelected
            radius: width / 2
            color: delegate.connectionColor(delegate.deviceState)

            HoverHandler {
                id: connectionHover
            }

            // Centred over the dot by its own width: the tip's default
            // centres it by its unwrapped text width, which put a long
            // detail far beside the row.
            AppToolTip {
                objectName: "connectionToolTip"
                x: Math.round((connectionDot.width - width) / 2)
                target: connectionDot
                active: delegate.pointerOver(connectionDot, connectionHover)
                text: delegate.deviceText + "\n" + delegate.deviceStatus
                      + (delegate.deviceDetail !== "" ? "\n" + delegate.deviceDetail : "")
            }
        }

        Text {
            id: deviceTag
            objectName: "deviceTag"
            // The width left beside the whole name, and a connection state
            // under it, on one line each (rounded up to whole pixels, so a
            // name that fits is never elided); the tag shows only when they
            // fit with a margin. It reads the row's width and the natural
            // widths of the name and the state line, none of which follows
            // from the tag.
            readonly property real connectionWidth: detailLabel.caption !== "" ? detailLabel.implicitWidth : 0
            readonly property real room: row.width - toggle.width - icon.width - pointStatus.width
                                         - (connectionDot.visible ? connectionDot.width : 0)
                                         - row.spacing * (connectionDot.visible ? 5 : 4)
                                         - Math.ceil(Math.max(nameLabel.implicitWidth, connectionWidth))
            x: row.width - width
            width: Math.min(implicitWidth, Math.max(0, room))
            y: (row.lineHeight - height) / 2
            visible: delegate.deviceText !== "" && room >= Theme.scaled(18)
            text: "[ " + delegate.deviceText + " ]"
            textFormat: Text.PlainText
            renderType: Text.NativeRendering
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            color: delegate.deviceSelected ? Theme.secondaryTextColor : Theme.errorColor
            font.family: Theme.fontFamily
            font.pixelSize: delegate.applicationStyle.fontSizeSubtitle
        }

        // Under the name and the state, from where they begin to the row's
        // end: the reason on two lines at most, elided, whole with the
        // recorder's detail in the tool tip.
        Text {
            id: reasonLabel
            objectName: "connectionReasonLabel"
            x: row.textStart
            y: row.lineHeight
            width: Math.max(0, row.width - x)
            visible: delegate.deviceSelected && text !== ""
            text: delegate.deviceReason
            textFormat: Text.PlainText
            renderType: Text.NativeRendering
            color: delegate.deviceState === "failed" ? Theme.errorColor : Theme.warningColor
            font.family: Theme.fontFamily
            font.pixelSize: delegate.applicationStyle.fontSizeTiny
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight

            HoverHandler {
                id: reasonHover
            }

            AppToolTip {
                objectName: "connectionReasonToolTip"
                x: Math.round((reasonLabel.width - width) / 2)
                target: reasonLabel
                active: delegate.pointerOver(reasonLabel, reasonHover)
                text: delegate.deviceReason + (delegate.deviceDetail !== "" ? "\n" + delegate.deviceDetail : "")
            }
        }
    }

    // qmllint enable deferred-property-id

    MouseArea {
        id: pointDragArea
        objectName: "pointDragArea"

        property bool nativeDragStarted: false

        z: 20
        x: delegate.dragAreaStart
        width: Math.max(0, delegate.width - x)
        height: delegate.height
        enabled: delegate.pointDragEnabled
        acceptedButtons: Qt.LeftButton
        hoverEnabled: true
        preventStealing: true
        cursorShape: drag.active ? Qt.ClosedHandCursor : Qt.OpenHandCursor
        drag.target: pointDragProxy
        drag.axis: Drag.XAndYAxis
        drag.smoothed: false
        drag.threshold: Qt.styleHints.startDragDistance // qmllint disable type

        onPressed: mouse => {
            nativeDragStarted = false
            pointClickSuppressionTimer.stop()
            delegate.pointClickSuppressed = false
            const p = mapToItem(pointDragProxy.parent, mouse.x, mouse.y)
            pointDragProxy.x = p.x - pointDragProxy.width / 2
            pointDragProxy.y = p.y - pointDragProxy.height / 2
        }
        onPositionChanged: {
            if (!drag.active || nativeDragStarted)
                return
            nativeDragStarted = true
            delegate.pointClickSuppressed = true
            Qt.callLater(delegate.startNativeDrag) // qmllint disable type
        }
        onReleased: {
            if (delegate.pointClickSuppressed)
                pointClickSuppressionTimer.restart()
        }
        onCanceled: {
            if (delegate.pointClickSuppressed)
                pointClickSuppressionTimer.restart()
        }
        onClicked: {
            if (!delegate.pointClickSuppressed)
                delegate.nodeRequested()
        }
    }

    // What a drop target reads of the dragged node when the drop carries no
    // route-node payload. The row starts no in-application drag with it.
    Item {
        id: pointDragProxy
        objectName: "pointDragProxy"

        readonly property string draggedNodeKey: delegate.nodeKey
        readonly property string draggedNodeName: delegate.nodeName
        readonly property string draggedNodeType: delegate.nodeType
        readonly property var draggedNode: delegate.sourceNode
        readonly property string draggedProjectFile: delegate.session ? String(delegate.session.filePath) : ""

        parent: delegate.overlayLayer ? delegate.overlayLayer : delegate // qmllint disable type
        z: 1000000
        width: 24
        height: 24
        visible: false
    }

    Timer {
        id: pointClickSuppressionTimer
        objectName: "pointClickSuppressionTimer"
        interval: 500
        repeat: false
        onTriggered: delegate.pointClickSuppressed = false
    }
}
