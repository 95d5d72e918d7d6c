import QtQuick
// The style folder's Theme; the linter of Qt 6.4 calls this import unused,
// but this folder needs it at run time.
import "../style"

// The marker of one trend point: a bordered dot, large while `selected`. The
// item's size jumps; the dot's width animates and its height and radius
// follow, so it grows as a circle. Sizes are plain pixels.
Item {
    id: marker

    property color pointColor: Theme.accentColor
    property bool selected: false

    signal activated()

    implicitWidth: selected ? 16 : 10
    implicitHeight: implicitWidth

    Rectangle {
        id: dot
        objectName: "dot"
        anchors.centerIn: parent
        width: marker.selected ? 14 : 8
        height: width
        radius: width / 2
        color: marker.pointColor
        border.width: 2
        border.color: Theme.panelColor

        Behavior on width {
            NumberAnimation {
                objectName: "dotAnimation"
                duration: Theme.hoverAnimationDuration
            }
        }
    }

    MouseArea {
        objectName: "markerArea"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        hoverEnabled: false
        onClicked: marker.activated()
    }
}
