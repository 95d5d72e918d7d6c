import QtQuick

// The readings of every series at a chart's cursor, in the top right
// corner of the plot: the cursor's X, then a line per series in its colour.
// qmllint disable unqualified
Item {
    id: cursorSeriesOverlay

    // The chart (SpectrumChart).
    required property var chart

    objectName: "cursorSeriesOverlay"
    z: 151
    x: chart.plotLeft
    y: chart.plotTop
    width: chart.plotWidth
    height: chart.plotHeight
    clip: true
    visible: !chart.cascadeVisible && !chart.multiAxisVisible && chart.cursorVisible
             && chart.cursorSeriesReadings.length > 0

    Column {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 6
        width: Math.min(440, Math.max(180, 0.48 * chart.plotWidth))
        spacing: 2

        Text {
            objectName: "cursorReadingsHeader"
            width: parent.width
            text: chart.cursorXLabel + ": " + chart.formatFrequency(chart.cursorX)
            textFormat: Text.PlainText
            color: chart.applicationStyle.textColor
            font.pixelSize: chart.applicationStyle.fontSizeTiny
            font.bold: true
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideLeft
        }

        Repeater {
            model: chart.cursorReadingsModel

            delegate: Item {
                id: readingRow

                required property var reading

                width: parent ? parent.width : 0
                height: Math.max(8, readingLabel.implicitHeight)

                Text {
                    id: readingLabel

                    objectName: "cursorReadingLabel"
                    anchors.right: parent.right
                    width: Math.min(implicitWidth, Math.max(1, readingRow.width - 8 - 5))
                    text: readingRow.reading ? readingRow.reading.label + " · " + chart.cursorYLabel + ": "
                                               + chart.formatAxis(readingRow.reading.y) : ""
                    textFormat: Text.PlainText
                    color: readingRow.reading ? readingRow.reading.color : chart.applicationStyle.textColor
                    font.pixelSize: chart.applicationStyle.fontSizeTiny
                    font.bold: true
                    horizontalAlignment: Text.AlignRight
                    elide: Text.ElideLeft
                }
                Rectangle {
                    anchors.right: readingLabel.left
                    anchors.rightMargin: 5
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    radius: 4
                    color: readingRow.reading ? readingRow.reading.color : "transparent"
                }
            }
        }
    }
}
