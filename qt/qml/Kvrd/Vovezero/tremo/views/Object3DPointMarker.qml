import QtQuick
// The style folder's Theme; the linter of Qt 6.4 calls this import unused,
// but this folder needs it at run time.
import "../style"

// One pin of the scheme view: a 14 px dot whose centre covers the pinned
// point, with the label card beside it. A left drag of 5 px or more moves the
// pin (unless the pins are locked), a left click opens the node, a right
// click the point menu. The item's origin is the dot's top-left corner.
Item {
    id: marker

    required property int index
    required property string nodeKey
    required property string ownerKey
    required property string label
    required property real sceneX
    required property real sceneY
    required property real sceneZ
    required property bool surfaceVisible
    required property string stateColor
    required property bool stateKnown

    // The scheme view (Object3DWorkspace).
    property var schemeView: null

    property bool dragging: false
    property real dragX: 0
    property real dragY: 0
    property point pressPoint: Qt.point(0, 0)
    property point pressOffset: Qt.point(0, 0)
    property bool movedDuringPress: false
    property int pressedButton: Qt.NoButton

    readonly property var projected: schemeView ? schemeView.projectPin(sceneX, sceneY, sceneZ, schemeView.projectionRevision)
                                               : ({ x: 0, y: 0, z: 0 })
    readonly property color dotColor: stateKnown ? stateColor : Theme.neutralStatusColor

    objectName: "pointMarker_" + nodeKey
    x: dragging ? dragX : projected.x - 7
    y: dragging ? dragY : projected.y - 7
    width: 19 + card.width
    height: 14
    visible: !!schemeView && schemeView.markerVisible(ownerKey, projected, surfaceVisible)

    Rectangle {
        objectName: "markerDot"
        width: 14
        height: 14
        radius: 7
        color: marker.dotColor
        border.width: 2
        border.color: Theme.panelColor
    }

    Rectangle {
        id: card

        objectName: "markerCard"
        x: 19
        y: -7
        width: Math.min(276, labelText.implicitWidth + 18)
        height: 28
        radius: 6
        color: Qt.rgba(Theme.floatingSurfaceColor.r, Theme.floatingSurfaceColor.g, Theme.floatingSurfaceColor.b, 0.78)
        border.width: 1
        border.color: Theme.neutralStatusColor

        Text {
            id: labelText

            objectName: "markerLabel"
            x: 9
            width: Math.max(0, card.width - 18)
            height: 28
            text: marker.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            font.family: Theme.fontFamily
            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
            color: Theme.textColor
        }
    }

    MouseArea {
        objectName: "markerMouseArea"
        y: -7
        width: marker.width
        height: Math.max(21, card.height)
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        preventStealing: true
        cursorShape: Qt.PointingHandCursor

        function viewPoint(mouse) {
            return mapToItem(marker.schemeView, mouse.x, mouse.y)
        }

        onPressed: mouse => {
            marker.pressedButton = mouse.button
            if (mouse.button !== Qt.LeftButton)
                return
            const p = viewPoint(mouse)
            marker.pressPoint = Qt.point(p.x, p.y)
            marker.pressOffset = Qt.point(p.x - marker.x, p.y - marker.y)
            marker.dragX = marker.x
            marker.dragY = marker.y
            marker.movedDuringPress = false
        }

        onPositionChanged: mouse => {
            if (marker.schemeView.pointsLocked || !pressed || marker.pressedButton !== Qt.LeftButton)
                return
            const p = viewPoint(mouse)
            if (!marker.dragging) {
                if (Math.hypot(p.x - marker.pressPoint.x, p.y - marker.pressPoint.y) < 5)
                    return
                marker.dragging = true
                marker.movedDuringPress = true
                marker.schemeView.markerDragActive = true
            }
            marker.dragX = p.x - marker.pressOffset.x
            marker.dragY = p.y - marker.pressOffset.y
        }

        onReleased: mouse => {
            if (mouse.button === Qt.LeftButton && marker.movedDuringPress) {
                marker.schemeView.pinRouteNode(marker.nodeKey, marker.label, marker.ownerKey,
                                              marker.schemeView.pinnedPointNode(marker.nodeKey, marker.ownerKey),
                                              marker.dragX + 7, marker.dragY + 7)
                marker.dragging = false
                marker.schemeView.markerDragActive = false
            }
            marker.pressedButton = Qt.NoButton
        }

        onCanceled: {
            marker.dragging = false
            marker.schemeView.markerDragActive = false
            marker.pressedButton = Qt.NoButton
        }

        onClicked: mouse => {
            if (mouse.button === Qt.RightButton) {
                const p = viewPoint(mouse)
                marker.schemeView.openPointMenu(marker.nodeKey, marker.ownerKey, marker.label, Math.round(p.x),
                                               Math.round(p.y))
                return
            }
            if (marker.movedDuringPress)
                return
            const node = marker.schemeView.pinnedPointNode(marker.nodeKey, marker.ownerKey)
            if (node) {
                marker.schemeView.pointRequested(node)
                marker.schemeView.nodeOpenRequested(node)
            }
        }
    }
}
