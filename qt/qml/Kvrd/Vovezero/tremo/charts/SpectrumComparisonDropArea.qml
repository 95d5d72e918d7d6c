import QtQuick
import QtQuick.Window

// The records dragged onto a chart's plot for comparison, from this
// program's own drags only: a drop ends with the pending records of the
// drag under way, never with the drop's own data. The chart registers as
// a drop target with its drop controller, which asks it about global
// releases.
DropArea {
    id: spectrumDropArea

    // The chart (SpectrumChart).
    required property var chart

    objectName: "spectrumDropArea"
    x: chart.plotLeft
    y: chart.plotTop
    width: chart.plotWidth
    height: chart.plotHeight
    z: 190
    keys: ["tremo-spectrum-record"]
    enabled: chart.spectrumLegendEnabled && chart.comparisonSpectraEnabled
    onDropped: drop => {
        if (chart.analysisController && chart.acceptPendingComparisonDrop())
            drop.acceptProposedAction()
    }

    function acceptComparisonRecords(records) {
        if (typeof chart.comparisonDropHandler !== "function")
            return false
        return chart.comparisonDropHandler(records)
    }

    // Takes the records of the drag under way; never reads a drop's data,
    // which another application may have supplied.
    function acceptPendingComparisonDrop() {
        const controller = chart.comparisonDropController
        if (!controller)
            return false
        if (typeof chart.comparisonDropHandler !== "function")
            return typeof controller.addPendingComparisonResult === "function"
                   && controller.addPendingComparisonResult() === true
        const pending = controller.pendingComparisonResults
        const records = chart.seriesLength(pending) > 0 ? Array.prototype.slice.call(pending) // qmllint disable type
            : [{ rawResult: controller.pendingComparisonResult, pointName: controller.pendingComparisonPointName }]
        if (typeof controller.cancelComparisonDrag === "function")
            controller.cancelComparisonDrag()
        return acceptComparisonRecords(records) === true
    }

    function acceptsGlobalComparisonDrop(globalX, globalY) {
        const win = chart.Window.window
        if (!chart.comparisonSpectraEnabled || !chart.visible || chart.width <= 0 || chart.height <= 0 || !win
                || !win.visible || win.visibility === Window.Minimized)
            return false
        const local = chart.mapFromGlobal(Number(globalX), Number(globalY))
        return local.x >= chart.plotLeft && local.x <= chart.plotLeft + chart.plotWidth && local.y >= chart.plotTop
               && local.y <= chart.plotTop + chart.plotHeight
    }

    function syncDropTargetRegistration() {
        const previous = chart.registeredDropController
        if (previous && typeof previous.unregisterSpectrumDropTarget === "function")
            previous.unregisterSpectrumDropTarget(chart)
        const next = chart.comparisonSpectraEnabled && chart.comparisonDropController ? chart.comparisonDropController
                                                                                      : null
        chart.registeredDropController = next
        if (next && typeof next.registerSpectrumDropTarget === "function")
            next.registerSpectrumDropTarget(chart)
    }
}
