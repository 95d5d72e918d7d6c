import QtQuick
import QtQuick.Layouts
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports

// One live channel of the recorder: name, value, RMS, port, rate, IEPE and
// coupling beside the channel's trace. Every text is the entry's own, shown
// as plain text.
Rectangle {
    id: card

    objectName: "channelCard"

    // The channel's entry of `liveChannels`.
    property var rowData: ({})
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(Theme.densityMode)
    readonly property var entry: rowData || {}

    function fixed(value, decimals) {
        return Number(value).toFixed(decimals)
    }

    function text(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    implicitHeight: 132
    color: Theme.panelAlternativeColor
    border.width: Theme.borderWidth
    border.color: Theme.subtleBorderColor
    radius: 5

    RowLayout {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10

        ColumnLayout {
            Layout.preferredWidth: 170
            Layout.maximumWidth: 170
            Layout.fillHeight: true
            spacing: 2

            AppLabel {
                objectName: "channelName"
                Layout.fillWidth: true
                text: card.text(card.entry.name)
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            AppLabel {
                objectName: "channelValue"
                Layout.fillWidth: true
                text: card.fixed(card.entry.value, 3) + " " + card.text(card.entry.unit)
                font.pixelSize: card.applicationStyle.fontSizeTitle
                elide: Text.ElideRight
            }
            AppLabel {
                objectName: "channelRms"
                Layout.fillWidth: true
                text: "RMS " + card.fixed(card.entry.rms, 3) + " · порт " + card.text(card.entry.port)
                color: Theme.secondaryTextColor
                elide: Text.ElideRight
            }
            AppLabel {
                objectName: "channelInput"
                Layout.fillWidth: true
                text: card.fixed(card.entry.rate, 0) + " Гц · IEPE " + (card.entry.iepe === true ? "вкл." : "выкл.")
                      + " · " + (card.entry.coupling === true ? "AC" : "DC")
                color: Theme.secondaryTextColor
                elide: Text.ElideRight
            }
            Item {
                Layout.fillHeight: true
            }
        }

        RecorderSignalCanvas {
            Layout.fillWidth: true
            Layout.fillHeight: true
            rowData: card.entry
        }
    }
}
