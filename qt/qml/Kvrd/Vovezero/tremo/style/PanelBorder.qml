import QtQuick

// A panel's frame drawn again above the panel's content, so content painted to
// the edges never hides it. Owners bind width, colour and radius to their own
// frame; a width of 0 hides it.
Rectangle {
    anchors.fill: parent
    color: "transparent"
    z: 2000
    border.width: Theme.borderWidth
    border.color: Theme.subtleBorderColor
    radius: Theme.forDensity(Theme.densityMode).panelRadius
    visible: border.width > 0
}
