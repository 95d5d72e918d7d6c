import QtQuick
import Kvrd.Charts 1.0 // qmllint disable import
import QtQuick.Layouts
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports
import "../utils/MeasurementFormat.js" as MeasurementFormat

// One live channel in large type: name, port and RMS window in the header,
// the RMS of the current window beside a small plot of the window's signal,
// the reason when no valid value can be shown, and the input warning. The
// card keeps no state: it only reads the entry of `liveChannels` it is handed.
// A card lower than 112 px moves the RMS caption into the header; one lower
// than 70 px or narrower than 240 px hides the plot. Sizes are plain pixels.
// Every text from the device is plain text.
Rectangle {
    id: card

    required property var channel
    property bool receiving: false
    property bool transitioning: false

    readonly property var entry: channel !== null && typeof channel === "object" ? channel : ({})
    readonly property bool denseCard: height < 112
    readonly property string unitText: textOf(entry.unit)
    readonly property string rmsCaption: unitText.length > 0 ? "СКЗ, " + unitText : "СКЗ"
    readonly property bool validData: receiving && entry.valid === true && entry.rms !== null
                                      && entry.rms !== undefined && isFinite(Number(entry.rms))
    readonly property color channelColor: {
        const text = textOf(entry.color)
        return text.length > 0 ? text : Theme.chartPrimaryColor
    }
    readonly property var samples: entry.samples && entry.samples.length >= 0 && typeof entry.samples !== "string"
                                   ? entry.samples : []
    readonly property real dataMinimum: validData ? Number(entry.minimum) : 0
    readonly property real dataMaximum: validData ? Number(entry.maximum) : 1
    readonly property real dataSpan: Math.max(dataMaximum - dataMinimum, Math.abs(dataMaximum) * 0.001, 1e-9)
    readonly property real padding: dataSpan * 0.08
    readonly property string nameText: textOf(entry.name).length > 0 ? textOf(entry.name) : "Канал"
    readonly property string portText: {
        const seconds = Number(entry.rmsWindowSeconds)
        const windowText = isFinite(seconds) && seconds > 0 ? " · " + Math.round(seconds * 1000) + " мс" : ""
        return "Порт " + textOf(entry.port) + windowText
    }
    readonly property string valueText: validData ? MeasurementFormat.decimal(Number(entry.rms), 4) : "–"
    readonly property int valueFontSize: Math.max(28, Math.min(96, Math.floor(height * 0.38),
                                                                Math.floor(width * 0.13)))
    readonly property bool plotShown: height >= 70 && width >= 240
    readonly property real plotPreferredWidth: width < 360 ? width * 0.35 : width * 0.45
    readonly property real plotMaximumHeight: Math.max(24, Math.min(180, (height - 36) * 0.85))
    readonly property string stateText: {
        const error = textOf(entry.dataError)
        if (error.length > 0)
            return error
        return receiving ? "Ожидание данных" : "Нет новых данных"
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    color: Theme.panelColor
    border.width: 1
    border.color: Theme.subtleBorderColor
    radius: Theme.forDensity("compact").panelRadius
    clip: true

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 3

        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            Rectangle {
                objectName: "colourBar"
                Layout.preferredWidth: 4
                Layout.minimumWidth: 4
                Layout.maximumWidth: 4
                Layout.preferredHeight: 14
                radius: 2
                color: card.channelColor
            }
            Text {
                objectName: "headerCaption"
                visible: card.denseCard
                text: card.rmsCaption
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: Theme.secondaryTextColor
            }
            Text {
                id: nameLabel
                objectName: "channelName"
                Layout.fillWidth: true
                Layout.preferredWidth: 0
                Layout.minimumWidth: 0
                text: card.nameText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: Theme.textColor

                HoverHandler {
                    id: nameHover
                }
                AppToolTip {
                    target: nameLabel
                    active: nameHover.hovered
                    text: card.nameText
                }
            }
            Text {
                objectName: "portLabel"
                text: card.portText
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSize(11)
                color: Theme.secondaryTextColor
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0
            spacing: 12

            ColumnLayout {
                id: valueColumn
                Layout.fillWidth: true
                Layout.preferredWidth: 0
                Layout.fillHeight: true
                Layout.minimumWidth: 0
                Layout.minimumHeight: 0
                spacing: 0

                Text {
                    objectName: "bodyCaption"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    visible: !card.denseCard
                    text: card.rmsCaption
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: Theme.fontFamily
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    color: Theme.secondaryTextColor
                }
                Text {
                    objectName: "liveChannelRms"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumWidth: 0
                    Layout.minimumHeight: 0
                    text: card.valueText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 24
                    font.family: Theme.fontFamily
                    font.pixelSize: card.valueFontSize
                    font.weight: Font.DemiBold
                    color: card.validData ? Theme.textColor : Theme.secondaryTextColor
                }
            }

            Item {
                id: plot
                objectName: "plot"
                visible: card.plotShown
                Layout.preferredWidth: card.plotPreferredWidth
                Layout.fillHeight: true
                Layout.maximumHeight: card.plotMaximumHeight
                Layout.minimumWidth: 0
                Layout.minimumHeight: 0
                Layout.alignment: Qt.AlignVCenter
                clip: true

                Repeater {
                    model: 3
                    Rectangle {
                        required property int index
                        objectName: "verticalGridLine"
                        x: Math.round((index + 1) * parent.width / 4)
                        width: 1
                        height: parent.height
                        color: Theme.chartGridMinorColor
                    }
                }
                Rectangle {
                    objectName: "horizontalGridLine"
                    y: Math.round(plot.height / 2)
                    width: plot.width
                    height: 1
                    color: Theme.chartGridMajorColor
                }
                // The chart module is a C++ plug-in that the linter does not see.
                // qmllint disable type property unqualified import
                SignalPolyline {
                    objectName: "signalLine"
                    anchors.fill: parent
                    points: card.visible && card.validData && !card.transitioning ? card.samples : []
                    viewport: Qt.rect(0, card.dataMinimum - card.padding, 1, card.dataMaximum - card.dataMinimum
                                      + 2 * card.padding)
                    lineColor: card.channelColor
                    lineWidth: 1.5
                    pointBudget: 600
                }
                // qmllint enable type property unqualified import
                Text {
                    objectName: "stateText"
                    anchors.centerIn: parent
                    width: Math.max(0, plot.width - 8)
                    visible: !card.validData
                    text: card.stateText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSize(11)
                    color: card.textOf(card.entry.dataError).length > 0 ? Theme.errorColor : Theme.secondaryTextColor
                }
            }
        }

        Text {
            objectName: "warningLine"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            visible: card.textOf(card.entry.warning).length > 0
            text: card.textOf(card.entry.warning)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSize(11)
            color: Theme.warningColor
        }
    }
}
