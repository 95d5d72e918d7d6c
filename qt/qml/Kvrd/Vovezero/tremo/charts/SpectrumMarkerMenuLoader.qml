import QtQuick

// The marker creation menu of a chart, built while there is a marker
// controller; closing it releases the cursor pinned for it.
Loader {
    id: markerCreationMenuLoader

    // The chart (SpectrumChart).
    required property var chart

    active: chart.markersEnabled && !!chart.markerController
    sourceComponent: SpectrumMarkerMenu {
        // The loader's parent: `chart` here is the menu's own member.
        chart: markerCreationMenuLoader.parent // qmllint disable unqualified
        onClosed: {
            chart.cursorPinnedForMenu = false
            chart.hideCursor()
        }
    }
}
