import QtQuick
import "../analysis"

// The context menu of a chart's markers, built while there is a marker
// controller.
Loader {
    id: markerContextMenuLoader

    // The chart (SpectrumChart).
    required property var chart

    active: !!chart.markerController
    sourceComponent: AnalysisMarkerContextMenu {
        objectName: "spectrumMarkerContextMenu"
        analysisController: chart.markerController // qmllint disable unqualified
    }
}
