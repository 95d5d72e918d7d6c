import QtQuick
import "../style"

// The rubber band of a zoom drag: an X bracket at the height of the press, a
// Y bracket at its x, or a filled rectangle, after the mode the chart derives
// from the drag. It only draws and takes no input.
Item {
    id: selection

    property string densityMode: Theme.densityMode
    readonly property var applicationStyle: Theme.forDensity(densityMode)
    property bool selecting: false
    // "none", "x", "y" or "both".
    property string selectionMode: "none"
    property real startX: 0
    property real startY: 0
    property real currentX: 0
    property real currentY: 0
    readonly property real bandLeft: Math.min(startX, currentX)
    readonly property real bandTop: Math.min(startY, currentY)
    readonly property real extentX: Math.abs(currentX - startX)
    readonly property real extentY: Math.abs(currentY - startY)
    readonly property alias xBracket: xBracket
    readonly property alias yBracket: yBracket
    readonly property alias rectangle: rectangle

    Item {
        id: xBracket

        objectName: "zoomSelectionXBracket"
        z: 100
        visible: selection.selecting && selection.selectionMode === "x"
        x: selection.bandLeft
        y: selection.startY - 9
        width: selection.extentX
        height: 18

        Rectangle {
            y: (parent.height - height) / 2
            width: parent.width
            height: 2
            color: selection.applicationStyle.navigationColor
        }
        Rectangle {
            width: 2
            height: parent.height
            color: selection.applicationStyle.navigationColor
        }
        Rectangle {
            x: parent.width - width
            width: 2
            height: parent.height
            color: selection.applicationStyle.navigationColor
        }
    }

    Item {
        id: yBracket

        objectName: "zoomSelectionYBracket"
        z: 100
        visible: selection.selecting && selection.selectionMode === "y"
        x: selection.startX - 9
        y: selection.bandTop
        width: 18
        height: selection.extentY

        Rectangle {
            x: (parent.width - width) / 2
            width: 2
            height: parent.height
            color: selection.applicationStyle.navigationColor
        }
        Rectangle {
            width: parent.width
            height: 2
            color: selection.applicationStyle.navigationColor
        }
        Rectangle {
            y: parent.height - height
            width: parent.width
            height: 2
            color: selection.applicationStyle.navigationColor
        }
    }

    Rectangle {
        id: rectangle

        objectName: "zoomSelectionRectangle"
        z: 100
        visible: selection.selecting && selection.selectionMode === "both"
        x: selection.bandLeft
        y: selection.bandTop
        width: selection.extentX
        height: selection.extentY
        color: selection.applicationStyle.navigationFillColor
        border.width: selection.applicationStyle.focusBorderWidth
        border.color: selection.applicationStyle.navigationColor
    }
}
