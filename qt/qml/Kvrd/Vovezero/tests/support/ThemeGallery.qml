import QtQuick
import QtQuick.Window
import Kvrd.Vovezero
import "theme_tables.js" as Tables

// The look of the Theme on one page: a swatch per colour token, the five icons
// at 96 px, and the label, progress bar and busy indicator enabled and
// disabled. The look check grabs it in both modes and samples named items.
Window {
    id: gallery

    width: 1000
    height: 720
    visible: true
    color: Theme.backgroundColor
    title: "Theme gallery"

    readonly property var tokenNames: Tables.colorTokens.map(t => t[0])
    readonly property var iconNames: Tables.icons.map(i => i[0])
    // The graphics API that draws this window (OpenGL in the look check).
    readonly property int graphicsApi: swatchGrid.GraphicsInfo.api
    readonly property alias swatches: swatchRepeater
    readonly property alias icons: iconRepeater
    readonly property alias label: label
    readonly property alias progressBar: progressBar
    readonly property alias busyIndicator: busyIndicator
    readonly property alias disabledLabel: disabledLabel
    readonly property alias disabledProgressBar: disabledProgressBar
    readonly property alias disabledBusyIndicator: disabledBusyIndicator

    Grid {
        id: swatchGrid
        x: 16
        y: 16
        columns: 16
        spacing: 4

        Repeater {
            id: swatchRepeater
            model: gallery.tokenNames
            Rectangle {
                required property string modelData
                objectName: modelData
                width: 56
                height: 40
                color: Theme[modelData]
            }
        }
    }

    Row {
        id: iconRow
        x: 16
        y: swatchGrid.y + swatchGrid.height + 24
        spacing: 24

        Repeater {
            id: iconRepeater
            model: gallery.iconNames
            Image {
                required property string modelData
                objectName: modelData
                width: 96
                height: 96
                sourceSize: Qt.size(96, 96)
                asynchronous: false
                source: Theme[modelData]
            }
        }
    }

    Column {
        x: 16
        y: iconRow.y + iconRow.height + 24
        spacing: 16

        Row {
            spacing: 24
            AppLabel {
                id: label
                text: "Вибрация 4.5 мм/с"
                font.pixelSize: 32
                font.bold: true
            }
            AppProgressBar {
                id: progressBar
                anchors.verticalCenter: parent.verticalCenter
                width: 300
                value: 0.5
            }
            AppBusyIndicator {
                id: busyIndicator
                running: true
            }
        }

        Row {
            spacing: 24
            enabled: false
            AppLabel {
                id: disabledLabel
                text: "Вибрация 4.5 мм/с"
                font.pixelSize: 32
                font.bold: true
            }
            AppProgressBar {
                id: disabledProgressBar
                anchors.verticalCenter: parent.verticalCenter
                width: 300
                value: 0.5
            }
            AppBusyIndicator {
                id: disabledBusyIndicator
                running: true
            }
        }
    }
}
