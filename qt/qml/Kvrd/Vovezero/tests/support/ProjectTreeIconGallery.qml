import QtQuick
import QtQuick.Window
import Kvrd.Vovezero

// The project tree's icons on one page, at 18 px as the tree shows them and
// at 54 px, each with its name, on the panel colour.
Window {
    id: gallery

    width: 1020
    height: 430
    visible: true
    color: Theme.panelColor
    title: "Project tree icons"

    // The scale of the large icons: 18 px at 3.
    readonly property real scale: 3
    readonly property int graphicsApi: grid.GraphicsInfo.api
    readonly property alias icons: repeater

    Grid {
        id: grid

        x: 12
        y: 12
        columns: 6
        columnSpacing: 12
        rowSpacing: 8

        Repeater {
            id: repeater

            model: Theme.projectTreeIconNames

            Column {
                id: cell

                required property string modelData
                readonly property alias image: large
                readonly property alias small: small

                objectName: modelData
                width: 154
                spacing: 4

                Row {
                    spacing: 10

                    Image {
                        id: large

                        width: 18 * gallery.scale
                        height: 18 * gallery.scale
                        sourceSize: Qt.size(width, height)
                        asynchronous: false
                        source: Theme.projectTreeIcons[cell.modelData]
                    }

                    Image {
                        id: small

                        anchors.verticalCenter: parent.verticalCenter
                        width: 18
                        height: 18
                        sourceSize: Qt.size(18, 18)
                        asynchronous: false
                        source: Theme.projectTreeIcons[cell.modelData]
                    }
                }

                AppLabel {
                    width: cell.width
                    text: cell.modelData
                    elide: Text.ElideRight
                }
            }
        }
    }
}
