import QtQuick

// The tools layer of a spectrum chart (base spectrum and exceedances),
// built while the chart shows spectra.
Loader {
    id: spectrumToolsLoader

    // The chart (SpectrumChart).
    required property var chart

    anchors.fill: parent
    z: 120
    active: chart.previewKind === "spectrum"
    sourceComponent: SpectrumToolsLayer {
        objectName: "spectrumToolsOverlay"
        chart: spectrumToolsLoader.parent // qmllint disable unqualified
        visible: !chart.cascadeVisible && !chart.multiAxisVisible
    }
}
