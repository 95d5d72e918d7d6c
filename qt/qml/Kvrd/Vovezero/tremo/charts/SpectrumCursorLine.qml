import QtQuick

// The cursor line of a chart and a dot with a level line on every series
// at the cursor, clipped to the plot. The delegates read the chart's
// cursor readings model.
// qmllint disable unqualified
Item {
    id: cursorClip

    // The chart (SpectrumChart).
    required property var chart

    readonly property real cursorPixelX: chart.clamp(chart.frequencyToPixel(chart.cursorX) - chart.plotLeft, 0,
                                                     Math.max(0, width - 1))

    objectName: "cursorClip"
    z: 131
    x: chart.plotLeft
    y: chart.plotTop
    width: chart.plotWidth
    height: chart.plotHeight
    clip: true
    visible: !chart.cascadeVisible && !chart.multiAxisVisible && chart.cursorVisible

    Rectangle {
        objectName: "cursorLine"
        x: cursorClip.cursorPixelX
        width: 1
        height: parent.height
        color: chart.applicationStyle.secondaryTextColor
        opacity: 0.8
    }

    Repeater {
        model: chart.cursorReadingsModel

        delegate: Item {
            id: readingItem

            required property var reading
            readonly property real valueY: readingItem.reading ? Number(readingItem.reading.y) : NaN
            // Typed, so that a step that moves only the value leaves the
            // colour binding alone.
            readonly property bool hasReading: !!readingItem.reading
            readonly property string readingColor: readingItem.reading ? String(readingItem.reading.color) : ""

            objectName: "cursorReading"
            width: cursorClip.width
            height: cursorClip.height
            visible: isFinite(readingItem.valueY) && readingItem.valueY >= chart.minimumY
                     && readingItem.valueY <= chart.maximumY

            readonly property real pixelY: chart.clamp(chart.mapY(readingItem.valueY, chart.plotTop,
                                                                  chart.plotHeight)
                                                       - chart.plotTop, 0, Math.max(0, height - 1))

            Rectangle {
                y: readingItem.pixelY
                width: parent.width
                height: 1
                color: chart.applicationStyle.secondaryTextColor
                opacity: 0.65
            }
            Rectangle {
                objectName: "cursorReadingDot"
                x: cursorClip.cursorPixelX - 4
                y: readingItem.pixelY - 4
                width: 8
                height: 8
                radius: 4
                color: readingItem.hasReading ? readingItem.readingColor : "transparent"
                border.width: chart.applicationStyle.chartMarkerBorderWidth
                border.color: chart.applicationStyle.inverseTextColor
            }
        }
    }
}
