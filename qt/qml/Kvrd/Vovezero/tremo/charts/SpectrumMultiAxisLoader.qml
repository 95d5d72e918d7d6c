import QtQuick

// The multi-axis display of a chart's comparison spectra, loaded by URL
// (the chart's multiAxisSource) while the mode is "multiAxis".
// The children read the chart through the root's `chart`.
// qmllint disable unqualified
Loader {
    id: multiAxisLoader

    // The chart (SpectrumChart).
    required property var chart

    objectName: "multiAxisLoader"
    anchors.fill: parent
    anchors.margins: 1
    z: 120
    active: chart.multiAxisVisible
    visible: active
    Component.onCompleted: setSource(chart.multiAxisSource, { chart: chart })
    Connections {
        target: chart

        function onMultiAxisSourceChanged() {
            multiAxisLoader.setSource(chart.multiAxisSource, { chart: chart })
        }
    }
}
