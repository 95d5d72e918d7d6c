import QtQuick
import QtQuick.Layouts

// The small close button of panel headers and tabs: a drawn cross on a square
// tool button that a layout never stretches or squeezes.
AppToolButton {
    id: control

    readonly property color crossColor: !enabled ? applicationStyle.stronglyDisabledTextColor
                                      : down ? Theme.panelClosePressedColor
                                      : hovered ? Theme.panelCloseHoverColor
                                      : Theme.panelCloseColor

    objectName: "workspacePanelCloseButton"
    text: "×"
    toolTipText: "Закрыть панель"
    padding: 0
    Accessible.name: toolTipText
    Accessible.description: "Показать панель снова можно кнопкой на верхней панели"

    implicitWidth: applicationStyle.smallToolButtonSize
    implicitHeight: applicationStyle.smallToolButtonSize
    Layout.minimumWidth: implicitWidth
    Layout.preferredWidth: implicitWidth
    Layout.maximumWidth: implicitWidth
    Layout.minimumHeight: implicitHeight
    Layout.preferredHeight: implicitHeight
    Layout.maximumHeight: implicitHeight

    contentItem: Item {
        objectName: "closeCross"
        implicitWidth: Theme.scaled(16)
        implicitHeight: Theme.scaled(16)

        Rectangle {
            objectName: "crossBar"
            anchors.centerIn: parent
            width: Theme.scaled(12)
            height: Math.max(1, Theme.scaled(2))
            radius: height / 2
            antialiasing: true
            color: control.crossColor
            rotation: 45
        }
        Rectangle {
            objectName: "crossBar"
            anchors.centerIn: parent
            width: Theme.scaled(12)
            height: Math.max(1, Theme.scaled(2))
            radius: height / 2
            antialiasing: true
            color: control.crossColor
            rotation: -45
        }
    }
}
