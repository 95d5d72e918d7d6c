import QtQuick
import QtQuick.Layouts
// The style folder is the linter's own module, so it calls these imports unused.
import "../style" // qmllint disable unused-imports
import "../views" // qmllint disable unused-imports

// The master-value trends in a window of their own. While the window is
// hidden its view has no trend controller, so it neither draws nor follows
// the controller; opening the window binds it again. With an independent
// metric selection the view keeps a metric of its own and the title names it.
DockablePanelWindow {
    id: window

    property var trendController: null
    property bool independentMetricSelection: false
    // Whether the view offers its lock button in system-window mode.
    property bool panelLockButtonVisible: true
    property alias localSelectedMetricKey: view.localSelectedMetricKey

    readonly property alias trendsView: view

    signal additionalWindowRequested(string metricKey)

    width: 1050
    height: 620
    minimumWidth: Theme.scaled(360)
    minimumHeight: Theme.scaled(220)
    panelTitle: "Мастер-значения"
    panelCounterText: trendController ? textOf(trendController.statusMessage) : "Мастер-значения недоступны"
    title: independentMetricSelection && view.activeMetricName !== ""
           ? view.activeMetricName + " – Мастер-значения – Tremoscope"
           : "Мастер-значения – Tremoscope"

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function openTrends() {
        openPanel()
    }

    // Shown where the caller placed it.
    function openTrendsAtCurrentPosition() {
        systemWindowMode = true
        showWithCurrentGeometry(true)
        raise()
        requestActivate()
    }

    function openTrendsForDrag(globalX, globalY, pressOffsetX, pressOffsetY) {
        return openPanelForDrag(globalX, globalY, pressOffsetX, pressOffsetY)
    }

    TrendsWorkspaceView {
        id: view
        objectName: "trendWindowView"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumWidth: 0
        Layout.minimumHeight: 0
        trendController: window.visible ? window.trendController : null
        independentMetricSelection: window.independentMetricSelection
        locked: window.locked
        lockButtonVisible: window.systemWindowMode && window.panelLockButtonVisible

        onLockToggled: requested => window.lockToggled(requested)
        onAdditionalWindowRequested: metricKey => window.additionalWindowRequested(metricKey)
    }
}
