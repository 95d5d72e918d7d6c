import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
// The style folder's Theme and style objects; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// The remove button of a marker row: a small square with a cross, at the right
// of its place. The owner handles `clicked` and sets the accessible texts.
T.AbstractButton {
    id: control

    property string densityMode: Theme.densityMode
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(densityMode)
    readonly property int buttonSize: Theme.scaled(30)

    implicitWidth: buttonSize
    implicitHeight: buttonSize
    Layout.minimumWidth: buttonSize
    Layout.preferredWidth: buttonSize
    Layout.maximumWidth: buttonSize
    Layout.minimumHeight: buttonSize
    Layout.preferredHeight: buttonSize
    Layout.maximumHeight: buttonSize
    padding: Theme.scaled(1)
    focusPolicy: Qt.NoFocus
    hoverEnabled: enabled
    background: null

    contentItem: Item {
        Rectangle {
            objectName: "removeFace"
            width: Theme.scaled(22)
            height: width
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            radius: Theme.scaled(3)
            border.width: control.applicationStyle.borderWidth
            border.color: control.applicationStyle.controlBorderColor
            color: control.down ? control.applicationStyle.dangerPressedColor
                 : control.hovered ? control.applicationStyle.dangerHoverColor
                 : control.applicationStyle.panelColor

            Canvas {
                objectName: "removeCross"
                readonly property color crossColor: control.enabled ? control.applicationStyle.dangerBorderColor
                                                                    : control.applicationStyle.controlBorderColor

                anchors.fill: parent
                antialiasing: true
                onCrossColorChanged: requestPaint()
                onWidthChanged: requestPaint()
                onHeightChanged: requestPaint()

                // Strokes from (5, 5) to (17, 17) and from (17, 5) to (5, 17)
                // of the 22-unit square.
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    const unit = width / 22
                    ctx.strokeStyle = String(crossColor)
                    ctx.lineWidth = 3 * unit
                    ctx.lineCap = "round"
                    ctx.beginPath()
                    ctx.moveTo(5 * unit, 5 * unit)
                    ctx.lineTo(17 * unit, 17 * unit)
                    ctx.moveTo(17 * unit, 5 * unit)
                    ctx.lineTo(5 * unit, 17 * unit)
                    ctx.stroke()
                }
            }
        }
    }
}
