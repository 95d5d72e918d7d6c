import QtQuick
import QtQuick.Layouts
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports
import "../utils/MeasurementFormat.js" as MeasurementFormat

// One live channel of the recorder: name, value, RMS, port, rate, IEPE and
// coupling beside the channel's trace. Every text is the entry's own, shown
// as plain text. A number that cannot be shown (a frame the controller marks
// not valid, a missing or non-finite value) reads as the en dash, and a line
// below says why: the controller's reason, else whether data are awaited or
// have stopped.
Rectangle {
    id: card

    objectName: "channelCard"

    // The channel's entry of `liveChannels`.
    property var rowData: ({})
    // The controller's `receiving`: data arrived within the last 3 s.
    property bool receiving: false
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(Theme.densityMode)
    readonly property var entry: rowData || {}
    // The frame's numbers stand for the signal: the controller did not mark it not valid.
    readonly property bool frameValid: entry.valid !== false
    readonly property bool valueShown: frameValid && card.finite(entry.value)
    readonly property bool rmsShown: frameValid && card.finite(entry.rms)
    readonly property string dataError: card.text(entry.dataError)
    readonly property string stateText: valueShown && rmsShown ? ""
                                        : dataError !== "" ? dataError
                                        : receiving ? "Ожидание данных" : "Нет новых данных"

    // A present, finite number (a missing value is not 0 here).
    function finite(value) {
        return value !== undefined && value !== null && value !== "" && isFinite(Number(value))
    }

    // The value with `decimals` decimals, or the en dash when it cannot be shown.
    function fixed(value, decimals, shown) {
        return shown && finite(value) ? Number(value).toFixed(decimals) : MeasurementFormat.decimal(NaN) // qmllint disable type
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
                text: card.fixed(card.entry.value, 3, card.valueShown) + " " + card.text(card.entry.unit)
                font.pixelSize: card.applicationStyle.fontSizeTitle
                elide: Text.ElideRight
            }
            AppLabel {
                objectName: "channelRms"
                Layout.fillWidth: true
                text: "RMS " + card.fixed(card.entry.rms, 3, card.rmsShown) + " · порт " + card.text(card.entry.port)
                color: Theme.secondaryTextColor
                elide: Text.ElideRight
            }
            AppLabel {
                objectName: "channelInput"
                Layout.fillWidth: true
                text: card.fixed(card.entry.rate, 0, Number(card.entry.rate) > 0) + " Гц · IEPE "
                      + (card.entry.iepe === true ? "вкл." : "выкл.")
                      + " · " + (card.entry.coupling === true ? "AC" : "DC")
                color: Theme.secondaryTextColor
                elide: Text.ElideRight
            }
            AppLabel {
                objectName: "channelState"
                Layout.fillWidth: true
                visible: card.stateText !== ""
                text: card.stateText
                color: card.dataError !== "" ? Theme.errorColor : Theme.secondaryTextColor
                font.pixelSize: Theme.fontSize(11)
                wrapMode: Text.WordWrap
                maximumLineCount: 2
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
