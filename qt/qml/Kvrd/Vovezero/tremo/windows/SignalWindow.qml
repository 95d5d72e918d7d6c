import QtQuick
import QtQuick.Layouts
// The style folder is the linter's own module, so it calls these imports unused.
import "../style" // qmllint disable unused-imports
import "../charts" // qmllint disable unused-imports

// The time signal of the selected record in a window of its own. While the
// window is hidden its view has no points and no controller, so it neither
// draws nor follows the controller; opening the window binds both again.
DockablePanelWindow {
    id: window

    property var analysisController: null
    property var kvrdAdapter: null

    readonly property alias signalsView: view

    signal retryRequested()

    width: 1050
    height: 620
    minimumWidth: Theme.scaled(360)
    minimumHeight: Theme.scaled(220)
    panelTitle: "Временной сигнал"
    panelCounterText: analysisController ? textOf(analysisController.statusMessage) : "Запись не выбрана"
    title: analysisController && analysisController.selectedRecord
           ? "Сигнал – " + textOf(analysisController.selectedRecord.recordFileName)
           : "Сигнал – Tremoscope"

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function openSignal() {
        openPanel()
    }

    function openSignalForDrag(globalX, globalY, pressOffsetX, pressOffsetY) {
        return openPanelForDrag(globalX, globalY, pressOffsetX, pressOffsetY)
    }

    RecordSignalsView {
        id: view
        objectName: "signalWindowView"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumWidth: 0
        Layout.minimumHeight: 0
        kvrdAdapter: window.kvrdAdapter
        points: window.visible && window.analysisController && window.analysisController.signalPoints
                ? window.analysisController.signalPoints : []
        analysisController: window.visible ? window.analysisController : null
        locked: window.locked
        lockButtonVisible: window.systemWindowMode

        onLockToggled: requested => window.lockToggled(requested)
        onRetryRequested: window.retryRequested()
    }
}
