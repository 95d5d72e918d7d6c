import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
// The style folder's Theme and style objects; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// The thick-line toggle of a marker row: the letter "Ж" on a small square. A
// click asks for the other state through userToggled; the shown state is the
// owner's `boldMarker`, never changed here.
T.AbstractButton {
    id: control

    property string densityMode: Theme.densityMode
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(densityMode)
    property bool boldMarker: false
    readonly property int buttonSize: Theme.scaled(30)

    signal userToggled(bool bold)

    implicitWidth: buttonSize
    implicitHeight: buttonSize
    Layout.minimumWidth: buttonSize
    Layout.preferredWidth: buttonSize
    Layout.maximumWidth: buttonSize
    Layout.minimumHeight: buttonSize
    Layout.preferredHeight: buttonSize
    Layout.maximumHeight: buttonSize
    padding: 0
    focusPolicy: Qt.NoFocus
    hoverEnabled: enabled
    Accessible.description: "Жирный маркер"

    onClicked: userToggled(!boldMarker)

    contentItem: Text {
        objectName: "boldGlyph"
        text: "Ж"
        textFormat: Text.PlainText
        font.family: Theme.fontFamily
        font.pixelSize: Theme.scaled(16)
        font.bold: true
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        renderType: Text.NativeRendering
        color: control.boldMarker ? Theme.actionTextColor : control.applicationStyle.controlTextColor
    }

    background: Item {
        implicitWidth: control.buttonSize
        implicitHeight: control.buttonSize

        Rectangle {
            objectName: "boldFace"
            width: Theme.scaled(22)
            height: width
            anchors.centerIn: parent
            radius: Theme.scaled(3)
            border.width: Theme.scaled(1)
            color: {
                const s = control.applicationStyle
                if (control.boldMarker)
                    return control.down ? s.primaryActionPressedColor
                         : control.hovered ? s.primaryActionHoverColor : s.primaryActionColor
                return control.down ? s.controlPressedColor
                     : control.hovered ? s.controlHoverColor : s.panelColor
            }
            border.color: control.boldMarker ? control.applicationStyle.primaryActionColor
                                             : control.applicationStyle.controlBorderColor
        }
    }
}
