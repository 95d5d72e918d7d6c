import QtQuick

// The readings of every series at a chart's cursor, in the top right
// corner of the plot: the cursor's X, then a line per series in its colour,
// on a ground of the panel's colour, so that a reading stays legible over the
// series it names.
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

    // Behind the texts and swatches only, as wide as the widest line.
    Rectangle {
        objectName: "cursorReadingsBackground"
        readonly property real usedWidth: {
            let widest = 0
            for (let i = 0; i < readingsColumn.children.length; ++i) {
                const line = readingsColumn.children[i]
                if (line.usedWidth !== undefined)
                    widest = Math.max(widest, line.usedWidth)
            }
            return widest
        }
        anchors.right: readingsColumn.right
        anchors.rightMargin: -4
        y: readingsColumn.y - 3
        width: usedWidth + 8
        height: readingsColumn.height + 6
        radius: chart.applicationStyle.controlRadius
        color: Qt.rgba(chart.applicationStyle.panelColor.r, chart.applicationStyle.panelColor.g,
                       chart.applicationStyle.panelColor.b, 0.9)
        border.width: 1
        border.color: chart.applicationStyle.subtleBorderColor
    }

    Column {
        id: readingsColumn
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 6
        width: Math.min(440, Math.max(180, 0.48 * chart.plotWidth))
        spacing: 2

        // The cursor's X, in two parts as the rows below.
        Item {
            id: header

            readonly property string labelText: chart.cursorXLabel + ": "
            readonly property string valueText: chart.formatFrequency(chart.cursorX)
            readonly property real partsWidth: headerLabel.implicitWidth + headerValue.contentWidth
            readonly property bool split: partsWidth <= width
            readonly property real usedWidth: split ? partsWidth : Math.min(headerText.implicitWidth, width)

            width: parent.width
            height: split ? Math.max(headerLabel.implicitHeight, headerValue.contentHeight)
                          : headerText.implicitHeight

            // Aligned right up to the value, in the header's box and a width
            // the layout holds exactly (in 1/64 pixel), so that its glyphs
            // land where the whole text puts them.
            Text {
                id: headerLabel

                objectName: "cursorReadingsHeaderLabel"
                width: Math.floor(header.width * 64) / 64 - headerValue.contentWidth
                visible: header.split
                text: header.labelText
                textFormat: Text.PlainText
                color: chart.applicationStyle.textColor
                font.pixelSize: chart.applicationStyle.fontSizeTiny
                font.bold: true
                horizontalAlignment: Text.AlignRight
            }
            Text {
                id: headerValue

                objectName: "cursorReadingsHeaderValue"
                width: parent.width
                visible: header.split
                text: header.valueText
                textFormat: Text.PlainText
                color: chart.applicationStyle.textColor
                font.pixelSize: chart.applicationStyle.fontSizeTiny
                font.bold: true
                horizontalAlignment: Text.AlignRight
            }
            Text {
                id: headerText

                objectName: "cursorReadingsHeader"
                width: parent.width
                visible: !header.split
                text: header.split ? "" : header.labelText + header.valueText
                textFormat: Text.PlainText
                color: chart.applicationStyle.textColor
                font.pixelSize: chart.applicationStyle.fontSizeTiny
                font.bold: true
                horizontalAlignment: Text.AlignRight
                elide: Text.ElideLeft
            }
        }

        Repeater {
            model: chart.cursorReadingsModel

            delegate: Item {
                id: readingRow

                required property var reading
                // Typed, so that a step that moves only the value leaves the
                // colour bindings alone.
                readonly property bool hasReading: !!reading
                readonly property string readingColor: reading ? String(reading.color) : ""
                readonly property color textColor: hasReading ? readingColor : chart.applicationStyle.textColor
                // The row's text in two parts: the series and axis label,
                // which a cursor step leaves as it is, and the value, the only
                // part laid out again.
                readonly property string labelText: reading ? reading.label + " · " + chart.cursorYLabel + ": " : ""
                readonly property string valueText: reading ? chart.formatAxis(reading.y) : ""
                readonly property real availableWidth: Math.max(1, width - 8 - 5)
                // The value's content size, which needs no second layout pass
                // as its implicit size would under an explicit width.
                readonly property real partsWidth: labelPart.implicitWidth + valuePart.contentWidth
                // The parts side by side draw as the whole text would; a text
                // wider than the row is shown whole instead, elided.
                readonly property bool split: partsWidth <= availableWidth
                // The text and its swatch.
                readonly property real usedWidth: hasReading ? (split ? partsWidth : readingLabel.width) + 5 + 8 : 0

                width: parent ? parent.width : 0
                height: Math.max(8, split ? Math.max(labelPart.implicitHeight, valuePart.contentHeight)
                                          : readingLabel.implicitHeight)

                // Both parts share the whole text's box, so that each glyph
                // lands where the whole text puts it.
                Text {
                    id: labelPart

                    objectName: "cursorReadingLabelPart"
                    x: readingRow.width - readingRow.partsWidth
                    visible: readingRow.split
                    text: readingRow.labelText
                    textFormat: Text.PlainText
                    color: readingRow.textColor
                    font.pixelSize: chart.applicationStyle.fontSizeTiny
                    font.bold: true
                }
                Text {
                    id: valuePart

                    objectName: "cursorReadingValue"
                    x: readingRow.width - readingRow.partsWidth
                    width: readingRow.partsWidth
                    visible: readingRow.split
                    text: readingRow.valueText
                    textFormat: Text.PlainText
                    color: readingRow.textColor
                    font.pixelSize: chart.applicationStyle.fontSizeTiny
                    font.bold: true
                    horizontalAlignment: Text.AlignRight
                }
                Text {
                    id: readingLabel

                    objectName: "cursorReadingLabel"
                    anchors.right: parent.right
                    width: Math.min(implicitWidth, readingRow.availableWidth)
                    visible: !readingRow.split
                    text: readingRow.split ? "" : readingRow.labelText + readingRow.valueText
                    textFormat: Text.PlainText
                    color: readingRow.textColor
                    font.pixelSize: chart.applicationStyle.fontSizeTiny
                    font.bold: true
                    horizontalAlignment: Text.AlignRight
                    elide: Text.ElideLeft
                }
                Rectangle {
                    objectName: "cursorReadingRowDot"
                    x: readingRow.width - (readingRow.split ? readingRow.partsWidth : readingLabel.width) - 5 - width
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    radius: 4
                    color: readingRow.hasReading ? readingRow.readingColor : "transparent"
                }
            }
        }
    }
}
