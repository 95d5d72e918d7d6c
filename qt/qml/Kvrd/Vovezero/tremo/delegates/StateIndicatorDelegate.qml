import QtQuick
// The style folder's Theme; the linter of Qt 6.4 calls this import unused,
// but this folder needs it at run time.
import "../style"

// The traffic-light dot of one route node: a 12 px circle in the state colour,
// centred in an 18 px square. In high-contrast mode it gets a ring and, while
// a threshold is exceeded, a "!" on top.
Item {
    id: indicator

    property color indicatorColor: Theme.neutralStatusColor
    property string stateText: ""
    property bool hasExceedance: false

    implicitWidth: 18
    implicitHeight: 18

    Accessible.role: Accessible.Indicator
    Accessible.name: stateText !== "" ? "Состояние: " + stateText : "Состояние не определено"

    Rectangle {
        id: dot
        objectName: "stateDot"
        anchors.centerIn: parent
        width: 12
        height: 12
        radius: 6
        color: indicator.indicatorColor
        border.width: Theme.highContrast ? Theme.borderWidth : 0
        border.color: Theme.textColor
    }

    Text {
        objectName: "exceedanceMark"
        anchors.centerIn: dot
        visible: Theme.highContrast && indicator.hasExceedance
        text: "!"
        textFormat: Text.PlainText
        renderType: Text.NativeRendering
        font.family: Theme.fontFamily
        font.bold: true
        font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeCaption
        color: Theme.textColor
    }
}
