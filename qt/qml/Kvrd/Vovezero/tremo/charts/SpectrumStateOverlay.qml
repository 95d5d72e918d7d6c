import QtQuick
import "../style"

// The loading, error and empty states of a chart over its plot.
PanelStateOverlay {
    id: previewStateOverlay

    // The chart (SpectrumChart).
    required property var chart

    objectName: "chartPreviewStateOverlay"
    anchors.fill: parent
    anchors.margins: chart.border.width
    anchors.topMargin: chart.headerBottom
    z: 1000
    radius: Math.max(0, chart.radius - chart.border.width)
    color: "transparent"
    densityMode: chart.densityMode
    state: chart.cascadeVisible ? "hidden" : chart.previewPanelState
    loadingKind: chart.previewKind
    message: state === "loading" ? chart.loadingMessage : state === "error" ? chart.previewError
                                                                             : chart.emptyDataMessage
    retryAvailable: state === "error" && chart.previewRecordSelected
    onRetryRequested: chart.retryRequested()

    // The error of the shown kind's loading, or "".
    function errorText() {
        const controller = chart.analysisController
        if (!controller)
            return ""
        const error = chart.previewKind === "signal" ? controller.signalError : controller.spectrumError
        return error === undefined || error === null ? "" : String(error)
    }

    // "hidden", "loading", "error" or "empty".
    function panelState() {
        if (!chart.previewStateEnabled)
            return "hidden"
        if (chart.previewPreparing)
            return "loading"
        if (chart.pointCount > 1)
            return "hidden"
        if (chart.previewError.length > 0)
            return "error"
        return "empty"
    }

    function emptyMessage() {
        if (!chart.analysisController || !chart.previewRecordSelected)
            return "Запись не выбрана"
        if (chart.previewKind === "signal")
            return "В записи нет временного сигнала"
        return chart.selectedRecord.diagnosticResultAvailable === false ? "Результат диагностики не загружен"
                                                                         : "В результате диагностики нет данных спектра"
    }
}
