import QtQuick
import "../style"

// The band being placed on a chart, between its first edge and the pointer,
// with a dashed line at the pointer's edge.
// The children read the chart through the root's `chart`.
// qmllint disable unqualified
Rectangle {
    id: bandPreview

    // The chart (SpectrumChart).
    required property var chart

    objectName: "bandPlacementPreview"
    x: chart.plotLeft + Math.min(chart.bandCreationArea.startX, chart.bandCreationArea.currentX)
    y: chart.plotTop
    z: 150
    width: Math.abs(chart.bandCreationArea.currentX - chart.bandCreationArea.startX)
    height: chart.plotHeight
    visible: !chart.cascadeVisible && chart.markersEnabled && chart.bandPlacementActive
    color: chart.applicationStyle.chartPrimarySelectionColor

    Canvas {
        id: bandPreviewEdge

        readonly property bool leftward: chart.bandCreationArea.currentX < chart.bandCreationArea.startX

        anchors.fill: parent
        onLeftwardChanged: requestPaint()
        onPaint: {
            const context = getContext("2d")
            context.reset()
            const edgeX = chart.bandCreationArea.currentX < chart.bandCreationArea.startX ? 0.5 : Math.max(0.5, width - 0.5)
            chart.paintDashedEdge(context, edgeX, height)
        }
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
    }

    Connections {
        target: Theme

        function onDarkChanged() {
            bandPreviewEdge.requestPaint()
        }
    }
}
