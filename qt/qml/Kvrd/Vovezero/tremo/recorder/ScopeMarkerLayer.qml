import QtQuick
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports

// One oscilloscope marker drawn over a scope plot's area: the tinted band of
// a range, a 12 px grip per line (dragged with the left button, clamped to
// the scope's X extent; the right button opens the scope's menu at the line;
// a double click opens the editor) and the caption, stacked 22 px per marker.
// A periodic marker draws at most 100 lines, the editor's limit.
Item {
    id: markerLayer

    required property var host
    required property var marker
    required property int row

    readonly property var scope: host.scope
    readonly property color markerColor: {
        const colours = Theme.markerColors
        const id = Math.floor(Number(marker.id))
        const index = isFinite(id) ? (((id - 1) % colours.length) + colours.length) % colours.length : 0
        return colours[index]
    }
    readonly property real time: Number(marker.time)
    readonly property real leftX: host.frequencyToPixel(time) - host.plotLeft
    readonly property real rightX: host.frequencyToPixel(Number(marker.end)) - host.plotLeft
    readonly property int lineCount: {
        if (marker.kind === "range")
            return 2
        if (marker.kind === "periodic") {
            const count = Math.floor(Number(marker.count))
            return isFinite(count) ? Math.max(0, Math.min(100, count)) : 0
        }
        return 1
    }
    readonly property alias caption: caption

    function lineTime(k) {
        return marker.kind === "range" ? time + k * (Number(marker.end) - time) : time + k * Number(marker.period)
    }

    objectName: "markerLayer"
    anchors.fill: parent

    Rectangle {
        objectName: "markerBand"
        visible: markerLayer.marker.kind === "range"
        x: Math.min(markerLayer.leftX, markerLayer.rightX)
        width: Math.abs(markerLayer.rightX - markerLayer.leftX)
        height: parent.height
        color: Qt.rgba(markerLayer.markerColor.r, markerLayer.markerColor.g, markerLayer.markerColor.b, 0.1)
    }

    // The grips read the layer by its id (no component-bound ids in 6.4).
    // qmllint disable unqualified
    Repeater {
        model: markerLayer.lineCount

        delegate: Item {
            id: grip

            required property int index
            readonly property real at: markerLayer.lineTime(index)

            objectName: "markerGrip"
            x: markerLayer.host.frequencyToPixel(at) - markerLayer.host.plotLeft - 6
            width: 12
            height: markerLayer.height

            Rectangle {
                objectName: "markerLine"
                x: 5.5
                width: 1
                height: parent.height
                color: markerLayer.markerColor
            }

            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                cursorShape: Qt.SizeHorCursor
                preventStealing: true
                onPressed: mouse => {
                    markerLayer.host.activate()
                    if (mouse.button === Qt.RightButton) {
                        const p = mapToItem(markerLayer.host, mouse.x, mouse.y)
                        markerLayer.host.openScopeMenu(grip.at, p.x, p.y)
                    }
                }
                onPositionChanged: mouse => {
                    if (!(pressedButtons & Qt.LeftButton))
                        return
                    const p = mapToItem(markerLayer.host, mouse.x, mouse.y)
                    const t = Math.max(0, Math.min(markerLayer.scope.horizontalExtent, markerLayer.host.pixelToFrequency(p.x)))
                    markerLayer.scope.moveMarker(markerLayer.marker.id, grip.index, t)
                }
                onDoubleClicked: markerLayer.scope.editMarker(markerLayer.marker.id)
            }
        }
    }

    // qmllint enable unqualified

    Rectangle {
        id: caption

        objectName: "markerCaption"
        x: Math.max(0, Math.min(markerLayer.width - width, markerLayer.leftX + 4))
        y: 22 * markerLayer.row
        width: captionText.implicitWidth
        height: captionText.implicitHeight
        radius: 3
        color: Qt.rgba(Theme.panelColor.r, Theme.panelColor.g, Theme.panelColor.b, 0.9)

        Text {
            id: captionText

            objectName: "markerCaptionText"
            padding: 3
            textFormat: Text.PlainText
            text: markerLayer.scope.markerCaption(markerLayer.marker)
            color: markerLayer.markerColor
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSize(11)
        }

        MouseArea {
            anchors.fill: parent
            onClicked: markerLayer.scope.editMarker(markerLayer.marker.id)
        }
    }
}
