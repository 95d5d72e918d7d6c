import QtQuick
import QtQuick.Layouts
// The style folder is the linter's own module, so it calls these imports unused.
import "../style" // qmllint disable unused-imports
import "../charts" // qmllint disable unused-imports

// The spectrum chart of the selected record in a window of its own. While
// the window is hidden its chart has no points and no controller, so it
// neither draws nor follows the controller; opening the window binds both
// again.
DockablePanelWindow {
    id: window

    property var analysisController: null
    property var bandModel: null
    property var harmonicModel: null

    readonly property alias spectrumChart: chart

    signal comparisonSpectrumDetachRequested(int index)
    signal retryRequested()

    width: 1180
    height: 700
    minimumWidth: Theme.scaled(360)
    minimumHeight: Theme.scaled(220)
    panelTitle: "Спектр"
    panelCounterText: analysisController ? textOf(analysisController.statusMessage) : "Запись не выбрана"
    title: analysisController && analysisController.selectedRecord
           ? "Спектр – " + textOf(analysisController.selectedRecord.recordFileName)
           : "Спектр"

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function openSpectrum() {
        openPanel()
    }

    function openSpectrumForDrag(globalX, globalY, pressOffsetX, pressOffsetY) {
        return openPanelForDrag(globalX, globalY, pressOffsetX, pressOffsetY)
    }

    SpectrumChart {
        id: chart
        objectName: "spectrumWindowChart"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumWidth: 0
        Layout.minimumHeight: 0
        points: window.visible && window.analysisController && window.analysisController.spectrumPoints
                ? window.analysisController.spectrumPoints : []
        analysisController: window.visible ? window.analysisController : null
        bandModel: window.bandModel
        harmonicModel: window.harmonicModel
        locked: window.locked
        lockButtonVisible: window.systemWindowMode
        cursorMetricsProvider: function (frequency) {
            const controller = window.analysisController
            return controller ? controller.spectrumCursorMetrics(frequency) : null
        }

        onLockToggled: requested => window.lockToggled(requested)
        onComparisonSpectrumDetachRequested: index => window.comparisonSpectrumDetachRequested(index)
        onRetryRequested: window.retryRequested()
    }
}
