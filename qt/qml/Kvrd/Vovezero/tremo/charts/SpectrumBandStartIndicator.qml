import QtQuick
import "../style"

// The first edge of the band being placed on a chart: a dashed line.
Canvas {
    id: bandStartIndicator

    // The chart (SpectrumChart).
    required property var chart

    objectName: "bandStartIndicator"
    x: chart.plotLeft + chart.bandCreationArea.startX - 1
    y: chart.plotTop
    z: 151
    width: 2
    height: chart.plotHeight
    visible: !chart.cascadeVisible && chart.bandPlacementActive
    onPaint: {
        const context = getContext("2d")
        context.reset()
        chart.paintDashedEdge(context, width / 2, height)
    }
    onHeightChanged: requestPaint()

    Connections {
        target: Theme

        function onDarkChanged() {
            bandStartIndicator.requestPaint()
        }
    }
}
