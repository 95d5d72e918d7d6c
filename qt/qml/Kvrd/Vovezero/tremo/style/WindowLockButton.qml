import QtQuick
import QtQuick.Layouts

// The padlock button of panel headers and windows: it shows `locked` and asks
// for the opposite state through lockToggled. It never changes `locked`
// itself; its owner decides and sets it from its own state. A fixed square of
// smallToolButtonSize that a layout never stretches or squeezes.
AppToolButton {
    id: control

    property bool locked: false
    readonly property string lockText: locked ? "Открепить панель" : "Закрепить в рабочем окне"

    signal lockToggled(bool locked)

    compactIcon: true
    text: ""
    toolTipText: lockText
    Accessible.name: lockText
    Accessible.description: lockText

    implicitWidth: applicationStyle.smallToolButtonSize
    implicitHeight: applicationStyle.smallToolButtonSize
    width: implicitWidth
    height: implicitHeight
    Layout.minimumWidth: implicitWidth
    Layout.preferredWidth: implicitWidth
    Layout.maximumWidth: implicitWidth
    Layout.minimumHeight: implicitHeight
    Layout.preferredHeight: implicitHeight
    Layout.maximumHeight: implicitHeight

    onClicked: lockToggled(!locked)

    contentItem: Image {
        objectName: "lockIcon"
        source: control.locked ? Theme.lockClosedIconSource : Theme.lockOpenIconSource
        sourceSize.width: control.applicationStyle.smallToolIconSize * Screen.devicePixelRatio
        sourceSize.height: control.applicationStyle.smallToolIconSize * Screen.devicePixelRatio
        fillMode: Image.PreserveAspectFit
    }
}
