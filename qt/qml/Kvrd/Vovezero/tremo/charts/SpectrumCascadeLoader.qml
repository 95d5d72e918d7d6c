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

    // The loaded display when it keeps a room for the legend. Decided once
    // per item, in a handler: a binding that read `legendInset` would run
    // again as the Binding below writes it.
    property Item insetTarget: null
    onItemChanged: insetTarget = item !== null && typeof item.legendInset === "number" ? item : null // qmllint disable type

    // The legend's room, kept clear by the display.
    Binding {
        target: cascadeLoader.insetTarget
        property: "legendInset"
        when: cascadeLoader.insetTarget !== null
        value: chart.spectrumLegendEnabled && chart.spectrumLegend && chart.spectrumLegend.expanded === true
               ? chart.spectrumLegend.width + 8 : 0
    }
}
