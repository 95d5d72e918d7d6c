import QtQuick
import "../style"

// The marker layers of a chart, in chart coordinates but clipped to the
// plot: the band markers of the band model and the harmonic markers. They
// belong to the active marker spectrum and hide while it is hidden.
// The children read the chart through the root's `chart`.
// qmllint disable unqualified
Item {
    id: markerPlotClip

    // The chart (SpectrumChart).
    required property var chart
    readonly property alias bandMarkers: ordinaryBandMarkers
    readonly property alias harmonicMarkers: ordinaryHarmonicMarkers

    objectName: "markerPlotClip"
    x: chart.plotLeft
    y: chart.plotTop
    z: 130
    width: chart.plotWidth
    height: chart.plotHeight
    clip: true
    visible: !chart.cascadeVisible && chart.activeMarkerSpectrumVisible

    Item {
        id: markerChartSpace

        x: -chart.plotLeft
        y: -chart.plotTop
        width: chart.width
        height: chart.height

        Repeater {
            id: ordinaryBandMarkers

            objectName: "ordinaryBandMarkers"
            model: chart.markersEnabled ? chart.bandModel : null

            delegate: Item {
                id: bandRow

                required property int index
                required property var model
                // The chart, read where the marker's own `chart` does
                // not hide it.
                readonly property var hostChart: chart // qmllint disable unqualified
                readonly property alias marker: bandMarker

                width: parent ? parent.width : 0
                height: parent ? parent.height : 0
                z: 130

                BandMarkerChartItem {
                    id: bandMarker

                    chart: bandRow.hostChart
                    analysisController: bandRow.hostChart.markerController
                    markerIndex: bandRow.index
                    markerName: bandRow.model.markerName === undefined || bandRow.model.markerName === null
                                ? "B" + (bandRow.index + 1) : String(bandRow.model.markerName)
                    leftFrequency: Number(bandRow.model.leftFrequency)
                    rightFrequency: Number(bandRow.model.rightFrequency)
                    markerColor: bandRow.model.colorValue ? bandRow.model.colorValue
                                                          : Theme.defaultMarkerColor
                    labelVisible: bandRow.model.labelVisible !== false
                    interactive: !bandRow.hostChart.cascadeVisible
                    visible: bandRow.model.markerVisible !== false
                    selected: !!bandRow.hostChart.markerController
                              && Number(bandRow.hostChart.markerController.selectedBandIndex) === bandRow.index
                    onContextRequested: (sceneX, sceneY) => bandRow.hostChart.openMarkerContextMenu(
                                            "band", bandRow.index, 1, sceneX, sceneY)
                }
            }
        }

        HarmonicMarkerLayer {
            id: ordinaryHarmonicMarkers

            // The layer's own `chart` hides the part's: read it through the root.
            objectName: "ordinaryHarmonicMarkers"
            chart: markerPlotClip.chart
            analysisController: markerPlotClip.chart.markerController
            harmonicModel: markerPlotClip.chart.harmonicModel
            visible: markerPlotClip.chart.markersEnabled && markerPlotClip.chart.harmonicMarkersEnabled
                     && markerPlotClip.chart.activeMarkerSpectrumVisible
            onContextRequested: (markerIndex, harmonicOrder, sceneX, sceneY) => markerPlotClip.chart
                                .openMarkerContextMenu("harmonic", markerIndex, harmonicOrder, sceneX, sceneY)
        }
    }

    // Markers belong to the active marker spectrum: false while it is hidden,
    // detached or removed. Signal charts always show theirs.
    function activeSpectrumVisible() {
        const analysis = chart.analysisController
        if (!analysis || chart.markerController !== analysis || typeof analysis.visibleSpectrumSeries !== "function"
                || typeof analysis.activeMarkerRecordKey !== "function")
            return true
        const key = chart.textOf(analysis.activeMarkerRecordKey())
        const list = analysis.visibleSpectrumSeries()
        return Array.isArray(list) && list.some(series => series && chart.textOf(series.key) === key)
    }
}
