import QtQuick
import "../analysis"
import "../style"

// The series legend of a chart over its top right corner: collapsed a
// tool-button square, expanded a column beside the plot down to the
// chart's bottom; with the room the shown legend takes.
SpectrumLegendOverlay {
    id: spectrumLegendPanel

    // The chart (SpectrumChart).
    required property var chart

    objectName: "spectrumLegendPanel"
    z: 180
    x: chart.width - width - Theme.scaled(5) - (chart.closeButtonVisible ? chart.closeButton.width + Theme.scaled(4) : 0)
    y: chart.lockButtonVisible ? chart.panelHeader.y + (chart.panelHeader.height - chart.applicationStyle.toolButtonSize) / 2
                               : Theme.scaled(4)
    width: expanded ? Math.min(Theme.scaled(310), Math.max(Theme.scaled(220), 0.28 * chart.width))
                    : chart.applicationStyle.toolButtonSize
    height: expanded ? Math.max(0, chart.height - y - Theme.scaled(5)) : chart.applicationStyle.toolButtonSize
    visible: chart.spectrumLegendEnabled && seriesCount > 0
    analysisController: chart.analysisController
    primaryRemovalEnabled: chart.primarySpectrumRemovalEnabled
    onPrimaryRemovalRequested: chart.primarySpectrumRemovalRequested()
    onComparisonDetachRequested: sourceIndex => chart.comparisonSpectrumDetachRequested(sourceIndex)

    function legendShown() {
        const legend = chart.spectrumLegend
        return legend !== null && legend !== undefined && legend.visible === true
    }

    function legendRoom(extra) {
        return legendShown() ? Number(chart.spectrumLegend.width) + extra : 0
    }

    // The room right of the plot: the shown legend's width on a spectrum chart.
    function plotRightRoom() {
        let room = 0
        const legend = chart.spectrumLegend
        if (chart.previewKind !== "signal" && chart.spectrumLegendEnabled && legend && legend.visible !== false
                && Number(legend.seriesCount) > 0)
            room = Number(legend.width) + Theme.scaled(12)
        return Math.max(Theme.scaled(42), room)
    }
}
