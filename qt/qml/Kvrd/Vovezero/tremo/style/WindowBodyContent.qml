import QtQuick
import QtQuick.Controls.Basic

// A secondary window's content, filling its parent: the texts in it without
// a size of their own take the body font of the interface scale, as the main
// window's do. A plain Window hands its labels the application's font, which
// no scale changes. The content goes in as its children, not as its content
// item, so that children holding ids are not built as a deferred item.
Control {
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(Theme.densityMode)

    anchors.fill: parent
    font.family: applicationStyle.fontFamily
    font.pixelSize: applicationStyle.fontSizeBody
}
