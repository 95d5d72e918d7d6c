import QtQuick
// The style and docking folders' controls and the Theme; the linter of Qt 6.4
// calls these imports unused, but the part needs them at run time.
import "../style" // qmllint disable unused-imports
import "../docking" // qmllint disable unused-imports

// The block dragged from the catalogue, drawn at the pointer above
// everything, its border accented where the canvas takes the block.
// The children read the window through the root's `host`.
// qmllint disable unqualified
Rectangle {
    id: preview

    // The window (DiagnosticBuilderWindow).
    required property var host

    parent: host.contentItem
    visible: host.catalogDragging
    width: 220
    height: 42
    x: host.catalogDragX - width / 2
    y: host.catalogDragY - height / 2
    opacity: 0.92
    radius: host.applicationStyle.controlRadius
    color: host.applicationStyle.panelColor
    border.width: 2
    border.color: host.catalogDragCanDrop ? host.applicationStyle.accentColor
                                          : host.applicationStyle.controlBorderColor

    AppLabel {
        anchors.fill: parent
        anchors.margins: Theme.scaled(6)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        text: host.catalogDragTitle
    }
}
