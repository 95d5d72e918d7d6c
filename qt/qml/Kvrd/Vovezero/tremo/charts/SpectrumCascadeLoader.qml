import QtQuick

// The cascade display of a chart's comparison spectra, loaded by URL
// (the chart's cascadeSource) while the mode is "isometry" and there is
// something to compare.
// The children read the chart through the root's `chart`.
// qmllint disable unqualified
Loader {
    id: cascadeLoader

    // The chart (SpectrumChart).
    required property var chart

    objectName: "cascadeLoader"
    anchors.fill: parent
    anchors.margins: 1
    anchors.topMargin: chart.plotTop
    z: 150
    active: chart.cascadeVisible
    visible: active
    Component.onCompleted: setSource(chart.cascadeSource, { chart: chart })
    Connections {
        target: chart

        function onCascadeSourceChanged() {
            cascadeLoader.setSource(chart.cascadeSource, { chart: chart })
        }
    }

    // The legend's room, kept clear by the display.
    Binding {
        target: cascadeLoader.item
        property: "legendInset"
        when: cascadeLoader.item !== null && cascadeLoader.item.legendInset !== undefined // qmllint disable type
        value: chart.spectrumLegendEnabled && chart.spectrumLegend && chart.spectrumLegend.expanded === true
               ? chart.spectrumLegend.width + 8 : 0
    }
}
